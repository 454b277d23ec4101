/*
 * Builds the view for the phases of a run that have no percentage to show: one line of text, which
 * the main form replaces as the update moves on.
 */
#include "GUI/FirmwareFlasherActivityView.h"

#include "GUI/Label.h"

namespace Tovik {
namespace Update {
namespace GUI {

FirmwareFlasherActivityView::FirmwareFlasherActivityView()
    : FirmwareFlasherView(QStringLiteral("FirmwareFlasherActivityViewClass"))
    , ui_(new Ui)
{
    ui_->MessageLabel =
        AddLabel(QStringLiteral("MessageLabel"), QRect(20, 44, 340, 20), Qt::AlignLeft | Qt::AlignVCenter, false);
}

FirmwareFlasherActivityView::~FirmwareFlasherActivityView() = default;

void FirmwareFlasherActivityView::setMessage(const QString& text) { ui_->MessageLabel->setText(text); }

}
}
}
