#pragma once

#include "Network/Message.h"
#include "Network/MessageReceipt.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingPartialSmsMessage.h"
#include "Network/Private/MessageStoreFormat.h"
#include "Network/Private/SmsMatchKey.h"
#include "System/CriticalSection.h"
#include "System/Event.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace Tovik {
namespace Network {

// Every SMS and USSD conversation the user sees: assembles SMS parts, follows sending results and
// delivery reports, keeps USSD chats, remembers deleted messages a device still holds, and keeps
// it all in the store file. Events are raised after the lock is released, with clones.
class MessageManager
{
public:
    System::Event<void(MessagePointer)> MessageAdding;
    System::Event<void(MessagePointer)> MessageAdded;
    System::Event<void(MessagePointer)> MessageRemoved;
    System::Event<void(MessagePointer)> MessageUpdated;
    System::Event<void(MessageList)> DeletedMessagesCacheUpdated;

    MessageManager();
    ~MessageManager();

    void Load(const QString& path);
    // False, after logging why, when the store could not be written: the last saved file stays.
    bool Save();

    void AddMessage(const MessagePointer& message);
    // A device's message that leaves the modem once it is kept: the receipt is released as soon as
    // a save that holds the message is on disk (the one its own event makes, or any later one).
    // A message the store holds already (read again from the modem) is not stored twice. True when
    // the receipt has been released already.
    bool AddMessage(const MessagePointer& message, const MessageReceipt& receipt);
    void UpdateMessage(const MessagePointer& message);
    void UpdateMessageUnread(const QString& id, bool unread);
    void RemoveMessage(const QString& id);
    std::vector<MessagePointer> GetMessages();
    // True on the thread that raises the event of a user's own change (UpdateMessageUnread,
    // RemoveMessage), for the whole of it: such a change loses no received message if it reaches
    // the disk a moment later, so a subscriber may save it with the next ones.
    static bool IsRaisingUserChange();
    void SetUpdateDeliveredMessageState(bool update);
    void ProcessMessageDeletedFromDeviceCache(const MessagePointer& message);
    void ProcessMessageSendingSucceeded(const QString& id, int reference);
    void ProcessMessageSendingFailed(const QString& id, int reference);
    void ProcessDeviceMessageCacheInitialized(const MessageList& messages);
    // The same for a device that deletes the listed messages once they are kept, as AddMessage.
    bool ProcessDeviceMessageCacheInitialized(const MessageList& messages, const MessageReceipt& receipt);
    // Whether a receipt still waits for its save.
    bool HasHeldReceipts();

private:
    // The store tests hold a save between its write and its commit.
    friend struct MessageStoreSaveAccess;

    MessageManager(const MessageManager&) = delete;
    MessageManager& operator=(const MessageManager&) = delete;

    using ChatPointer = QSharedPointer<Messages::ChatUssdMessage>;
    using IncompletePointer = QSharedPointer<Messages::IncomingIncompleteSmsMessage>;
    using PartPointer = QSharedPointer<Messages::OutgoingPartialSmsMessage>;

    // Stores the message by the rule of its kind; every save its events make comes after that.
    void Dispatch(const MessagePointer& message);
    // Releases the receipt when a save that holds the change just made is on disk, else keeps it
    // for the first one that is: the save made on this thread since savesBefore counts. Without a
    // change (every message was a double), the first snapshot that holds the stored copies counts.
    bool HoldReceipt(const MessageReceipt& receipt, quint64 savesBefore, bool changed, quint64 doublesFrom);
    // Under the lock: whether the store already holds the device's message, and since which snapshot.
    bool IsStoredDoubleLocked(const MessagePointer& message, bool compareText, quint64* from);
    void AddStoredMessage(const MessagePointer& message);
    void AddOutgoingPart(const MessagePointer& message);
    void AddIncomingPart(const MessagePointer& message);
    void AddIncompleteSms(const MessagePointer& message);
    void AddStatusReport(const MessagePointer& message);
    void AddOutgoingUssd(const MessagePointer& message);
    void AddIncomingUssd(const MessagePointer& message);
    void AddCancelUssd(const MessagePointer& message);
    // The device's messages but those stored already; doublesFrom as IsStoredDoubleLocked. True
    // when anything but a double was handed over.
    bool StoreDeviceMessageCache(const MessageList& messages, quint64* doublesFrom);
    bool IsDuplicateMessage(const MessagePointer& stored, const MessagePointer& candidate, bool compareText = false);
    void RaiseDeletedMessagesCacheUpdatedEvent();
    static void KeepDamagedStore(const QString& path, const QByteArray& bytes, const Private::MessageStoreReadCount& count);

    // Under the lock: the conversation stored under the chat id, or null.
    ChatPointer FindChatLocked(const QString& chatId);
    // Under the lock: the stored incomplete message the key names, made when missing.
    IncompletePointer TakeIncompleteLocked(
        const Private::SmsMatchKey& key, const MessagePointer& first, bool withDeviceId, bool* created);
    // Under the lock: replaces a finished incomplete message by the whole message under its id, with
    // its reference, sender, label and time; the caller adds the text, device and parts.
    QSharedPointer<Messages::IncomingSimpleSmsMessage> StoreCompletedLocked(
        const Private::SmsMatchKey& key, const IncompletePointer& stored);
    // Under the lock: whether a part delivered after its message was completed is one of its parts.
    bool IsLateCompletedPartLocked(const Private::SmsMatchKey& key, const MessagePointer& part) const;
    static Private::SmsMatchKey KeyOf(const MessagePointer& message, quint16 reference, quint8 partsCount = 0);
    // The parts of one long message are sent one after another, so their service-centre time
    // stamps lie close together: a part further than this from an incomplete message's parts
    // belongs to another message under the same reference.
    static const long long kIncompleteSmsLifeSeconds = 24 * 3600;
    // A part has arrived when it holds text or the time it arrived: its text may be empty.
    static bool HasPartArrived(const IncompletePointer& message, quint8 index);
    static void Raise(System::Event<void(MessagePointer)>& event, const MessagePointer& message);
    static void RaiseUserChange(System::Event<void(MessagePointer)>& event, const MessagePointer& message);

    bool updateDeliveredMessageState_;
    QString path_;
    System::CriticalSection lock_;
    Private::MessageTable messages_;
    // Every table keeps its messages beside their bytes in the file: a save turns into bytes only
    // what changed since the last, whoever changed it.
    Private::KeyedTable<Messages::OutgoingPartialSmsMessage> pendingParts_;
    Private::MatchedTable<Message> awaitingReports_;
    Private::MatchedTable<Messages::IncomingIncompleteSmsMessage> incompleteSms_;
    Private::KeyedTable<Message> deletedMessages_;
    // Numbers the saves' snapshots in the order they are taken, under lock_.
    quint64 snapshotsTaken_ = 0;
    // The first snapshot that holds every message stored so far (0: what was loaded), under lock_.
    quint64 storedFrom_ = 0;
    // Saves write side by side but put their files in place one at a time, and never an older
    // snapshot over a newer one: that would drop a message already reported as stored.
    System::CriticalSection commitLock_;
    quint64 snapshotCommitted_ = 0;
    // Receipts of device messages not yet on disk, under commitLock_: each with the first snapshot
    // known to hold its message.
    std::vector<std::pair<quint64, MessageReceipt>> heldReceipts_;
    std::function<void()> beforeCommit_;

    // The parts of the long SMS completed last, so that a part the network delivers again does not
    // start a new message that can never complete.
    struct CompletedSms
    {
        Private::SmsMatchKey key;
        QStringList texts;
        QList<System::DateTime> timeStamps;
    };
    static const int kRecentlyCompletedCount = 64;
    std::deque<CompletedSms> recentlyCompleted_;
};

}
}
