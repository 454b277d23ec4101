/*
 * Declares a view with a single message, which the main form brings up in each running state
 * except flashing.
 */
#pragma once

#include "GUI/FirmwareFlasherView.h"

#include <QScopedPointer>

namespace Tovik {
namespace Update {
namespace GUI {

class FirmwareFlasherActivityView : public FirmwareFlasherView
{
    Q_OBJECT
public:
    struct Ui
    {
        Tovik::GUI::Label* MessageLabel;
    };

    FirmwareFlasherActivityView();
    ~FirmwareFlasherActivityView() override;

    void setMessage(const QString& text);

private:
    QScopedPointer<Ui> ui_;
};

}
}
}
