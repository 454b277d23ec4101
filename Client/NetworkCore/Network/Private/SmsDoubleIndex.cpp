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

SmsDoubleKey SmsDoubleKey::Whole(const QString& address, const System::DateTime& timeStamp, quint16 reference)
{
    SmsDoubleKey key;
    key.address = address;
    key.timeStamp = timeStamp.GetValue();
    key.reference = reference;
    key.partsCount = 0;
    key.partNumber = kWhole;
    return key;
}

SmsDoubleKey SmsDoubleKey::Part(
    const QString& address, const System::DateTime& timeStamp, quint16 reference, quint8 count, quint8 number)
{
    SmsDoubleKey key = Whole(address, timeStamp, reference);
    key.partsCount = count;
    key.partNumber = number;
    return key;
}

bool SmsDoubleKey::Of(const MessagePointer& message, SmsDoubleKey* key)
{
    if (!message)
        return false;
    switch (message->GetKind()) {
    case MESSAGE_KIND_IncomingSimpleSms: {
        const auto sms = message.staticCast<IncomingSimpleSmsMessage>();
        *key = Whole(sms->GetAddress(), sms->GetTimeStamp(), sms->GetMessageReference());
        return true;
    }
    case MESSAGE_KIND_IncomingPartialSms: {
        const auto part = message.staticCast<IncomingPartialSmsMessage>();
        *key = Part(part->GetAddress(), part->GetTimeStamp(), part->GetMessageReference(), part->GetPartsCount(),
            part->GetPartNumber());
        return true;
    }
    default:
        return false;
    }
}

size_t SmsDoubleKeyHash::operator()(const SmsDoubleKey& key) const
{
    const quint64 fields = (quint64(key.reference) << 16) | (quint64(key.partsCount) << 8) | key.partNumber;
    return qHash(key.address, qHash(key.timeStamp, qHash(fields)));
}

namespace {

// The keys under which a stored message is a copy's: a whole message by its own time stamp, and
// each part that has arrived by the part's.
std::vector<SmsDoubleKey> CopyKeysOf(const MessagePointer& message)
{
    std::vector<SmsDoubleKey> keys;
    if (!message)
        return keys;
    if (message->GetKind() == MESSAGE_KIND_IncomingSimpleSms) {
        const auto sms = message.staticCast<IncomingSimpleSmsMessage>();
        keys.push_back(SmsDoubleKey::Whole(sms->GetAddress(), sms->GetTimeStamp(), sms->GetMessageReference()));
        for (int i = 0; i < sms->GetPartsCount(); ++i)
            keys.push_back(SmsDoubleKey::Part(sms->GetAddress(), sms->GetPartTimeStamp(quint8(i)),
                sms->GetMessageReference(), sms->GetPartsCount(), quint8(i + 1)));
    } else if (message->GetKind() == MESSAGE_KIND_IncomingIncompleteSms) {
        const auto sms = message.staticCast<IncomingIncompleteSmsMessage>();
        for (int i = 0; i < sms->GetPartsCount(); ++i) {
            const System::DateTime at = sms->GetPartTimeStamp(quint8(i));
            if (sms->IsPartReady(quint8(i)) || !(at == System::DateTime::MinValue))
                keys.push_back(SmsDoubleKey::Part(
                    sms->GetAddress(), at, sms->GetMessageReference(), sms->GetPartsCount(), quint8(i + 1)));
        }
    }
    return keys;
}

}

bool SmsDoubleIndex::Holds(const MessagePointer& message, const SmsDoubleKey& key)
{
    for (const SmsDoubleKey& held : CopyKeysOf(message))
        if (held == key)
            return true;
    return false;
}

void SmsDoubleIndex::Put(const QString& id, const MessagePointer& message, quint64 heldFrom)
{
    Drop(id);
    const std::vector<SmsDoubleKey> keys = CopyKeysOf(message);
    if (keys.empty())
        return;
    Indexed& indexed = indexed_[id];
    indexed.heldFrom = heldFrom;
    const SmsDoubleKeyHash hash;
    for (const SmsDoubleKey& key : keys) {
        const size_t h = hash(key);
        if (std::find(indexed.keys.begin(), indexed.keys.end(), h) != indexed.keys.end())
            continue;
        indexed.keys.append(h);
        byKey_.emplace(h, id);
    }
}

void SmsDoubleIndex::Drop(const QString& id)
{
    const auto it = indexed_.find(id);
    if (it == indexed_.end())
        return;
    for (const size_t h : it->second.keys) {
        const auto range = byKey_.equal_range(h);
        for (auto entry = range.first; entry != range.second; ++entry) {
            if (entry->second == id) {
                byKey_.erase(entry);
                break;
            }
        }
    }
    indexed_.erase(it);
}

void SmsDoubleIndex::Clear()
{
    byKey_.clear();
    indexed_.clear();
}

quint64 SmsDoubleIndex::HeldFrom(const QString& id) const
{
    const auto it = indexed_.find(id);
    return it == indexed_.end() ? 0 : it->second.heldFrom;
}

}
}
}
