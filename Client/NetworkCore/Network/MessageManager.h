#pragma once

#include "Network/Message.h"
#include "Network/MessageReceipt.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingPartialSmsMessage.h"
#include "Network/Private/MessageStoreFormat.h"
#include "Network/Private/SmsDoubleIndex.h"
#include "Network/Private/SmsMatchKey.h"
#include "System/CriticalSection.h"
#include "System/Event.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <optional>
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

    // Every add tells the first save snapshot that holds what it changed (0, the loaded store, when
    // it changed nothing): a device's receipt goes with that snapshot.
    using HeldFrom = quint64;
    // Stores the message by the rule of its kind; every save its events make comes after that.
    HeldFrom Dispatch(const MessagePointer& message);
    // Releases the receipt once a save holding snapshot heldFrom or a later one is on disk.
    bool HoldReceipt(const MessageReceipt& receipt, HeldFrom heldFrom);
    // Under the lock: the snapshot from which the store holds a device's message already (stored,
    // or removed while the device keeps it), or nothing when it holds none.
    std::optional<HeldFrom> FindCopyLocked(const MessagePointer& message);
    bool IsCopyOfStoredLocked(const MessagePointer& stored, const MessagePointer& candidate) const;
    bool IsCopyOfRemovedLocked(const QString& id, const MessagePointer& candidate) const;
    // Under the lock: the next snapshot, the first that holds a change made now.
    HeldFrom NextSnapshotLocked() const { return snapshotsTaken_ + 1; }
    // Under the lock: puts the message into the stored messages, in place of any under its id, and
    // into the index of copies; changed in place, it is indexed again.
    HeldFrom StoreLocked(const QString& id, const MessagePointer& message);
    HeldFrom ReindexLocked(const QString& id, const MessagePointer& message);
    void UnstoreLocked(const QString& id);
    HeldFrom AddStoredMessage(const MessagePointer& message);
    HeldFrom AddOutgoingPart(const MessagePointer& message);
    HeldFrom AddIncomingPart(const MessagePointer& message);
    HeldFrom AddIncompleteSms(const MessagePointer& message);
    HeldFrom AddStatusReport(const MessagePointer& message);
    HeldFrom AddOutgoingUssd(const MessagePointer& message);
    HeldFrom AddIncomingUssd(const MessagePointer& message);
    HeldFrom AddCancelUssd(const MessagePointer& message);
    // The device's messages but those stored already; the snapshot that holds them all.
    HeldFrom StoreDeviceMessageCache(const MessageList& messages);
    void RaiseDeletedMessagesCacheUpdatedEvent();
    static void KeepDamagedStore(const QString& path, const QByteArray& bytes, const Private::MessageStoreReadCount& count);

    // Under the lock: the conversation stored under the chat id, or null.
    ChatPointer FindChatLocked(const QString& chatId);
    // Under the lock: the stored incomplete message under the key that a part sent at `at` joins:
    // the one assembled last, or an older one (a straggler) whose parts lie within a day of it; made
    // when none does.
    IncompletePointer TakeIncompleteLocked(const Private::SmsMatchKey& key, const MessagePointer& first,
        const System::DateTime& at, bool withDeviceId, bool* created);
    // Under the lock: the incomplete message no longer waits under its key.
    void ForgetIncompleteLocked(const Private::SmsMatchKey& key, const IncompletePointer& stored);
    // Under the lock: the key a stored incomplete message waits under, as the part or report that
    // made it gave it.
    Private::SmsMatchKey IncompleteKeyLocked(const IncompletePointer& stored) const;
    // When a part was sent, as far as the store can tell: its service-centre time stamp, or, when
    // that could not be read, the time it arrived.
    static System::DateTime SentAt(const MessagePointer& part);
    // Under the lock: replaces a finished incomplete message by the whole message under its id, with
    // its reference, sender, label and time; the caller adds the text, device and parts.
    QSharedPointer<Messages::IncomingSimpleSmsMessage> StoreCompletedLocked(
        const Private::SmsMatchKey& key, const IncompletePointer& stored);
    // Under the lock: whether a part delivered after its message was completed is one of its parts.
    bool IsLateCompletedPartLocked(const Private::SmsMatchKey& key, const MessagePointer& part) const;
    // The key of a long message's part, or of the incomplete message it belongs to.
    static Private::SmsMatchKey PartKeyOf(const MessagePointer& message, quint16 reference, quint8 partsCount);
    // The key of a sent message or part waiting for its delivery report, and of the report.
    static Private::SmsMatchKey ReportKeyOf(const MessagePointer& message, quint16 reference);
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
    // Older incomplete messages under the key of a newer one, which the incomplete table holds:
    // their own late parts still join them. Made again from the messages at a load.
    std::multimap<Private::SmsMatchKey, IncompletePointer> stragglers_;
    // The device of the key of each incomplete message (assembled or a straggler) that names none
    // itself: one a device reported as it had joined it is kept without the device, but waits
    // under the device's key. The incomplete table's keys keep it in the file for the messages
    // assembled; the file's notes, for the stragglers. Under lock_.
    QHash<QString, QString> keyDevices_;
    // The stored and the removed device messages by the keys of their copies, under lock_.
    Private::SmsDoubleIndex storedCopies_;
    Private::SmsDoubleIndex removedCopies_;
    // What a removed message's text was, as digests: it is blanked in the deleted-messages cache,
    // but another message of its sender in its second must not pass for it. Kept in the file's
    // notes, under lock_; an entry of a file written without them has none.
    QHash<QString, Private::RemovedTextDigests> removedTexts_;
    // The notes' bytes as the last save wrote them, made again when the notes changed, under lock_.
    QByteArray notesBytes_;
    bool notesChanged_ = false;
    // Numbers the saves' snapshots in the order they are taken, under lock_.
    quint64 snapshotsTaken_ = 0;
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
