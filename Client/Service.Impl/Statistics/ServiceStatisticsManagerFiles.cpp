#include "Statistics/ServiceStatisticsManager.h"

#include "Communication/ProtocolMessage.h"
#include "Communication/SerializationException.h"
#include "Platform/Files.h"
#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <new>

namespace Tovik {
namespace Statistics {

using System::DateTime;
using System::IO::Path;

namespace {

const char kRawStatisticsFileName[] = "RawStatistics.bin";
// A checksummed file larger than this is not one of ours.
const qint64 kMaxChecksummedFileSize = 256 * 1024 * 1024;

QByteArray WithChecksum(const QByteArray& payload)
{
    QByteArray file(4, '\0');
    qToLittleEndian(ServiceStatisticsManager::ComputeChecksum(payload.constData(), payload.size()), file.data());
    return file + payload;
}

}

QString ServiceStatisticsManager::GetStatisticsDirectory()
{
    QString folder = System::Environment::GetGlobalApplicationDataDirectory();
    for (const char* part : {"Lunetra", "Lunetra Internet", "Statistics"})
        folder = Path::Combine(folder, QLatin1String(part));
    return folder;
}

QString ServiceStatisticsManager::GetUpdateReportsDirectory()
{
    return Path::Combine(GetStatisticsDirectory(), QStringLiteral("UpdateReports"));
}

quint32 ServiceStatisticsManager::ComputeChecksum(const char* bytes, int length)
{
    quint32 hash = 2166136261u;
    for (int i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 16777619u;
    }
    // The length and a final mix, so that a cut file or a moved byte changes every bit.
    hash ^= static_cast<quint32>(length);
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash;
}

void ServiceStatisticsManager::ScrambleReport(QByteArray& bytes)
{
    char* data = bytes.data();
    for (int i = 0; i < bytes.size(); ++i)
        data[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^ static_cast<unsigned char>(0xA5 + i * 0x3B));
}

QByteArray ServiceStatisticsManager::ReadChecksummedFile(const QString& path)
{
    const QString native = Path::ToNativeSeparators(path);
    // Only the service's own plain files are read: never through a link, never a named pipe or a
    // device in their place.
    QByteArray bytes;
    QString why;
    const auto read = Platform::Files::ReadRegular(native, kMaxChecksummedFileSize, &bytes, &why);
    if (read == Platform::Files::ReadResult::Refused)
        TOVIK_LOG_WARN("ServiceStatisticsManager: " << native << " not read (" << why << ")");
    if (read != Platform::Files::ReadResult::Read || bytes.size() <= 4)
        return QByteArray();
    const QByteArray payload = bytes.mid(4);
    if (ComputeChecksum(payload.constData(), payload.size()) != qFromLittleEndian<quint32>(bytes.constData()))
        return QByteArray();
    return payload;
}

void ServiceStatisticsManager::WriteFileSafely(const QString& path, const QByteArray& bytes, bool readOnly)
{
    const QString native = Path::ToNativeSeparators(path);
    const QFileInfo info(native);
    // A link in place of the file is replaced, never written through.
    if (info.isSymLink())
        QFile::remove(native);
    else if (info.exists() && !info.isWritable())
        QFile::setPermissions(native, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Written aside and renamed over the old file: a crash or a full disk leaves the old file.
    if (!Platform::Files::WriteAtomicallyWithMode(native, bytes, readOnly ? 0400 : 0600))
        TOVIK_LOG_ERROR("ServiceStatisticsManager: Cannot write " << native << ", the old file stays: "
                                                                  << qt_error_string(errno));
}

QByteArray ServiceStatisticsManager::EncodeRawStatistics(
    const DateTime& periodStart, const DateTime& periodEnd, const ServiceRawStatistics& raw)
{
    Communication::ProtocolMessage message;
    message << ProductVersion << periodStart << periodEnd << raw;
    return QByteArray(message.GetBuffer(), message.GetBufferLen());
}

bool ServiceStatisticsManager::DecodeRawStatistics(
    const QByteArray& payload, DateTime& periodStart, DateTime& periodEnd, ServiceRawStatistics& raw)
{
    try {
        Communication::ProtocolMessage message;
        message.AppendBuffer(payload);
        System::Version version;
        message >> version;
        if (version.GetMajor() != ProductVersion.GetMajor() || version.GetMinor() != ProductVersion.GetMinor()
            || version.GetBuild() != ProductVersion.GetBuild() || version.GetRevision() != ProductVersion.GetRevision())
            return false;
        DateTime start, end;
        ServiceRawStatistics statistics;
        message >> start >> end >> statistics;
        periodStart = start;
        periodEnd = end;
        raw = statistics;
        return true;
    } catch (const Communication::SerializationException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void ServiceStatisticsManager::WriteRawStatisticsFile(
    const DateTime& periodStart, const DateTime& periodEnd, const ServiceRawStatistics& raw)
{
    WriteFileSafely(Path::Combine(GetStatisticsDirectory(), QLatin1String(kRawStatisticsFileName)),
        WithChecksum(EncodeRawStatistics(periodStart, periodEnd, raw)), false);
}

void ServiceStatisticsManager::SaveRawStatistics() { WriteRawStatisticsFile(periodStart_, periodEnd_, raw_); }

void ServiceStatisticsManager::LoadRawStatistics()
{
    const QString path = Path::Combine(GetStatisticsDirectory(), QLatin1String(kRawStatisticsFileName));
    const QByteArray data = ReadChecksummedFile(path);
    if (!QFileInfo::exists(path)) {
        // A new root: the first period starts now.
    } else if (data.isEmpty()) {
        TOVIK_LOG_ERROR("ServiceStatisticsManager: Incorrect raw statistics file");
    } else if (!DecodeRawStatistics(data, periodStart_, periodEnd_, raw_)) {
        TOVIK_LOG_WARN("ServiceStatisticsManager: Incorrect raw statistics file");
    } else {
        return;
    }
    SetStatisticsPeriod(Now());
    ResetRawStatistics();
}

void ServiceStatisticsManager::WriteReportFile(
    const DateTime& time, const QString& folder, bool unique, const QString& text, const QString& extension)
{
    if (text.isEmpty())
        return;
    QString name = time.FormatIsoDate(true);
    if (unique)
        name += QLatin1Char('_') + time.Format(true, "%H%M%S") + QLatin1Char('_')
            + QString::number(System::Environment::GetRandomNumber(1000, 9999));
    name += QLatin1Char('.') + extension;
    // Report texts end with CR LF: the stored text leaves out the LF.
    QByteArray payload = text.toUtf8();
    payload.chop(1);
    ScrambleReport(payload);
    WriteFileSafely(Path::Combine(folder, name), WithChecksum(payload), true);
}

}
}
