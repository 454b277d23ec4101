/*
 * Keeps the SMS and USSD messages of a client in memory, joins long SMS from their parts, follows
 * sending results and delivery reports, and saves everything to one store file. A message enters
 * through AddMessage, goes to a handler chosen by its kind, changes the tables under lock_, and is
 * announced as a clone once the lock is released. Each handler returns the number of the first
 * snapshot that holds its change, or 0 if there is nothing to wait for; HoldReceipt keeps the
 * receipt until Save has committed that snapshot. lock_ guards the tables, commitLock_ the
 * committed snapshot number and the held receipts, and the two are not held together here. Load
 * fills the tables and the indexes that recognise a message handed over twice.
 */
#include "Network/MessageManager.h"

#include "Network/Messages/CancelUssdMessage.h"
#include "Network/Messages/IncomingPartialSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/IncomingSmsStatusReportMessage.h"
#include "Network/Messages/IncomingUssdMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/Private/Facilities/GsmUtils.h"
#include "Network/Private/MessageStoreFormat.h"
#include "System/Assert.h"
#include "System/IO/File.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include "Platform/AtomicFile.h"
#include "Platform/Files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>

namespace Tovik {
namespace Network {

using namespace Messages;
using Private::SmsMatchKey;
using System::Lock;

namespace {

// Gives the line a conversation shows when the network's reply carries a status but no text. The
// switch has no default, so a value outside the enumeration falls through to the last return.
QString UssdStatusText(USSD_STATUS status)
{
    switch (status) {
    case USSD_STATUS_NoFurtherAction:
        return QStringLiteral("Network: No Further Action Required");
    case USSD_STATUS_FurtherActionRequired:
        return QStringLiteral("Network: Further Action Required");
    case USSD_STATUS_TerminatedByNetwork:
        return QStringLiteral("Network: Terminated By Network");
    case USSD_STATUS_OtherClientResponded:
        return QStringLiteral("Network: Other Client Responded");
    case USSD_STATUS_OperationNotSupported:
        return QStringLiteral("Network: Operation Not Supported");
    case USSD_STATUS_Timeout:
        return QStringLiteral("Network: Time Out");
    case USSD_STATUS_UnknownError:
        return QStringLiteral("Network: Unknown Error");
    }
    return QStringLiteral("Network: Unknown Error");
}

// What a delivery report's TP-Status (TS 23.040 9.2.3.15) makes of the message it reports on.
enum class DeliveryOutcome
{
    Delivered,
    // A temporary error while the service centre still tries: a later report tells.
    StillTrying,
    // The centre gives up: a permanent error, or a temporary one it no longer tries.
    Failed,
};

// Splits the status into its group (bits 5 and 6) and its place in the group (the low five bits).
// So 0x01 is Delivered and 0x03, a reserved value, is Failed; 0x21 is StillTrying, 0x26 is Failed,
// and 0x30 is StillTrying again, as its low bits give 0x10. 0x46 reaches the default and fails.
DeliveryOutcome DeliveryOutcomeOf(quint8 status)
{
    // Bit 7 set, and the reserved values of each group, are read as "Service Rejected" (0x63), a
    // temporary error the centre no longer tries.
    const quint8 inGroup = status & 0x1F;
    if (status & 0x80)
        return DeliveryOutcome::Failed;
    switch (status & 0x60) {
    case 0x00:
        // 0x10-0x1F are the centre's own "transaction completed" values: it has done with the
        // message as with one received by the recipient, and no further report comes.
        return inGroup <= 0x02 || inGroup >= 0x10 ? DeliveryOutcome::Delivered : DeliveryOutcome::Failed;
    case 0x20:
        return inGroup <= 0x05 || inGroup >= 0x10 ? DeliveryOutcome::StillTrying : DeliveryOutcome::Failed;
    default:
        return DeliveryOutcome::Failed;
    }
}

// The cast itself is unchecked, so the kind is compared first. A null message or one of another
// kind gives a null pointer, which lets callers look up and test in one condition.
template <typename T> QSharedPointer<T> As(const QSharedPointer<Message>& message, MESSAGE_KIND kind)
{
    if (!message || message->GetKind() != kind)
        return QSharedPointer<T>();
    return message.staticCast<T>();
}

}

// Until SetUpdateDeliveredMessageState says otherwise, a final delivery report also moves the
// message's time and marks it unread.
MessageManager::MessageManager()
    : updateDeliveredMessageState_(true)
{
}

MessageManager::~MessageManager() = default;

// Builds the key under which the parts of one long SMS meet. The address is normalised so that two
// spellings of a number give one key. The parts count belongs to the key too: reference 7 of 2
// parts and reference 7 of 3 parts from one sender are different messages.
SmsMatchKey MessageManager::PartKeyOf(const MessagePointer& message, quint16 reference, quint8 partsCount)
{
    SmsMatchKey key;
    key.deviceId = message->GetDeviceId();
    key.address = Private::Facilities::GsmUtils::NormalizeAddressForComparison(message->GetAddress());
    key.reference = reference;
    key.partsCount = partsCount;
    return key;
}

// Puts kReport where a part's key has its count. ProcessMessageSendingSucceeded files a sent
// message under this key and AddStatusReport looks it up from the report, so both must build it
// here, from the same device, normalised address and reference.
SmsMatchKey MessageManager::ReportKeyOf(const MessagePointer& message, quint16 reference)
{
    return PartKeyOf(message, reference, SmsMatchKey::kReport);
}

// MinValue stands for a missing time stamp. The current time takes its place, as MinValue would
// put the part far outside the time window of any message that has a time.
System::DateTime MessageManager::SentAt(const MessagePointer& part)
{
    const System::DateTime stamp = part->GetTimeStamp();
    return stamp == System::DateTime::MinValue ? System::DateTime::Now() : stamp;
}

// A part counts as arrived if it is ready or has a time stamp of its own. The second test covers a
// part that IsPartReady does not report although it came with a time.
bool MessageManager::HasPartArrived(const IncompletePointer& message, quint8 index)
{
    return message->IsPartReady(index) || !(message->GetPartTimeStamp(index) == System::DateTime::MinValue);
}

// Tells whether a part was already used in a message completed a short while ago. Key, text and
// time stamp must all agree, so a new message that reuses the reference is not taken for the old
// one. A part number of 0 gives index -1 and matches nothing.
bool MessageManager::IsLateCompletedPartLocked(const SmsMatchKey& key, const MessagePointer& message) const
{
    const auto part = message.staticCast<IncomingPartialSmsMessage>();
    const int index = int(part->GetPartNumber()) - 1;
    for (const CompletedSms& completed : recentlyCompleted_) {
        if (completed.key == key && completed.texts.size() == part->GetPartsCount() && index >= 0
            && index < completed.texts.size() && completed.texts[index] == part->GetContent()
            && completed.timeStamps[index] == part->GetTimeStamp())
            return true;
    }
    return false;
}

namespace {

// Counts the user changes being raised on this thread. It is a counter and not a flag because a
// handler may itself make a user change: the inner one ending must not clear the outer one.
thread_local int userChangesRaised = 0;

// A removed text kept as a digest, its message's id mixed in: it tells one message from another
// and gives nothing of it back, nor one digest for a text under every id.
QByteArray TextDigest(const QString& id, const QString& text)
{
    // The id's length goes in before the id, so the border between id and text is part of the
    // digest: id "ab" with text "c" and id "a" with text "bc" hash differently. Sizes are doubled
    // because a QString holds two-byte UTF-16 units. Changing the order or the encoding would make
    // digests already saved in the notes match nothing.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const quint32 idLength = qToLittleEndian(quint32(id.size()));
    hash.addData(reinterpret_cast<const char*>(&idLength), int(sizeof idLength));
    hash.addData(reinterpret_cast<const char*>(id.constData()), id.size() * 2);
    hash.addData(reinterpret_cast<const char*>(text.constData()), text.size() * 2);
    return hash.result();
}
}

// Lets a handler ask, while it runs on the raising thread, whether the change came through
// UpdateMessageUnread or RemoveMessage. On another thread the answer is that thread's own count,
// so a handler that passes work on must ask before it does.
bool MessageManager::IsRaisingUserChange() { return userChangesRaised > 0; }

void MessageManager::RaiseUserChange(System::Event<void(MessagePointer)>& event, const MessagePointer& message)
{
    // The destructor lowers the count, so it is right again even if a handler leaves by an
    // exception.
    struct Scope
    {
        Scope() { ++userChangesRaised; }
        ~Scope() { --userChangesRaised; }
    } scope;
    Raise(event, message);
}

// Call it with lock_ released, as all callers here do: handlers may call back into the manager. A
// null message is not announced.
void MessageManager::Raise(System::Event<void(MessagePointer)>& event, const MessagePointer& message)
{
    if (message && !event.IsEmpty())
        event.Raise(message);
}

// --- the store file ---

// The next save drops what could not be read: the file stays beside the store for its owner.
void MessageManager::KeepDamagedStore(const QString& path, const QByteArray& bytes, const Private::MessageStoreReadCount& count)
{
    // The copy has one fixed name, so a later damaged store replaces an earlier copy. It gets mode
    // 0600 because it may hold message texts. An empty file is logged but not copied.
    const QString copy = path + QStringLiteral(".bad");
    const bool kept = !bytes.isEmpty() && Platform::Files::WriteAtomicallyWithMode(copy, bytes, 0600);
    TOVIK_LOG_WARN("Incorrect message data file " << path << " (" << bytes.size() << " bytes): " << count.kept
                                                  << " records kept, " << count.lost << " or more lost; "
                                                  << (kept ? QStringLiteral("the file is kept as ") + copy
                                                           : QStringLiteral("no copy is kept")));
}

// Works in three steps: read the file into local tables without the lock, tie their entries
// together, then replace all tables under one lock. Other threads see either the old tables or the
// complete new ones. What was in memory before is dropped, not merged.
void MessageManager::Load(const QString& path)
{
    {
        Lock lock(lock_);
        path_ = path;
    }
    Private::MessageStoreContent content;
    // Each stored message is indexed by its copies' keys as it is read, while it is fresh in memory.
    Private::SmsDoubleIndex copies;
    // An incomplete SMS seen while reading. Once the tables are in place, each is sorted into the
    // one being assembled under its key or a straggler.
    struct LoadedIncomplete
    {
        QString id;
        IncompletePointer message;
        // Its own device id is empty, so the device has to come from the incomplete table's key or
        // from the notes.
        bool namesNoDevice;
    };
    std::vector<LoadedIncomplete> incompletes;
    Private::MessageStoreWatch watch;
    // Runs during ReadMessageStore for the messages it reads. It writes to locals only, so nothing
    // reaches the shared tables before the lock is taken below.
    watch.read = [&copies, &incompletes](const QString& id, const MessagePointer& message) {
        copies.PutLoaded(id, message);
        if (const auto incomplete = As<IncomingIncompleteSmsMessage>(message, MESSAGE_KIND_IncomingIncompleteSms))
            incompletes.push_back({id, incomplete, incomplete->GetDeviceId().isEmpty()});
    };
    {
        QByteArray bytes;
        QFile file;
        // Anything but a plain file of ours (a named pipe, a link to a device) is not read: the
        // store starts empty, as for a damaged one, and its next save replaces what stands there.
        Platform::FileHandle handle;
        QString why;
        const auto opened = Platform::Files::OpenRegular(path, qint64(1) << 30, &handle, &why);
        // True only for a file that was really opened. A missing file and a refused one both leave
        // it false, so neither is reported and kept as damaged.
        const bool exists = opened == Platform::Files::ReadResult::Read;
        if (opened == Platform::Files::ReadResult::Refused)
            TOVIK_LOG_WARN("MessageManager: " << path << " not read (" << why << "); the store starts empty");
        // The handle passes to the QFile, which closes it when this block ends.
        if (exists && file.open(handle.Release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            const qint64 size = file.size();
            // Read where the file lies, mapped: a large store is not held twice while it loads. The
            // store is only ever replaced by rename, never changed in place, so the mapping stays
            // whole.
            const uchar* mapped = size > 0 && size < 0x7FFFFFFF ? file.map(0, size) : nullptr;
            // fromRawData copies nothing: bytes points into the mapping and is good only while
            // file is open. Parsing and KeepDamagedStore must therefore stay inside this block.
            // The size must fit an int, so a file of 0x7FFFFFFF bytes or more, or one that cannot
            // be mapped, is read with readAll.
            bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), int(size)) : file.readAll();
        }
        Private::MessageStoreReadCount count;
        // An empty file counts as not whole: since it exists, it is reported as damaged, while a
        // missing one is passed over in silence.
        const bool whole = !bytes.isEmpty() && Private::ReadMessageStore(bytes, &content, &count, &watch);
        // No file yet is an empty store, not a damaged one.
        if (!whole && exists)
            KeepDamagedStore(path, bytes, count);
    }
    // The tables were read one by one: tie their entries back to the one object each message is.
    for (auto& entry : content.incompleteSms) {
        // Without this tie a late part would be added to a second object, while the one in the
        // message table, which GetMessages returns, stayed as it was. An entry with no stored
        // incomplete message under its id keeps its own object.
        const auto stored = As<IncomingIncompleteSmsMessage>(
            content.messages.value(entry.second->GetMessageId()), MESSAGE_KIND_IncomingIncompleteSms);
        if (stored)
            entry.second = stored;
    }
    for (auto& entry : content.awaitingReports) {
        if (!entry.second)
            continue;
        // A part is tied to its pending entry and a whole SMS to its stored message.
        // AddStatusReport changes the object it finds in this table, so an untied whole SMS would
        // be marked delivered on a copy nobody sees.
        const QString id = entry.second->GetMessageId();
        if (entry.second->GetKind() == MESSAGE_KIND_OutgoingPartialSms && content.pendingParts.contains(id))
            entry.second = content.pendingParts.value(id);
        else if (entry.second->GetKind() == MESSAGE_KIND_OutgoingSms && content.messages.value(id)
            && content.messages.value(id)->GetKind() == MESSAGE_KIND_OutgoingSms)
            entry.second = content.messages.value(id);
    }

    Lock lock(lock_);
    messages_ = Private::MessageTable(content.messages);
    pendingParts_ = Private::ToKeyedTable(content.pendingParts);
    awaitingReports_ = Private::ToMatchedTable(content.awaitingReports);
    incompleteSms_ = Private::ToMatchedTable(content.incompleteSms);
    deletedMessages_ = Private::ToKeyedTable(content.deletedMessages);
    // What was read is on disk: snapshot 0 holds it.
    storedCopies_ = std::move(copies);
    removedCopies_.Clear();
    removedTexts_.clear();
    stragglers_.clear();
    keyDevices_.clear();
    // The keys of the messages being assembled are in the file; the stragglers' devices in its notes.
    QHash<const Message*, const SmsMatchKey*> assembling;
    // Looks messages up by object address. This works only because the tie above made the
    // incomplete table point at the same objects as the message table.
    assembling.reserve(int(incompleteSms_.size()));
    for (const auto& entry : incompleteSms_)
        assembling.insert(entry.second.message().data(), &entry.first);
    for (const LoadedIncomplete& loaded : incompletes) {
        const auto waiting = assembling.constFind(loaded.message.data());
        // This message is the one being assembled under its key, so it is no straggler. Its device
        // is noted only if the message does not name it itself.
        if (waiting != assembling.constEnd()) {
            if (loaded.namesNoDevice && !(*waiting)->deviceId.isEmpty())
                keyDevices_.insert(loaded.id, (*waiting)->deviceId);
            continue;
        }
        // Not one that a later entry of the file put aside under its id.
        if (messages_.value(loaded.id) != loaded.message)
            continue;
        const auto device = content.notes.keyDevices.constFind(loaded.id);
        // Must come before the emplace below: IncompleteKeyLocked reads keyDevices_, and without
        // the entry a message that names no device would be filed under a key with an empty
        // device, where its late parts would not find it.
        if (device != content.notes.keyDevices.constEnd() && loaded.namesNoDevice)
            keyDevices_.insert(loaded.id, *device);
        stragglers_.emplace(IncompleteKeyLocked(loaded.message), loaded.message);
    }
    // Removed messages are indexed again so that the device's copies of them are still recognised
    // after a restart. Where the notes hold no digest, none is entered, and IsCopyOfRemovedLocked
    // treats the text as unknown.
    for (auto it = deletedMessages_.cbegin(); it != deletedMessages_.cend(); ++it) {
        removedCopies_.PutLoaded(it.key(), it.value());
        const auto text = content.notes.removedTexts.constFind(it.key());
        if (text != content.notes.removedTexts.constEnd())
            removedTexts_.insert(it.key(), *text);
    }
    // Makes the next Save build the notes from the tables just loaded instead of using bytes
    // cached from before.
    notesChanged_ = true;
}

// Takes a numbered snapshot under lock_, writes it to a file beside the store, then puts it in
// place under commitLock_. Returns true once this snapshot or a newer one is in place. On failure
// the old store stays and the receipts stay held for a later save.
bool MessageManager::Save()
{
    // Only the records' references are taken under the lock: the bytes go to the disk after it,
    // so a message arriving meanwhile is not held up behind the write.
    Private::MessageStorePieces bytes;
    QString path;
    quint64 snapshot;
    {
        Lock lock(lock_);
        // The notes' bytes are kept between saves and built again only after a change. Code that
        // changes removedTexts_ or the devices kept for stragglers has to set notesChanged_, or
        // the file goes on carrying the old notes.
        if (notesChanged_) {
            Private::MessageStoreNotes notes;
            notes.removedTexts = removedTexts_;
            // The incomplete table's keys hold the devices of the messages assembled last.
            for (const auto& straggler : stragglers_) {
                const QString id = straggler.second->GetMessageId();
                const auto device = keyDevices_.constFind(id);
                if (device != keyDevices_.constEnd())
                    notes.keyDevices.insert(id, *device);
            }
            notesBytes_ = Private::NotesBytes(notes);
            notesChanged_ = false;
        }
        // Gathering and numbering happen under one lock, so each change made under lock_ is either
        // wholly in this snapshot or left to a later one.
        bytes = Private::GatherMessageStore(
            messages_, pendingParts_, awaitingReports_, incompleteSms_, deletedMessages_, notesBytes_);
        path = path_;
        snapshot = ++snapshotsTaken_;
    }
    // No path has been set by Load yet, so there is nowhere to write.
    if (path.isEmpty())
        return false;
    // It holds every message in clear, so only its owner may read it, whatever the old file allowed.
    // The old store's blocks are freed after the save: the service removes what a crash leaves
    // of it at start.
    Platform::AtomicFile file(path);
    std::vector<MessageReceipt> due;
    bool saved = file.Open(0600) && file.SetMode(0600) && file.Write(bytes.pieces);
    if (saved) {
        // Runs after the bytes are written and before they take the store's place, with neither
        // lock held.
        if (beforeCommit_)
            beforeCommit_();
        // Comparing and committing under one lock keeps the file from going backwards. If
        // snapshots 4 and 5 are written at once and 5 is committed first, 4 finds 4 < 5 and leaves
        // the file alone; the commit of 5 has already taken the receipts that waited for 4.
        Lock commit(commitLock_);
        // A newer snapshot already in place holds all this one does: this one is saved too.
        if (snapshot < snapshotCommitted_)
            return true;
        saved = file.CommitReleasingOldLater();
        if (saved) {
            snapshotCommitted_ = snapshot;
            // Moves receipts still waiting for a later snapshot to the front and keeps the order
            // in both groups. With receipts held from 4, 6 and 5, committing snapshot 5 keeps 6
            // and releases 4, then 5.
            const auto kept = std::stable_partition(heldReceipts_.begin(), heldReceipts_.end(),
                [snapshot](const std::pair<quint64, MessageReceipt>& held) { return held.first > snapshot; });
            for (auto it = kept; it != heldReceipts_.end(); ++it)
                due.push_back(it->second);
            heldReceipts_.erase(kept, heldReceipts_.end());
        }
    }
    // Released only after commitLock_ is free, so a receipt's code does not run under it and
    // cannot hold up another save.
    for (const MessageReceipt& receipt : due)
        receipt.Release();
    if (!saved) {
        TOVIK_LOG_ERROR("MessageManager: could not save " << path << ", the last saved store stays: "
                                                          << qt_error_string(errno));
        return false;
    }
    System::IO::File::SetHidden(path);
    return true;
}

// --- general operations ---

bool MessageManager::AddMessage(const MessagePointer& message, const MessageReceipt& receipt)
{
    if (!message)
        return true;
    // A modem hands a message over again when it kept it through a full disk, or when its deletion
    // did not reach it before it stopped: the stored copy stands for it.
    std::optional<HeldFrom> copy;
    {
        // The copy is looked for before MessageAdding is raised, so a message handed over again
        // causes no event at all.
        Lock lock(lock_);
        copy = FindCopyLocked(message);
    }
    if (copy) {
        TOVIK_LOG_INFO("MessageManager: " << MESSAGE_KIND_ToString(message->GetKind()) << " from "
                                          << message->GetAddress() << " is stored already");
        // The receipt waits for the stored copy, not merely for its presence in memory: if that
        // copy has not reached the disk yet, releasing now could lose the message in a crash.
        return HoldReceipt(receipt, *copy);
    }
    Raise(MessageAdding, message);
    return HoldReceipt(receipt, Dispatch(message));
}

// Returns true if there is nothing left to wait for and false if the receipt is kept. With
// snapshot 5 committed, a change held from 5 is released at once and one held from 6 waits. A
// change numbered 0 never waits.
bool MessageManager::HoldReceipt(const MessageReceipt& receipt, HeldFrom heldFrom)
{
    if (!receipt)
        return true;
    {
        // Snapshots reach the disk in the order they were taken: the one in place holds all before it.
        Lock commit(commitLock_);
        // The test and the insertion share the lock with the commit in Save. If a commit could
        // slip in between them, the receipt would be entered just after its snapshot was done and
        // would wait for another save.
        if (heldFrom > snapshotCommitted_) {
            heldReceipts_.emplace_back(heldFrom, receipt);
            return false;
        }
    }
    receipt.Release();
    return true;
}

// For callers without a receipt. Unlike the overload that takes one, it does not look for a stored
// copy, so the same SMS given twice goes through Dispatch twice.
void MessageManager::AddMessage(const MessagePointer& message)
{
    if (!message)
        return;
    Raise(MessageAdding, message);
    Dispatch(message);
}

// The handlers cast the message by its kind without checking it again, so each case here must lead
// to the handler for exactly that class.
MessageManager::HeldFrom MessageManager::Dispatch(const MessagePointer& message)
{
    const MESSAGE_KIND kind = message->GetKind();
    switch (kind) {
    case MESSAGE_KIND_OutgoingSms:
    case MESSAGE_KIND_IncomingSimpleSms:
    case MESSAGE_KIND_IncomingCustom:
        return AddStoredMessage(message);
    case MESSAGE_KIND_OutgoingPartialSms:
        return AddOutgoingPart(message);
    case MESSAGE_KIND_IncomingPartialSms:
        return AddIncomingPart(message);
    case MESSAGE_KIND_IncomingIncompleteSms:
        return AddIncompleteSms(message);
    case MESSAGE_KIND_IncomingSmsStatusReport:
        return AddStatusReport(message);
    case MESSAGE_KIND_OutgoingUssd:
        return AddOutgoingUssd(message);
    case MESSAGE_KIND_IncomingUssd:
        return AddIncomingUssd(message);
    case MESSAGE_KIND_CancelUssd:
        return AddCancelUssd(message);
    // Conversations are built here from requests and replies and do not arrive as messages. With
    // asserts on this is shown; in either case nothing is stored.
    case MESSAGE_KIND_ChatUssd:
        if (System::Assert::IsEnabled())
            System::Assert::ShowAssertMessage(
                QStringLiteral("Unexpected message kind: ") + MESSAGE_KIND_ToString(kind));
        return 0;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(kind);
        return 0;
    }
}

// Table and copy index must change together: a message stored without its index entry would not be
// recognised when the device hands it over again.
MessageManager::HeldFrom MessageManager::StoreLocked(const QString& id, const MessagePointer& message)
{
    messages_.insert(id, message);
    return ReindexLocked(id, message);
}

// Call it after the message has its final content, parts and time for this change, since the index
// works from the message as it stands. The number returned is also kept in the index, where
// FindCopyLocked gets it for a later duplicate.
MessageManager::HeldFrom MessageManager::ReindexLocked(const QString& id, const MessagePointer& message)
{
    const HeldFrom held = NextSnapshotLocked();
    storedCopies_.Put(id, message, held);
    return held;
}

void MessageManager::UnstoreLocked(const QString& id)
{
    messages_.remove(id);
    storedCopies_.Drop(id);
}

// The caller's object itself goes into the table. Handlers get a clone made under the lock, so
// later changes to the stored message do not reach them half done.
MessageManager::HeldFrom MessageManager::AddStoredMessage(const MessagePointer& message)
{
    MessagePointer clone;
    HeldFrom held;
    {
        Lock lock(lock_);
        held = StoreLocked(message->GetMessageId(), message);
        clone = message->Clone();
    }
    Raise(MessageAdded, clone);
    return held;
}

void MessageManager::UpdateMessage(const MessagePointer& message)
{
    if (!message)
        return;
    MessagePointer clone;
    {
        Lock lock(lock_);
        // Only a message already stored is replaced. An unknown id, such as one removed in the
        // meantime, is ignored without an event, so an update cannot bring a removed message back.
        Private::MessageStoreEntry* const entry = messages_.Find(message->GetMessageId());
        if (!entry)
            return;
        Private::MessageTable::Replace(*entry, message);
        ReindexLocked(message->GetMessageId(), message);
        clone = message->Clone();
    }
    Raise(MessageUpdated, clone);
}

void MessageManager::UpdateMessageUnread(const QString& id, bool unread)
{
    MessagePointer clone;
    {
        Lock lock(lock_);
        const MessagePointer message = messages_.value(id);
        // Setting the flag to the value it has raises no event, which also ends a loop of handlers
        // that answer an update by setting it again.
        if (!message || message->IsUnread() == unread)
            return;
        message->SetUnread(unread);
        clone = message->Clone();
    }
    RaiseUserChange(MessageUpdated, clone);
}

// Takes the message out of the table and, if it is an incoming SMS that names a device, puts it
// blanked into deletedMessages_. There it stays, and is recognised by FindCopyLocked, until
// ProcessMessageDeletedFromDeviceCache reports that the device has dropped it.
void MessageManager::RemoveMessage(const QString& id)
{
    MessagePointer clone;
    bool cached = false;
    {
        Lock lock(lock_);
        const Private::MessageStoreEntry* const entry = messages_.Find(id);
        if (!entry)
            return;
        // Copied out before UnstoreLocked, because entry points into the table and does not
        // outlive the removal.
        const MessagePointer message = entry->message;
        UnstoreLocked(id);
        if (!message)
            return;
        // Blanked, a removed message still stands for its copy on the device; its text, kept as
        // a digest, tells that copy from another message of its sender in the same second.
        Private::RemovedTextDigests removed;
        if (const auto incomplete = As<IncomingIncompleteSmsMessage>(message, MESSAGE_KIND_IncomingIncompleteSms)) {
            // Ends the assembly as well. Otherwise the next part would join a message that is no
            // longer in the table. The key is worked out first because forgetting also drops the
            // device it may depend on.
            ForgetIncompleteLocked(IncompleteKeyLocked(incomplete), incomplete);
            if (!message->GetDeviceId().isEmpty()) {
                // The parts stay recognisable (they still count as arrived) without their text.
                removed.parts.resize(incomplete->GetPartsCount());
                for (int i = 0; i < incomplete->GetPartsCount(); ++i) {
                    if (HasPartArrived(incomplete, quint8(i))) {
                        // The digest is taken before the text is overwritten; the other way round,
                        // each digest would be that of the placeholder. Parts that have not
                        // arrived keep an empty digest.
                        removed.parts[size_t(i)] = TextDigest(id, incomplete->GetPart(quint8(i)));
                        incomplete->SetPart(quint8(i), QStringLiteral("X"));
                    }
                }
                cached = true;
            }
        } else if (message->GetKind() == MESSAGE_KIND_IncomingSimpleSms && !message->GetDeviceId().isEmpty()) {
            removed.whole = TextDigest(id, message->GetContent());
            message->SetContent(QString());
            cached = true;
        }
        if (cached) {
            deletedMessages_.insert(id, message);
            removedCopies_.Put(id, message, NextSnapshotLocked());
            removedTexts_.insert(id, removed);
            notesChanged_ = true;
        }
        // Cloned after the blanking, so for a message kept in deletedMessages_ the MessageRemoved
        // handlers see no original text. Other messages are announced with their content.
        clone = message->Clone();
    }
    RaiseUserChange(MessageRemoved, clone);
    if (cached)
        RaiseDeletedMessagesCacheUpdatedEvent();
}

void MessageManager::RaiseDeletedMessagesCacheUpdatedEvent()
{
    if (DeletedMessagesCacheUpdated.IsEmpty()) {
        TOVIK_LOG_WARN("MessageManager"
            << ": no recepient for the DeletedMessagesCacheUpdated event");
        return;
    }
    // The list is collected under the lock and raised after it. It holds the kept objects
    // themselves, not clones, so handlers share them with the manager.
    MessageList list;
    {
        Lock lock(lock_);
        for (const MessagePointer& message : deletedMessages_)
            list.append(message);
    }
    DeletedMessagesCacheUpdated.Raise(list);
}

// The device no longer holds the message, so nothing is left to recognise: the blanked message,
// its index entry and its digests go together. The store is saved in any case, even for a null
// message.
void MessageManager::ProcessMessageDeletedFromDeviceCache(const MessagePointer& message)
{
    if (message) {
        Lock lock(lock_);
        deletedMessages_.remove(message->GetMessageId());
        removedCopies_.Drop(message->GetMessageId());
        if (removedTexts_.remove(message->GetMessageId()) > 0)
            notesChanged_ = true;
    }
    Save();
}

// Returns the stored objects, not clones: a change made through them changes the manager's
// messages without an event. The vector itself is a copy and may be walked without the lock.
std::vector<MessagePointer> MessageManager::GetMessages()
{
    std::vector<MessagePointer> result;
    Lock lock(lock_);
    result.reserve(size_t(messages_.size()));
    for (const Private::MessageStoreEntry& entry : messages_) {
        if (entry.message)
            result.push_back(entry.message);
    }
    return result;
}

void MessageManager::SetUpdateDeliveredMessageState(bool update)
{
    Lock lock(lock_);
    updateDeliveredMessageState_ = update;
}

// --- SMS assembly ---

MessageManager::HeldFrom MessageManager::AddOutgoingPart(const MessagePointer& message)
{
    const auto part = message.staticCast<OutgoingPartialSmsMessage>();
    Lock lock(lock_);
    // The parent must have been added before its parts. A part whose parent is unknown or already
    // removed is ignored, as its result would have no message to show on. No event is raised for
    // parts.
    if (!messages_.contains(part->GetParentMessageId()))
        return 0;
    pendingParts_.insert(part->GetMessageId(), part);
    return NextSnapshotLocked();
}

// Finds the incomplete message a part belongs to: first the one being assembled under the key,
// then the stragglers, and last a new one. The key alone is not enough because senders reuse
// references, so the times must lie close together too. created tells the caller whether to
// announce an addition or an update.
MessageManager::IncompletePointer MessageManager::TakeIncompleteLocked(
    const SmsMatchKey& key, const MessagePointer& first, const System::DateTime& at, bool withDeviceId, bool* created)
{
    const System::TimeSpan life(kIncompleteSmsLifeSeconds);
    // An incomplete message from a store that knew no time of its parts takes any part.
    const auto joins = [&](const IncompletePointer& stored) {
        // The window is open on both sides because parts may arrive out of order: one sent before
        // the latest known part joins just as one sent after it.
        const System::DateTime latest = stored->GetTimeStamp();
        return latest == System::DateTime::MinValue || (at <= latest + life && at >= latest - life);
    };
    const auto join = [&](const IncompletePointer& stored) {
        *created = false;
        // The message's time only moves forward, so it stays that of its latest part and the
        // window is measured from there.
        if (at > stored->GetTimeStamp())
            stored->SetTimeStamp(at);
        return stored;
    };
    const auto it = incompleteSms_.find(key);
    const IncompletePointer assembling = it != incompleteSms_.end() ? it->second.message() : IncompletePointer();
    if (assembling && joins(assembling))
        return join(assembling);
    const auto late = stragglers_.equal_range(key);
    for (auto straggler = late.first; straggler != late.second; ++straggler) {
        if (joins(straggler->second))
            return join(straggler->second);
    }

    IncompletePointer stored(new IncomingIncompleteSmsMessage());
    stored->SetMessageReference(key.reference);
    stored->SetAddress(first->GetAddress());
    stored->SetTimeStamp(at);
    stored->SetLabel(first->GetLabel());
    // A message started by AddIncompleteSms does not name its device. The device is noted beside
    // it instead, so that IncompleteKeyLocked can still build the key it is filed under.
    if (withDeviceId) {
        stored->SetDeviceId(first->GetDeviceId());
    } else if (!key.deviceId.isEmpty()) {
        keyDevices_.insert(stored->GetMessageId(), key.deviceId);
        notesChanged_ = true;
    }
    // Goes into the table without an index entry: the message has no parts yet. Both callers fill
    // it in and then call ReindexLocked under the same lock.
    messages_.insert(stored->GetMessageId(), stored);
    if (assembling) {
        TOVIK_LOG_INFO("MessageManager: SMS reference "
            << int(key.reference) << " of " << int(key.partsCount) << " parts is another message: its parts are "
            << qAbs((at - assembling->GetTimeStamp()).GetTotalHours()) << " h apart");
    }
    // The newest message under the key is the one assembled; what arrived of an older one stays,
    // shown as incomplete, and takes its own late parts.
    if (assembling && at < assembling->GetTimeStamp()) {
        stragglers_.emplace(key, stored);
    } else {
        // Order matters: the older message is moved to the stragglers before the key is given to
        // the new one, or its late parts could no longer find it.
        if (assembling)
            stragglers_.emplace(key, assembling);
        incompleteSms_[key] = stored;
    }
    *created = true;
    return stored;
}

// Ends the assembly of exactly this message, wherever it is filed. Objects are compared, not just
// keys, because several messages can share one key. The message table is left to the caller.
void MessageManager::ForgetIncompleteLocked(const SmsMatchKey& key, const IncompletePointer& stored)
{
    if (keyDevices_.remove(stored->GetMessageId()) > 0)
        notesChanged_ = true;
    const auto it = incompleteSms_.find(key);
    // The key may have gone on to a newer message under the same reference.
    if (it != incompleteSms_.end() && it->second.message() == stored) {
        incompleteSms_.erase(it);
        return;
    }
    const auto late = stragglers_.equal_range(key);
    for (auto straggler = late.first; straggler != late.second; ++straggler) {
        if (straggler->second == stored) {
            stragglers_.erase(straggler);
            return;
        }
    }
}

// Rebuilds the key a message was filed under from its own fields, and takes the device from
// keyDevices_ if it names none. The parts count must be set by then, as it is part of the key.
SmsMatchKey MessageManager::IncompleteKeyLocked(const IncompletePointer& stored) const
{
    SmsMatchKey key = PartKeyOf(stored, stored->GetMessageReference(), stored->GetPartsCount());
    if (key.deviceId.isEmpty())
        key.deviceId = keyDevices_.value(stored->GetMessageId());
    return key;
}

// Puts a finished SMS in the place of the incomplete one under the same message id, so listeners
// see an update and not a second message. Content, device and parts are left to the caller, which
// must set them and reindex before it releases the lock.
QSharedPointer<IncomingSimpleSmsMessage> MessageManager::StoreCompletedLocked(
    const SmsMatchKey& key, const IncompletePointer& stored)
{
    QSharedPointer<IncomingSimpleSmsMessage> complete(new IncomingSimpleSmsMessage());
    complete->SetMessageReference(stored->GetMessageReference());
    complete->SetAddress(stored->GetAddress());
    complete->SetLabel(stored->GetLabel());
    complete->SetMessageId(stored->GetMessageId());
    complete->SetTimeStamp(stored->GetTimeStamp());
    messages_.insert(complete->GetMessageId(), complete);
    ForgetIncompleteLocked(key, stored);
    return complete;
}

MessageManager::HeldFrom MessageManager::AddIncomingPart(const MessagePointer& message)
{
    const auto part = message.staticCast<IncomingPartialSmsMessage>();
    const SmsMatchKey key = PartKeyOf(message, part->GetMessageReference(), part->GetPartsCount());
    MessagePointer clone;
    bool created = false;
    HeldFrom held;
    {
        Lock lock(lock_);
        const auto existing = incompleteSms_.find(key);
        // The count comes from the message being assembled if there is one, else from the part.
        // The range check below runs before anything is created, so a bad number leaves no empty
        // message behind: with 3 parts, numbers 0 and 4 are dropped and 1 to 3 become indexes 0 to
        // 2.
        const int partsCount = existing != incompleteSms_.end() && existing->second->GetPartsCount() > 0
            ? existing->second->GetPartsCount()
            : part->GetPartsCount();
        const int number = part->GetPartNumber();
        if (number < 1 || number > partsCount) {
            // A remote sender controls these numbers: such a part has no place in the message.
            TOVIK_LOG_WARN("MessageManager: dropping SMS part " << number << " of " << partsCount << " (reference "
                                                                << int(key.reference) << ")");
            return 0;
        }
        // Asked only if nothing is being assembled under the key; otherwise the part is offered to
        // that message. The returned number makes the receipt wait for a save, as the completed
        // message may still be only in memory.
        if (existing == incompleteSms_.end() && IsLateCompletedPartLocked(key, message)) {
            TOVIK_LOG_INFO("MessageManager: dropping SMS part " << number << " of " << partsCount << " (reference "
                                                                << int(key.reference) << "), delivered again");
            return NextSnapshotLocked();
        }
        const IncompletePointer stored = TakeIncompleteLocked(key, message, SentAt(message), true, &created);
        if (stored->GetPartsCount() == 0)
            stored->SetPartsCount(part->GetPartsCount());
        const quint8 index = quint8(number - 1);
        // Must be read before the two calls below, which make the part count as arrived. If part 1
        // of 3 comes twice, the second copy replaces the text but the count stays at 1.
        const bool arrivedBefore = HasPartArrived(stored, index);
        stored->SetPart(index, part->GetContent());
        stored->SetPartTimeStamp(index, part->GetTimeStamp());
        // Parts are counted once each, so a repeated part cannot stand in for a missing one.
        if (!arrivedBefore)
            stored->SetReadyPartsCount(quint8(stored->GetReadyPartsCount() + 1));

        MessagePointer announce = stored;
        if (stored->GetReadyPartsCount() >= stored->GetPartsCount()) {
            const auto complete = StoreCompletedLocked(key, stored);
            complete->SetDeviceId(stored->GetDeviceId());
            QString content;
            // Joined by part number, not by arrival: if part 2 comes before part 1, the text is
            // still in order.
            for (int i = 0; i < stored->GetPartsCount(); ++i)
                content += stored->GetPart(quint8(i));
            complete->SetContent(content);
            complete->SetPartsCount(stored->GetPartsCount());
            // Keeps texts and times for IsLateCompletedPartLocked, in two lists with the same
            // indexes. Without it, a part delivered again after completion would start a new
            // incomplete message. Only the latest kRecentlyCompletedCount messages are remembered.
            CompletedSms completed{key, QStringList(), QList<System::DateTime>()};
            for (int i = 0; i < stored->GetPartsCount(); ++i) {
                complete->SetPartTimeStamp(quint8(i), stored->GetPartTimeStamp(quint8(i)));
                completed.texts << stored->GetPart(quint8(i));
                completed.timeStamps << stored->GetPartTimeStamp(quint8(i));
            }
            recentlyCompleted_.push_back(completed);
            if (recentlyCompleted_.size() > size_t(kRecentlyCompletedCount))
                recentlyCompleted_.pop_front();
            announce = complete;
        }
        // Done once, after a possible completion, so the index describes the message that is now
        // in the table under this id.
        held = ReindexLocked(announce->GetMessageId(), announce);
        clone = announce->Clone();
    }
    // A message completed by its last part is announced as updated, since its id was announced
    // with the first one. Only if a single part both starts and completes it is the finished
    // message announced as added.
    Raise(created ? MessageAdded : MessageUpdated, clone);
    return held;
}

// Takes a message whose parts were already joined elsewhere. Content and ready count are replaced
// by the reported ones, not added up, so each report stands for the whole state so far.
MessageManager::HeldFrom MessageManager::AddIncompleteSms(const MessagePointer& message)
{
    const auto reported = message.staticCast<IncomingIncompleteSmsMessage>();
    const SmsMatchKey key = PartKeyOf(message, reported->GetMessageReference(), reported->GetPartsCount());
    MessagePointer clone;
    bool created = false;
    HeldFrom held;
    {
        Lock lock(lock_);
        const IncompletePointer stored = TakeIncompleteLocked(key, message, SentAt(message), false, &created);
        if (stored->GetPartsCount() == 0)
            stored->SetPartsCount(reported->GetPartsCount());
        stored->SetContent(reported->GetContent());
        stored->SetReadyPartsCount(reported->GetReadyPartsCount());

        MessagePointer announce = stored;
        // The test for more than 0 is needed because a report without a parts count would
        // otherwise give 0 >= 0 and count as complete.
        if (stored->GetPartsCount() > 0 && stored->GetReadyPartsCount() >= stored->GetPartsCount()) {
            const auto complete = StoreCompletedLocked(key, stored);
            complete->SetContent(stored->GetContent());
            complete->SetDeviceId(reported->GetDeviceId());
            complete->SetPartsCount(reported->GetPartsCount());
            for (int i = 0; i < reported->GetPartsCount(); ++i)
                complete->SetPartTimeStamp(quint8(i), reported->GetPartTimeStamp(quint8(i)));
            announce = complete;
        }
        held = ReindexLocked(announce->GetMessageId(), announce);
        clone = announce->Clone();
    }
    Raise(created ? MessageAdded : MessageUpdated, clone);
    return held;
}

// --- sending results and delivery reports ---

MessageManager::HeldFrom MessageManager::AddStatusReport(const MessagePointer& message)
{
    const auto report = message.staticCast<IncomingSmsStatusReportMessage>();
    const quint8 status = report->GetStatusCode();
    const DeliveryOutcome outcome = DeliveryOutcomeOf(status);
    // Returns before the lookup on purpose: the entry in awaitingReports_ has to stay for the
    // report that settles the matter.
    if (outcome == DeliveryOutcome::StillTrying)
        return 0;
    const bool failed = outcome == DeliveryOutcome::Failed;
    const SmsMatchKey key = ReportKeyOf(message, report->GetMessageReference());
    MessagePointer clone;
    HeldFrom held;
    {
        Lock lock(lock_);
        const auto it = awaitingReports_.find(key);
        if (it == awaitingReports_.end())
            return 0;
        // A copy of the pointer, since the table entry is erased further down while the message is
        // still in use.
        const MessagePointer waiting = it->second;
        MessagePointer changed;
        if (waiting && waiting->GetKind() == MESSAGE_KIND_OutgoingPartialSms) {
            const PartPointer part = pendingParts_.value(waiting->GetMessageId());
            if (part) {
                const auto parent =
                    As<OutgoingSmsMessage>(messages_.value(part->GetParentMessageId()), MESSAGE_KIND_OutgoingSms);
                if (failed) {
                    // One part lost is the whole message lost.
                    part->SetSendingStatus(MESSAGE_SENDING_STATUS_Failed);
                    // If several parts are lost, only the first one changes the message; later
                    // failures find it Failed already and raise no event.
                    if (parent && parent->GetSendingStatus() != MESSAGE_SENDING_STATUS_Failed)
                        changed = parent;
                } else if (parent) {
                    // A long message is delivered only when each part has been reported. With 3
                    // parts, the first two reports raise the count and nothing is announced; the
                    // third sets Delivered, provided the message is still Sent. One already Failed
                    // stays so.
                    parent->SetStatusReportsCount(quint8(parent->GetStatusReportsCount() + 1));
                    if (parent->GetStatusReportsCount() >= parent->GetPartsCount()
                        && parent->GetSendingStatus() == MESSAGE_SENDING_STATUS_Sent)
                        changed = parent;
                }
                pendingParts_.remove(part->GetMessageId());
            }
        } else if (waiting && waiting->GetKind() == MESSAGE_KIND_OutgoingSms) {
            changed = waiting;
        }
        awaitingReports_.erase(it);
        held = NextSnapshotLocked();
        // No visible message changed, but the tables did, so the number is still returned and the
        // receipt waits until that is saved.
        if (!changed)
            return held;
        changed->SetSendingStatus(failed ? MESSAGE_SENDING_STATUS_Failed : MESSAGE_SENDING_STATUS_Delivered);
        // With this on, the message takes the time of the report and shows as unread; with it off,
        // only its status changes.
        if (updateDeliveredMessageState_) {
            changed->SetTimeStamp(report->GetTimeStamp());
            changed->SetUnread(true);
        }
        clone = changed->Clone();
    }
    if (failed)
        TOVIK_LOG_INFO("MessageManager: SMS reference " << int(key.reference) << " will not be delivered, status 0x"
                                                        << QString::number(status, 16));
    Raise(MessageUpdated, clone);
    return held;
}

// Called with the id of a part or of a whole SMS; parts are looked for first. The message becomes
// Sent, with the current time, when its last part has gone out. Earlier parts are counted without
// an event.
void MessageManager::ProcessMessageSendingSucceeded(const QString& id, int reference)
{
    MessagePointer clone;
    {
        Lock lock(lock_);
        MessagePointer toUpdate;
        if (const PartPointer part = pendingParts_.value(id)) {
            part->SetSendingStatus(MESSAGE_SENDING_STATUS_Sent);
            const auto parent =
                As<OutgoingSmsMessage>(messages_.value(part->GetParentMessageId()), MESSAGE_KIND_OutgoingSms);
            if (parent) {
                parent->SetSentPartsCount(quint8(parent->GetSentPartsCount() + 1));
                // Only a message still being sent may become Sent. If one of 3 parts failed, the
                // success of the others does not hide that.
                if (parent->GetSentPartsCount() >= parent->GetPartsCount()
                    && parent->GetSendingStatus() == MESSAGE_SENDING_STATUS_Sending)
                    toUpdate = parent;
            }
            // A part that awaits a report stays pending, because AddStatusReport finds the parent
            // through it. Without a report to come, its work ends here.
            if (part->IsStatusReportRequired()) {
                part->SetStatusReportMessageReference(quint16(reference));
                // Assigned, not inserted: if the network reuses a reference, the newest message
                // takes the key and the older one no longer gets reports.
                awaitingReports_[ReportKeyOf(part, quint16(reference))] = part;
            } else {
                pendingParts_.remove(id);
            }
        } else if (const auto sms = As<OutgoingSmsMessage>(messages_.value(id), MESSAGE_KIND_OutgoingSms)) {
            if (sms->GetSendingStatus() == MESSAGE_SENDING_STATUS_Sending) {
                toUpdate = sms;
                if (sms->IsStatusReportRequired()) {
                    sms->SetStatusReportMessageReference(quint16(reference));
                    awaitingReports_[ReportKeyOf(sms, quint16(reference))] = sms;
                }
            }
        }
        if (!toUpdate)
            return;
        toUpdate->SetSendingStatus(MESSAGE_SENDING_STATUS_Sent);
        toUpdate->SetTimeStamp(System::DateTime::Now());
        clone = toUpdate->Clone();
    }
    Raise(MessageUpdated, clone);
}

// One failed part fails the whole message at once, without waiting for the others. In a
// conversation the failure is also added as a line of its own. The second argument is not used.
void MessageManager::ProcessMessageSendingFailed(const QString& id, int)
{
    MessagePointer clone;
    {
        Lock lock(lock_);
        MessagePointer toUpdate;
        if (const PartPointer part = pendingParts_.value(id)) {
            part->SetSendingStatus(MESSAGE_SENDING_STATUS_Failed);
            toUpdate = As<OutgoingSmsMessage>(messages_.value(part->GetParentMessageId()), MESSAGE_KIND_OutgoingSms);
            if (!part->IsStatusReportRequired())
                pendingParts_.remove(id);
        } else if (const MessagePointer stored = messages_.value(id)) {
            if (stored->GetKind() == MESSAGE_KIND_OutgoingSms) {
                toUpdate = stored;
            } else if (stored->GetKind() == MESSAGE_KIND_ChatUssd) {
                stored.staticCast<ChatUssdMessage>()->AddMessage(QStringLiteral("Network: Sending failed"));
                toUpdate = stored;
            }
        }
        if (!toUpdate)
            return;
        toUpdate->SetSendingStatus(MESSAGE_SENDING_STATUS_Failed);
        toUpdate->SetTimeStamp(System::DateTime::Now());
        clone = toUpdate->Clone();
    }
    Raise(MessageUpdated, clone);
}

// --- USSD conversations ---

MessageManager::ChatPointer MessageManager::FindChatLocked(const QString& chatId)
{
    // Looks up the entry and not just the message, so that one of another kind can be replaced in
    // place below.
    Private::MessageStoreEntry* const entry = messages_.Find(chatId);
    if (!entry || !entry->message)
        return ChatPointer();
    if (TOVIK_ALARM_IF(!(entry->message->GetKind() == MESSAGE_KIND_ChatUssd))) {
        // Carried on as a conversation with the same properties.
        QMap<QString, QVariant> properties = entry->message->ToVariantMap();
        properties.insert(QStringLiteral("kind"), int(MESSAGE_KIND_ChatUssd));
        const MessagePointer chat = Message::FromVariantMap(properties);
        if (!chat || chat->GetKind() != MESSAGE_KIND_ChatUssd)
            return ChatPointer();
        // Stored back so that the next call finds a conversation, and indexed again because the
        // object under the id is a new one. If the conversion fails, the old message stays and the
        // caller is told there is no conversation.
        Private::MessageTable::Replace(*entry, chat);
        ReindexLocked(chatId, chat);
    }
    return entry->message.message().staticCast<ChatUssdMessage>();
}

// The first request opens the conversation under its chat id, and its text also becomes the
// address: a request "*100#" gives a conversation with that address. Later requests with the same
// id only add a line.
MessageManager::HeldFrom MessageManager::AddOutgoingUssd(const MessagePointer& message)
{
    const auto request = message.staticCast<OutgoingUssdMessage>();
    const QString chatId = request->GetChatId();
    MessagePointer clone;
    bool created = false;
    HeldFrom held;
    {
        Lock lock(lock_);
        ChatPointer chat = FindChatLocked(chatId);
        if (chat) {
            chat->AddMessage(request->GetContent());
        } else {
            chat.reset(new ChatUssdMessage());
            chat->SetDeviceId(request->GetDeviceId());
            chat->SetAddress(request->GetContent());
            chat->AddMessage(request->GetContent());
            chat->SetTimeStamp(request->GetTimeStamp());
            chat->SetReplyRequired(true);
            chat->SetSendingStatus(request->GetSendingStatus());
            chat->SetMessageId(chatId);
            chat->SetLabel(request->GetLabel());
            StoreLocked(chatId, chat);
            created = true;
        }
        held = NextSnapshotLocked();
        clone = chat->Clone();
    }
    Raise(created ? MessageAdded : MessageUpdated, clone);
    return held;
}

MessageManager::HeldFrom MessageManager::AddIncomingUssd(const MessagePointer& message)
{
    const auto reply = message.staticCast<IncomingUssdMessage>();
    const QString chatId = reply->GetChatId();
    MessagePointer clone;
    bool created = false;
    HeldFrom held;
    {
        Lock lock(lock_);
        QString text = reply->GetContent();
        ChatPointer chat = FindChatLocked(chatId);
        if (chat) {
            // An empty reply in a known conversation still says something through its status, so
            // that is shown as text. Without a conversation there is nothing to attach it to, and
            // it is dropped rather than opening an empty one.
            if (text.isEmpty())
                text = UssdStatusText(reply->GetUssdStatus());
        } else {
            if (text.isEmpty())
                return 0;
            chat.reset(new ChatUssdMessage());
            chat->SetLabel(reply->GetLabel());
            // Stored before its remaining fields are set. That is sound only because they are
            // filled in under the same lock, so no other thread finds it unfinished.
            StoreLocked(chatId, chat);
            created = true;
        }
        chat->SetDeviceId(reply->GetDeviceId());
        chat->AddMessage(text);
        chat->SetTimeStamp(reply->GetTimeStamp());
        chat->SetReplyRequired(reply->IsReplyRequired());
        // A reply ends the wait for the last request, so a sending status left from that request
        // is cleared.
        chat->SetSendingStatus(MESSAGE_SENDING_STATUS_None);
        chat->SetMessageId(chatId);
        chat->SetUnread(true);
        held = NextSnapshotLocked();
        clone = chat->Clone();
    }
    Raise(created ? MessageAdded : MessageUpdated, clone);
    return held;
}

// The conversation and its lines stay; only the wish for a reply is taken back. A cancel for an
// unknown conversation does nothing.
MessageManager::HeldFrom MessageManager::AddCancelUssd(const MessagePointer& message)
{
    const auto cancel = message.staticCast<CancelUssdMessage>();
    MessagePointer clone;
    HeldFrom held;
    {
        Lock lock(lock_);
        const ChatPointer chat = FindChatLocked(cancel->GetChatId());
        if (!chat)
            return 0;
        chat->SetReplyRequired(false);
        held = NextSnapshotLocked();
        clone = chat->Clone();
    }
    Raise(MessageUpdated, clone);
    return held;
}

// --- a device's stored messages ---

std::optional<MessageManager::HeldFrom> MessageManager::FindCopyLocked(const MessagePointer& message)
{
    // A message that gives no key cannot be recognised again and is treated as new.
    Private::SmsDoubleKey key;
    if (!Private::SmsDoubleKey::Of(message, &key))
        return std::nullopt;
    std::optional<HeldFrom> found;
    storedCopies_.ForEachUnder(key, [&](const QString& id) {
        const MessagePointer stored = messages_.value(id);
        // The index only narrows the search. The message is fetched from the table and checked
        // against the key again, then its text is compared, before it counts as a copy.
        if (Private::SmsDoubleIndex::Holds(stored, key) && IsCopyOfStoredLocked(stored, message))
            found = storedCopies_.HeldFrom(id);
        return bool(found);
    });
    if (found)
        return found;
    // Removed messages are searched last. A match here keeps an SMS that was removed, but is still
    // on the device, from coming back as new.
    removedCopies_.ForEachUnder(key, [&](const QString& id) {
        if (Private::SmsDoubleIndex::Holds(deletedMessages_.value(id), key) && IsCopyOfRemovedLocked(id, message))
            found = removedCopies_.HeldFrom(id);
        return bool(found);
    });
    return found;
}

bool MessageManager::HasHeldReceipts()
{
    Lock commit(commitLock_);
    return !heldReceipts_.empty();
}

// The index found a stored message under the candidate's key; its text decides.
bool MessageManager::IsCopyOfStoredLocked(const MessagePointer& stored, const MessagePointer& candidate) const
{
    if (!stored)
        return false;
    // Two single messages are copies only if their texts are equal, as the key may be shared. Any
    // other candidate is cast to a part below, so only these two kinds may be passed in.
    if (candidate->GetKind() == MESSAGE_KIND_IncomingSimpleSms)
        return stored->GetKind() == MESSAGE_KIND_IncomingSimpleSms && stored->GetContent() == candidate->GetContent();
    // For a part of a message already completed, it is enough that its text occurs somewhere in
    // the whole: the part "lo wor" matches "hello world". The number, reference and time are left
    // to the key.
    const auto part = candidate.staticCast<IncomingPartialSmsMessage>();
    if (const auto s = As<IncomingIncompleteSmsMessage>(stored, MESSAGE_KIND_IncomingIncompleteSms))
        return s->GetPart(quint8(part->GetPartNumber() - 1)) == part->GetContent();
    // A whole long message keeps its parts' texts joined.
    return stored->GetKind() == MESSAGE_KIND_IncomingSimpleSms && stored->GetContent().contains(part->GetContent());
}

// The index found a removed message under the candidate's key. A single SMS's key is weak (its
// reference is 0, and a sender may send two in one second): only its text tells, and where that is
// not known (read from the file, which keeps none), the candidate is taken for another message, so
// that none is lost; at worst the removed one comes back. A part's key holds its message's own
// reference, count and number: where its text is not known, the key tells.
bool MessageManager::IsCopyOfRemovedLocked(const QString& id, const MessagePointer& candidate) const
{
    const MessagePointer removed = deletedMessages_.value(id);
    if (!removed)
        return false;
    const auto text = removedTexts_.constFind(id);
    // Unknown differs from empty here: an empty text has a digest too and can be matched, while a
    // missing entry means the text cannot be compared at all.
    const bool known = text != removedTexts_.constEnd();
    if (candidate->GetKind() == MESSAGE_KIND_IncomingSimpleSms)
        return removed->GetKind() == MESSAGE_KIND_IncomingSimpleSms && known
            && text->whole == TextDigest(id, candidate->GetContent());
    const size_t index = size_t(candidate.staticCast<IncomingPartialSmsMessage>()->GetPartNumber() - 1);
    if (removed->GetKind() == MESSAGE_KIND_IncomingIncompleteSms && known && index < text->parts.size())
        return text->parts[index] == TextDigest(id, candidate->GetContent());
    // Also reached by a part of a long SMS that was removed after completion: only a digest of its
    // whole text was kept, which a single part cannot be compared with.
    return true;
}

// One receipt covers the whole list. If storing added messages, a save has already run, so the
// receipt is usually released at once; if that save failed, it is held until a later one succeeds.
bool MessageManager::ProcessDeviceMessageCacheInitialized(const MessageList& messages, const MessageReceipt& receipt)
{
    return HoldReceipt(receipt, StoreDeviceMessageCache(messages));
}

void MessageManager::ProcessDeviceMessageCacheInitialized(const MessageList& messages)
{
    StoreDeviceMessageCache(messages);
}

// Takes over what a device has stored, skipping messages already known or removed. The result is
// the highest number of all entries, as the receipt may go only when the last of them is saved: 3,
// 0 and 5 give 5. Kinds other than incoming SMS, their parts and status reports are passed over,
// and MessageAdding is not raised.
MessageManager::HeldFrom MessageManager::StoreDeviceMessageCache(const MessageList& messages)
{
    HeldFrom held = 0;
    bool added = false;
    for (const MessagePointer& message : messages) {
        if (!message)
            continue;
        const MESSAGE_KIND kind = message->GetKind();
        if (kind == MESSAGE_KIND_IncomingSimpleSms || kind == MESSAGE_KIND_IncomingPartialSms) {
            std::optional<HeldFrom> copy;
            {
                Lock lock(lock_);
                // Looked up anew for each message, not once for the list, so a message that occurs
                // twice in the list finds the copy stored a moment before.
                copy = FindCopyLocked(message);
            }
            if (copy) {
                held = std::max(held, *copy);
                continue;
            }
            held = std::max(
                held, kind == MESSAGE_KIND_IncomingSimpleSms ? AddStoredMessage(message) : AddIncomingPart(message));
            added = true;
        } else if (kind == MESSAGE_KIND_IncomingSmsStatusReport) {
            held = std::max(held, AddStatusReport(message));
        }
    }
    // Raised after each list, even if nothing was added, so that listeners get the removed
    // messages the device may still hold.
    RaiseDeletedMessagesCacheUpdatedEvent();
    // The device may drop what it holds once it has been read: the store must have it first.
    if (added)
        Save();
    return held;
}

}
}
