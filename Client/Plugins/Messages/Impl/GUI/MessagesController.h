#pragma once

#include "Localization/Localizable.h"
#include "Network/Message.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace Tovik {
namespace GUI {

// The logic of the SMS and USSD plug-in: between the client core's message mirror and actions and
// the messages tab and forms, all through the unit tree. Its handler units stay in the tree, which
// the client deletes before the plug-in deletes the controller. GUI thread only.
class MessagesController : public Localization::Localizable
{
public:
    using MessagePtr = QSharedPointer<Network::Message>;

    MessagesController();
    MessagesController(const MessagesController&) = delete;
    MessagesController& operator=(const MessagesController&) = delete;
    ~MessagesController() override;

    // Re-applies the unread notification in the new language.
    void updateLocalization() override;

private:
    void AppState_Changed();
    void updateNetworkMessages(const QVector<MessagePtr>& messages);
    void addNetworkMessage(const MessagePtr& message);
    void updateNetworkMessage(const MessagePtr& message);
    void removeNetworkMessage(const QString& messageId);
    void messageTab_newSmsRaised();
    void messageTab_newUssdRaised();
    void messageTab_openMessageRaised(const MessagePtr& message);
    void messageTab_removeMessageRaised(const QString& messageId);
    void messageTab_unreadMessagesCountChanged(int count);
    void NotifyUreadMessagesCountChanged(int count);
    void DetailedForm_TabHeader_Created();
    void ussdForm_show();
    void ussdForm_closeButtonClicked();
    void ussdForm_sendRaised(const QString& text);
    void newSmsForm_sendRaised(const QString& formKey, const QString& address, const QString& text, bool statusReport);
    void ClearCurrentUssdChatId();
    void operationRefused(const QString& operation);
    // A message of that id reached the mirror: the service took what was sent under it.
    void ForgetPending(const QString& messageId);

    void followMessageEvent(const MessagePtr& message, const QString& tabAction);
    bool isUssdRefused();

    int unreadMessagesCount_ = 0;
    QString currentUssdChatId_;

    // What was handed to the service and not yet seen in the mirror: a refusal of the send (this
    // login may not change the connection) gives it back to the user, never a trace of it otherwise.
    struct SmsDraft
    {
        QString messageId;
        QString address;
        QString text;
        bool statusReport = false;
    };
    QList<SmsDraft> pendingSms_;
    QString pendingUssdId_;
    QString pendingUssdText_;
    // The dialogue the pending request continued; empty when the request began one.
    QString pendingUssdChatBefore_;
};

}
}
