#pragma once

#include "GUI/FirmwareFlasherView.h"

#include <QScopedPointer>

class QProgressBar;

namespace Tovik {
namespace Update {
namespace GUI {

class FirmwareFlasherProgressView : public FirmwareFlasherView
{
    Q_OBJECT
public:
    struct Ui
    {
        Tovik::GUI::Label* MessageLabel;
        QProgressBar* ProgressBar;
        Tovik::GUI::Label* DescriptionLabel;
    };

    FirmwareFlasherProgressView();
    ~FirmwareFlasherProgressView() override;

    void setMessage(const QString& text);
    void setDescription(const QString& text);
    void setProgress(int percent);

private:
    QScopedPointer<Ui> ui_;
};

}
}
}
