#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tovik {
namespace Network {
namespace Private {

// The records the Intel Wi-Fi library hands over, read from raw little-endian bytes. Every reader
// stays inside the bytes it is given: counts are clamped to what fits, texts stop at their field's end.
class MurocRecords
{
public:
    static constexpr uint32_t HEADER_VERSION = 120;
    static constexpr size_t ADAPTER_LIST_SIZE = 49444;
    static constexpr size_t ADAPTER_ENTRY_SIZE = 2472;
    static constexpr size_t VERSION_INFO_SIZE = 516;
    static constexpr size_t ASSOCIATION_INFO_SIZE = 208;
    static constexpr size_t SIGNAL_PARAMETERS_SIZE = 16;
    static constexpr size_t SCAN_ENTRY_SIZE = 88;
    static constexpr size_t EVENT_SIZE = 24;

    struct Adapter
    {
        int32_t id = -1;
        std::array<unsigned char, 6> mac{};
        QString name;
        bool available = false;
    };
    struct Association
    {
        bool associated = false;
        QByteArray ssid;
        std::array<unsigned char, 6> bssid{};
    };
    struct Signal
    {
        int32_t current = 0;
        int32_t minimum = 0;
        int32_t maximum = 0;
    };
    struct ScanEntry
    {
        QByteArray name;
        int16_t strength = 0;
    };

    static std::vector<Adapter> ParseAdapterList(const unsigned char* data, size_t size);
    static std::vector<ScanEntry> ParseScanList(const unsigned char* data, size_t size);
    static QString ParseVersionInfo(const unsigned char* data, size_t size);
    static Association ParseAssociationInfo(const unsigned char* data, size_t size);
    // False when the record is too short to hold the three values.
    static bool ParseSignalParameters(const unsigned char* data, size_t size, Signal& signal);

    // The scan's percentage of a strength in dBm: -100 gives 0, -40 gives 100, unclamped.
    static int ScanPercent(int strength);
    // Where the current value lies in the vendor's range, 0..100. An empty or inverted range gives
    // 100 at or above its maximum and 0 below.
    static int RangePercent(int current, int minimum, int maximum);
};

}
}
}
