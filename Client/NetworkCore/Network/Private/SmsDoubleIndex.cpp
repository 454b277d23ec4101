#include "Network/Private/SmsDoubleIndex.h"

#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingPartialSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"

#include <QHash>

#include <algorithm>

namespace Tovik {
namespace Network {
namespace Private {

using namespace Messages;

SmsDoubleKey SmsDoubleKey::Whole(
    const QString& deviceId, const QString& address, const System::DateTime& timeStamp, quint16 reference)
{
    SmsDoubleKey key;
    key.deviceId = deviceId;
    key.address = address;
    key.timeStamp = timeStamp.GetValue();
    key.reference = reference;
    key.partsCount = 0;
    key.partNumber = kWhole;
    return key;
}

SmsDoubleKey SmsDoubleKey::Part(const QString& deviceId, const QString& address, const System::DateTime& timeStamp,
    quint16 reference, quint8 count, quint8 number)
{
    SmsDoubleKey key = Whole(deviceId, address, timeStamp, reference);
    key.partsCount = count;
    key.partNumber = number;
    return key;
}

bool SmsDoubleKey::Of(const MessagePointer& message, SmsDoubleKey* key)
{
    // A message that no device holds has no copy to be read again.
    if (!message || message->GetDeviceId().isEmpty())
        return false;
    switch (message->GetKind()) {
    case MESSAGE_KIND_IncomingSimpleSms: {
        const auto sms = message.staticCast<IncomingSimpleSmsMessage>();
        *key = Whole(sms->GetDeviceId(), sms->GetAddress(), sms->GetTimeStamp(), sms->GetMessageReference());
        return true;
    }
    case MESSAGE_KIND_IncomingPartialSms: {
        const auto part = message.staticCast<IncomingPartialSmsMessage>();
        *key = Part(part->GetDeviceId(), part->GetAddress(), part->GetTimeStamp(), part->GetMessageReference(),
            part->GetPartsCount(), part->GetPartNumber());
        return true;
    }
    default:
        return false;
    }
}

size_t SmsDoubleKeyHash::operator()(const SmsDoubleKey& key) const
{
    const quint64 fields = (quint64(key.reference) << 16) | (quint64(key.partsCount) << 8) | key.partNumber;
    return qHash(key.deviceId, qHash(key.address, qHash(key.timeStamp, qHash(fields))));
}

namespace {

// Visits each key under which the stored message is a copy's: a whole message by its own time
// stamp, and each part that has arrived by the part's; none for a message no device holds. A
// message's properties are looked up by name: each is read once, the time stamps one by one.
template <typename Visit> void ForEachCopyKey(const MessagePointer& message, Visit visit)
{
    if (!message)
        return;
    const MESSAGE_KIND kind = message->GetKind();
    if (kind != MESSAGE_KIND_IncomingSimpleSms && kind != MESSAGE_KIND_IncomingIncompleteSms)
        return;
    const QString device = message->GetDeviceId();
    if (device.isEmpty())
        return;
    if (kind == MESSAGE_KIND_IncomingSimpleSms) {
        const auto sms = message.staticCast<IncomingSimpleSmsMessage>();
        SmsDoubleKey key =
            SmsDoubleKey::Whole(device, sms->GetAddress(), sms->GetTimeStamp(), sms->GetMessageReference());
        visit(key);
        const quint8 count = sms->GetPartsCount();
        key.partsCount = count;
        for (quint8 i = 0; i < count; ++i) {
            key.timeStamp = sms->GetPartTimeStamp(i).GetValue();
            key.partNumber = quint8(i + 1);
            visit(key);
        }
    } else if (kind == MESSAGE_KIND_IncomingIncompleteSms) {
        const auto sms = message.staticCast<IncomingIncompleteSmsMessage>();
        const quint8 count = sms->GetPartsCount();
        if (count == 0)
            return;
        SmsDoubleKey key = SmsDoubleKey::Part(
            device, sms->GetAddress(), System::DateTime::MinValue, sms->GetMessageReference(), count, 0);
        for (quint8 i = 0; i < count; ++i) {
            const System::DateTime at = sms->GetPartTimeStamp(i);
            if (!(at == System::DateTime::MinValue) || sms->IsPartReady(i)) {
                key.timeStamp = at.GetValue();
                key.partNumber = quint8(i + 1);
                visit(key);
            }
        }
    }
}

// The hashes of the message's copies' keys, each once.
QVarLengthArray<size_t, 4> CopyKeyHashesOf(const MessagePointer& message)
{
    const SmsDoubleKeyHash hash;
    QVarLengthArray<size_t, 4> keys;
    ForEachCopyKey(message, [&](const SmsDoubleKey& key) {
        const size_t h = hash(key);
        if (std::find(keys.begin(), keys.end(), h) == keys.end())
            keys.append(h);
    });
    return keys;
}

}

bool SmsDoubleIndex::Holds(const MessagePointer& message, const SmsDoubleKey& key)
{
    bool held = false;
    ForEachCopyKey(message, [&](const SmsDoubleKey& copy) { held = held || copy == key; });
    return held;
}

void SmsDoubleIndex::Put(const QString& id, const MessagePointer& message, quint64 heldFrom)
{
    Drop(id);
    const QVarLengthArray<size_t, 4> keys = CopyKeyHashesOf(message);
    if (keys.isEmpty())
        return;
    Indexed& indexed = indexed_[id];
    indexed.heldFrom = heldFrom;
    indexed.keys.append(keys.constData(), keys.size());
    for (const size_t h : keys)
        byKey_.Insert(h, id);
}

void SmsDoubleIndex::PutLoaded(const QString& id, const MessagePointer& message)
{
    for (const size_t h : CopyKeyHashesOf(message))
        byKey_.Insert(h, id);
}

void SmsDoubleIndex::Drop(const QString& id)
{
    const auto it = indexed_.find(id);
    if (it == indexed_.end())
        return;
    for (const size_t h : it->second.keys)
        byKey_.Erase(h, id);
    indexed_.erase(it);
}

void SmsDoubleIndex::Clear()
{
    byKey_.Clear();
    indexed_.clear();
}

void SmsDoubleIndex::ByKey::Insert(size_t hash, const QString& id)
{
    // At most seven slots in ten taken: a probe stays short.
    if (10 * (used_ + 1) > 7 * slots_.size())
        Grow();
    hash = Stored(hash);
    size_t at = Home(hash);
    while (slots_[at].hash != kFree)
        at = (at + 1) & mask_;
    slots_[at].hash = hash;
    slots_[at].id = id;
    ++used_;
}

void SmsDoubleIndex::ByKey::Erase(size_t hash, const QString& id)
{
    if (slots_.empty())
        return;
    hash = Stored(hash);
    size_t at = Home(hash);
    for (;; at = (at + 1) & mask_) {
        if (slots_[at].hash == kFree)
            return;
        if (slots_[at].hash == hash && slots_[at].id == id)
            break;
    }
    // Each later slot of the run moves into the gap unless its home lies between the gap and it:
    // no probe then meets a free slot before its id.
    for (size_t next = (at + 1) & mask_; slots_[next].hash != kFree; next = (next + 1) & mask_) {
        const size_t home = Home(slots_[next].hash);
        const bool stays = at <= next ? at < home && home <= next : at < home || home <= next;
        if (stays)
            continue;
        slots_[at] = std::move(slots_[next]);
        at = next;
    }
    slots_[at] = Slot();
    --used_;
}

void SmsDoubleIndex::ByKey::Clear()
{
    slots_.clear();
    slots_.shrink_to_fit();
    used_ = 0;
    mask_ = 0;
    shift_ = 64;
}

void SmsDoubleIndex::ByKey::Grow()
{
    std::vector<Slot> old;
    old.swap(slots_);
    const size_t size = old.empty() ? 64 : 2 * old.size();
    slots_.resize(size);
    mask_ = size - 1;
    shift_ = 64 - __builtin_ctzll(size);
    used_ = 0;
    for (Slot& slot : old) {
        if (slot.hash == kFree)
            continue;
        size_t at = Home(slot.hash);
        while (slots_[at].hash != kFree)
            at = (at + 1) & mask_;
        slots_[at] = std::move(slot);
        ++used_;
    }
}

quint64 SmsDoubleIndex::HeldFrom(const QString& id) const
{
    const auto it = indexed_.find(id);
    return it == indexed_.end() ? 0 : it->second.heldFrom;
}

}
}
}
