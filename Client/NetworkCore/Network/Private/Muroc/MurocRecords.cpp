#include "Network/Private/Muroc/MurocRecords.h"

#include <algorithm>
#include <cstring>

namespace Tovik {
namespace Network {
namespace Private {

namespace {

const size_t kAdapterMac = 4;
const size_t kAdapterName = 138;
const size_t kAdapterAvailable = 2444;
const size_t kAssociationSsid = 132;
const size_t kAssociationBssid = 165;
const size_t kScanNameEnd = 48;
const size_t kScanStrength = 48;
const size_t kVersionText = 4;

uint32_t U32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// 8-bit text up to its NUL or the end of its field.
QByteArray Text8(const unsigned char* p, size_t length)
{
    const void* nul = std::memchr(p, 0, length);
    return QByteArray(reinterpret_cast<const char*>(p),
        int(nul ? static_cast<const unsigned char*>(nul) - p : std::ptrdiff_t(length)));
}

// UTF-16 text up to its NUL or the end of its field.
QString Text16(const unsigned char* p, size_t length)
{
    QString text;
    for (size_t i = 0; i + 1 < length; i += 2) {
        const ushort unit = ushort(p[i] | p[i + 1] << 8);
        if (!unit)
            break;
        text.append(QChar(unit));
    }
    return text;
}

// A list is a 32-bit count and entries of one size; no more entries are read than its bytes hold.
template <typename Entry, typename Parse>
std::vector<Entry> ParseList(const unsigned char* data, size_t size, size_t entrySize, Parse parse)
{
    std::vector<Entry> entries;
    if (!data || size < 4)
        return entries;
    const size_t count = std::min<size_t>(U32(data), (size - 4) / entrySize);
    for (size_t i = 0; i < count; ++i)
        entries.push_back(parse(data + 4 + i * entrySize));
    return entries;
}

}

std::vector<MurocRecords::Adapter> MurocRecords::ParseAdapterList(const unsigned char* data, size_t size)
{
    return ParseList<Adapter>(data, size, ADAPTER_ENTRY_SIZE, [](const unsigned char* entry) {
        Adapter adapter;
        adapter.id = int32_t(U32(entry));
        std::memcpy(adapter.mac.data(), entry + kAdapterMac, adapter.mac.size());
        adapter.name = Text16(entry + kAdapterName, kAdapterAvailable - kAdapterName);
        adapter.available = U32(entry + kAdapterAvailable) != 0;
        return adapter;
    });
}

std::vector<MurocRecords::ScanEntry> MurocRecords::ParseScanList(const unsigned char* data, size_t size)
{
    return ParseList<ScanEntry>(data, size, SCAN_ENTRY_SIZE, [](const unsigned char* p) {
        ScanEntry entry;
        entry.name = Text8(p, kScanNameEnd);
        entry.strength = int16_t(uint16_t(p[kScanStrength] | p[kScanStrength + 1] << 8));
        return entry;
    });
}

QString MurocRecords::ParseVersionInfo(const unsigned char* data, size_t size)
{
    if (!data || size <= kVersionText)
        return QString();
    return Text16(data + kVersionText, std::min(size, VERSION_INFO_SIZE) - kVersionText);
}

MurocRecords::Association MurocRecords::ParseAssociationInfo(const unsigned char* data, size_t size)
{
    Association association;
    if (!data || size < ASSOCIATION_INFO_SIZE)
        return association;
    association.associated = U32(data) != 0;
    association.ssid = Text8(data + kAssociationSsid, kAssociationBssid - kAssociationSsid);
    std::memcpy(association.bssid.data(), data + kAssociationBssid, association.bssid.size());
    return association;
}

bool MurocRecords::ParseSignalParameters(const unsigned char* data, size_t size, Signal& signal)
{
    if (!data || size < SIGNAL_PARAMETERS_SIZE)
        return false;
    signal.current = int32_t(U32(data + 4));
    signal.minimum = int32_t(U32(data + 8));
    signal.maximum = int32_t(U32(data + 12));
    return true;
}

int MurocRecords::ScanPercent(int strength) { return (strength * 100 + 10000) / 60; }

int MurocRecords::RangePercent(int current, int minimum, int maximum)
{
    if (maximum <= minimum)
        return current >= maximum ? 100 : 0;
    // 64-bit: the library's values are arbitrary 32-bit numbers.
    const int64_t percent = (int64_t(current) - minimum) * 100 / (int64_t(maximum) - minimum);
    return int(std::max<int64_t>(0, std::min<int64_t>(100, percent)));
}

}
}
}
