#pragma once

#include "GUI/FirmwareFlasherView.h"

#include <QScopedPointer>

class QPushButton;

namespace Tovik {
namespace Update {
namespace GUI {

class FirmwareFlasherStartupView : public FirmwareFlasherView
{
    Q_OBJECT
public:
    struct Ui
    {
        Tovik::GUI::Label* MessageLabel;
        QPushButton* StartButton;
    };

    FirmwareFlasherStartupView();
    ~FirmwareFlasherStartupView() override;

signals:
    void startUpdateRaised();

private:
    QScopedPointer<Ui> ui_;
};

}
}
}
