/*
 * Runs the plug-in's three message windows: new SMS, open SMS and USSD. The two SMS units keep a
 * collection of windows found by key, while the USSD unit has a single window fed through
 * properties. Init hangs each unit's actions or property watchers on the units tree, and InitItem
 * or InitWidget later styles, localizes and wires a window once it has been made. Sending leaves
 * through the unit's "Events.SendRaised" path, and a refused message or request is put back into
 * its window with a note. The Send buttons are worked out afresh both when the user types and when
 * one of the watched application properties changes.
 */
#include "GuiUnits/Forms/LntMessagesFormUnits.h"

#include "GUI/Button.h"
#include "GUI/Forms/LntMessagesForms.h"
#include "GUI/Label.h"
#include "GUI/PixmapHelper.h"
#include "GUI/SmartButton.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/LntMessagesFormSupport.h"
#include "GuiUnits/SignalAdapters.h"
#include "Localization/LntMessagesLocalizationManager.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"
#include "Network/SmsAddress.h"
#include "PluginUnitHelpers.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextCursor>

namespace Tovik {
namespace Network {
namespace GuiUnits {

using namespace Tovik::GuiUnits;
using GUI::LntMessagesFormFrame;
using GUI::LntNewSmsForm;
using GUI::LntOpenSmsForm;
using GUI::LntUssdForm;
using Localization::LntMessagesLocalizationManager;
using Private::NewSmsFormWrapper;
using Private::OpenSmsFormWrapper;

namespace {

using Handler = System::Delegate<void()>;
using KeyHandler = System::Delegate<void(const QString&)>;

// The operator skin's pictures, registered while its library is loaded; empty without it.
QPixmap OperatorPixmap(const char* name) { return QPixmap(QStringLiteral(":/Resources/") + QLatin1String(name)); }

// The client's frame on a messages window: background, the two frame buttons' icons and the hand.
void StyleFrame(Tovik::GUI::VozidForm& form, LntMessagesFormFrame& frame)
{
    // Without the client's resources the background and the close icon stay as they are, and the
    // rest is still set. The background is tiled to the form's size at this moment, so the form
    // must have its size before this call.
    if (Localization::ResourceManager* resources = Localization::ResourceManager::GetInstance()) {
        form.setBackground(
            Tovik::GUI::PixmapHelper::ResizePixmapByTiling(resources->DefaultWindowPixmap(), form.size(), 5, 5, 44, 5));
        frame.CloseButton->setLeftIcon(resources->CloseButtonPixmap_Normal(), resources->CloseButtonPixmap_Hover(),
            resources->CloseButtonPixmap_Pressed(), QPixmap());
    }
    frame.MinimizeButton->setRightIcon(OperatorPixmap("Form_MinimizeButton_Normal.png"),
        OperatorPixmap("Form_MinimizeButton_Hover.png"), OperatorPixmap("Form_MinimizeButton_Pressed.png"), QPixmap());
    frame.CloseButton->setCursor(Qt::PointingHandCursor);
    frame.MinimizeButton->setCursor(Qt::PointingHandCursor);
}

// Both title labels must carry the same text. The window title is set as well, and CloseAsked
// takes it for the title of its question. The close tooltip comes from the client's catalogue, the
// minimize one from the caller.
void LocalizeFrame(
    Tovik::GUI::VozidForm& form, LntMessagesFormFrame& frame, const QString& title, const QString& minimizeToolTip)
{
    frame.TitleLabel->setText(title);
    frame.TitleLabelBg->setText(title);
    form.setWindowTitle(title);
    Localization::LocalizationManager* client = Localization::LocalizationManager::GetInstance();
    frame.CloseButton->setToolTip(client != nullptr ? client->MainWindow_CloseButtonToolTip() : QString());
    frame.MinimizeButton->setToolTip(minimizeToolTip);
}

void ShowForm(QWidget* form)
{
    form->show();
    form->raise();
    form->activateWindow();
}

void HideForm(QObject* item)
{
    // The cast passes null through, so hiding a window that is already gone does nothing and,
    // unlike ItemAs, reports nothing.
    if (auto* form = qobject_cast<Tovik::GUI::Form*>(item))
        form->hideForm();
}

// The window of the key as that class; a missing one is reported.
template <typename T> T* ItemAs(GuiCollectionUnit& unit, const QString& key)
{
    // An object of another class gives null without a report, so callers must check the result in
    // either case.
    QObject* obj = unit.FindItem(key);
    if (TOVIK_ALARM_IF(obj == NULL))
        return nullptr;
    return qobject_cast<T*>(obj);
}

// The client's own line for a change the service refused to this login, under its one key.
QString ChangeRefusedText()
{
    return Localization::LocalizationManagerBase::LookupValue(QStringLiteral("MainWindow_ChangeRefusedText"));
}

void AddAction(GuiUnitsTreeNode& actions, const char* id, const System::DynamicDelegate& callback)
{
    PluginUnits::AddChild(actions, new GuiActionUnit(QLatin1String(id), callback));
}

// Change units of the properties that decide whether a message can be sent.
void WatchSendProperties(GuiUnitBase* owner, const Handler& handler)
{
    // The properties belong to the application, not to the unit. The handler is told neither the
    // name nor the value and has to read the state itself.
    GuiUnitsTreeNode& changes = GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")];
    for (const char* name : {"AppState", "MainState", "NetworkTechnology"})
        PluginUnits::AddChild(
            changes, new GuiPropertyChangeUnit(owner, QLatin1String(name), System::MakeDynamicDelegate(handler)));
}

}

// --- New SMS ---

LntNewSmsFormUnit::LntNewSmsFormUnit()
    : GuiCollectionFactoryUnit(QStringLiteral("NewSmsForm"))
{
}

void LntNewSmsFormUnit::Init()
{
    GuiCollectionFactoryUnit::Init();
    // GetNode may be used only once HasNode holds, so without a node no action is registered and
    // no property is watched.
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    GuiUnitsTreeNode& actions = GetNode()[QStringLiteral("Actions")];
    AddAction(actions, "Hide", System::MakeDynamicDelegate(KeyHandler(this, &LntNewSmsFormUnit::Hide)));
    AddAction(actions, "Show", System::MakeDynamicDelegate(KeyHandler(this, &LntNewSmsFormUnit::Show)));
    AddAction(
        actions, "Create", System::MakeDynamicDelegate(System::Delegate<QString()>(this, &LntNewSmsFormUnit::Create)));
    // After the key, the number, text and report flag come in the same order in which
    // NewSmsFormWrapper::Send raises them, so a refused message can be handed back as it went out.
    AddAction(actions, "ShowRefusedDraft",
        System::MakeDynamicDelegate(System::Delegate<void(const QString&, const QString&, const QString&, bool)>(
            this, &LntNewSmsFormUnit::ShowRefusedDraft)));
    WatchSendProperties(this, Handler(this, &LntNewSmsFormUnit::UpdateSendButtons));
}

// The characters a number may be typed with: "12-34" passes, "12a" does not. The count starts at
// 0, so an empty field is acceptable too.
const QString& LntNewSmsFormUnit::PhoneNumberPattern()
{
    // Bounded, so that a long paste is refused whole instead of being cut by the field.
    static const QString pattern = QStringLiteral("^[\\s\\d#*()+\\-.,/]{0,64}$");
    return pattern;
}

// The pattern alone is not enough: "+-()" may be typed but has no digit. The number is judged
// first, then whether the service can send at present.
bool LntNewSmsFormUnit::CanSend(const QString& phoneNumber)
{
    return HasDigit(phoneNumber) && IsSendableSmsAddress(phoneNumber) && LntMessages::ServiceCanSend();
}

bool LntNewSmsFormUnit::HasDigit(const QString& phoneNumber)
{
    static const QRegularExpression digit(QStringLiteral("\\d"));
    return phoneNumber.contains(digit);
}

QString LntNewSmsFormUnit::Create() { return CreateItem(); }

void LntNewSmsFormUnit::Show(const QString& key)
{
    if (auto* form = ItemAs<QWidget>(*this, key))
        ShowForm(form);
}

void LntNewSmsFormUnit::Hide(const QString& key) { HideForm(FindItem(key)); }

// Fills a window that already exists, usually one just made by Create, but does not show it.
// Setting the number fires textChanged, and with it the wrapper's update of the Send button and
// the number note.
void LntNewSmsFormUnit::ShowRefusedDraft(
    const QString& key, const QString& phoneNumber, const QString& text, bool statusReport)
{
    auto* form = ItemAs<LntNewSmsForm>(*this, key);
    if (form == nullptr)
        return;
    form->Gui.PhoneNumberEdit->setText(phoneNumber);
    form->Gui.MessageTextEdit->setPlainText(text);
    form->Gui.DeliveryReportStatusCheckBox->setChecked(statusReport);
    form->Gui.ChangeRefusedLabel->show();
    form->Gui.MessageTextEdit->setFocus();
}

// Without a node the form still gets made, with an empty path.
QObject* LntNewSmsFormUnit::CreateItemObject(const QString& key)
{
    return new LntNewSmsForm(HasNode() ? GetNode().GetNodePath() : QString(), key);
}

namespace {

// The window system's close (Alt+F4, the title bar) reaches a form as a close it declines while
// its owner is asked to close it, and a close() made during that one is dropped: these windows
// close once it is over, as by their own close button.
class SystemCloseFollower : public QObject
{
public:
    // Being a child of the form, the filter lives exactly as long as the window it watches.
    explicit SystemCloseFollower(QWidget* form)
        : QObject(form)
    {
        form->installEventFilter(this);
    }

protected:
    // Only a close from the window system is spontaneous. Alt+F4 therefore queues one close(),
    // which runs when the event loop comes round; that second close is not spontaneous, so it
    // queues nothing further. The event itself is passed on and still reaches the form.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && event->spontaneous())
            QMetaObject::invokeMethod(watched, "close", Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

}

// Prepares a freshly made window: looks and empty fields first, then texts, then the connections.
// The fields are cleared before the signals are connected, so the wrapper hears nothing of it and
// is asked for a first update at the end.
void LntNewSmsFormUnit::InitItem(const QString& key)
{
    auto* form = ItemAs<LntNewSmsForm>(*this, key);
    if (form == nullptr)
        return;
    StyleFrame(*form, form->Gui);
    // Closing destroys the form, and with it its children: the validator, the wrapper and the
    // close follower. Nothing may touch them once the close has taken effect.
    form->setAttribute(Qt::WA_DeleteOnClose);
    LntMessages::StyleGreyButton(form->Gui.SendButton);
    form->Gui.SendButton->setEnabled(false);
    auto* validator = new QRegularExpressionValidator(QRegularExpression(PhoneNumberPattern()), form);
    form->Gui.PhoneNumberEdit->setValidator(validator);
    form->Gui.PhoneNumberEdit->clear();
    form->Gui.MessageTextEdit->clear();
    form->Gui.PhoneNumberEdit->setFocus();
    LocalizeItem(key);
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    AddAccelerators(QStringLiteral("App"), form);
    AddAccelerators(GetNode().GetNodePath(), form);
    // Must remain a direct child of the form, because UpdateSendButtons looks for it among the
    // direct children only.
    auto* wrapper = new NewSmsFormWrapper(this, key, form);
    new SystemCloseFollower(form);
    QObject::connect(form->Gui.CloseButton, &Tovik::GUI::ButtonBase::clicked, wrapper, &NewSmsFormWrapper::Close);
    QObject::connect(form->Gui.MinimizeButton, &Tovik::GUI::ButtonBase::clicked, wrapper, &NewSmsFormWrapper::Minimize);
    QObject::connect(form->Gui.SendButton, &Tovik::GUI::ButtonBase::clicked, wrapper, &NewSmsFormWrapper::Send);
    QObject::connect(form->Gui.PhoneNumberEdit, &QLineEdit::textChanged, wrapper, &NewSmsFormWrapper::UpdateSendButton);
    // The two ways out differ: beforeHiding leads to CloseAsked, which may put a question to the
    // user, while beforeClosing goes straight to Close.
    QObject::connect(form, &Tovik::GUI::Form::beforeHiding, wrapper, &NewSmsFormWrapper::CloseAsked);
    QObject::connect(form, &Tovik::GUI::Form::beforeClosing, wrapper, &NewSmsFormWrapper::Close);
    // Sets the button and the number note for the empty field, as no textChanged has reached the
    // wrapper yet.
    wrapper->UpdateSendButton();
    form->moveToScreenCenter();
}

// Writes only labels, tooltips and captions, never the number or message fields, so a draft
// survives being localized again. Without the catalogue the old texts stay.
void LntNewSmsFormUnit::LocalizeItem(const QString& key)
{
    auto* form = ItemAs<LntNewSmsForm>(*this, key);
    LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    if (form == nullptr || texts == nullptr)
        return;
    LocalizeFrame(*form, form->Gui, texts->NewSmsForm_TitleText(), texts->NewSmsForm_MinimizeButtonTooltip());
    LntMessages::SetGreyButtonText(form->Gui.SendButton, texts->NewSmsForm_SendButtonText());
    form->Gui.DeliveryReportStatusCheckBox->setText(texts->NewSmsForm_DeliveryReportStatusCheckBoxText());
    form->Gui.PhoneNumberLabel->setText(texts->NewSmsForm_PhoneNumberLabelText());
    form->Gui.MessageTextLabel->setText(texts->NewSmsForm_MessageTextLabelText());
    form->Gui.PhoneNumberRefusedLabel->setText(texts->NewSmsForm_PhoneNumberRefusedText());
    form->Gui.ChangeRefusedLabel->setText(ChangeRefusedText());
}

// Runs over all open windows when a watched property changes. The cast gives null for a missing
// window as well as for one of another class; such a key is reported and skipped, and the others
// are still updated.
void LntNewSmsFormUnit::UpdateSendButtons()
{
    for (const QString& key : GetKeys()) {
        auto* objForm = qobject_cast<LntNewSmsForm*>(FindItem(key));
        if (TOVIK_ALARM_IF(objForm == NULL))
            continue;
        auto* wrapper = objForm->findChild<NewSmsFormWrapper*>(QString(), Qt::FindDirectChildrenOnly);
        if (TOVIK_ALARM_IF(wrapper == NULL))
            continue;
        wrapper->UpdateSendButton();
    }
}

namespace Private {

NewSmsFormWrapper::NewSmsFormWrapper(LntNewSmsFormUnit* unit, const QString& key, GUI::LntNewSmsForm* form)
    : QObject(form)
    , unit_(unit)
    , key_(key)
    , form_(form)
{
    // A missing unit is only reported here; the wrapper is made all the same, and Send tests for
    // the unit again.
    TOVIK_ALARM_IF_NOT_EQUAL(unit_ != NULL, true);
}

// The note speaks of the number alone, the button of everything. An empty field gives a disabled
// button and no note; a number with digits that is no sendable address gives a disabled button and
// the note; a sendable number while the service cannot send gives a disabled button without the
// note.
void NewSmsFormWrapper::UpdateSendButton()
{
    if (form_ == nullptr)
        return;
    const QString number = form_->Gui.PhoneNumberEdit->text();
    form_->Gui.SendButton->setEnabled(LntNewSmsFormUnit::CanSend(number));
    form_->Gui.PhoneNumberRefusedLabel->setVisible(
        LntNewSmsFormUnit::HasDigit(number) && !IsSendableSmsAddress(number));
}

// Started by the Send button, which is enabled only while CanSend holds. If the unit has no node,
// it returns before closing, so the draft stays on the screen.
void NewSmsFormWrapper::Send()
{
    if (form_ == nullptr || unit_ == nullptr || TOVIK_ALARM_IF(!unit_->HasNode()))
        return;
    // The order is the contract with whoever listens at SendRaised: key, number, text, report
    // flag. The values are copied out of the fields before Close, which destroys the form.
    const QVariantList args = {key_, form_->Gui.PhoneNumberEdit->text(), form_->Gui.MessageTextEdit->toPlainText(),
        form_->Gui.DeliveryReportStatusCheckBox->isChecked()};
    Executable::ExecuteChildrenVariant(unit_->GetNode().GetNodePath() + QStringLiteral(".Events.SendRaised"), args);
    // Goes past the question in CloseAsked, since the draft has been handed over.
    Close();
}

void NewSmsFormWrapper::Close()
{
    if (form_ != nullptr)
        form_->close();
}

// Closes at once when there is nothing to lose, otherwise only after a Yes. While the question is
// open the event loop goes on running, so a second request to hide can arrive; asking_ makes it
// return instead of opening another box.
void NewSmsFormWrapper::CloseAsked()
{
    if (form_ == nullptr || asking_)
        return;
    // Either field on its own is enough to bring up the question; a ticked delivery report does
    // not count as a draft.
    if (form_->Gui.PhoneNumberEdit->text().isEmpty() && form_->Gui.MessageTextEdit->document()->isEmpty()) {
        Close();
        return;
    }
    LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    Localization::LocalizationManager* client = Localization::LocalizationManager::GetInstance();
    // Buttons of its own: the standard ones take Qt's texts again at a change of language.
    QMessageBox box(QMessageBox::Question, form_->windowTitle(),
        texts != nullptr ? texts->NewSmsForm_DiscardQuestionText() : QString(), QMessageBox::NoButton, form_);
    QAbstractButton* yes =
        box.addButton(client != nullptr ? client->MessageBox_YesButtonText() : QStringLiteral("Yes"), QMessageBox::YesRole);
    QPushButton* no =
        box.addButton(client != nullptr ? client->MessageBox_NoButtonText() : QStringLiteral("No"), QMessageBox::NoRole);
    // Enter and Escape both mean No, so the draft is discarded only by choosing Yes.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    asking_ = true;
    // The wrapper belongs to the form and goes with it, which can happen while exec() runs its own
    // event loop. Members may be used afterwards only if this pointer is still set.
    const QPointer<NewSmsFormWrapper> self(this);
    box.exec();
    if (self.isNull())
        return;
    asking_ = false;
    if (box.clickedButton() == yes)
        Close();
}

void NewSmsFormWrapper::Minimize()
{
    if (form_ != nullptr)
        form_->showMinimized();
}

OpenSmsFormWrapper::OpenSmsFormWrapper(GUI::LntOpenSmsForm* form)
    : QObject(form)
    , form_(form)
{
}

// This window puts no question: its close button, beforeHiding and beforeClosing all lead here.
void OpenSmsFormWrapper::Close()
{
    if (form_ != nullptr)
        form_->close();
}

void OpenSmsFormWrapper::Minimize()
{
    if (form_ != nullptr)
        form_->showMinimized();
}

}

// --- Open SMS ---

LntOpenSmsFormUnit::LntOpenSmsFormUnit()
    : GuiCollectionFactoryUnit(QStringLiteral("OpenSmsForm"))
{
}

// Create gives the key of a new window, and the other actions take that key as their first
// argument. The parameter types of each delegate are part of the action, so a caller has to pass
// values of those types.
void LntOpenSmsFormUnit::Init()
{
    GuiCollectionFactoryUnit::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    GuiUnitsTreeNode& actions = GetNode()[QStringLiteral("Actions")];
    using TextSetter = System::Delegate<void(const QString&, const QString&)>;
    AddAction(actions, "SetAddress", System::MakeDynamicDelegate(TextSetter(this, &LntOpenSmsFormUnit::SetAddress)));
    AddAction(actions, "SetContent", System::MakeDynamicDelegate(TextSetter(this, &LntOpenSmsFormUnit::SetContent)));
    AddAction(actions, "SetTimeStamp",
        System::MakeDynamicDelegate(
            System::Delegate<void(const QString&, const System::DateTime&)>(this, &LntOpenSmsFormUnit::SetTimeStamp)));
    AddAction(actions, "SetDirection",
        System::MakeDynamicDelegate(
            System::Delegate<void(const QString&, MESSAGE_DIRECTION)>(this, &LntOpenSmsFormUnit::SetDirection)));
    AddAction(actions, "Hide", System::MakeDynamicDelegate(KeyHandler(this, &LntOpenSmsFormUnit::Hide)));
    AddAction(actions, "Show", System::MakeDynamicDelegate(KeyHandler(this, &LntOpenSmsFormUnit::Show)));
    AddAction(
        actions, "Create", System::MakeDynamicDelegate(System::Delegate<QString()>(this, &LntOpenSmsFormUnit::Create)));
}

LntOpenSmsForm* LntOpenSmsFormUnit::Form(const QString& key) { return ItemAs<LntOpenSmsForm>(*this, key); }

// The network's text is shown as it came: plain, never as markup. One longer than the field shows
// its start with "…", which says that more follows where a cut at a word's end would not; the
// whole address is the field's tooltip then.
void LntOpenSmsFormUnit::SetAddress(const QString& key, const QString& address)
{
    LntOpenSmsForm* form = Form(key);
    if (form == nullptr)
        return;
    QLineEdit* edit = form->Gui.PhoneNumberEdit;
    // The skin's font and margins apply only once the field is polished; measured earlier, the
    // text would be cut for another font.
    edit->ensurePolished();
    // The text's room as the field paints it: its contents inside the frame and margins, less the
    // field's own two pixels on either side.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    // The style takes this width off each side, so a field without a frame has to give 0 or it
    // would lose room it really has.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                           .marginsRemoved(edit->textMargins());
    // The 4 is the two pixels on either side: a room 100 wide leaves 96 for the text. An address
    // that fits comes back unchanged.
    const QString shown = edit->fontMetrics().elidedText(address, Qt::ElideRight, room.width() - 4);
    edit->setText(shown);
    // Clearing matters as much as setting: when a short address follows a long one, the earlier
    // tooltip must go.
    edit->setToolTip(shown == address ? QString() : address);
    // A long address shows its start, not the end the text cursor was left at.
    edit->setCursorPosition(0);
}

void LntOpenSmsFormUnit::SetContent(const QString& key, const QString& content)
{
    if (LntOpenSmsForm* form = Form(key))
        form->Gui.MessageTextEdit->setPlainText(content);
}

void LntOpenSmsFormUnit::SetTimeStamp(const QString& key, const System::DateTime& timeStamp)
{
    LntOpenSmsForm* form = Form(key);
    if (form == nullptr)
        return;
    // Where the skin's font is wider than the design's, the time grows to the left (the number
    // field leaves a gap) rather than losing its hours.
    Tovik::GUI::Label* label = form->Gui.MessageTimeLabel;
    const LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    // The same choice of language as in the message list, so a day is written alike in both
    // places.
    const Localization::LANGUAGE language =
        texts != nullptr ? texts->GetLanguage() : Localization::LanguageHelper::GetProductLanguage();
    // The time always comes first, as in "14:05, " followed by the day, even for a message of
    // today.
    const QString text = timeStamp.Format(true, "%H:%M, ") + timeStamp.Format(true, Localization::LanguageHelper::DatePattern(language));
    label->setText(text);
    // The width below is measured with the label's font, which is final only after polishing.
    label->ensurePolished();
    const QRect frame = label->geometry();
    // With a little room past the advance, where the last glyph may overhang.
    const int width = qMax(110, label->fontMetrics().horizontalAdvance(text) + 2);
    // The right edge stays put and only the left one moves. QRect::right() is the last pixel
    // inside, hence the + 1: a label at 300, 110 wide, ends at 409; a text advance of 128 asks for
    // 130, so it starts at 409 + 1 - 130 = 280 and still ends at 409. Repeated calls do not drift,
    // and a shorter text shrinks the label back to 110.
    label->setGeometry(frame.right() + 1 - width, frame.y(), width, frame.height());
}

// An unknown value is reported and leaves the labels as they were. Otherwise exactly one of the
// two captions is visible, since they are set to opposite states.
void LntOpenSmsFormUnit::SetDirection(const QString& key, MESSAGE_DIRECTION direction)
{
    if (direction != MESSAGE_DIRECTION_Outgoing && direction != MESSAGE_DIRECTION_Incoming) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(direction));
        return;
    }
    LntOpenSmsForm* form = Form(key);
    if (form == nullptr)
        return;
    const bool outgoing = direction == MESSAGE_DIRECTION_Outgoing;
    form->Gui.OutgoingMessagePhoneNumberLabel->setVisible(outgoing);
    form->Gui.IncomingMessagePhoneNumberLabel->setVisible(!outgoing);
}

void LntOpenSmsFormUnit::Show(const QString& key)
{
    if (auto* form = ItemAs<QWidget>(*this, key))
        ShowForm(form);
}

void LntOpenSmsFormUnit::Hide(const QString& key) { HideForm(FindItem(key)); }

QString LntOpenSmsFormUnit::Create() { return CreateItem(); }

QObject* LntOpenSmsFormUnit::CreateItemObject(const QString& key)
{
    return new LntOpenSmsForm(HasNode() ? GetNode().GetNodePath() : QString(), key);
}

// Makes an empty window that counts as incoming until SetDirection says otherwise; the address,
// content and time come later through the setters.
void LntOpenSmsFormUnit::InitItem(const QString& key)
{
    LntOpenSmsForm* form = Form(key);
    if (form == nullptr)
        return;
    StyleFrame(*form, form->Gui);
    // As with the new SMS window, closing destroys the form together with the wrapper and the
    // close follower.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->Gui.PhoneNumberEdit->clear();
    form->Gui.MessageTextEdit->clear();
    form->Gui.MessageTimeLabel->clear();
    form->Gui.OutgoingMessagePhoneNumberLabel->hide();
    form->Gui.IncomingMessagePhoneNumberLabel->show();
    LocalizeItem(key);
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    AddAccelerators(QStringLiteral("App"), form);
    AddAccelerators(GetNode().GetNodePath(), form);
    auto* wrapper = new OpenSmsFormWrapper(form);
    new SystemCloseFollower(form);
    QObject::connect(form->Gui.CloseButton, &Tovik::GUI::ButtonBase::clicked, wrapper, &OpenSmsFormWrapper::Close);
    QObject::connect(
        form->Gui.MinimizeButton, &Tovik::GUI::ButtonBase::clicked, wrapper, &OpenSmsFormWrapper::Minimize);
    QObject::connect(form, &Tovik::GUI::Form::beforeHiding, wrapper, &OpenSmsFormWrapper::Close);
    QObject::connect(form, &Tovik::GUI::Form::beforeClosing, wrapper, &OpenSmsFormWrapper::Close);
    form->moveToScreenCenter();
}

// Leaves the address, content and time alone: these belong to the message and are written by the
// setters only.
void LntOpenSmsFormUnit::LocalizeItem(const QString& key)
{
    LntOpenSmsForm* form = Form(key);
    LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    if (form == nullptr || texts == nullptr)
        return;
    LocalizeFrame(*form, form->Gui, texts->OpenSmsForm_TitleText(), texts->OpenSmsForm_MinimizeButtonTooltip());
    form->Gui.OutgoingMessagePhoneNumberLabel->setText(texts->OpenSmsForm_OutgoingMessagePhoneNumberLabelText());
    form->Gui.IncomingMessagePhoneNumberLabel->setText(texts->OpenSmsForm_IncomingMessagePhoneNumberLabelText());
    form->Gui.MessageTextLabel->setText(texts->OpenSmsForm_MessageTextLabel());
}

// --- USSD ---

LntUssdFormUnit::LntUssdFormUnit()
    : GuiFactoryUnit(QStringLiteral("UssdForm"))
{
}

void LntUssdFormUnit::Init()
{
    GuiFactoryUnit::Init();
    // Comes before the node check because it hangs on the application's properties, not on this
    // unit's node.
    WatchSendProperties(this, Handler(this, &LntUssdFormUnit::UpdateSendButton));
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    // This window is fed through two properties of its own. Setting "Content" or "RefusedRequest"
    // runs the matching handler below, which gets no value and reads it back through PropertyText.
    PluginUnits::AddChild(GetNode(), new GuiPropertiesUnit(QStringLiteral("Properties")));
    PluginUnits::AddChild(GetNode()[QStringLiteral("Properties.Events.PropertyChanged")],
        new GuiPropertyChangeUnit(this, QStringLiteral("Content"),
            System::MakeDynamicDelegate(Handler(this, &LntUssdFormUnit::UpdateContent))));
    PluginUnits::AddChild(GetNode()[QStringLiteral("Properties.Events.PropertyChanged")],
        new GuiPropertyChangeUnit(this, QStringLiteral("RefusedRequest"),
            System::MakeDynamicDelegate(Handler(this, &LntUssdFormUnit::ShowRefusedRequest))));
}

// Asks for one thing more than an SMS does: the network in use has to carry USSD.
bool LntUssdFormUnit::CanSend(const QString& request)
{
    // A request of blanks only would go out as an empty request.
    return !request.trimmed().isEmpty() && LntMessages::ServiceCanSend() && LntMessages::NetworkCarriesUssd();
}

QWidget* LntUssdFormUnit::CreateWidget() { return new LntUssdForm(HasNode() ? GetNode().GetNodePath() : QString()); }

// Asks first whether the widget exists, so that a property change arriving before the window has
// been made ends here with null and changes nothing.
LntUssdForm* LntUssdFormUnit::Form() { return IsWidgetCreated() ? qobject_cast<LntUssdForm*>(GetWidget()) : nullptr; }

// Wires the single USSD window. It has no wrapper object: the close button and the hiding and
// closing signals go to adapters that are given this unit's path, while typing and Send come
// straight back to the unit.
void LntUssdFormUnit::InitWidget()
{
    auto* form = GetWidgetAs<LntUssdForm>();
    if (form == nullptr)
        return;
    StyleFrame(*form, form->Gui);
    LntMessages::StyleGreyButton(form->Gui.SendButton);
    form->Gui.RequestLineEdit->clear();
    form->Gui.ChatPlainTextEdit->clear();
    form->Gui.RequestLineEdit->setFocus();
    updateLocalization();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    const QString path = GetNode().GetNodePath();
    AddAccelerators(QStringLiteral("App"), form);
    AddAccelerators(path, form);
    new ClickedSignalAdapter(path + QStringLiteral(".Controls.CloseButton"), form->Gui.CloseButton);
    new BeforeHidingSignalAdapter(path, form);
    new BeforeClosingSignalAdapter(path, form);
    QObject::connect(form->Gui.MinimizeButton, &Tovik::GUI::ButtonBase::clicked, form, &QWidget::showMinimized);
    // The form is the context of the connection, so it ends when the form is destroyed.
    QObject::connect(form->Gui.RequestLineEdit, &QLineEdit::textChanged, form, [this] { UpdateSendButton(); });
    QObject::connect(form->Gui.SendButton, &Tovik::GUI::ButtonBase::clicked, form, [this] { Send(); });
    form->moveToScreenCenter();
    UpdateSendButton();
    // Content set before the window existed found no form to go to, so it is fetched now.
    UpdateContent();
}

// Writes texts only and leaves the typed request and the chat alone, so it can run again on an
// open window.
void LntUssdFormUnit::updateLocalization()
{
    LntUssdForm* form = Form();
    LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    if (form == nullptr || texts == nullptr)
        return;
    LocalizeFrame(*form, form->Gui, texts->UssdForm_TitleText(), texts->UssdForm_MinimizeButtonTooltip());
    LntMessages::SetGreyButtonText(form->Gui.SendButton, texts->UssdForm_SendButtonText());
    form->Gui.RequestLabel->setText(texts->UssdForm_RequestLabelText());
    form->Gui.ChatLabel->setText(texts->UssdForm_ChatLabelText());
    form->Gui.ChangeRefusedLabel->setText(ChangeRefusedText());
}

void LntUssdFormUnit::UpdateSendButton()
{
    if (LntUssdForm* form = Form())
        form->Gui.SendButton->setEnabled(CanSend(form->Gui.RequestLineEdit->text()));
}

// Callers must have checked HasNode, as both do. A missing properties unit reads as empty text.
QString LntUssdFormUnit::PropertyText(const QString& name)
{
    auto* properties = GetNode()[QStringLiteral("Properties")].GetUnitAs<GuiPropertiesUnit>();
    return properties != nullptr ? properties->GetPropertyVariant(name).toString() : QString();
}

// New content replaces the whole chat and settles what went before: the request field is emptied
// and the refusal note hidden. Empty content clears the chat.
void LntUssdFormUnit::UpdateContent()
{
    LntUssdForm* form = Form();
    if (form == nullptr || !HasNode())
        return;
    const QString content = PropertyText(QStringLiteral("Content"));
    form->Gui.RequestLineEdit->clear();
    form->Gui.ChangeRefusedLabel->hide();
    form->Gui.ChatPlainTextEdit->setPlainText(content);
    // setPlainText puts the text cursor back at the start; moving it to the end scrolls a long
    // chat to its latest lines.
    if (!content.isEmpty())
        form->Gui.ChatPlainTextEdit->moveCursor(QTextCursor::End);
}

// Send has emptied the field, so a refused request is put back for the user to try again. Setting
// the text also fires textChanged, which works out the Send button afresh.
void LntUssdFormUnit::ShowRefusedRequest()
{
    LntUssdForm* form = Form();
    if (form == nullptr || !HasNode())
        return;
    const QString request = PropertyText(QStringLiteral("RefusedRequest"));
    // The property is cleared right after it is set: only the setting says something.
    if (request.isEmpty())
        return;
    form->Gui.RequestLineEdit->setText(request);
    form->Gui.ChangeRefusedLabel->show();
}

// Unlike the new SMS window this one stays open, so that the answer can appear in the chat.
void LntUssdFormUnit::Send()
{
    LntUssdForm* form = Form();
    if (form == nullptr || TOVIK_ALARM_IF(!HasNode()))
        return;
    // Blanks around the request are not sent: " *1# " goes out as "*1#".
    const QString request = form->Gui.RequestLineEdit->text().trimmed();
    // An earlier refusal says nothing about the request now going out.
    form->Gui.ChangeRefusedLabel->hide();
    Executable::ExecuteChildrenVariant(GetNode().GetNodePath() + QStringLiteral(".Events.SendRaised"), {request});
    // Emptying the field fires textChanged, which disables Send until something new is typed.
    form->Gui.RequestLineEdit->clear();
}

}
}
}
