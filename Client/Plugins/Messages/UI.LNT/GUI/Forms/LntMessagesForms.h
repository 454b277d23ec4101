#pragma once

#include "GUI/VozidForm.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace Tovik {
namespace GUI {
class Button;
class Label;
class SmartButton;
}

namespace Network {
namespace GUI {

// The children every messages window has: the two title copies and the frame's two buttons.
struct LntMessagesFormFrame
{
    Tovik::GUI::SmartButton* MinimizeButton = nullptr;
    Tovik::GUI::SmartButton* CloseButton = nullptr;
    Tovik::GUI::Label* TitleLabel = nullptr;
    Tovik::GUI::Label* TitleLabelBg = nullptr;
};

// One SMS to write: the number, the text and the delivery-report choice.
class LntNewSmsForm : public Tovik::GUI::VozidForm
{
    Q_OBJECT
public:
    LntNewSmsForm(const QString& path, const QString& key);

    struct Widgets : LntMessagesFormFrame
    {
        QLineEdit* PhoneNumberEdit = nullptr;
        QPlainTextEdit* MessageTextEdit = nullptr;
        Tovik::GUI::Button* SendButton = nullptr;
        QCheckBox* DeliveryReportStatusCheckBox = nullptr;
        Tovik::GUI::Label* PhoneNumberLabel = nullptr;
        Tovik::GUI::Label* MessageTextLabel = nullptr;
        // Under the number, shown only while no SMS can go to the number as typed.
        Tovik::GUI::Label* PhoneNumberRefusedLabel = nullptr;
        // Under the delivery-report choice, shown while the draft is one the service refused.
        Tovik::GUI::Label* ChangeRefusedLabel = nullptr;
    } Gui;
};

// One stored SMS, read-only; exactly one of the two number captions shows.
class LntOpenSmsForm : public Tovik::GUI::VozidForm
{
    Q_OBJECT
public:
    LntOpenSmsForm(const QString& path, const QString& key);

    struct Widgets : LntMessagesFormFrame
    {
        QPlainTextEdit* MessageTextEdit = nullptr;
        QLineEdit* PhoneNumberEdit = nullptr;
        Tovik::GUI::Label* MessageTimeLabel = nullptr;
        Tovik::GUI::Label* OutgoingMessagePhoneNumberLabel = nullptr;
        Tovik::GUI::Label* IncomingMessagePhoneNumberLabel = nullptr;
        Tovik::GUI::Label* MessageTextLabel = nullptr;
    } Gui;
};

// The USSD session: a request line with Send beside it over the read-only chat. Return or Enter
// clicks Send while it can be clicked.
class LntUssdForm : public Tovik::GUI::VozidForm
{
    Q_OBJECT
public:
    explicit LntUssdForm(const QString& path);

    struct Widgets : LntMessagesFormFrame
    {
        QLineEdit* RequestLineEdit = nullptr;
        QPlainTextEdit* ChatPlainTextEdit = nullptr;
        Tovik::GUI::Button* SendButton = nullptr;
        Tovik::GUI::Label* RequestLabel = nullptr;
        Tovik::GUI::Label* ChatLabel = nullptr;
        // Under the request line, shown while the request is one the service refused.
        Tovik::GUI::Label* ChangeRefusedLabel = nullptr;
    } Gui;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}
}
}
