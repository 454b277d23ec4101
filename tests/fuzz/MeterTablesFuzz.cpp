// The service meter's tables from the server's properties: the speed-by-signal table and the speed
// levels. A table that parses has a value for every signal quality it names.
#include "Facilities/ServiceMeterManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Tovik::Facilities::ServiceMeterManager;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QList<int> speeds;
    int first = 0;
    if (ServiceMeterManager::ParseSignalQualitySpeedTable(text, speeds, first) && speeds.isEmpty())
        __builtin_trap();
    QList<int> levels;
    ServiceMeterManager::ParseSpeedLevels(text, levels);
    return 0;
}
