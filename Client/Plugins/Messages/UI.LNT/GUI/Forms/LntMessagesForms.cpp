/*
 * Lays out the windows for a new SMS, a stored SMS and a USSD session by absolute coordinates.
 * Each constructor has BuildFrame prepare the window, then fills its Gui struct through the Place
 * helpers, which hold the geometry and styles the windows share. The labels get no text here, so
 * captions have to be set from outside. The order of the calls counts where widgets overlap, as
 * the two title copies do. The one piece of behaviour is the USSD window's handling of Return.
 */
#include "GUI/Forms/LntMessagesForms.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GUI/SmartButton.h"
#include "LntPluginSkin.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace Tovik {
namespace Network {
namespace GUI {

using LntPluginSkin::Place;
using Tovik::GUI::Button;
using Tovik::GUI::Label;
using Tovik::GUI::SmartButton;

namespace {

// The tall window has a row for Send and the delivery report under the text box, which ends at 175
// + 125 = 300; the short one stops 28 pixels below that box.
const QSize kTallSize(462, 386);
const QSize kShortSize(462, 328);

const char* const kTitleStyle = "font-family: \"SkinNormal\"; font-size: 20px; color: rgb(86, 86, 86);";
// The white copy of the title lies one pixel lower than the grey one (y 9 against 8) and shows as
// a light edge beneath its letters.
const char* const kTitleBgStyle = "font-family: \"SkinNormal\"; font-size: 20px; color: rgb(255, 255, 255);";
const char* const kCaptionStyle = "font-family: \"SkinNormal\"; font-size: 18px; color: rgb(88, 88, 88); border: none;";
const char* const kButtonStyle = "Tovik--GUI--Button #TextLabel { font: 18px \"SkinNormal\"; }";

// Fills in the widget class, the padding, an image name under :/Resources and, if fixed is set, an
// attachment that holds the background still while the text scrolls over it. A line edit passes
// false, the scrolling text box true.
QString FieldStyle(const char* kind, const char* padding, const char* background, bool fixed)
{
    return QStringLiteral("%1 { color: rgb(32, 32, 32); font: 17px \"Arial\"; border: none; padding: %2; "
                          "background-image: url(:/Resources/%3);%4 }")
        .arg(QLatin1String(kind), QLatin1String(padding), QLatin1String(background),
            fixed ? QStringLiteral(" background-attachment: fixed;") : QString());
}

SmartButton* PlaceFrameButton(QWidget* form, const char* name, int x)
{
    auto* button = Place<SmartButton>(form, name, x, 10, 28, 28);
    button->setFrameShape(QFrame::NoFrame);
    return button;
}

// Takes the common base of the Widgets structs, so one helper serves all three windows. Minimise
// spans 390 to 418 and Close starts at 421, leaving a 3 pixel gap.
void PlaceFrameButtons(QWidget* form, LntMessagesFormFrame& frame)
{
    frame.MinimizeButton = PlaceFrameButton(form, "MinimizeButton", 390);
    frame.CloseButton = PlaceFrameButton(form, "CloseButton", 421);
    // Keeps the keyboard off Close, so Return cannot land there by way of Tab. The policy of
    // MinimizeButton is left alone here; the new SMS window sets it itself.
    frame.CloseButton->setFocusPolicy(Qt::NoFocus);
    frame.CloseButton->setContextMenuPolicy(Qt::NoContextMenu);
}

Label* PlaceLabel(QWidget* form, const char* name, const QRect& geometry, Qt::Alignment alignment, const char* style)
{
    auto* label = Place<Label>(form, name, geometry.x(), geometry.y(), geometry.width(), geometry.height());
    label->setAlignment(alignment);
    // Shows markup characters in a text as they are instead of interpreting them.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

// A caption goes 25 pixels above its field: 71 for the line edit at 96, 150 for the text box at
// 175.
Label* PlaceCaption(QWidget* form, const char* name, int y)
{
    return PlaceLabel(form, name, QRect(26, y, 408, 24), Qt::AlignLeft | Qt::AlignTop, kCaptionStyle);
}

// Must be called before PlaceTitle: a later sibling is drawn above an earlier one, and the grey
// title belongs on top.
void PlaceTitleBg(QWidget* form, LntMessagesFormFrame& frame, int width)
{
    frame.TitleLabelBg =
        PlaceLabel(form, "TitleLabelBg", QRect(19, 9, width, 34), Qt::AlignLeft | Qt::AlignVCenter, kTitleBgStyle);
}

void PlaceTitle(QWidget* form, LntMessagesFormFrame& frame)
{
    frame.TitleLabel =
        PlaceLabel(form, "TitleLabel", QRect(19, 8, 329, 34), Qt::AlignLeft | Qt::AlignVCenter, kTitleStyle);
}

// The full width of 412 ends at 437, level with the text box. The narrow 289 ends at 314 and
// leaves room on the same row for Send at 317 or the message time at 327.
QLineEdit* PlaceLineEdit(QWidget* form, const char* name, int width, const char* background)
{
    auto* edit = Place<QLineEdit>(form, name, 25, 96, width, 37);
    edit->setFrame(false);
    edit->setStyleSheet(FieldStyle("QLineEdit", "0px 6px 0px 6px", background, false));
    return edit;
}

QPlainTextEdit* PlaceTextEdit(QWidget* form, const char* name, bool readOnly)
{
    auto* edit = Place<QPlainTextEdit>(form, name, 25, 175, 412, 125);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setFrameShadow(QFrame::Plain);
    edit->setReadOnly(readOnly);
    // Tab moves on to the next control: a message has no use for tab characters.
    edit->setTabChangesFocus(true);
    // Clear of the box's rounded corners.
    edit->setStyleSheet(FieldStyle("QPlainTextEdit", "4px 4px 4px 6px", "Message_Bk.png", true));
    return edit;
}

// A short line in the warning red under a field, hidden until it has something to say.
Label* PlaceWarningLine(QWidget* form, const char* name, int y)
{
    Label* label = PlaceLabel(form, name, QRect(26, y, 408, 16), Qt::AlignLeft | Qt::AlignTop,
        "font-family: \"SkinNormal\"; font-size: 12px; color: rgb(176, 32, 32); border: none;");
    // A child hidden explicitly stays hidden when its window is shown, so the line appears only
    // after a show() of its own.
    label->hide();
    return label;
}

// The right edge, 317 + 120 = 437, lines up with the text box; only the row differs between
// windows.
Button* PlaceSendButton(QWidget* form, int y)
{
    // Wide enough for the Russian caption with room at both ends.
    auto* button = Place<Button>(form, "SendButton", 317, y, 120, 37);
    button->setFrameShape(QFrame::NoFrame);
    button->setStyleSheet(QLatin1String(kButtonStyle));
    return button;
}

}

LntNewSmsForm::LntNewSmsForm(const QString& path, const QString& key)
    : VozidForm(nullptr, path, key)
{
    LntPluginSkin::BuildFrame(*this, "NewSmsFormClass", "", kTallSize);
    PlaceFrameButtons(this, Gui);
    Gui.PhoneNumberEdit = PlaceLineEdit(this, "PhoneNumberEdit", 412, "LineEdit_Bk.png");
    Gui.MessageTextEdit = PlaceTextEdit(this, "MessageTextEdit", false);
    Gui.MessageTextEdit->setBackgroundVisible(false);
    Gui.MessageTextEdit->setCenterOnScroll(true);
    Gui.SendButton = PlaceSendButton(this, 322);
    Gui.SendButton->setDefault(true);
    // Ends at 25 + 287 = 312, just short of Send at 317 on the same row.
    Gui.DeliveryReportStatusCheckBox = Place<QCheckBox>(this, "DeliveryReportStatusCheckBox", 25, 331, 287, 20);
    // The keyboard walks the draft (number, text, delivery report, Send) and never lands on the
    // title bar, where Return would minimise the draft instead of sending it.
    Gui.DeliveryReportStatusCheckBox->setFocusPolicy(Qt::StrongFocus);
    Gui.MinimizeButton->setFocusPolicy(Qt::NoFocus);
    // Each call puts its second widget right after its first, so the chain has to be built from
    // the front, each call starting where the previous one ended.
    setTabOrder(Gui.PhoneNumberEdit, Gui.MessageTextEdit);
    setTabOrder(Gui.MessageTextEdit, Gui.DeliveryReportStatusCheckBox);
    setTabOrder(Gui.DeliveryReportStatusCheckBox, Gui.SendButton);
    Gui.DeliveryReportStatusCheckBox->setStyleSheet(
        QStringLiteral("QCheckBox { font: 13px \"SkinNormal\"; color: rgb(88, 88, 88); spacing: 7px; }\n"
                       "QCheckBox::indicator { width: 19px; height: 19px; margin-top: -1px; }\n"
                       "QCheckBox::indicator:checked { image: url(:/Resources/CheckBox_Checked.png); }\n"
                       "QCheckBox::indicator:unchecked { image: url(:/Resources/CheckBox_Unchecked.png); }"));
    Gui.PhoneNumberLabel = PlaceCaption(this, "PhoneNumberLabel", 71);
    Gui.MessageTextLabel = PlaceCaption(this, "MessageTextLabel", 150);
    // Fills the gap between the number field, which ends at 133, and the text caption at 150: 134
    // + 16 = 150. A taller line would run into that caption.
    Gui.PhoneNumberRefusedLabel = PlaceWarningLine(this, "PhoneNumberRefusedLabel", 134);
    // Sits below Send, which ends at 322 + 37 = 359, and ends at 378 inside the window's height of
    // 386.
    Gui.ChangeRefusedLabel = PlaceWarningLine(this, "ChangeRefusedLabel", 362);
    PlaceTitleBg(this, Gui, 339);
    PlaceTitle(this, Gui);
}

LntOpenSmsForm::LntOpenSmsForm(const QString& path, const QString& key)
    : VozidForm(nullptr, path, key)
{
    LntPluginSkin::BuildFrame(*this, "OpenSmsFormClass", "", kShortSize);
    Gui.MessageTextEdit = PlaceTextEdit(this, "MessageTextEdit", true);
    PlaceFrameButtons(this, Gui);
    Gui.PhoneNumberEdit = PlaceLineEdit(this, "PhoneNumberEdit", 289, "Ussd_Command_Bk.png");
    // The number can still be selected and copied, but not changed.
    Gui.PhoneNumberEdit->setReadOnly(true);
    Gui.MessageTimeLabel =
        PlaceLabel(this, "MessageTimeLabel", QRect(327, 96, 110, 37), Qt::AlignRight | Qt::AlignVCenter,
            "font-family: \"SkinNormal\"; font-size: 13px; color: rgb(88, 88, 88); border: none;");
    // Both number captions take the same place and neither is hidden here. Whoever fills the
    // window has to hide one, or their texts overlap.
    Gui.OutgoingMessagePhoneNumberLabel = PlaceCaption(this, "OutgoingMessagePhoneNumberLabel", 71);
    Gui.IncomingMessagePhoneNumberLabel = PlaceCaption(this, "IncomingMessagePhoneNumberLabel", 71);
    PlaceTitleBg(this, Gui, 329);
    Gui.MessageTextLabel = PlaceCaption(this, "MessageTextLabel", 150);
    PlaceTitle(this, Gui);
}

// Takes no key, unlike the SMS windows, and hands the base an empty one: the path alone identifies
// this window.
LntUssdForm::LntUssdForm(const QString& path)
    : VozidForm(nullptr, path, QString())
{
    LntPluginSkin::BuildFrame(*this, "UssdFormClass", "", kShortSize);
    PlaceFrameButtons(this, Gui);
    Gui.RequestLineEdit = PlaceLineEdit(this, "RequestLineEdit", 289, "Ussd_Command_Bk.png");
    Gui.ChatPlainTextEdit = PlaceTextEdit(this, "ChatPlainTextEdit", true);
    Gui.SendButton = PlaceSendButton(this, 96);
    Gui.RequestLabel = PlaceCaption(this, "RequestLabel", 71);
    Gui.ChangeRefusedLabel = PlaceWarningLine(this, "ChangeRefusedLabel", 134);
    PlaceTitleBg(this, Gui, 329);
    Gui.ChatLabel = PlaceCaption(this, "ChatLabel", 150);
    PlaceTitle(this, Gui);
}

// Gets the keys the focused child leaves unhandled; QLineEdit passes Return on this way. With Send
// hidden or disabled, Return goes to the base class like any other key.
void LntUssdForm::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key, Key_Enter the one on the keypad.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && Gui.SendButton->isVisible() && Gui.SendButton->isEnabled()) {
        Gui.SendButton->click();
        // The event stays accepted, so the same press is not handled a second time by the base
        // class.
        return;
    }
    VozidForm::keyPressEvent(event);
}

}
}
}
