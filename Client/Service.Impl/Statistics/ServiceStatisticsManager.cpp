#include "Statistics/ServiceStatisticsManager.h"

#include "ServiceSettings.h"
#include "Statistics/StatisticsDeviceSource.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/Environment.h"
#include "System/IO/Directory.h"
#include "System/IO/IOException.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Ping.h"

#include "Platform/Clock.h"

#include <QFile>

namespace Tovik {
namespace Statistics {

using Network::DeviceInfo;
using System::DateTime;
using System::Delegate;
using System::Lock;
using System::TimeSpan;

const System::Version ServiceStatisticsManager::ProductVersion(2, 3, 5, 4210);
const char* const ServiceStatisticsManager::ReportVersion = "2.2";
const char* const ServiceStatisticsManager::ProductCode = "LNT";

namespace {

const long long kPeriodBoundarySeconds = 21600;
const int kSecondTimerPeriod = 1000;
const int kUpdateReportsTimerPeriod = 3600000;
const int kSendTimerDelay = 30000;
const quint32 kTickGapLimit = 60000;
const int kDeviceKindCount = 15;

std::mutex timeSourceLock;
ServiceStatisticsManager::TimeSource timeSource;

bool SystemPing(const QString& address, quint16 timeoutMs, quint16& rtt)
{
    System::Ping ping(address, timeoutMs);
    rtt = ping.GetResultRtt();
    return ping.GetResultStatus() == System::Ping::RESULT_STATUS_SUCCESS;
}

}

DateTime ServiceStatisticsManager::Now()
{
    std::lock_guard<std::mutex> guard(timeSourceLock);
    return timeSource ? timeSource() : DateTime::Now();
}

void ServiceStatisticsManager::SetTimeSource(const TimeSource& source)
{
    std::lock_guard<std::mutex> guard(timeSourceLock);
    timeSource = source;
}

ServiceStatisticsManager::ServiceStatisticsManager(StatisticsDeviceSource* devices)
    : enabled_(ServiceSettings::IsSTCEnabled())
    , secondTimer_(0)
    , flushTimer_(0)
    , sendTimer_(0)
    , lastDownloadSampleTime_(DateTime::MinValue)
    , lastUploadSampleTime_(DateTime::MinValue)
    , counting_(false)
    , pingCancelCount_(0)
    , uploadTotal_(-1)
    , uploadSent_(-1)
    , lastTick_(0)
    , paused_(false)
    , started_(false)
    , devices_(devices)
    , pinger_(&SystemPing)
{
    const DateTime now = Now();
    for (DateTime& start : intervalStart_)
        start = now;
}

ServiceStatisticsManager::~ServiceStatisticsManager()
{
    stopping_ = true;
    pauseChanged_.notify_all();
    if (connectionInfoInvoker_)
        connectionInfoInvoker_->Dispose(false);
    if (invoker_)
        invoker_->Dispose(false);
}

void ServiceStatisticsManager::SetPinger(const Pinger& pinger)
{
    Lock lock(lock_);
    pinger_ = pinger;
}

void ServiceStatisticsManager::SetPingPause(const PingPause& pause)
{
    Lock lock(lock_);
    pingPause_ = pause;
}

std::shared_ptr<System::SingleThreadSynchronizeInvoke> ServiceStatisticsManager::GetInvoker()
{
    Lock lock(lock_);
    return invoker_;
}

std::shared_ptr<System::SingleThreadSynchronizeInvoke> ServiceStatisticsManager::GetConnectionInfoInvoker()
{
    Lock lock(lock_);
    return connectionInfoInvoker_;
}

ServiceRawStatistics ServiceStatisticsManager::GetRawStatistics()
{
    Lock lock(lock_);
    return raw_;
}

DateTime ServiceStatisticsManager::GetPeriodStart()
{
    Lock lock(lock_);
    return periodStart_;
}

DateTime ServiceStatisticsManager::GetPeriodEnd()
{
    Lock lock(lock_);
    return periodEnd_;
}

bool ServiceStatisticsManager::IsStarted()
{
    Lock lock(lock_);
    return started_;
}

DeviceRawStatistics& ServiceStatisticsManager::Device(const QString& deviceId) { return raw_.Devices[deviceId]; }

void ServiceStatisticsManager::Start()
{
    stopping_ = false;
    auto invoker =
        std::make_shared<System::SingleThreadSynchronizeInvoke>(QStringLiteral("ServiceStatisticsManager::Invoker"));
    auto pingInvoker = std::make_shared<System::SingleThreadSynchronizeInvoke>(
        QStringLiteral("ServiceStatisticsManager::ConnectionInfoInvoker"));
    {
        Lock lock(lock_);
        invoker_ = invoker;
        connectionInfoInvoker_ = pingInvoker;
        // Releases posted to a thread disposed before never ran; no measurement runs yet.
        pingCancelCount_ = 0;
        secondTimer_ = invoker_->CreateTimer();
        flushTimer_ = invoker_->CreateTimer();
        sendTimer_ = invoker_->CreateTimer();

        const QString folder = GetStatisticsDirectory();
        TOVIK_LOG_INFO("Statdir: " << folder);
        lastTick_ = System::Environment::GetTickCount();
        if (!System::IO::Directory::Exists(folder)) {
            try {
                System::IO::Directory::Create(folder, true);
                // The folder holds the service's own files: nobody else writes in it.
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            } catch (const System::IO::IOException& e) {
                TOVIK_LOG_ERROR(e.GetMessage());
            }
        }
        LoadRawStatistics();
        started_ = true;
    }
    invoker->InvokeAsync(Delegate<void()>(this, &ServiceStatisticsManager::Invoker_Start));
}

void ServiceStatisticsManager::Invoker_Start()
{
    TOVIK_LOG_INFO("ServiceStatisticsManager::Invoker_Start()");
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    invoker->StartTimer(secondTimer_, Delegate<void()>(this, &ServiceStatisticsManager::Invoker_StatisticsTimerRoutine),
        kSecondTimerPeriod, false);
    invoker->StartTimer(flushTimer_, Delegate<void()>(this, &ServiceStatisticsManager::Invoker_FlushRawStatistics),
        static_cast<int>(ServiceSettings::GetRawStatisticsFlushInterval()), false);
    const unsigned int updateReportsTimer = invoker->CreateTimer();
    invoker->StartTimer(updateReportsTimer,
        Delegate<void()>(this, &ServiceStatisticsManager::Invoker_SendUpdateReportsTimerRoutine),
        kUpdateReportsTimerPeriod, false);
    ProcessReportStarted();
    SendReports(REPORT_TYPE_All);
    Lock lock(lock_);
    CheckStatisticsPeriod();
}

void ServiceStatisticsManager::Stop()
{
    TOVIK_LOG_INFO("ServiceStatisticsManager::Stop()");
    {
        Lock lock(lock_);
        started_ = false;
        pendingReports_.clear();
    }
    UpdateBaseStationEntry();
    CloseWifiBaseStationEntry();
    CloseBaseStationEntry();
    stopping_ = true;
    {
        std::lock_guard<std::mutex> guard(pauseLock_);
        pauseChanged_.notify_all();
    }
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> pingInvoker = GetConnectionInfoInvoker();
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (pingInvoker)
        pingInvoker->Dispose(false);
    if (invoker)
        invoker->Dispose(false);
    Lock lock(lock_);
    SaveRawStatistics();
}

void ServiceStatisticsManager::Pause()
{
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (invoker)
        invoker->Invoke(Delegate<void()>(this, &ServiceStatisticsManager::Invoker_Pause));
}

void ServiceStatisticsManager::Resume()
{
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (invoker)
        invoker->Invoke(Delegate<void()>(this, &ServiceStatisticsManager::Invoker_Resume));
}

void ServiceStatisticsManager::Invoker_Pause()
{
    {
        Lock lock(lock_);
        if (paused_)
            return;
        paused_ = true;
    }
    TOVIK_LOG_INFO("ServiceStatisticsManager::Invoker_Pause()");
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    invoker->StopTimer(secondTimer_);
    invoker->StopTimer(flushTimer_);
    invoker->StopTimer(sendTimer_);
}

void ServiceStatisticsManager::Invoker_Resume()
{
    {
        Lock lock(lock_);
        if (!paused_)
            return;
        paused_ = false;
        lastTick_ = System::Environment::GetTickCount();
    }
    TOVIK_LOG_INFO("ServiceStatisticsManager::Invoker_Resume()");
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    invoker->StartTimer(secondTimer_, Delegate<void()>(this, &ServiceStatisticsManager::Invoker_StatisticsTimerRoutine),
        kSecondTimerPeriod, true);
    invoker->StartTimer(flushTimer_, Delegate<void()>(this, &ServiceStatisticsManager::Invoker_FlushRawStatistics),
        static_cast<int>(ServiceSettings::GetRawStatisticsFlushInterval()), false);
    invoker->StartTimer(sendTimer_, Delegate<void()>(this, &ServiceStatisticsManager::Invoker_SendReportsTimerRoutine),
        kSendTimerDelay, false);
}

void ServiceStatisticsManager::StartSendReportsTimer()
{
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (invoker)
        invoker->StartTimer(sendTimer_,
            Delegate<void()>(this, &ServiceStatisticsManager::Invoker_SendReportsTimerRoutine), kSendTimerDelay, false);
}

void ServiceStatisticsManager::Invoker_SendReportsTimerRoutine()
{
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    invoker->StopTimer(sendTimer_);
    SendReports(REPORT_TYPE_All);
}

void ServiceStatisticsManager::Invoker_SendUpdateReportsTimerRoutine()
{
    TOVIK_LOG_INFO("ServiceStatisticsManager::Invoker_SendUpdateReportsTimerRoutine()");
    SendReports(REPORT_TYPE_UpdateStatistics);
}

void ServiceStatisticsManager::Invoker_FlushRawStatistics()
{
    Lock lock(lock_);
    SaveRawStatistics();
}

void ServiceStatisticsManager::ProcessReportStarted()
{
    TOVIK_LOG_INFO("ServiceStatisticsManager::ProcessReportStarted()");
    if (!devices_)
        return;
    for (int kind = 0; kind < kDeviceKindCount; ++kind) {
        DeviceInfo info;
        Network::DEVICE_STATE state;
        if (devices_->GetInitializedDevice(static_cast<Network::DEVICE_KIND>(kind), info, state))
            UpdateDeviceInfo(info);
    }
}

void ServiceStatisticsManager::Invoker_StatisticsTimerRoutine()
{
    QString ids[kDeviceKindCount];
    Network::DEVICE_STATE states[kDeviceKindCount] = {};
    if (devices_) {
        for (int kind = 0; kind < kDeviceKindCount; ++kind) {
            DeviceInfo info;
            if (devices_->GetInitializedDevice(static_cast<Network::DEVICE_KIND>(kind), info, states[kind]))
                ids[kind] = info.GetDeviceId();
        }
    }
    Lock lock(lock_);
    const quint32 now = System::Environment::GetTickCount();
    const quint32 gap = now - lastTick_;
    if (gap < kTickGapLimit) {
        for (int kind = 0; kind < kDeviceKindCount; ++kind) {
            if (ids[kind].isEmpty())
                continue;
            switch (states[kind]) {
            case Network::DEVICE_STATE_Connected:
                Device(ids[kind]).ConnectedTime += static_cast<qint32>(gap);
                break;
            case Network::DEVICE_STATE_Ready:
            case Network::DEVICE_STATE_Scanning:
            case Network::DEVICE_STATE_WaitAutoconnect:
            case Network::DEVICE_STATE_Connecting:
            case Network::DEVICE_STATE_ObtainingIp:
                Device(ids[kind]).DisconnectedTime += static_cast<qint32>(gap);
                break;
            case Network::DEVICE_STATE_PermissionDenied:
                Device(ids[kind]).PermissionDeniedTime += static_cast<qint32>(gap);
                break;
            default:
                if (states[kind] > Network::DEVICE_STATE_PermissionDenied)
                    TOVIK_UNEXPECTED_SWITCH_VALUE(states[kind]);
                break;
            }
        }
    }
    lastTick_ = now;
    CheckStatisticsPeriod();
}

void ServiceStatisticsManager::SetStatisticsPeriod(const DateTime& time)
{
    const DateTime boundary = time.SetTime(true, TimeSpan(kPeriodBoundarySeconds));
    if (time.GetTime(true).GetTotalSeconds() < kPeriodBoundarySeconds) {
        periodEnd_ = boundary;
        periodStart_ = boundary.AddDays(true, -1);
    } else {
        periodStart_ = boundary;
        periodEnd_ = boundary.AddDays(true, 1);
    }
}

void ServiceStatisticsManager::CheckStatisticsPeriod()
{
    const DateTime reportDate = periodStart_.GetDate(true);
    const DateTime now = Now();
    System::StringBuilder report;
    if (now < periodStart_) {
        SetStatisticsPeriod(now);
    } else if (now > periodEnd_) {
        SetStatisticsPeriod(now);
        if (enabled_)
            BuildStatisticsReport(report, *this, reportDate);
    } else {
        return;
    }
    raw_.Clear();
    UpdateBaseStationEntry();
    CloseWifiBaseStationEntry();
    CloseBaseStationEntry();
    ProcessReportStarted();
    SaveRawStatistics();
    if (!report.ToString().isEmpty()) {
        WriteReportFile(reportDate, GetStatisticsDirectory(), false, report.ToString(), QStringLiteral("psr"));
        SendReports(REPORT_TYPE_Statistics);
    }
}

void ServiceStatisticsManager::ResetRawStatistics()
{
    raw_.Clear();
    UpdateBaseStationEntry();
    CloseWifiBaseStationEntry();
    CloseBaseStationEntry();
    ProcessReportStarted();
}

void ServiceStatisticsManager::UpdateDeviceInfo(const DeviceInfo& info)
{
    const QString id = info.GetDeviceId();
    if (id.isEmpty())
        return;
    Lock lock(lock_);
    DeviceRawStatistics& device = Device(id);
    device.NetworkTechnologies = info.GetSupportedNetworkTechnologies();
    device.ModelName = info.GetModelName();
    device.DriverVersion = info.GetDriverVersion();
    device.FirmwareVersion = info.GetFirmwareVersion();
    device.IsEmulated = info.IsEmulated();
}

void ServiceStatisticsManager::AddScanningSuccess(const QString& deviceId)
{
    if (deviceId.isEmpty())
        return;
    Lock lock(lock_);
    ++Device(deviceId).SucceededScanningsCount;
}

void ServiceStatisticsManager::AddScanningFailure(const QString& deviceId)
{
    if (deviceId.isEmpty())
        return;
    Lock lock(lock_);
    ++Device(deviceId).FailedScanningsCount;
}

void ServiceStatisticsManager::AddConnectedNetworkEntry(
    const QString& deviceId, const QString& baseStationId, Network::NETWORK_TECHNOLOGY technology)
{
    if (deviceId.isEmpty())
        return;
    NetworkEntry entry;
    entry.NetworkTechnology = technology;
    entry.Bsid = baseStationId;
    entry.Timestamp = Now();
    entry.Result = true;
    Lock lock(lock_);
    Device(deviceId).NetworkEntries.append(entry);
}

void ServiceStatisticsManager::AddConnectionFailure(const QString& deviceId, const QString& baseStationId,
    const QString& reason, Network::NETWORK_TECHNOLOGY technology)
{
    if (deviceId.isEmpty())
        return;
    NetworkEntry entry;
    entry.NetworkTechnology = technology;
    entry.Bsid = baseStationId;
    entry.Timestamp = Now();
    entry.Result = false;
    entry.Reason = reason;
    Lock lock(lock_);
    DeviceRawStatistics& device = Device(deviceId);
    ++device.FailedConnectionsCount;
    device.NetworkEntries.append(entry);
}

namespace {

// Speeds arrive in Mbit/s; records keep Kbit/s in 16 bits. Scaled before the truncation, so a
// speed below 1 Mbit/s is not lost.
quint16 DiscardingSpeed(double speed)
{
    const double scaled = speed * 1024.0;
    if (!(scaled > -1e15 && scaled < 1e15))
        return 0;
    return static_cast<quint16>(static_cast<qint64>(scaled));
}

}

void ServiceStatisticsManager::AddMainDeviceServiceMeterDiscarding(
    const QString& deviceId, const Network::NetworkStatistics& s, const DateTime& time, qint64 connectedSeconds)
{
    Lock lock(lock_);
    // The hint is dismissed once a connection: a repeat within the same connected session (its
    // start, to the second the times are kept in, is the same) adds nothing to the store, to the
    // reports or to the log.
    const auto known = raw_.Devices.constFind(deviceId);
    if (known != raw_.Devices.constEnd() && !known->ServiceMeterDiscardings.isEmpty()) {
        const ServiceMeterRawStatistics& last = known->ServiceMeterDiscardings.last();
        const qint64 startMoved =
            (time - last.OccurredTime).GetTotalSeconds() - (connectedSeconds - last.ConnectedSeconds);
        if (startMoved >= -1 && startMoved <= 1)
            return;
    }
    TOVIK_LOG_INFO("ServiceStatisticsManager::AddMainDeviceServiceMeterDiscarding(deviceId = "
        << deviceId << ", connectedTime(seconds) = " << connectedSeconds << ")");
    const QString bsid = s.GetBaseStationId();
    if (bsid == QLatin1String("00:00:00:00:00:00"))
        return;
    if (TOVIK_ALARM_IF(bsid.isEmpty()) || TOVIK_ALARM_IF(deviceId.isEmpty()))
        return;
    ServiceMeterRawStatistics record;
    record.Bsid = bsid;
    record.Cinr = static_cast<qint8>(s.GetSignalQuality());
    record.Rssi = static_cast<qint8>(s.GetSignalStrength());
    record.TxPwr = s.GetTransmitPower();
    record.DLSpeed = DiscardingSpeed(s.GetCurrentIncomingSpeed());
    record.ULSpeed = DiscardingSpeed(s.GetCurrentOutgoingSpeed());
    record.DLSpeedMax = DiscardingSpeed(s.GetMaxIncomingSpeed());
    record.ULSpeedMax = DiscardingSpeed(s.GetMaxOutgoingSpeed());
    record.OccurredTime = time;
    record.ConnectedSeconds = connectedSeconds;
    record.ServiceLevel = static_cast<quint8>(s.GetServiceLevel());
    record.DLSpeedEstimated = static_cast<quint16>(s.GetEstimatedSpeed() / 1024);
    record.CinrMinDl = s.GetServiceMeterSignalQualityMin();
    record.CinrMaxDl = s.GetServiceMeterSignalQualityMax();
    record.UtilRateDl = s.GetServiceMeterUtilRateDl();
    record.TableVersion = s.GetServiceMeterTableVersion();
    Device(deviceId).ServiceMeterDiscardings.append(record);
}

void ServiceStatisticsManager::AddVozidStatistics(const QString& userSid, const VozidRawStatistics& statistics)
{
    if (!enabled_ || userSid.isEmpty())
        return;
    Lock lock(lock_);
    raw_.Users[userSid].Increase(statistics);
}

void ServiceStatisticsManager::SetCurrentIpAddress(const QString& address)
{
    Lock lock(lock_);
    currentGateway_ = address;
}

}
}
