/*
 * Declares the view for a run's result, which takes its text through setMessage and reports the
 * wish to leave as a signal rather than closing the window.
 */
#pragma once

#include "GUI/FirmwareFlasherView.h"

#include <QScopedPointer>

class QPushButton;

namespace Tovik {
namespace Update {
namespace GUI {

class FirmwareFlasherInformationalView : public FirmwareFlasherView
{
    Q_OBJECT
public:
    struct Ui
    {
        Tovik::GUI::Label* MessageLabel;
        QPushButton* CloseButton;
    };

    FirmwareFlasherInformationalView();
    ~FirmwareFlasherInformationalView() override;

    void setMessage(const QString& text);

signals:
    void closeRaised();

private:
    QScopedPointer<Ui> ui_;
};

}
}
}
