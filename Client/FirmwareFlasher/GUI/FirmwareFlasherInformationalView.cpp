/*
 * Lays out the view that ends a run: the outcome text and a button to leave. The view closes
 * nothing itself; a click goes out as closeRaised, and the main form turns it into a close request
 * that its closeEvent decides.
 */
#include "GUI/FirmwareFlasherInformationalView.h"

#include "GUI/Label.h"
#include "Localization/LocalizationManager.h"
#include "System/Assert.h"

#include <QPushButton>

namespace Tovik {
namespace Update {
namespace GUI {

FirmwareFlasherInformationalView::FirmwareFlasherInformationalView()
    : FirmwareFlasherView(QStringLiteral("FirmwareFlasherInformationalViewClass"))
    , ui_(new Ui)
{
    ui_->MessageLabel =
        AddLabel(QStringLiteral("MessageLabel"), QRect(20, 20, 340, 137), Qt::AlignLeft | Qt::AlignVCenter, true);
    ui_->CloseButton = new QPushButton(this);
    ui_->CloseButton->setObjectName(QStringLiteral("CloseButton"));
    // The right edge, 267 + 93 = 360, lines up with the label's, 20 + 340; the label ends at 157,
    // 19 pixels above.
    ui_->CloseButton->setGeometry(267, 176, 93, 28);
    // Reached by Tab: the keyboard alone starts the update and closes the window.
    ui_->CloseButton->setFocusPolicy(Qt::StrongFocus);
    ui_->CloseButton->setText(
        Localization::LocalizationManager::GetInstance()->UpdateForm_InformationalView_CloseButtonText());
    TOVIK_ALARM_IF(
        !connect(ui_->CloseButton, &QPushButton::clicked, this, &FirmwareFlasherInformationalView::closeRaised));
}

FirmwareFlasherInformationalView::~FirmwareFlasherInformationalView() = default;

void FirmwareFlasherInformationalView::setMessage(const QString& text) { ui_->MessageLabel->setText(text); }

}
}
}
