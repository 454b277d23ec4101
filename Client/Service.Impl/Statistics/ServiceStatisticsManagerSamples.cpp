#include "Statistics/ServiceStatisticsManager.h"

#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/Lock.h"
#include "System/MathUtils.h"
#include "System/Ping.h"

#include "Platform/Clock.h"

namespace Tovik {
namespace Statistics {

using Network::NetworkStatistics;
using System::DateTime;
using System::Delegate;
using System::Lock;
using System::MathUtils;
using System::TimeSpan;

namespace {

const long long kStayContinuitySeconds = 5;
const long long kSpeedSampleSpacingSeconds = 10;
const int kPingsPerInterval = 5;
const quint16 kPingTimeoutMs = 5000;
const quint64 kPauseAfterPingMs = 1000;
const QString kNoBaseStation = QStringLiteral("00:00:00:00:00:00");

const qint8 kInvalid8 = 127;
const qint16 kInvalid16 = 127;
const double kInvalidReferenceQuality = 127.0;
const double kInvalidTransmitPower = 44.0;

const QVector<quint16> kSpeedBounds = {1, 64, 128, 256, 512, 1024, 2048, 5000, 10000, 20000};
const QVector<qint8> kSignalQualityBounds = {2, 12, 23};
const QVector<qint16> kReferenceSignalStrengthBounds = {-105, -90, -75};

// Mbit/s to Kbit/s in 16 bits: scaled before the truncation, so sub-Mbit speeds are not zero.
quint16 ScaleSpeed(double speed)
{
    const double scaled = speed * 1024.0;
    if (!(scaled > -1e15 && scaled < 1e15))
        return 0;
    return static_cast<quint16>(static_cast<qint64>(scaled));
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

double Clamp(double value, double low, double high) { return value < low ? low : value > high ? high : value; }

template <typename T> Histogram<T> NewHistogram(const QVector<T>& bounds)
{
    Histogram<T> histogram;
    histogram.SetBounds(bounds);
    return histogram;
}

// The radio values of one sample after clamping; invalid ones keep their marker.
struct Radio
{
    qint8 strength;
    qint8 quality;
    qint16 referenceStrength;
    double referenceQuality;
    double transmitPower;
};

Radio ReadRadio(const NetworkStatistics& r)
{
    Radio radio;
    radio.strength =
        r.GetSignalStrength() == kInvalid8 ? kInvalid8 : static_cast<qint8>(Clamp(r.GetSignalStrength(), -123, -30));
    radio.quality =
        r.GetSignalQuality() == kInvalid8 ? kInvalid8 : static_cast<qint8>(Clamp(r.GetSignalQuality(), -10, 53));
    radio.referenceStrength = r.GetReferenceSignalStrength() == kInvalid16
        ? kInvalid16
        : static_cast<qint16>(Clamp(r.GetReferenceSignalStrength(), -140, -44));
    const double x = r.GetReferenceSignalQuality();
    radio.referenceQuality =
        MathUtils::IsEqualFuzzy(x, kInvalidReferenceQuality) ? kInvalidReferenceQuality : Clamp(x, -19.5, -3.0);
    const double w = r.GetTransmitPower();
    radio.transmitPower =
        MathUtils::IsEqualFuzzy(w, kInvalidTransmitPower) ? kInvalidTransmitPower : Clamp(w, -84.0, 43.5);
    return radio;
}

template <typename T> void Extremes(T value, T invalid, T& maximum, T& minimum)
{
    if (value == invalid)
        return;
    if (maximum == invalid || value > maximum)
        maximum = value;
    if (minimum == invalid || value < minimum)
        minimum = value;
}

void Extremes(double value, double invalid, double& maximum, double& minimum)
{
    if (MathUtils::IsEqualFuzzy(value, invalid))
        return;
    if (MathUtils::IsEqualFuzzy(maximum, invalid) || maximum < value)
        maximum = value;
    if (MathUtils::IsEqualFuzzy(minimum, invalid) || minimum > value)
        minimum = value;
}

}

void ServiceStatisticsManager::UpdateTraffic(int deviceClass, const QString& deviceId, const NetworkStatistics& r)
{
    const QString& baseStationId = r.GetBaseStationId();
    if (r.GetIpAddress().isEmpty() || deviceId.isEmpty())
        return;
    if (deviceClass < DEVICE_CLASS_Main || deviceClass > DEVICE_CLASS_Fixed)
        return;
    if (deviceClass != DEVICE_CLASS_Fixed && (baseStationId.isEmpty() || baseStationId == kNoBaseStation))
        return;
    Lock lock(lock_);
    const DateTime now = Now();
    const QList<BaseStationEntry>& entries = Device(deviceId).BaseStations[baseStationId].Entries;
    const DateTime lastExit = entries.isEmpty() ? DateTime::MinValue : entries.last().ExitTime;
    ConnectionIdentity identity;
    identity.deviceId = deviceId;
    identity.baseStationId = baseStationId;
    identity.ipAddress = r.GetIpAddress();
    identity.technology = r.GetNetworkTechnology();
    if (currentConnection_[deviceClass] == identity && lastExit <= now
        && now <= lastExit + TimeSpan(kStayContinuitySeconds)) {
        AggregateSample(r, deviceClass, deviceId);
        if (intervalStart_[deviceClass] + TimeSpan(METRICS_INTERVAL) < now)
            StartMetricsInterval(deviceClass, deviceId, baseStationId, r);
    } else {
        SetCurrentConnection(deviceClass, identity);
        StartMetricsInterval(deviceClass, deviceId, baseStationId, r);
    }
}

void ServiceStatisticsManager::SetCurrentConnection(int deviceClass, const ConnectionIdentity& identity)
{
    Lock lock(lock_);
    if (identity.IsValid(deviceClass)) {
        BaseStationEntry entry;
        entry.EntryTime = entry.ExitTime = Now();
        entry.IpAddress = identity.ipAddress;
        entry.NetworkTechnology = identity.technology;
        Device(identity.deviceId).BaseStations[identity.baseStationId].Entries.append(entry);
    }
    currentConnection_[deviceClass] = identity;
}

void ServiceStatisticsManager::UpdateBaseStationEntry()
{
    Lock lock(lock_);
    CancelPingMeasurement();
    SetCurrentConnection(DEVICE_CLASS_Main, ConnectionIdentity());
}

void ServiceStatisticsManager::CloseWifiBaseStationEntry()
{
    SetCurrentConnection(DEVICE_CLASS_Wifi, ConnectionIdentity());
}

void ServiceStatisticsManager::CloseBaseStationEntry()
{
    SetCurrentConnection(DEVICE_CLASS_Fixed, ConnectionIdentity());
}

void ServiceStatisticsManager::StartMetricsInterval(
    int deviceClass, const QString& deviceId, const QString& baseStationId, const NetworkStatistics& r)
{
    if (deviceId.isEmpty() || (deviceClass != DEVICE_CLASS_Fixed && baseStationId.isEmpty()))
        return;
    Lock lock(lock_);
    QList<BaseStationEntry>& entries = Device(deviceId).BaseStations[baseStationId].Entries;
    if (entries.isEmpty())
        return;
    BaseStationEntry& e = entries.last();
    e.SamplesCount.append(0);
    e.SignalStrengthSum.append(0);
    e.SignalQualitySum.append(0);
    e.ReferenceSignalStrengthSum.append(0);
    e.ReferenceSignalQualitySum.append(0.0);
    e.TransmitPowerSum.append(0.0);
    e.SignalStrengthMax.append(kInvalid8);
    e.SignalStrengthMin.append(kInvalid8);
    e.SignalQualityMax.append(kInvalid8);
    e.SignalQualityMin.append(kInvalid8);
    e.ReferenceSignalStrengthMax.append(kInvalid16);
    e.ReferenceSignalStrengthMin.append(kInvalid16);
    e.ReferenceSignalQualityMax.append(kInvalidReferenceQuality);
    e.ReferenceSignalQualityMin.append(kInvalidReferenceQuality);
    e.TransmitPowerMax.append(kInvalidTransmitPower);
    e.TransmitPowerMin.append(kInvalidTransmitPower);
    e.IncomingSpeedMax.append(0);
    e.OutgoingSpeedMax.append(0);
    e.PingRttMax.append(System::Ping::INVALID_PING_RTT);
    e.PingRttMin.append(System::Ping::INVALID_PING_RTT);
    e.PingsCount.append(0);
    e.PingRttSum.append(0);
    e.ServiceMeterEnabled.append(false);
    e.ServiceLevel.append(0);
    e.EstimatedSpeedDl.append(0);
    e.CinrMinDl.append(0);
    e.CinrMaxDl.append(0);
    e.UtilRateDl.append(0);
    e.BytesReceivedOnStart.append(r.GetTotalBytesReceived());
    e.BytesSentOnStart.append(r.GetTotalBytesSent());
    e.BytesReceivedOnStop.append(r.GetTotalBytesReceived());
    e.BytesSentOnStop.append(r.GetTotalBytesSent());
    if (deviceClass == DEVICE_CLASS_Main) {
        counting_ = false;
        StartPingMeasurement(deviceId, baseStationId);
        e.IncomingSpeedLocalMax10Seconds.append(QVector<quint16>());
        e.OutgoingSpeedLocalMax10Seconds.append(QVector<quint16>());
        e.SignalStrengthOnIncomingSpeedLocalMax.append(QVector<qint8>());
        e.SignalQualityOnIncomingSpeedLocalMax.append(QVector<qint8>());
        e.ReferenceSignalStrengthOnIncomingSpeedLocalMax.append(QVector<qint16>());
        e.ReferenceSignalQualityOnIncomingSpeedLocalMax.append(QVector<double>());
        e.TransmitPowerOnIncomingSpeedLocalMax.append(QVector<double>());
        e.IncomingSpeedHistograms.append(NewHistogram(kSpeedBounds));
        e.OutgoingSpeedHistograms.append(NewHistogram(kSpeedBounds));
        e.SignalStrengthHistograms.append(NewHistogram(kSignalQualityBounds));
        e.ReferenceSignalStrengthHistograms.append(NewHistogram(kReferenceSignalStrengthBounds));
        e.SignalStrengthOnIncomingSpeedMax.append(kInvalid8);
        e.SignalQualityOnIncomingSpeedMax.append(kInvalid8);
        e.ReferenceSignalStrengthOnIncomingSpeedMax.append(kInvalid16);
        e.ReferenceSignalQualityOnIncomingSpeedMax.append(kInvalidReferenceQuality);
        e.TransmitPowerOnIncomingSpeedMax.append(kInvalidTransmitPower);
        lastDownloadSampleTime_ = DateTime::MinValue;
        lastUploadSampleTime_ = DateTime::MinValue;
    }
    intervalStart_[deviceClass] = Now();
}

void ServiceStatisticsManager::AggregateSample(const NetworkStatistics& r, int deviceClass, const QString& deviceId)
{
    if (deviceId.isEmpty() || (deviceClass != DEVICE_CLASS_Fixed && r.GetBaseStationId().isEmpty()))
        return;
    const quint16 dl = ScaleSpeed(r.GetCurrentIncomingSpeed());
    const quint16 ul = ScaleSpeed(r.GetCurrentOutgoingSpeed());
    const Radio v = ReadRadio(r);
    Lock lock(lock_);
    QList<BaseStationEntry>& entries = Device(deviceId).BaseStations[r.GetBaseStationId()].Entries;
    if (entries.isEmpty() || entries.last().SamplesCount.isEmpty())
        return;
    BaseStationEntry& e = entries.last();
    e.ExitTime = Now();
    const int slot = e.SamplesCount.size() - 1;

    Extremes(v.strength, kInvalid8, e.SignalStrengthMax[slot], e.SignalStrengthMin[slot]);
    Extremes(v.quality, kInvalid8, e.SignalQualityMax[slot], e.SignalQualityMin[slot]);
    Extremes(v.referenceStrength, kInvalid16, e.ReferenceSignalStrengthMax[slot], e.ReferenceSignalStrengthMin[slot]);
    Extremes(v.referenceQuality, kInvalidReferenceQuality, e.ReferenceSignalQualityMax[slot],
        e.ReferenceSignalQualityMin[slot]);
    Extremes(v.transmitPower, kInvalidTransmitPower, e.TransmitPowerMax[slot], e.TransmitPowerMin[slot]);
    if (counting_) {
        if (v.strength != kInvalid8)
            e.SignalStrengthSum[slot] += v.strength;
        if (v.quality != kInvalid8)
            e.SignalQualitySum[slot] += v.quality;
        if (v.referenceStrength != kInvalid16)
            e.ReferenceSignalStrengthSum[slot] += v.referenceStrength;
        if (!MathUtils::IsEqualFuzzy(v.referenceQuality, kInvalidReferenceQuality))
            e.ReferenceSignalQualitySum[slot] += v.referenceQuality;
        if (!MathUtils::IsEqualFuzzy(v.transmitPower, kInvalidTransmitPower))
            e.TransmitPowerSum[slot] += v.transmitPower;
        ++e.SamplesCount[slot];
    }

    const bool mainDevice =
        deviceClass == DEVICE_CLASS_Main && e.IncomingSpeedHistograms.size() == e.SamplesCount.size();
    if (dl > e.IncomingSpeedMax[slot]) {
        e.IncomingSpeedMax[slot] = dl;
        if (mainDevice) {
            e.SignalStrengthOnIncomingSpeedMax[slot] = v.strength;
            e.SignalQualityOnIncomingSpeedMax[slot] = v.quality;
            e.ReferenceSignalStrengthOnIncomingSpeedMax[slot] = v.referenceStrength;
            e.ReferenceSignalQualityOnIncomingSpeedMax[slot] = v.referenceQuality;
            e.TransmitPowerOnIncomingSpeedMax[slot] = v.transmitPower;
        }
    }
    if (ul > e.OutgoingSpeedMax[slot])
        e.OutgoingSpeedMax[slot] = ul;

    if (e.PingsCount[slot] > 0 && !e.ServiceMeterEnabled[slot] && r.IsServiceMeterEnabled()) {
        e.ServiceMeterEnabled[slot] = true;
        e.ServiceLevel[slot] = static_cast<quint8>(r.GetServiceLevel());
        e.EstimatedSpeedDl[slot] = static_cast<quint16>(r.GetEstimatedSpeed() / 1024);
        e.CinrMinDl[slot] = static_cast<qint8>(r.GetServiceMeterSignalQualityMin());
        e.CinrMaxDl[slot] = static_cast<qint8>(r.GetServiceMeterSignalQualityMax());
        e.UtilRateDl[slot] = static_cast<quint8>(r.GetServiceMeterUtilRateDl());
    }
    e.BytesReceivedOnStop[slot] = r.GetTotalBytesReceived();
    e.BytesSentOnStop[slot] = r.GetTotalBytesSent();

    if (!mainDevice)
        return;
    const DateTime now2 = Now();
    if (dl != 0) {
        QVector<quint16>& samples = e.IncomingSpeedLocalMax10Seconds[slot];
        if (lastDownloadSampleTime_ + TimeSpan(kSpeedSampleSpacingSeconds) < now2 || samples.isEmpty()) {
            samples.append(dl);
            e.SignalStrengthOnIncomingSpeedLocalMax[slot].append(v.strength);
            e.SignalQualityOnIncomingSpeedLocalMax[slot].append(v.quality);
            e.ReferenceSignalStrengthOnIncomingSpeedLocalMax[slot].append(v.referenceStrength);
            e.ReferenceSignalQualityOnIncomingSpeedLocalMax[slot].append(v.referenceQuality);
            e.TransmitPowerOnIncomingSpeedLocalMax[slot].append(v.transmitPower);
            lastDownloadSampleTime_ = now2;
        } else if (samples.last() < dl) {
            samples.last() = dl;
            e.SignalStrengthOnIncomingSpeedLocalMax[slot].last() = v.strength;
            e.SignalQualityOnIncomingSpeedLocalMax[slot].last() = v.quality;
            e.ReferenceSignalStrengthOnIncomingSpeedLocalMax[slot].last() = v.referenceStrength;
            e.ReferenceSignalQualityOnIncomingSpeedLocalMax[slot].last() = v.referenceQuality;
            e.TransmitPowerOnIncomingSpeedLocalMax[slot].last() = v.transmitPower;
        }
    }
    if (ul != 0) {
        QVector<quint16>& samples = e.OutgoingSpeedLocalMax10Seconds[slot];
        if (lastUploadSampleTime_ + TimeSpan(kSpeedSampleSpacingSeconds) < now2 || samples.isEmpty()) {
            samples.append(ul);
            lastUploadSampleTime_ = now2;
        } else if (samples.last() < ul) {
            samples.last() = ul;
        }
    }
    e.IncomingSpeedHistograms[slot].Add(dl);
    e.OutgoingSpeedHistograms[slot].Add(ul);
    if (v.quality != kInvalid8)
        e.SignalStrengthHistograms[slot].Add(v.quality);
    if (v.referenceStrength != kInvalid16)
        e.ReferenceSignalStrengthHistograms[slot].Add(v.referenceStrength);
}

void ServiceStatisticsManager::StartPingMeasurement(const QString& deviceId, const QString& baseStationId)
{
    Lock lock(lock_);
    CancelPingMeasurement();
    if (!connectionInfoInvoker_)
        return;
    const QList<BaseStationEntry>& entries = Device(deviceId).BaseStations[baseStationId].Entries;
    const int entryCount = entries.size();
    const int intervalCount = entries.isEmpty() ? 0 : entries.last().PingRttMin.size();
    connectionInfoInvoker_->InvokeAsync(
        Delegate<void(QString, QString, int, int)>(this, &ServiceStatisticsManager::Invoker_MeasurePing), deviceId,
        baseStationId, entryCount, intervalCount);
}

void ServiceStatisticsManager::CancelPingMeasurement()
{
    Lock lock(lock_);
    if (!connectionInfoInvoker_)
        return;
    ++pingCancelCount_;
    {
        std::lock_guard<std::mutex> guard(pauseLock_);
        ++pauseWakeups_;
        pauseChanged_.notify_all();
    }
    connectionInfoInvoker_->InvokeAsync(Delegate<void()>(this, &ServiceStatisticsManager::ReleasePingCancel));
}

void ServiceStatisticsManager::ReleasePingCancel()
{
    Lock lock(lock_);
    --pingCancelCount_;
}

bool ServiceStatisticsManager::PingCancelled()
{
    Lock lock(lock_);
    return pingCancelCount_ > 0;
}

bool ServiceStatisticsManager::PausePing(quint64 ms)
{
    PingPause pause;
    {
        Lock lock(lock_);
        pause = pingPause_;
    }
    if (pause) {
        pause(ms);
        return !stopping_;
    }
    const unsigned wakeups = pauseWakeups_;
    const quint64 deadline = Platform::Clock::TickCount64() + ms;
    const int listener = Platform::Clock::AddListener([this] {
        std::lock_guard<std::mutex> guard(pauseLock_);
        pauseChanged_.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(pauseLock_);
        while (!stopping_ && pauseWakeups_ == wakeups) {
            const quint64 now = Platform::Clock::TickCount64();
            if (now >= deadline)
                break;
            if (Platform::Clock::IsSimulated())
                pauseChanged_.wait(guard);
            else
                pauseChanged_.wait_for(guard, std::chrono::milliseconds(deadline - now));
        }
    }
    Platform::Clock::RemoveListener(listener);
    return !stopping_;
}

void ServiceStatisticsManager::Invoker_MeasurePing(
    QString deviceId, QString baseStationId, int entryCount, int intervalCount)
{
    QString target;
    Pinger pinger;
    {
        Lock lock(lock_);
        target = currentGateway_;
        pinger = pinger_;
    }
    for (int i = 0; i < kPingsPerInterval; ++i) {
        if (PingCancelled())
            return;
        quint16 rtt = System::Ping::INVALID_PING_RTT;
        const bool answered = pinger(target, kPingTimeoutMs, rtt);
        if (i == 1) {
            Lock lock(lock_);
            if (pingCancelCount_ > 0)
                return;
            counting_ = true;
        }
        if (answered && i >= 1) {
            Lock lock(lock_);
            if (pingCancelCount_ > 0)
                return;
            auto device = raw_.Devices.find(deviceId);
            if (device == raw_.Devices.end() || !device->BaseStations.contains(baseStationId)
                || TOVIK_ALARM_IF(device->BaseStations[baseStationId].Entries.size() == 0))
                return;
            BaseStationRawStatistics& bs = device->BaseStations[baseStationId];
            if (TOVIK_ALARM_IF(bs.Entries.last().PingRttMin.size() == 0))
                return;
            BaseStationEntry& e = bs.Entries.last();
            if (bs.Entries.size() != entryCount || e.PingRttMin.size() != intervalCount)
                return;
            const int slot = intervalCount - 1;
            ++e.PingsCount[slot];
            e.PingRttSum[slot] += rtt;
            if (e.PingRttMax[slot] == System::Ping::INVALID_PING_RTT || rtt > e.PingRttMax[slot])
                e.PingRttMax[slot] = rtt;
            if (e.PingRttMin[slot] == System::Ping::INVALID_PING_RTT || rtt < e.PingRttMin[slot])
                e.PingRttMin[slot] = rtt;
        }
        if (!PausePing(kPauseAfterPingMs))
            return;
    }
    Lock lock(lock_);
    counting_ = false;
}

}
}
