#pragma once

#include "Network/Message.h"
#include "System/DateTime.h"

#include <QString>
#include <QVarLengthArray>
#include <QtGlobal>

#include <unordered_map>
#include <vector>

namespace Tovik {
namespace Network {
namespace Private {

// What a copy of a received SMS has in common with it, its text apart: the device that holds it
// (a copy is only ever read again from its own, and one text may reach two modems in one second),
// the sender's address as the device gave it, the service-centre time stamp (in seconds), the
// reference, and for a part of a long message its count of parts and its number.
struct SmsDoubleKey
{
    QString deviceId;
    QString address;
    long long timeStamp = 0;
    quint16 reference = 0;
    quint8 partsCount = 0;
    // From 1 for a part; kWhole for a message handed over whole.
    quint8 partNumber = 0;

    static const quint8 kWhole = 0;

    static SmsDoubleKey Whole(
        const QString& deviceId, const QString& address, const System::DateTime& timeStamp, quint16 reference);
    static SmsDoubleKey Part(const QString& deviceId, const QString& address, const System::DateTime& timeStamp,
        quint16 reference, quint8 count, quint8 number);
    // The key a device's SMS or SMS part is looked up by; false for another kind, or for a message
    // no device holds.
    static bool Of(const MessagePointer& message, SmsDoubleKey* key);

    bool operator==(const SmsDoubleKey& other) const
    {
        return timeStamp == other.timeStamp && reference == other.reference && partsCount == other.partsCount
            && partNumber == other.partNumber && address == other.address && deviceId == other.deviceId;
    }
};

struct SmsDoubleKeyHash
{
    size_t operator()(const SmsDoubleKey& key) const;
};

// The received SMS of one table by the keys their copies would have, so that a message a device
// hands over again is found in constant time however large the store. Its owner keeps it beside
// the table: every message put in, changed in place or taken out is put in, again or out here.
// It keeps only the keys' hashes, and a loaded message's keys outlive it: whoever finds an id
// checks the message stored under it with Holds.
class SmsDoubleIndex
{
public:
    // Indexes the message stored under id by what it holds now, in place of what it held before;
    // heldFrom: the first save snapshot that holds it so.
    void Put(const QString& id, const MessagePointer& message, quint64 heldFrom);
    // A message of the store being loaded, held from snapshot 0 (the file read), into an index
    // filled from empty. It is not kept by id, which would cost a load as much as all its keys:
    // taken out or put again, it leaves its keys under its id until the next load, and Holds
    // refuses them once the message under the id no longer has them.
    void PutLoaded(const QString& id, const MessagePointer& message);
    void Drop(const QString& id);
    void Clear();
    // The ids of the messages that may be under the key, each with its heldFrom.
    template <typename F> void ForEachUnder(const SmsDoubleKey& key, F visit) const
    {
        byKey_.ForEach(SmsDoubleKeyHash()(key), visit);
    }
    quint64 HeldFrom(const QString& id) const;
    // Whether a copy of the stored message would have the key.
    static bool Holds(const MessagePointer& message, const SmsDoubleKey& key);

private:
    // Ids by key hash, in one array of slots (open addressing, linear probing): filling it from
    // empty allocates nothing per key, and a key's ids lie side by side.
    class ByKey
    {
    public:
        void Insert(size_t hash, const QString& id);
        void Erase(size_t hash, const QString& id);
        void Clear();
        // Visits the ids under the hash until visit returns true.
        template <typename F> void ForEach(size_t hash, F visit) const
        {
            if (slots_.empty())
                return;
            hash = Stored(hash);
            for (size_t at = Home(hash);; at = (at + 1) & mask_) {
                const Slot& slot = slots_[at];
                if (slot.hash == kFree)
                    return;
                if (slot.hash == hash && visit(slot.id))
                    return;
            }
        }

    private:
        struct Slot
        {
            size_t hash = kFree;
            QString id;
        };
        static const size_t kFree = 0;
        // A hash as a slot keeps it: never kFree.
        static size_t Stored(size_t hash) { return hash == kFree ? 1 : hash; }
        size_t Home(size_t hash) const { return size_t((quint64(hash) * 0x9E3779B97F4A7C15ull) >> shift_); }
        void Grow();

        std::vector<Slot> slots_;
        size_t used_ = 0;
        size_t mask_ = 0;
        int shift_ = 64;
    };
    struct StringHash
    {
        size_t operator()(const QString& s) const { return qHash(s); }
    };
    struct Indexed
    {
        QVarLengthArray<size_t, 2> keys;
        quint64 heldFrom = 0;
    };

    ByKey byKey_;
    std::unordered_map<QString, Indexed, StringHash> indexed_;
};

}
}
}
