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

#include <QFile>

#include <algorithm>
#include <cerrno>

namespace Tovik {
namespace Network {

using namespace Messages;
using Private::SmsMatchKey;
using System::Lock;

namespace {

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

template <typename T> QSharedPointer<T> As(const QSharedPointer<Message>& message, MESSAGE_KIND kind)
{
    if (!message || message->GetKind() != kind)
        return QSharedPointer<T>();
    return message.staticCast<T>();
}

}

MessageManager::MessageManager()
    : updateDeliveredMessageState_(true)
{
}

MessageManager::~MessageManager() = default;

SmsMatchKey MessageManager::KeyOf(const MessagePointer& message, quint16 reference, quint8 partsCount)
{
    SmsMatchKey key;
    key.deviceId = message->GetDeviceId();
    key.address = Private::Facilities::GsmUtils::NormalizeAddressForComparison(message->GetAddress());
    key.reference = reference;
    key.partsCount = partsCount;
    return key;
}

bool MessageManager::HasPartArrived(const IncompletePointer& message, quint8 index)
{
    return message->IsPartReady(index) || !(message->GetPartTimeStamp(index) == System::DateTime::MinValue);
}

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

thread_local int userChangesRaised = 0;

// The last save made on this thread, so that an add knows whether its own event saved it.
struct SaveOnThread
{
    const void* manager = nullptr;
    quint64 serial = 0;
    quint64 snapshot = 0;
};
thread_local SaveOnThread lastSaveHere;
}

bool MessageManager::IsRaisingUserChange() { return userChangesRaised > 0; }

void MessageManager::RaiseUserChange(System::Event<void(MessagePointer)>& event, const MessagePointer& message)
{
    struct Scope
    {
        Scope() { ++userChangesRaised; }
        ~Scope() { --userChangesRaised; }
    } scope;
    Raise(event, message);
}

void MessageManager::Raise(System::Event<void(MessagePointer)>& event, const MessagePointer& message)
{
    if (message && !event.IsEmpty())
        event.Raise(message);
}

// --- the store file ---

// The next save drops what could not be read: the file stays beside the store for its owner.
void MessageManager::KeepDamagedStore(const QString& path, const QByteArray& bytes, const Private::MessageStoreReadCount& count)
{
    const QString copy = path + QStringLiteral(".bad");
    const bool kept = !bytes.isEmpty() && Platform::Files::WriteAtomicallyWithMode(copy, bytes, 0600);
    TOVIK_LOG_WARN("Incorrect message data file " << path << " (" << bytes.size() << " bytes): " << count.kept
                                                  << " records kept, " << count.lost << " or more lost; "
                                                  << (kept ? QStringLiteral("the file is kept as ") + copy
                                                           : QStringLiteral("no copy is kept")));
}

void MessageManager::Load(const QString& path)
{
    {
        Lock lock(lock_);
        path_ = path;
    }
    Private::MessageStoreContent content;
    {
        QByteArray bytes;
        QFile file;
        // Anything but a plain file of ours (a named pipe, a link to a device) is not read: the
        // store starts empty, as for a damaged one, and its next save replaces what stands there.
        Platform::FileHandle handle;
        QString why;
        const auto opened = Platform::Files::OpenRegular(path, qint64(1) << 30, &handle, &why);
        const bool exists = opened == Platform::Files::ReadResult::Read;
        if (opened == Platform::Files::ReadResult::Refused)
            TOVIK_LOG_WARN("MessageManager: " << path << " not read (" << why << "); the store starts empty");
        if (exists && file.open(handle.Release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            const qint64 size = file.size();
            // Read where the file lies, mapped: a large store is not held twice while it loads. The
            // store is only ever replaced by rename, never changed in place, so the mapping stays
            // whole.
            const uchar* mapped = size > 0 && size < 0x7FFFFFFF ? file.map(0, size) : nullptr;
            bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), int(size)) : file.readAll();
        }
        Private::MessageStoreReadCount count;
        const bool whole = !bytes.isEmpty() && Private::ReadMessageStore(bytes, &content, &count);
        // No file yet is an empty store, not a damaged one.
        if (!whole && exists)
            KeepDamagedStore(path, bytes, count);
    }
    // The tables were read one by one: tie their entries back to the one object each message is.
    for (auto& entry : content.incompleteSms) {
        const auto stored = As<IncomingIncompleteSmsMessage>(
            content.messages.value(entry.second->GetMessageId()), MESSAGE_KIND_IncomingIncompleteSms);
        if (stored)
            entry.second = stored;
    }
    for (auto& entry : content.awaitingReports) {
        if (!entry.second)
            continue;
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
    // What was read is on disk.
    storedFrom_ = 0;
}

bool MessageManager::Save()
{
    // Only the records' references are taken under the lock: the bytes go to the disk after it,
    // so a message arriving meanwhile is not held up behind the write.
    Private::MessageStorePieces bytes;
    QString path;
    quint64 snapshot;
    {
        Lock lock(lock_);
        bytes =
            Private::GatherMessageStore(messages_, pendingParts_, awaitingReports_, incompleteSms_, deletedMessages_);
        path = path_;
        snapshot = ++snapshotsTaken_;
    }
    lastSaveHere = SaveOnThread{this, lastSaveHere.serial + 1, snapshot};
    if (path.isEmpty())
        return false;
    // It holds every message in clear, so only its owner may read it, whatever the old file allowed.
    // The old store's blocks are freed after the save: the service removes what a crash leaves
    // of it at start.
    Platform::AtomicFile file(path);
    std::vector<MessageReceipt> due;
    bool saved = file.Open(0600) && file.SetMode(0600) && file.Write(bytes.pieces);
    if (saved) {
        if (beforeCommit_)
            beforeCommit_();
        Lock commit(commitLock_);
        // A newer snapshot already in place holds all this one does: this one is saved too.
        if (snapshot < snapshotCommitted_)
            return true;
        saved = file.CommitReleasingOldLater();
        if (saved) {
            snapshotCommitted_ = snapshot;
            const auto kept = std::stable_partition(heldReceipts_.begin(), heldReceipts_.end(),
                [snapshot](const std::pair<quint64, MessageReceipt>& held) { return held.first > snapshot; });
            for (auto it = kept; it != heldReceipts_.end(); ++it)
                due.push_back(it->second);
            heldReceipts_.erase(kept, heldReceipts_.end());
        }
    }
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
    quint64 doublesFrom = 0;
    bool doubled;
    {
        Lock lock(lock_);
        doubled = IsStoredDoubleLocked(message, true, &doublesFrom);
    }
    if (doubled) {
        TOVIK_LOG_INFO("MessageManager: " << MESSAGE_KIND_ToString(message->GetKind()) << " from "
                                          << message->GetAddress() << " is stored already");
        return HoldReceipt(receipt, 0, false, doublesFrom);
    }
    Raise(MessageAdding, message);
    const quint64 savesBefore = lastSaveHere.serial;
    Dispatch(message);
    return HoldReceipt(receipt, savesBefore, true, 0);
}

bool MessageManager::HoldReceipt(const MessageReceipt& receipt, quint64 savesBefore, bool changed, quint64 doublesFrom)
{
    if (!receipt)
        return true;
    quint64 heldFrom = doublesFrom;
    if (changed) {
        Lock lock(lock_);
        // The save its own event made here came after the message was stored; without one, only a
        // save that starts from now is known to hold it.
        const bool savedHere = lastSaveHere.serial > savesBefore && lastSaveHere.manager == this;
        heldFrom = std::max(heldFrom, savedHere ? lastSaveHere.snapshot : snapshotsTaken_ + 1);
    }
    {
        Lock commit(commitLock_);
        if (heldFrom > snapshotCommitted_) {
            heldReceipts_.emplace_back(heldFrom, receipt);
            return false;
        }
    }
    receipt.Release();
    return true;
}

void MessageManager::AddMessage(const MessagePointer& message)
{
    if (!message)
        return;
    Raise(MessageAdding, message);
    Dispatch(message);
}

void MessageManager::Dispatch(const MessagePointer& message)
{
    const MESSAGE_KIND kind = message->GetKind();
    switch (kind) {
    case MESSAGE_KIND_OutgoingSms:
    case MESSAGE_KIND_IncomingSimpleSms:
    case MESSAGE_KIND_IncomingCustom:
        AddStoredMessage(message);
        break;
    case MESSAGE_KIND_OutgoingPartialSms:
        AddOutgoingPart(message);
        break;
    case MESSAGE_KIND_IncomingPartialSms:
        AddIncomingPart(message);
        break;
    case MESSAGE_KIND_IncomingIncompleteSms:
        AddIncompleteSms(message);
        break;
    case MESSAGE_KIND_IncomingSmsStatusReport:
        AddStatusReport(message);
        break;
    case MESSAGE_KIND_OutgoingUssd:
        AddOutgoingUssd(message);
        break;
    case MESSAGE_KIND_IncomingUssd:
        AddIncomingUssd(message);
        break;
    case MESSAGE_KIND_CancelUssd:
        AddCancelUssd(message);
        break;
    case MESSAGE_KIND_ChatUssd:
        if (System::Assert::IsEnabled())
            System::Assert::ShowAssertMessage(
                QStringLiteral("Unexpected message kind: ") + MESSAGE_KIND_ToString(kind));
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(kind);
        break;
    }
}

void MessageManager::AddStoredMessage(const MessagePointer& message)
{
    MessagePointer clone;
    {
        Lock lock(lock_);
        messages_.insert(message->GetMessageId(), message);
        storedFrom_ = snapshotsTaken_ + 1;
        clone = message->Clone();
    }
    Raise(MessageAdded, clone);
}

void MessageManager::UpdateMessage(const MessagePointer& message)
{
    if (!message)
        return;
    MessagePointer clone;
    {
        Lock lock(lock_);
        Private::MessageStoreEntry* const entry = messages_.Find(message->GetMessageId());
        if (!entry)
            return;
        Private::MessageTable::Replace(*entry, message);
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
        if (!message || message->IsUnread() == unread)
            return;
        message->SetUnread(unread);
        clone = message->Clone();
    }
    RaiseUserChange(MessageUpdated, clone);
}

void MessageManager::RemoveMessage(const QString& id)
{
    MessagePointer clone;
    bool cached = false;
    {
        Lock lock(lock_);
        const Private::MessageStoreEntry* const entry = messages_.Find(id);
        if (!entry)
            return;
        const MessagePointer message = entry->message;
        messages_.remove(id);
        if (!message)
            return;
        if (const auto incomplete = As<IncomingIncompleteSmsMessage>(message, MESSAGE_KIND_IncomingIncompleteSms)) {
            const auto it =
                incompleteSms_.find(KeyOf(message, incomplete->GetMessageReference(), incomplete->GetPartsCount()));
            // The key may have gone on to a newer message under the same reference.
            if (it != incompleteSms_.end() && it->second.message() == message)
                incompleteSms_.erase(it);
            if (!message->GetDeviceId().isEmpty()) {
                // The parts stay recognisable (they still count as arrived) without their text.
                for (int i = 0; i < incomplete->GetPartsCount(); ++i) {
                    if (HasPartArrived(incomplete, quint8(i)))
                        incomplete->SetPart(quint8(i), QStringLiteral("X"));
                }
                deletedMessages_.insert(id, message);
                cached = true;
            }
        } else if (message->GetKind() == MESSAGE_KIND_IncomingSimpleSms && !message->GetDeviceId().isEmpty()) {
            message->SetContent(QString());
            deletedMessages_.insert(id, message);
            cached = true;
        }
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
    MessageList list;
    {
        Lock lock(lock_);
        for (const MessagePointer& message : deletedMessages_)
            list.append(message);
    }
    DeletedMessagesCacheUpdated.Raise(list);
}

void MessageManager::ProcessMessageDeletedFromDeviceCache(const MessagePointer& message)
{
    if (message) {
        Lock lock(lock_);
        deletedMessages_.remove(message->GetMessageId());
    }
    Save();
}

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

void MessageManager::AddOutgoingPart(const MessagePointer& message)
{
    const auto part = message.staticCast<OutgoingPartialSmsMessage>();
    Lock lock(lock_);
    if (messages_.contains(part->GetParentMessageId()))
        pendingParts_.insert(part->GetMessageId(), part);
}

MessageManager::IncompletePointer MessageManager::TakeIncompleteLocked(
    const SmsMatchKey& key, const MessagePointer& first, bool withDeviceId, bool* created)
{
    const auto it = incompleteSms_.find(key);
    bool straggler = false;
    if (it != incompleteSms_.end()) {
        const System::DateTime at = first->GetTimeStamp();
        const System::DateTime latest = it->second->GetTimeStamp();
        const bool known = at != System::DateTime::MinValue && latest != System::DateTime::MinValue;
        const System::TimeSpan life(kIncompleteSmsLifeSeconds);
        if (!known || (at <= latest + life && at >= latest - life)) {
            *created = false;
            if (at > latest)
                it->second->SetTimeStamp(at);
            return it->second;
        }
        // What arrived of the stored message stays, shown as incomplete; no later part joins it.
        straggler = at < latest;
        TOVIK_LOG_INFO("MessageManager: SMS reference " << int(key.reference) << " of " << int(key.partsCount)
                                                        << " parts is another message: its parts are "
                                                        << qAbs((at - latest).GetTotalHours()) << " h apart");
        if (!straggler)
            incompleteSms_.erase(it);
    }
    IncompletePointer stored(new IncomingIncompleteSmsMessage());
    stored->SetMessageReference(key.reference);
    stored->SetAddress(first->GetAddress());
    stored->SetTimeStamp(first->GetTimeStamp());
    stored->SetLabel(first->GetLabel());
    if (withDeviceId)
        stored->SetDeviceId(first->GetDeviceId());
    messages_.insert(stored->GetMessageId(), stored);
    // A part older than the message under assembly has its own message; the newer keeps its place.
    if (!straggler)
        incompleteSms_[key] = stored;
    *created = true;
    return stored;
}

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
    const auto it = incompleteSms_.find(key);
    if (it != incompleteSms_.end() && it->second.message() == stored)
        incompleteSms_.erase(it);
    return complete;
}

void MessageManager::AddIncomingPart(const MessagePointer& message)
{
    const auto part = message.staticCast<IncomingPartialSmsMessage>();
    const SmsMatchKey key = KeyOf(message, part->GetMessageReference(), part->GetPartsCount());
    MessagePointer clone;
    bool created = false;
    {
        Lock lock(lock_);
        const auto existing = incompleteSms_.find(key);
        const int partsCount = existing != incompleteSms_.end() && existing->second->GetPartsCount() > 0
            ? existing->second->GetPartsCount()
            : part->GetPartsCount();
        const int number = part->GetPartNumber();
        if (number < 1 || number > partsCount) {
            // A remote sender controls these numbers: such a part has no place in the message.
            TOVIK_LOG_WARN("MessageManager: dropping SMS part " << number << " of " << partsCount << " (reference "
                                                                << int(key.reference) << ")");
            return;
        }
        if (existing == incompleteSms_.end() && IsLateCompletedPartLocked(key, message)) {
            TOVIK_LOG_INFO("MessageManager: dropping SMS part " << number << " of " << partsCount << " (reference "
                                                                << int(key.reference) << "), delivered again");
            return;
        }
        const IncompletePointer stored = TakeIncompleteLocked(key, message, true, &created);
        if (stored->GetPartsCount() == 0)
            stored->SetPartsCount(part->GetPartsCount());
        const quint8 index = quint8(number - 1);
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
            for (int i = 0; i < stored->GetPartsCount(); ++i)
                content += stored->GetPart(quint8(i));
            complete->SetContent(content);
            complete->SetPartsCount(stored->GetPartsCount());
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
        storedFrom_ = snapshotsTaken_ + 1;
        clone = announce->Clone();
    }
    Raise(created ? MessageAdded : MessageUpdated, clone);
}

void MessageManager::AddIncompleteSms(const MessagePointer& message)
{
    const auto reported = message.staticCast<IncomingIncompleteSmsMessage>();
    const SmsMatchKey key = KeyOf(message, reported->GetMessageReference(), reported->GetPartsCount());
    MessagePointer clone;
    bool created = false;
    {
        Lock lock(lock_);
        const IncompletePointer stored = TakeIncompleteLocked(key, message, false, &created);
        if (stored->GetPartsCount() == 0)
            stored->SetPartsCount(reported->GetPartsCount());
        stored->SetContent(reported->GetContent());
        stored->SetReadyPartsCount(reported->GetReadyPartsCount());

        MessagePointer announce = stored;
        if (stored->GetPartsCount() > 0 && stored->GetReadyPartsCount() >= stored->GetPartsCount()) {
            const auto complete = StoreCompletedLocked(key, stored);
            complete->SetContent(stored->GetContent());
            complete->SetDeviceId(reported->GetDeviceId());
            complete->SetPartsCount(reported->GetPartsCount());
            for (int i = 0; i < reported->GetPartsCount(); ++i)
                complete->SetPartTimeStamp(quint8(i), reported->GetPartTimeStamp(quint8(i)));
            announce = complete;
        }
        storedFrom_ = snapshotsTaken_ + 1;
        clone = announce->Clone();
    }
    Raise(created ? MessageAdded : MessageUpdated, clone);
}

// --- sending results and delivery reports ---

void MessageManager::AddStatusReport(const MessagePointer& message)
{
    const auto report = message.staticCast<IncomingSmsStatusReportMessage>();
    // Only the three outcomes that mean "delivered" complete a message. A permanent error, or a
    // temporary one the service centre no longer tries, means it will never arrive (TS 23.040
    // 9.2.3.15); a temporary error while the centre still tries leaves it waiting.
    const quint8 status = report->GetStatusCode();
    const bool failed = (status & 0xF0) == 0x40 || (status & 0xF0) == 0x60;
    if (status > 2 && !failed)
        return;
    const SmsMatchKey key = KeyOf(message, report->GetMessageReference());
    MessagePointer clone;
    {
        Lock lock(lock_);
        const auto it = awaitingReports_.find(key);
        if (it == awaitingReports_.end())
            return;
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
                    if (parent && parent->GetSendingStatus() != MESSAGE_SENDING_STATUS_Failed)
                        changed = parent;
                } else if (parent) {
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
        if (!changed)
            return;
        changed->SetSendingStatus(failed ? MESSAGE_SENDING_STATUS_Failed : MESSAGE_SENDING_STATUS_Delivered);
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
}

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
                if (parent->GetSentPartsCount() >= parent->GetPartsCount()
                    && parent->GetSendingStatus() == MESSAGE_SENDING_STATUS_Sending)
                    toUpdate = parent;
            }
            if (part->IsStatusReportRequired()) {
                part->SetStatusReportMessageReference(quint16(reference));
                awaitingReports_[KeyOf(part, quint16(reference))] = part;
            } else {
                pendingParts_.remove(id);
            }
        } else if (const auto sms = As<OutgoingSmsMessage>(messages_.value(id), MESSAGE_KIND_OutgoingSms)) {
            if (sms->GetSendingStatus() == MESSAGE_SENDING_STATUS_Sending) {
                toUpdate = sms;
                if (sms->IsStatusReportRequired()) {
                    sms->SetStatusReportMessageReference(quint16(reference));
                    awaitingReports_[KeyOf(sms, quint16(reference))] = sms;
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
        Private::MessageTable::Replace(*entry, chat);
    }
    return entry->message.message().staticCast<ChatUssdMessage>();
}

void MessageManager::AddOutgoingUssd(const MessagePointer& message)
{
    const auto request = message.staticCast<OutgoingUssdMessage>();
    const QString chatId = request->GetChatId();
    MessagePointer clone;
    bool created = false;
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
            messages_.insert(chatId, chat);
            created = true;
        }
        clone = chat->Clone();
    }
    Raise(created ? MessageAdded : MessageUpdated, clone);
}

void MessageManager::AddIncomingUssd(const MessagePointer& message)
{
    const auto reply = message.staticCast<IncomingUssdMessage>();
    const QString chatId = reply->GetChatId();
    MessagePointer clone;
    bool created = false;
    {
        Lock lock(lock_);
        QString text = reply->GetContent();
        ChatPointer chat = FindChatLocked(chatId);
        if (chat) {
            if (text.isEmpty())
                text = UssdStatusText(reply->GetUssdStatus());
        } else {
            if (text.isEmpty())
                return;
            chat.reset(new ChatUssdMessage());
            chat->SetLabel(reply->GetLabel());
            messages_.insert(chatId, chat);
            created = true;
        }
        chat->SetDeviceId(reply->GetDeviceId());
        chat->AddMessage(text);
        chat->SetTimeStamp(reply->GetTimeStamp());
        chat->SetReplyRequired(reply->IsReplyRequired());
        chat->SetSendingStatus(MESSAGE_SENDING_STATUS_None);
        chat->SetMessageId(chatId);
        chat->SetUnread(true);
        clone = chat->Clone();
    }
    Raise(created ? MessageAdded : MessageUpdated, clone);
}

void MessageManager::AddCancelUssd(const MessagePointer& message)
{
    const auto cancel = message.staticCast<CancelUssdMessage>();
    MessagePointer clone;
    {
        Lock lock(lock_);
        const ChatPointer chat = FindChatLocked(cancel->GetChatId());
        if (!chat)
            return;
        chat->SetReplyRequired(false);
        clone = chat->Clone();
    }
    Raise(MessageUpdated, clone);
}

// --- a device's stored messages ---

bool MessageManager::IsStoredDoubleLocked(const MessagePointer& message, bool compareText, quint64* from)
{
    const MESSAGE_KIND kind = message->GetKind();
    if (kind != MESSAGE_KIND_IncomingSimpleSms && kind != MESSAGE_KIND_IncomingPartialSms)
        return false;
    bool found = false;
    for (auto it = messages_.begin(); !found && it != messages_.end(); ++it)
        found = IsDuplicateMessage(it->message, message, compareText);
    // A removed message keeps no text.
    for (auto it = deletedMessages_.cbegin(); !found && it != deletedMessages_.cend(); ++it)
        found = IsDuplicateMessage(it.value(), message);
    if (found)
        *from = std::max(*from, storedFrom_);
    return found;
}

bool MessageManager::HasHeldReceipts()
{
    Lock commit(commitLock_);
    return !heldReceipts_.empty();
}

// compareText: two messages of one sender, second and reference differ in their text.
bool MessageManager::IsDuplicateMessage(const MessagePointer& stored, const MessagePointer& candidate, bool compareText)
{
    if (!stored || !candidate)
        return false;
    switch (candidate->GetKind()) {
    case MESSAGE_KIND_IncomingSimpleSms: {
        const auto s = As<IncomingSimpleSmsMessage>(stored, MESSAGE_KIND_IncomingSimpleSms);
        const auto c = candidate.staticCast<IncomingSimpleSmsMessage>();
        return s && s->GetAddress() == c->GetAddress() && s->GetTimeStamp() == c->GetTimeStamp()
            && s->GetMessageReference() == c->GetMessageReference()
            && (!compareText || s->GetContent() == c->GetContent());
    }
    case MESSAGE_KIND_IncomingPartialSms: {
        const auto c = candidate.staticCast<IncomingPartialSmsMessage>();
        const int index = int(c->GetPartNumber()) - 1;
        if (index < 0)
            return false;
        if (const auto s = As<IncomingIncompleteSmsMessage>(stored, MESSAGE_KIND_IncomingIncompleteSms)) {
            return s->GetAddress() == c->GetAddress() && s->GetPartsCount() == c->GetPartsCount()
                && index < s->GetPartsCount() && HasPartArrived(s, quint8(index))
                && s->GetPartTimeStamp(quint8(index)) == c->GetTimeStamp()
                && s->GetMessageReference() == c->GetMessageReference()
                && (!compareText || s->GetPart(quint8(index)) == c->GetContent());
        }
        if (const auto s = As<IncomingSimpleSmsMessage>(stored, MESSAGE_KIND_IncomingSimpleSms)) {
            return s->GetAddress() == c->GetAddress() && s->GetPartsCount() == c->GetPartsCount()
                && index < s->GetPartsCount() && s->GetPartTimeStamp(quint8(index)) == c->GetTimeStamp()
                && s->GetMessageReference() == c->GetMessageReference();
        }
        return false;
    }
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(candidate->GetKind());
        return false;
    }
}

bool MessageManager::ProcessDeviceMessageCacheInitialized(const MessageList& messages, const MessageReceipt& receipt)
{
    const quint64 savesBefore = lastSaveHere.serial;
    quint64 doublesFrom = 0;
    const bool changed = StoreDeviceMessageCache(messages, &doublesFrom);
    return HoldReceipt(receipt, savesBefore, changed, doublesFrom);
}

void MessageManager::ProcessDeviceMessageCacheInitialized(const MessageList& messages)
{
    quint64 doublesFrom = 0;
    StoreDeviceMessageCache(messages, &doublesFrom);
}

bool MessageManager::StoreDeviceMessageCache(const MessageList& messages, quint64* doublesFrom)
{
    bool added = false;
    bool changed = false;
    for (const MessagePointer& message : messages) {
        if (!message)
            continue;
        const MESSAGE_KIND kind = message->GetKind();
        if (kind == MESSAGE_KIND_IncomingSimpleSms || kind == MESSAGE_KIND_IncomingPartialSms) {
            bool duplicate;
            {
                Lock lock(lock_);
                duplicate = IsStoredDoubleLocked(message, false, doublesFrom);
            }
            if (duplicate)
                continue;
            if (kind == MESSAGE_KIND_IncomingSimpleSms)
                AddStoredMessage(message);
            else
                AddIncomingPart(message);
            added = true;
        } else if (kind == MESSAGE_KIND_IncomingSmsStatusReport) {
            AddStatusReport(message);
        }
        changed = true;
    }
    RaiseDeletedMessagesCacheUpdatedEvent();
    // The device may drop what it holds once it has been read: the store must have it first.
    if (added)
        Save();
    return changed;
}

}
}
