#pragma once

#include "GUI/DetailedMainWindow/Views/LntDetailedView.h"

#include <QWidget>

namespace Tovik {
namespace GUI {
class Button;
class Label;
class LineEdit;
namespace DetailedMainWindow {
namespace Views {

// A code to type (the SIM PIN or the device's unlock code), Enter, the tries left and the
// wrong-code bubble beside the field.
class LntDetailedCodeEntryView : public QWidget
{
    Q_OBJECT
public:
    LineEdit* passwordLineEdit = nullptr;
    Label* informationalLabel = nullptr;
    Button* enterButton = nullptr;
    Label* additionalTextLabel = nullptr;
    Button* errorTooltip = nullptr;

protected:
    LntDetailedCodeEntryView(const char* className, int promptWidth, QWidget* parent, Qt::WindowFlags flags);
};

TOVIK_LNT_DETAILED_VIEW(LntDetailedPasswordRequiredView, LntDetailedCodeEntryView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedCardUnlockCodeRequiredView, LntDetailedCodeEntryView)

// The SIM card is blocked: Enter PUK while tries remain, else the call-centre notice.
class LntDetailedPasswordResetRequiredView : public QWidget
{
    Q_OBJECT
public:
    explicit LntDetailedPasswordResetRequiredView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    Label* titleLabel = nullptr;
    Button* enterButton = nullptr;
    Label* additionalTextLabel = nullptr;
};

}
}
}
}
