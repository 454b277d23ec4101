#pragma once

#include "Network/DeviceInfo.h"
#include "Network/NetworkStatistics.h"
#include "Network/NetworkTechnology.h"
#include "Statistics/ServiceRawStatistics.h"
#include "Statistics/VozidRawStatistics.h"
#include "System/CriticalSection.h"
#include "System/DateTime.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "System/StringBuilder.h"
#include "System/Version.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace Tovik {
namespace Statistics {

class StatisticsDeviceSource;

// The service's collector of usage and radio statistics per statistics day (06:00 to 06:00 local
// time), with the raw statistics file that carries a day over restarts, the daily and update
// statistics reports, and their upload. Its work runs on two threads of its own.
class ServiceStatisticsManager
{
public:
    enum REPORT_TYPE
    {
        REPORT_TYPE_Statistics = 1,
        REPORT_TYPE_UpdateStatistics = 4,
        REPORT_TYPE_All = REPORT_TYPE_Statistics | REPORT_TYPE_UpdateStatistics
    };

    // Device classes: they index the connection identities and interval starts.
    static const int DEVICE_CLASS_Main = 0;
    static const int DEVICE_CLASS_Wifi = 1;
    static const int DEVICE_CLASS_Fixed = 2;

    static const long long METRICS_INTERVAL = 300;
    static const System::Version ProductVersion;
    static const char* const ReportVersion;
    static const char* const ProductCode;

    // One stay: device, base station, address and technology.
    struct ConnectionIdentity
    {
        QString deviceId;
        QString baseStationId;
        QString ipAddress;
        Network::NETWORK_TECHNOLOGY technology = Network::NETWORK_TECHNOLOGY_Unknown;
        bool operator==(const ConnectionIdentity& o) const
        {
            return deviceId == o.deviceId && baseStationId == o.baseStationId && ipAddress == o.ipAddress
                && technology == o.technology;
        }
        bool IsValid(int deviceClass) const
        {
            return !deviceId.isEmpty() && !ipAddress.isEmpty()
                && (!baseStationId.isEmpty() || deviceClass == DEVICE_CLASS_Fixed);
        }
    };

    // One ICMP echo: true with the round trip in ms when answered.
    using Pinger = std::function<bool(const QString& address, quint16 timeoutMs, quint16& rtt)>;
    using TimeSource = std::function<System::DateTime()>;
    // The pause after each ping; by default a wait on the platform clock.
    using PingPause = std::function<void(quint64 ms)>;

    // The device source stands for the service's device manager; it must outlive the manager.
    explicit ServiceStatisticsManager(StatisticsDeviceSource* devices);
    ~ServiceStatisticsManager();
    ServiceStatisticsManager(const ServiceStatisticsManager&) = delete;
    ServiceStatisticsManager& operator=(const ServiceStatisticsManager&) = delete;

    void Start();
    void Stop();
    void Pause();
    void Resume();
    bool IsStarted();
    void StartSendReportsTimer();

    // Collection operations; callers ask IsStarted first.
    void UpdateDeviceInfo(const Network::DeviceInfo& info);
    void AddScanningSuccess(const QString& deviceId);
    void AddScanningFailure(const QString& deviceId);
    void AddConnectedNetworkEntry(
        const QString& deviceId, const QString& baseStationId, Network::NETWORK_TECHNOLOGY technology);
    void AddConnectionFailure(const QString& deviceId, const QString& baseStationId, const QString& reason,
        Network::NETWORK_TECHNOLOGY technology);
    void AddMainDeviceServiceMeterDiscarding(const QString& deviceId, const Network::NetworkStatistics& statistics,
        const System::DateTime& time, qint64 connectedSeconds);
    void AddVozidStatistics(const QString& userSid, const VozidRawStatistics& statistics);
    void SetCurrentIpAddress(const QString& address);
    void UpdateTraffic(int deviceClass, const QString& deviceId, const Network::NetworkStatistics& statistics);
    void UpdateBaseStationEntry();
    void CloseWifiBaseStationEntry();
    void CloseBaseStationEntry();

    void SendReports(int reportTypes);

    // A copy of the current period's raw statistics and bounds, taken under the lock.
    ServiceRawStatistics GetRawStatistics();
    System::DateTime GetPeriodStart();
    System::DateTime GetPeriodEnd();
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> GetInvoker();
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> GetConnectionInfoInvoker();
    void SetPinger(const Pinger& pinger);
    void SetPingPause(const PingPause& pause);

    // Reports.
    static void BuildStatisticsReport(
        System::StringBuilder& builder, ServiceStatisticsManager& manager, const System::DateTime& reportDate);
    static void BuildUpdateStatisticsReport(System::StringBuilder& builder, const QString& eventName,
        const QMap<QString, QVariant>& properties, const System::DateTime& reportTime);
    static void WriteSystemProperties(System::StringBuilder& builder);
    static QStringList GetDotNetFrameworkVersions();
    static QString GetNetworkTechnologyName(Network::NETWORK_TECHNOLOGY technology);
    static void WriteVariantMap(const QMap<QString, QVariant>& map, System::StringBuilder& builder);

    // Files.
    static QString GetStatisticsDirectory();
    static QString GetUpdateReportsDirectory();
    static quint32 ComputeChecksum(const char* bytes, int length);
    static QByteArray ReadChecksummedFile(const QString& path);
    // Its own inverse: applied twice gives the bytes back.
    static void ScrambleReport(QByteArray& bytes);
    static void WriteReportFile(const System::DateTime& time, const QString& folder, bool unique, const QString& text,
        const QString& extension);
    static QString GetReportUrl();
    // Decodes a raw statistics payload; false, with nothing changed, when it is damaged or of
    // another version.
    static bool DecodeRawStatistics(const QByteArray& payload, System::DateTime& periodStart,
        System::DateTime& periodEnd, ServiceRawStatistics& raw);
    // Writes "RawStatistics.bin" aside and renames it into place; nothing is reported.
    static void WriteRawStatisticsFile(
        const System::DateTime& periodStart, const System::DateTime& periodEnd, const ServiceRawStatistics& raw);
    static QByteArray EncodeRawStatistics(
        const System::DateTime& periodStart, const System::DateTime& periodEnd, const ServiceRawStatistics& raw);

    // The update subsystem's statistics events.
    static void ProcessStatisticsEvent(const QString& eventName, const QMap<QString, QVariant>& properties);
    // Stands for the service facade's getter of its statistics manager.
    static void SetStatisticsManagerAccessor(const std::function<ServiceStatisticsManager*()>& accessor);

    // The wall clock of the statistics; tests replace it.
    static System::DateTime Now();
    static void SetTimeSource(const TimeSource& source);

    // Entry points of the statistics thread.
    void Invoker_Start();
    void Invoker_StatisticsTimerRoutine();
    void Invoker_FlushRawStatistics();
    void Invoker_SendReportsTimerRoutine();
    void Invoker_SendUpdateReportsTimerRoutine();
    void Invoker_Pause();
    void Invoker_Resume();
    void Invoker_SendNextReport();
    bool OnUploadProgress(qint64 total, qint64 sent);
    // Ping thread.
    void Invoker_MeasurePing(QString deviceId, QString baseStationId, int entryCount, int intervalCount);
    void ReleasePingCancel();

private:
    void SetStatisticsPeriod(const System::DateTime& time);
    void CheckStatisticsPeriod();
    void ProcessReportStarted();
    void ResetRawStatistics();
    void SaveRawStatistics();
    void LoadRawStatistics();
    DeviceRawStatistics& Device(const QString& deviceId);

    void SetCurrentConnection(int deviceClass, const ConnectionIdentity& identity);
    void StartMetricsInterval(int deviceClass, const QString& deviceId, const QString& baseStationId,
        const Network::NetworkStatistics& statistics);
    void AggregateSample(const Network::NetworkStatistics& statistics, int deviceClass, const QString& deviceId);
    void StartPingMeasurement(const QString& deviceId, const QString& baseStationId);
    void CancelPingMeasurement();
    bool PingCancelled();
    // Waits on the platform clock; false when the manager stops or a cancel comes first.
    bool PausePing(quint64 ms);

    static void WriteFileSafely(const QString& path, const QByteArray& bytes, bool readOnly);

    bool enabled_;
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> invoker_;
    System::CriticalSection lock_;
    std::shared_ptr<System::SingleThreadSynchronizeInvoke> connectionInfoInvoker_;
    unsigned int secondTimer_;
    unsigned int flushTimer_;
    unsigned int sendTimer_;
    QString currentGateway_;
    ConnectionIdentity currentConnection_[3];
    System::DateTime intervalStart_[3];
    System::DateTime lastDownloadSampleTime_;
    System::DateTime lastUploadSampleTime_;
    bool counting_;
    quint16 pingCancelCount_;
    qint64 uploadTotal_;
    qint64 uploadSent_;
    ServiceRawStatistics raw_;
    System::DateTime periodStart_;
    System::DateTime periodEnd_;
    quint32 lastTick_;
    bool paused_;
    bool started_;
    QStringList pendingReports_;

    StatisticsDeviceSource* devices_;
    Pinger pinger_;
    PingPause pingPause_;
    // Wakes a ping pause when the manager stops or a measurement is cancelled.
    std::mutex pauseLock_;
    std::condition_variable pauseChanged_;
    std::atomic<bool> stopping_{false};
    std::atomic<unsigned> pauseWakeups_{0};
};

}
}
