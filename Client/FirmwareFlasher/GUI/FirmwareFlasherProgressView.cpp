#include "GUI/FirmwareFlasherProgressView.h"

#include "GUI/Label.h"

#include <QProgressBar>

namespace Tovik {
namespace Update {
namespace GUI {

FirmwareFlasherProgressView::FirmwareFlasherProgressView()
    : FirmwareFlasherView(QStringLiteral("FirmwareFlasherProgressViewClass"))
    , ui_(new Ui)
{
    // Two lines that end where the one line would: a long step text in Russian needs the second.
    ui_->MessageLabel =
        AddLabel(QStringLiteral("MessageLabel"), QRect(20, 28, 340, 36), Qt::AlignLeft | Qt::AlignBottom, true);
    ui_->ProgressBar = new QProgressBar(this);
    ui_->ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ui_->ProgressBar->setGeometry(20, 82, 340, 24);
    ui_->ProgressBar->setRange(0, 100);
    ui_->ProgressBar->setValue(0);
    ui_->ProgressBar->setTextVisible(false);
    ui_->DescriptionLabel =
        AddLabel(QStringLiteral("DescriptionLabel"), QRect(20, 126, 340, 73), Qt::AlignLeft | Qt::AlignTop, true);
}

FirmwareFlasherProgressView::~FirmwareFlasherProgressView() = default;

void FirmwareFlasherProgressView::setMessage(const QString& text) { ui_->MessageLabel->setText(text); }

void FirmwareFlasherProgressView::setDescription(const QString& text) { ui_->DescriptionLabel->setText(text); }

// A value outside the bar's range leaves the bar as it was.
void FirmwareFlasherProgressView::setProgress(int percent) { ui_->ProgressBar->setValue(percent); }

}
}
}
