#include "GUI/FirmwareFlasherStartupView.h"

#include "GUI/Label.h"
#include "Localization/LocalizationManager.h"
#include "System/Assert.h"

#include <QPushButton>

namespace Tovik {
namespace Update {
namespace GUI {

FirmwareFlasherStartupView::FirmwareFlasherStartupView()
    : FirmwareFlasherView(QStringLiteral("FirmwareFlasherStartupViewClass"))
    , ui_(new Ui)
{
    const Localization::LocalizationManager* texts = Localization::LocalizationManager::GetInstance();
    ui_->MessageLabel =
        AddLabel(QStringLiteral("MessageLabel"), QRect(20, 20, 340, 137), Qt::AlignLeft | Qt::AlignTop, true);
    ui_->MessageLabel->setText(texts->UpdateForm_StartupView_MessageLabelText());
    ui_->StartButton = new QPushButton(this);
    ui_->StartButton->setObjectName(QStringLiteral("StartButton"));
    ui_->StartButton->setGeometry(144, 176, 93, 28);
    // Reached by Tab: the keyboard alone starts the update and closes the window.
    ui_->StartButton->setFocusPolicy(Qt::StrongFocus);
    ui_->StartButton->setText(texts->UpdateForm_StartupView_StartButtonText());
    TOVIK_ALARM_IF(
        !connect(ui_->StartButton, &QPushButton::clicked, this, &FirmwareFlasherStartupView::startUpdateRaised));
}

FirmwareFlasherStartupView::~FirmwareFlasherStartupView() = default;

}
}
}
