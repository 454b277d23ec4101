// The raw statistics file reader on outside bytes: the checksummed file as stored, and the
// payload behind a matching checksum so the decoder itself is reached.
#include "Statistics/ServiceStatisticsManager.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

using Tovik::Statistics::ServiceRawStatistics;
using Tovik::Statistics::ServiceStatisticsManager;
using Tovik::System::DateTime;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), static_cast<int>(size));
    DateTime start, end;
    ServiceRawStatistics raw;
    if (ServiceStatisticsManager::DecodeRawStatistics(payload, start, end, raw)) {
        // What was read is written back the same way (compared as bytes: a NaN is not equal to itself).
        DateTime start2, end2;
        ServiceRawStatistics raw2;
        const QByteArray again = ServiceStatisticsManager::EncodeRawStatistics(start, end, raw);
        if (!ServiceStatisticsManager::DecodeRawStatistics(again, start2, end2, raw2)
            || ServiceStatisticsManager::EncodeRawStatistics(start2, end2, raw2) != again)
            __builtin_trap();
    }

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RawStatistics.bin"));
    QByteArray file(4, '\0');
    qToLittleEndian(ServiceStatisticsManager::ComputeChecksum(payload.constData(), payload.size()), file.data());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(size % 2 ? payload : file + payload);
        f.close();
        const QByteArray read = ServiceStatisticsManager::ReadChecksummedFile(path);
        if (!read.isEmpty() && read != payload && size % 2 == 0)
            __builtin_trap();
    }
    return 0;
}
