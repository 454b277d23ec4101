// The Intel Wi-Fi library's records: every reader stays inside the bytes it is given (the exact-size
// copy lets the sanitizer see a read past the end) and reads no more entries than fit.
#include "Network/Private/Muroc/MurocRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using Tovik::Network::Private::MurocRecords;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<unsigned char> bytes(data, data + size);
    const unsigned char* p = bytes.empty() ? nullptr : bytes.data();
    if (MurocRecords::ParseAdapterList(p, size).size() * MurocRecords::ADAPTER_ENTRY_SIZE + 4
        > std::max<size_t>(size, 4))
        std::abort();
    for (const MurocRecords::ScanEntry& entry : MurocRecords::ParseScanList(p, size)) {
        if (entry.name.size() > 48)
            std::abort();
        const int percent = MurocRecords::ScanPercent(entry.strength);
        (void)percent;
    }
    if (MurocRecords::ParseAssociationInfo(p, size).ssid.size() > 33)
        std::abort();
    if (MurocRecords::ParseVersionInfo(p, size).size() > 256)
        std::abort();
    MurocRecords::Signal signal;
    if (MurocRecords::ParseSignalParameters(p, size, signal)) {
        const int percent = MurocRecords::RangePercent(signal.current, signal.minimum, signal.maximum);
        if (percent < 0 || percent > 100)
            std::abort();
    }
    return 0;
}
