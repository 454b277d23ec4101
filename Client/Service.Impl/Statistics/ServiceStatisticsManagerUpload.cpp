#include "Statistics/ServiceStatisticsManager.h"

#include "ServiceSettings.h"
#include "System/Delegate.h"
#include "System/Environment.h"
#include "System/HttpUtils.h"
#include "System/IO/Directory.h"
#include "System/IO/File.h"
#include "System/IO/IOException.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include "Platform/Http.h"

#include <QFileInfo>
#include <QUrl>

namespace Tovik {
namespace Statistics {

using System::DateTime;
using System::Delegate;
using System::Lock;
using System::IO::Path;

namespace {

struct ReportKind
{
    int flag;
    const char* extension;
    long long maximumAgeSeconds;
};

const ReportKind kReportKinds[] = {
    {ServiceStatisticsManager::REPORT_TYPE_Statistics, "psr", 5356800},
    {ServiceStatisticsManager::REPORT_TYPE_UpdateStatistics, "usr", 259200},
};

std::mutex accessorLock;
std::function<ServiceStatisticsManager*()> managerAccessor;

QString KindFolder(int flag)
{
    return flag == ServiceStatisticsManager::REPORT_TYPE_Statistics
        ? ServiceStatisticsManager::GetStatisticsDirectory()
        : ServiceStatisticsManager::GetUpdateReportsDirectory();
}

}

void ServiceStatisticsManager::SetStatisticsManagerAccessor(const std::function<ServiceStatisticsManager*()>& accessor)
{
    std::lock_guard<std::mutex> guard(accessorLock);
    managerAccessor = accessor;
}

QString ServiceStatisticsManager::GetReportUrl()
{
    QString base = ServiceSettings::GetStatisticsServerUrl();
    // Reports carry identities: they never go out in clear text.
    if (base.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        base = QStringLiteral("https://") + base.mid(7);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const unsigned int pathId = ServiceSettings::GetStatPathID();
    if (pathId == 0xFFFFFFFFu)
        return base + QStringLiteral("LNT/UploadReport/");
    return base + QStringLiteral("LNT") + QString::number(pathId) + QStringLiteral("d/UploadReport/");
}

void ServiceStatisticsManager::ProcessStatisticsEvent(
    const QString& eventName, const QMap<QString, QVariant>& properties)
{
    const QString folder = GetUpdateReportsDirectory();
    if (!System::IO::Directory::Exists(folder)) {
        try {
            System::IO::Directory::Create(folder, true);
        } catch (const System::IO::IOException& e) {
            TOVIK_LOG_ERROR(e.GetMessage());
        }
    }
    const DateTime now = Now();
    System::StringBuilder report;
    BuildUpdateStatisticsReport(report, eventName, properties, now);
    WriteReportFile(now, folder, true, report.ToString(), QStringLiteral("usr"));
    std::function<ServiceStatisticsManager*()> accessor;
    {
        std::lock_guard<std::mutex> guard(accessorLock);
        accessor = managerAccessor;
    }
    if (ServiceStatisticsManager* manager = accessor ? accessor() : nullptr)
        manager->SendReports(REPORT_TYPE_UpdateStatistics);
}

void ServiceStatisticsManager::SendReports(int reportTypes)
{
    TOVIK_LOG_INFO("ServiceStatisticsManager::SendReports(reportTypes = " << reportTypes << ")");
    QList<const ReportKind*> kinds;
    for (const ReportKind& kind : kReportKinds)
        if ((reportTypes & kind.flag) && System::HttpUtils::IsResolvableHost(QUrl(GetReportUrl()).host()))
            kinds.append(&kind);
    if (kinds.isEmpty())
        return;
    Lock lock(lock_);
    if (!pendingReports_.isEmpty())
        return;
    const DateTime now = Now();
    for (const ReportKind* kind : kinds) {
        const QString folder = KindFolder(kind->flag);
        QStringList names;
        try {
            names = System::IO::Directory::GetFiles(folder, QStringLiteral("*.") + QLatin1String(kind->extension));
        } catch (const System::IO::IOException&) {
            continue;
        }
        for (const QString& name : names) {
            const QString path = Path::Combine(folder, name);
            // Only the service's own files: links are neither sent nor deleted.
            if (QFileInfo(Path::ToNativeSeparators(path)).isSymLink())
                continue;
            DateTime date;
            if (DateTime::TryParseIsoDate(Path::GetFileNameWithoutExtension(name), true, date)
                && date + System::TimeSpan(kind->maximumAgeSeconds) >= now) {
                pendingReports_.append(path);
                continue;
            }
            try {
                System::IO::File::SafeDelete(path, QString());
            } catch (const System::IO::IOException& e) {
                TOVIK_LOG_ERROR(e.GetMessage());
            }
        }
    }
    if (!pendingReports_.isEmpty() && invoker_)
        invoker_->InvokeAsync(Delegate<void()>(this, &ServiceStatisticsManager::Invoker_SendNextReport));
}

bool ServiceStatisticsManager::OnUploadProgress(qint64 total, qint64 sent)
{
    Lock lock(lock_);
    uploadTotal_ = total;
    uploadSent_ = sent;
    return started_;
}

void ServiceStatisticsManager::Invoker_SendNextReport()
{
    QString path;
    {
        Lock lock(lock_);
        if (pendingReports_.isEmpty())
            return;
        path = pendingReports_.takeFirst();
    }
    const bool updateReport = path.endsWith(QLatin1String(".usr"));
    QByteArray data = ReadChecksummedFile(path);
    if (!data.isEmpty()) {
        ScrambleReport(data);
        System::HttpUtils::Headers headers;
        headers.insert(QStringLiteral("LNT_REPORT_SENDING_TIME_UTC"), Now().FormatIso(false));
        headers.insert(
            QStringLiteral("LNT_REPORT_CHECKSUM"), QString::number(ComputeChecksum(data.constData(), data.size())));
        headers.insert(QStringLiteral("LNT_REPORT_SERVICE"), QStringLiteral("cm"));
        bool cancelled = false;
        bool failed = false;
        {
            Lock lock(lock_);
            uploadTotal_ = -1;
            uploadSent_ = -1;
        }
        const QString url = GetReportUrl();
        const QString caFile = ServiceSettings::GetStatisticsServerCaFile();
        if (!caFile.isEmpty())
            Platform::HttpRequest::SetHostCaFile(QUrl(url).host(), caFile);
        try {
            System::HttpUtils::UploadBytes(url, data.constData(), data.size(), headers,
                System::HttpUtils::ProgressDelegate(this, &ServiceStatisticsManager::OnUploadProgress));
            try {
                System::IO::File::SafeDelete(path, QString());
            } catch (const System::IO::IOException& e) {
                TOVIK_LOG_ERROR(e.GetMessage());
            }
        } catch (const System::HttpCanceledException&) {
            cancelled = true;
        } catch (const System::HttpException& e) {
            failed = true;
            Lock lock(lock_);
            if (uploadTotal_ == -1)
                TOVIK_LOG_WARN(
                    "ServiceStatisticsManager: Sending report from file '" << path << "' failed: " << e.GetMessage());
            else
                TOVIK_LOG_WARN("ServiceStatisticsManager: Sending report from file '"
                    << path << "' of size " << uploadTotal_ << " was terminated. Uploaded bytes: " << uploadSent_
                    << " (" << e.GetMessage() << ")");
        }
        if ((failed || cancelled) && !updateReport && !cancelled && System::Environment::IsInternetAvailable()) {
            Lock lock(lock_);
            ++raw_.FailedStatisticsSendingsCount;
        }
    }
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (invoker)
        invoker->InvokeAsync(Delegate<void()>(this, &ServiceStatisticsManager::Invoker_SendNextReport));
}

}
}
