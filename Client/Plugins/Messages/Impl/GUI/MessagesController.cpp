/*
 * Ties the messages tab, the SMS forms and the USSD form to the network message actions of the App
 * node, reaching them through paths in the units tree. The constructor places callbacks on event
 * and action nodes, and control then arrives through those. Message events go on to the tab, and
 * those of the current USSD dialogue also fill and show the USSD form. A send records its draft
 * first; a later message event with the same id drops the draft, while a refusal brings it back in
 * a form. currentUssdChatId_ links the USSD form to its dialogue until a cancel clears it.
 */
#include "GUI/MessagesController.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/MessagesLocalizationManager.h"
#include "Network/Messages/CancelUssdMessage.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "PluginUnitHelpers.h"
#include "System/DynamicDelegateImpl.h"

#include <QWidget>

namespace Tovik {
namespace GUI {

using GuiUnits::Executable;
using GuiUnits::GuiActionUnit;
using GuiUnits::GuiPropertiesUnit;
using GuiUnits::GuiPropertyChangeUnit;
using GuiUnits::GuiUnitsTree;
using Localization::MessagesLocalizationManager;
using Network::Message;

namespace {

const QString kId = QStringLiteral("MessagesController");
// Ends in a dot, so an action name is appended directly; kUssdForm has none, so its users add
// ".Actions." themselves.
const QString kTabActions = QStringLiteral("App.DetailedForm.Tabs.MessagesTab.Actions.");
const QString kUssdForm = QStringLiteral("App.UssdForm");
// The drafts kept for a refusal: those of a service that took them and showed no row are dropped,
// oldest first.
const int kPendingSmsKept = 32;

// The path names the properties node itself ("App.Properties"), not its owner. The result can be
// null, and the callers here test it.
GuiPropertiesUnit* PropertiesAt(const QString& path)
{
    return GuiUnitsTree::Root()[path].GetUnitAs<GuiPropertiesUnit>();
}

// Without a properties unit the variant is invalid and its toInt() gives 0, which AppState_Changed
// takes for a state other than 3 and isUssdRefused for a technology that is not refused.
QVariant AppProperty(const char* name)
{
    GuiPropertiesUnit* properties = PropertiesAt(QStringLiteral("App.Properties"));
    return properties != nullptr ? properties->GetPropertyVariant(QLatin1String(name)) : QVariant();
}

void SetUssdFormProperty(const char* name, const QVariant& value)
{
    if (GuiPropertiesUnit* properties = PropertiesAt(QStringLiteral("App.UssdForm.Properties")))
        properties->SetPropertyVariant(QLatin1String(name), value);
}

// A message as it travels in argument lists: its property map.
QVariant VariantOf(const QSharedPointer<Message>& message) { return QVariant(message->ToVariantMap()); }

// The message must not be null, since VariantOf dereferences it. The property map is made at this
// call, so the fields have to be set beforehand.
void SendNetworkMessage(const QSharedPointer<Message>& message)
{
    Executable::ExecuteVariant(QStringLiteral("App.Actions.SendNetworkMessage"), {VariantOf(message)});
}

// The second argument is the new value of the unread flag, hence false.
void MarkRead(const QString& messageId)
{
    Executable::ExecuteVariant(QStringLiteral("App.Actions.UpdateNetworkMessageUnread"), {messageId, false});
}

// The key of a new form of the kind at the path ("App.NewSmsForm"); empty when none was made.
QString CreateForm(const QString& form)
{
    // A result that is no string, such as an invalid variant, becomes the empty key, so callers
    // test for empty before they address the form.
    return Executable::ExecuteVariant(form + QStringLiteral(".Actions.Create"), {}).toString();
}

// "NetworkMessages" as the mirror keeps it: a list of property maps (an empty entry is no message).
QVector<QSharedPointer<Message>> MessagesOf(const QVariant& value)
{
    return System::DynamicConversion::FromVariant<QVector<QSharedPointer<Message>>>(value);
}

QWidget* UssdFormWidget()
{
    auto* form = GuiUnitsTree::Root()[kUssdForm].GetUnitAs<GuiUnits::Widgetable>();
    // Null stands both for a missing form, which is reported, and for a form without a widget, so
    // callers need one test.
    return TOVIK_ALARM_IF(form == NULL) ? nullptr : form->GetWidget();
}

}

MessagesController::MessagesController()
{
    using System::Delegate;
    using System::MakeDynamicDelegate;
    using Handler = Delegate<void()>;
    using MessageHandler = Delegate<void(const MessagePtr&)>;
    using IdHandler = Delegate<void(const QString&)>;
    // AddChild deletes a unit whose name is already taken in the node, so the first unit placed
    // there stays in force.
    auto add = [](const char* path, GuiUnits::GuiUnitBase* unit) {
        GuiUnits::PluginUnits::AddChild(GuiUnitsTree::Root()[QLatin1String(path)], unit);
    };
    auto action = [](const QString& id, const System::DynamicDelegate& callback) {
        return new GuiActionUnit(id, callback);
    };
    const QString hide = QStringLiteral("Hide");
    const QString show = QStringLiteral("Show");
    auto* self = this;
    // Shared by the Hide action, BeforeHiding, BeforeClosing and the Close button, so that each of
    // these ways out of the form also cancels the dialogue.
    const auto closeUssd = MakeDynamicDelegate(Handler(self, &MessagesController::ussdForm_closeButtonClicked));

    add("App.Properties.Events.PropertyChanged",
        new GuiPropertyChangeUnit(kId, QStringLiteral("AppState"),
            MakeDynamicDelegate(Handler(self, &MessagesController::AppState_Changed))));
    add("App.Events.NetworkMessagesUpdated",
        action(kId,
            MakeDynamicDelegate(
                Delegate<void(const QVector<MessagePtr>&)>(self, &MessagesController::updateNetworkMessages))));
    add("App.Events.NetworkMessageAdded",
        action(kId, MakeDynamicDelegate(MessageHandler(self, &MessagesController::addNetworkMessage))));
    add("App.Events.NetworkMessageUpdated",
        action(kId, MakeDynamicDelegate(MessageHandler(self, &MessagesController::updateNetworkMessage))));
    add("App.Events.NetworkMessageRemoved",
        action(kId, MakeDynamicDelegate(IdHandler(self, &MessagesController::removeNetworkMessage))));
    add("App.DetailedForm.Tabs.MessagesTab.Controls.NewSmsButton.Events.Clicked",
        action(kId, MakeDynamicDelegate(Handler(self, &MessagesController::messageTab_newSmsRaised))));
    add("App.DetailedForm.Tabs.MessagesTab.Controls.NewUssdButton.Events.Clicked",
        action(kId, MakeDynamicDelegate(Handler(self, &MessagesController::messageTab_newUssdRaised))));
    add("App.DetailedForm.Tabs.MessagesTab.Events.OpenMessageRaised",
        action(kId, MakeDynamicDelegate(MessageHandler(self, &MessagesController::messageTab_openMessageRaised))));
    add("App.DetailedForm.Tabs.MessagesTab.Events.RemoveMessageRaised",
        action(kId, MakeDynamicDelegate(IdHandler(self, &MessagesController::messageTab_removeMessageRaised))));
    add("App.DetailedForm.Tabs.MessagesTab.Events.UnreadMessagesCountChanged",
        action(kId,
            MakeDynamicDelegate(
                Delegate<void(int)>(self, &MessagesController::messageTab_unreadMessagesCountChanged))));
    add("App.DetailedForm.Controls.TabHeader.Events.Created",
        action(kId, MakeDynamicDelegate(Handler(self, &MessagesController::DetailedForm_TabHeader_Created))));
    // Hide and Show sit in the same node and therefore need ids of their own; with kId for both,
    // the second would be refused.
    add("App.UssdForm.Actions", action(hide, closeUssd));
    add("App.UssdForm.Actions", action(show, MakeDynamicDelegate(Handler(self, &MessagesController::ussdForm_show))));
    add("App.UssdForm.Events.BeforeHiding", action(kId, closeUssd));
    add("App.UssdForm.Events.BeforeClosing", action(kId, closeUssd));
    add("App.UssdForm.Events.SendRaised",
        action(kId, MakeDynamicDelegate(IdHandler(self, &MessagesController::ussdForm_sendRaised))));
    add("App.UssdForm.Controls.CloseButton.Events.Clicked", action(kId, closeUssd));
    add("App.Events.OperationRefused",
        action(kId, MakeDynamicDelegate(IdHandler(self, &MessagesController::operationRefused))));
    add("App.NewSmsForm.Events.SendRaised",
        action(kId,
            MakeDynamicDelegate(Delegate<void(const QString&, const QString&, const QString&, bool)>(
                self, &MessagesController::newSmsForm_sendRaised))));

    // The change event tells of later changes, so the state already reached at construction is
    // applied here by hand.
    AppState_Changed();
}

MessagesController::~MessagesController() = default;

// The notification text was built from the catalogue when the count last changed; repeating it
// with the stored count puts it into the current language.
void MessagesController::updateLocalization() { NotifyUreadMessagesCountChanged(unreadMessagesCount_); }

void MessagesController::AppState_Changed()
{
    // State 3 leaves the tab and the pending sends alone. Any other value, including the 0 of an
    // absent property, empties both.
    if (AppProperty("AppState").toInt() == 3)
        return;
    Executable::TryExecute(kTabActions + QStringLiteral("ClearNetworkMessages"));
    // No answer comes over a link that has gone.
    pendingSms_.clear();
    // An empty id is enough to mark that no request is pending: operationRefused returns on it
    // before it reads pendingUssdText_ or pendingUssdChatBefore_.
    pendingUssdId_.clear();
}

void MessagesController::updateNetworkMessages(const QVector<MessagePtr>& messages)
{
    QVector<MessagePtr> shown;
    for (const MessagePtr& message : messages) {
        // Done before the label is looked at, because a labelled message settles its send too. Of
        // a null, a labelled and a plain message, the tab receives just the plain one.
        if (message)
            ForgetPending(message->GetMessageId());
        if (message && message->GetLabel().isEmpty())
            shown << message;
    }
    Executable::TryExecuteVariant(kTabActions + QStringLiteral("UpdateNetworkMessages"), {QVariant::fromValue(shown)});
}

void MessagesController::addNetworkMessage(const MessagePtr& message)
{
    followMessageEvent(message, QStringLiteral("AddNetworkMessage"));
}

void MessagesController::updateNetworkMessage(const MessagePtr& message)
{
    followMessageEvent(message, QStringLiteral("UpdateNetworkMessage"));
}

// The common path of added and updated messages; tabAction is the name of the tab's action,
// appended to kTabActions.
void MessagesController::followMessageEvent(const MessagePtr& message, const QString& tabAction)
{
    if (message)
        ForgetPending(message->GetMessageId());
    // Labelled messages are the service's own balance and number queries.
    if (!message || !message->GetLabel().isEmpty())
        return;
    Executable::TryExecuteVariant(kTabActions + tabAction, {VariantOf(message)});
    // A dialogue's ChatUssd message has the chat id as its message id, which is why the two are
    // compared. The kind test also has to come before the cast below.
    if (message->GetKind() != Network::MESSAGE_KIND_ChatUssd || message->GetMessageId() != currentUssdChatId_)
        return;
    auto* chat = static_cast<Network::Messages::ChatUssdMessage*>(message.data());
    SetUssdFormProperty("Content", message->GetContent());
    SetUssdFormProperty("ReplyRequired", chat->IsReplyRequired());
    // Shown after Content and ReplyRequired are set, so the form comes up with the new reply and
    // not the previous one.
    Executable::Execute(kUssdForm + QStringLiteral(".Actions.Show"));
    // Should marking the message read bring another update of it, this test keeps that update from
    // asking again.
    if (message->IsUnread())
        MarkRead(message->GetMessageId());
}

void MessagesController::removeNetworkMessage(const QString& messageId)
{
    Executable::TryExecuteVariant(kTabActions + QStringLiteral("RemoveNetworkMessage"), {messageId});
}

void MessagesController::messageTab_newSmsRaised()
{
    const QString key = CreateForm(QStringLiteral("App.NewSmsForm"));
    if (!key.isEmpty())
        Executable::ExecuteVariant(QStringLiteral("App.NewSmsForm.Actions.Show"), {key});
}

void MessagesController::newSmsForm_sendRaised(
    const QString& formKey, const QString& address, const QString& text, bool statusReport)
{
    Q_UNUSED(formKey);
    QSharedPointer<Network::Messages::OutgoingSmsMessage> message(new Network::Messages::OutgoingSmsMessage);
    message->SetAddress(address);
    message->SetContent(text);
    message->SetStatusReportRequired(statusReport);
    // With 32 drafts held, the oldest goes before the new one is added, so the list never grows
    // beyond 32.
    if (pendingSms_.size() >= kPendingSmsKept)
        pendingSms_.removeFirst();
    // Recorded before the send, so that an event or a refusal arriving during the call already
    // finds the draft.
    pendingSms_.append({message->GetMessageId(), address, text, statusReport});
    SendNetworkMessage(message);
}

// Returns true after the user has been told, so callers simply stop. Technologies 1 and 2 are
// refused; other values pass, among them the 0 of a missing property.
bool MessagesController::isUssdRefused()
{
    const int technology = AppProperty("NetworkTechnology").toInt();
    if (technology != 1 && technology != 2)
        return false;
    MessagesLocalizationManager* texts = MessagesLocalizationManager::GetInstance();
    // Without a catalogue the box has no text, but the request is refused all the same.
    Executable::ExecuteVariant(QStringLiteral("App.Actions.ShowMessageBox"),
        {texts != nullptr ? texts->UnsupportedMessagesText() : QString(), QStringLiteral("warning")});
    return true;
}

void MessagesController::messageTab_newUssdRaised()
{
    if (isUssdRefused())
        return;
    SetUssdFormProperty("Content", QString());
    Executable::Execute(kUssdForm + QStringLiteral(".Actions.Show"));
    // With the id cleared, the next send opens a dialogue of its own instead of continuing the old
    // one.
    ClearCurrentUssdChatId();
}

void MessagesController::ussdForm_sendRaised(const QString& text)
{
    if (isUssdRefused())
        return;
    QSharedPointer<Network::Messages::OutgoingUssdMessage> message(new Network::Messages::OutgoingUssdMessage);
    message->SetContent(text);
    // Must be saved before the id is assigned below. For a first request it is empty while the
    // current id becomes, say, "c1", and a refusal then clears "c1". For a reply within "c1" both
    // are "c1", and a refusal leaves the dialogue current.
    pendingUssdChatBefore_ = currentUssdChatId_;
    if (!currentUssdChatId_.isEmpty())
        message->SetChatId(currentUssdChatId_);
    else
        currentUssdChatId_ = message->GetChatId();
    // One USSD request is remembered at a time; a later send overwrites it. Like an SMS draft, it
    // is stored before sending.
    pendingUssdId_ = message->GetMessageId();
    pendingUssdText_ = text;
    SendNetworkMessage(message);
}

void MessagesController::ClearCurrentUssdChatId()
{
    QSharedPointer<Network::Messages::CancelUssdMessage> message(new Network::Messages::CancelUssdMessage);
    message->SetChatId(currentUssdChatId_);
    // Sent while the member still holds the id; clearing it first would lose which dialogue to
    // cancel.
    SendNetworkMessage(message);
    currentUssdChatId_.clear();
    // A request of a dialogue that was closed is not given back.
    pendingUssdId_.clear();
}

void MessagesController::ForgetPending(const QString& messageId)
{
    // An empty id names no message, yet it would equal currentUssdChatId_ when no dialogue is
    // open.
    if (messageId.isEmpty())
        return;
    for (int i = 0; i < pendingSms_.size(); ++i) {
        if (pendingSms_[i].messageId == messageId) {
            pendingSms_.removeAt(i);
            break;
        }
    }
    // A USSD request is settled by its own message or by the chat message of its dialogue,
    // whichever comes first.
    if (messageId == pendingUssdId_ || messageId == currentUssdChatId_)
        pendingUssdId_.clear();
}

// The service refuses every change of a login that may not make one, so a refusal of a send is
// the answer to each send still pending, whichever of them it names: every draft comes back in a
// window of its own, and the USSD window takes its request back. Only the first of several
// refusals finds anything.
void MessagesController::operationRefused(const QString& operation)
{
    if (operation != QLatin1String("SendNetworkMessage"))
        return;
    // The loop walks a copy and the member is emptied first, so a send or a refusal raised while
    // the forms open does not disturb the walk or bring a draft back twice.
    const QList<SmsDraft> drafts = pendingSms_;
    pendingSms_.clear();
    for (const SmsDraft& draft : drafts) {
        const QString key = CreateForm(QStringLiteral("App.NewSmsForm"));
        // A form that could not be made ends this draft alone; the remaining ones still get their
        // windows.
        if (key.isEmpty())
            continue;
        Executable::ExecuteVariant(QStringLiteral("App.NewSmsForm.Actions.ShowRefusedDraft"),
            {key, draft.address, draft.text, draft.statusReport});
        Executable::ExecuteVariant(QStringLiteral("App.NewSmsForm.Actions.Show"), {key});
    }
    if (pendingUssdId_.isEmpty())
        return;
    // A request that would have begun the dialogue began none.
    if (pendingUssdChatBefore_.isEmpty())
        currentUssdChatId_.clear();
    // Cleared before the form is addressed, so a further refusal finds no request to give back.
    pendingUssdId_.clear();
    Executable::Execute(kUssdForm + QStringLiteral(".Actions.Show"));
    SetUssdFormProperty("RefusedRequest", pendingUssdText_);
    // The properties unit raises a change only when the value differs. Resetting at once lets the
    // same text, refused twice in a row, reach the form both times.
    SetUssdFormProperty("RefusedRequest", QVariant());
}

void MessagesController::ussdForm_show()
{
    if (QWidget* widget = UssdFormWidget()) {
        // showNormal also restores a minimised window, which raise and activateWindow would not
        // do.
        widget->showNormal();
        widget->raise();
        widget->activateWindow();
    }
}

void MessagesController::ussdForm_closeButtonClicked()
{
    // A missing widget skips the hiding but not the cancelling below.
    if (QWidget* widget = UssdFormWidget())
        widget->hide();
    ClearCurrentUssdChatId();
}

void MessagesController::messageTab_openMessageRaised(const MessagePtr& message)
{
    if (!message)
        return;
    const QString id = message->GetMessageId();
    switch (message->GetKind()) {
    case Network::MESSAGE_KIND_OutgoingSms:
    case Network::MESSAGE_KIND_OutgoingPartialSms:
    case Network::MESSAGE_KIND_IncomingSimpleSms:
    case Network::MESSAGE_KIND_IncomingPartialSms:
    case Network::MESSAGE_KIND_IncomingIncompleteSms:
    case Network::MESSAGE_KIND_IncomingSmsStatusReport: {
        MarkRead(id);
        const QString form = QStringLiteral("App.OpenSmsForm");
        // Each opened SMS gets a new form, and the actions below take its key first to say which
        // window they mean. The USSD form, by contrast, is a single one and needs no key.
        const QString key = CreateForm(form);
        if (key.isEmpty())
            return;
        const QString actions = form + QStringLiteral(".Actions.");
        Executable::ExecuteVariant(actions + QStringLiteral("SetAddress"), {key, message->GetAddress()});
        Executable::ExecuteVariant(actions + QStringLiteral("SetContent"), {key, message->GetContent()});
        Executable::ExecuteVariant(
            actions + QStringLiteral("SetTimeStamp"), {key, QVariant::fromValue(message->GetTimeStamp())});
        Executable::ExecuteVariant(
            actions + QStringLiteral("SetDirection"), {key, static_cast<int>(message->GetDirection())});
        Executable::ExecuteVariant(actions + QStringLiteral("Show"), {key});
        break;
    }
    case Network::MESSAGE_KIND_ChatUssd:
        MarkRead(id);
        SetUssdFormProperty("Content", message->GetContent());
        Executable::Execute(kUssdForm + QStringLiteral(".Actions.Show"));
        // The dialogue the form belonged to is cancelled before the opened one takes its place.
        ClearCurrentUssdChatId();
        // Has to follow ClearCurrentUssdChatId, which empties this member. Set earlier, it would
        // make the opened dialogue the one cancelled, and the next text sent would begin a new
        // dialogue.
        currentUssdChatId_ = id;
        break;
    // Other kinds open no form and stay unread.
    default:
        break;
    }
}

void MessagesController::messageTab_removeMessageRaised(const QString& messageId)
{
    for (const MessagePtr& message : MessagesOf(AppProperty("NetworkMessages"))) {
        if (!message || message->GetMessageId() != messageId)
            continue;
        // A message of this kind is not removed: the request ends here without a word to the
        // service.
        if (message->GetKind() == Network::MESSAGE_KIND_IncomingCustom)
            return;
        break;
    }
    // Also reached when the list holds no message of that id, so the request does not depend on
    // the list being up to date.
    Executable::ExecuteVariant(QStringLiteral("App.Actions.RemoveNetworkMessage"), {messageId});
}

void MessagesController::messageTab_unreadMessagesCountChanged(int count)
{
    // Kept so that updateLocalization can rebuild the notification without a new count from the
    // tab.
    unreadMessagesCount_ = count;
    NotifyUreadMessagesCountChanged(count);
    if (GuiPropertiesUnit* properties = PropertiesAt(QStringLiteral("App.Properties")))
        properties->SetPropertyVariant(QStringLiteral("UnreadMessagesCount"), count);
}

void MessagesController::NotifyUreadMessagesCountChanged(int count)
{
    const QString detailed = QStringLiteral("App.DetailedForm.Actions.");
    const QString compact = QStringLiteral("App.CompactForm.Actions.");
    const QString tab = QStringLiteral("MessagesTab");
    const QString button = QStringLiteral("SmsButton");
    // Zero and negative counts take the notification off both the tab header and the compact
    // form's button.
    if (count < 1) {
        Executable::TryExecuteVariant(detailed + QStringLiteral("HideTabNotification"), {tab});
        Executable::TryExecuteVariant(compact + QStringLiteral("HideButtonNotification"), {button});
        return;
    }
    MessagesLocalizationManager* texts = MessagesLocalizationManager::GetInstance();
    QString text = texts != nullptr ? texts->UnreadMessagesFormatTooltipText() : QString();
    // A text "%1 unread" with a count of 3 becomes "3 unread". Unlike QString::arg, replace
    // accepts a text without the marker quietly, such as the empty one used when there is no
    // catalogue.
    text.replace(QStringLiteral("%1"), QString::number(count));
    // On both forms the text is set before the notification is shown, so an outdated count does
    // not appear first.
    Executable::TryExecuteVariant(detailed + QStringLiteral("SetTabNotificationText"), {tab, text});
    Executable::TryExecuteVariant(detailed + QStringLiteral("ShowTabNotification"), {tab});
    Executable::TryExecuteVariant(compact + QStringLiteral("SetButtonNotificationText"), {button, text});
    Executable::TryExecuteVariant(compact + QStringLiteral("ShowButtonNotification"), {button});
}

void MessagesController::DetailedForm_TabHeader_Created() { }

}
}
