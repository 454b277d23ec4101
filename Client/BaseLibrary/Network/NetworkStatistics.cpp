#include "Network/NetworkStatistics.h"

#include "Platform/Clock.h"

#include <limits>

namespace Tovik {
namespace Network {

using Communication::ProtocolMessage;

namespace {

// Samples and totals may come from a record read from outside: arithmetic on them must not overflow.
qint64 SaturatingAdd(qint64 a, qint64 b)
{
    qint64 sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

}

NetworkStatistics::NetworkStatistics()
    : totalBytesReceivedToday_(0)
    , totalBytesSentToday_(0)
    , totalBytesReceivedThisMonth_(0)
    , totalBytesSentThisMonth_(0)
    , totalBytesReceivedThisYear_(0)
    , totalBytesSentThisYear_(0)
    , lastRawBytesReceived32_(0)
    , lastRawBytesSent32_(0)
    , trafficCacheIndex_(0)
    , isTrafficCacheFull_(false)
    , currentIncomingSpeed_(0.0)
    , maxIncomingSpeed_(0.0)
    , currentOutgoingSpeed_(0.0)
    , maxOutgoingSpeed_(0.0)
    , centerFrequency_(0)
    , signalQuality_(127)
    , signalStrength_(127)
    , referenceSignalQuality_(127.0)
    , referenceSignalStrength_(127)
    , signalQualityPercent_(0)
    , transmitPower_(44.0)
    , sampleTime_(System::DateTime::Now())
    , estimatedSpeed_(0)
    , serviceLevel_(SERVICE_LEVEL_0)
    , isServiceMeterEnabled_(true)
    , serviceMeterSignalQualityMin_(0)
    , serviceMeterSignalQualityMax_(0)
    , serviceMeterUtilRateDl_(0)
    , serviceMeterTableVersion_(0)
    , networkId_(0)
    , isAutoNetworkSelection_(true)
    , connectionMode_(DEVICE_CONNECTION_MODE_Unknown)
    , connectionModePreference_(DEVICE_CONNECTION_MODE_PREFERENCE_Unknown)
    , registrationStatus_(DEVICE_REGISTRATION_STATUS_NotRegistered)
    , passwordProtectionMode_(PASSWORD_PROTECTION_MODE_Unknown)
    , cardUnlockTriesRemained_(TRIES_REMAINED_UNDEFINED)
    , pinTriesRemained_(TRIES_REMAINED_UNDEFINED)
    , pukTriesRemained_(TRIES_REMAINED_UNDEFINED)
{
}

NETWORK_TECHNOLOGY NetworkStatistics::GetNetworkTechnology() const
{
    return DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(connectionMode_);
}

qint64 NetworkStatistics::GetTotalBytesReceived() const
{
    return IsFirstUpdateOccured() ? trafficCache_[GetPreviousTrafficCacheIndex()].bytesReceived : 0;
}

qint64 NetworkStatistics::GetTotalBytesSent() const
{
    return IsFirstUpdateOccured() ? trafficCache_[GetPreviousTrafficCacheIndex()].bytesSent : 0;
}

SIGNAL_LEVEL NetworkStatistics::GetSignalLevel() const
{
    struct Scale
    {
        int level5, level4, level3, level2;
    };
    static const Scale kWimax = {101, 42, 31, 23}; // never level 5
    static const Scale kCellular = {77, 55, 34, 12};
    static const Scale kOther = {80, 60, 40, 20};
    const NETWORK_TECHNOLOGY technology = GetNetworkTechnology();
    const Scale& s = technology == NETWORK_TECHNOLOGY_Wimax                            ? kWimax
        : (technology == NETWORK_TECHNOLOGY_2g || technology == NETWORK_TECHNOLOGY_3g) ? kCellular
                                                                                       : kOther;
    const int p = signalQualityPercent_;
    if (p >= s.level5)
        return SIGNAL_LEVEL_5;
    if (p >= s.level4)
        return SIGNAL_LEVEL_4;
    if (p >= s.level3)
        return SIGNAL_LEVEL_3;
    if (p >= s.level2)
        return SIGNAL_LEVEL_2;
    return SIGNAL_LEVEL_1;
}

void NetworkStatistics::UpdateSignal(const QString& baseStationId, int centerFrequency, int signalQuality,
    int signalStrength, int signalQualityPercent, double transmitPower)
{
    baseStationId_ = baseStationId;
    centerFrequency_ = centerFrequency;
    signalQuality_ = signalQuality;
    signalStrength_ = signalStrength;
    signalQualityPercent_ = signalQualityPercent;
    transmitPower_ = transmitPower;
    sampleTime_ = System::DateTime::Now();
}

void NetworkStatistics::UpdateReferenceSignalValues(double referenceSignalQuality, int referenceSignalStrength)
{
    referenceSignalQuality_ = referenceSignalQuality;
    referenceSignalStrength_ = referenceSignalStrength;
}

void NetworkStatistics::UpdateConnectionMode(DEVICE_CONNECTION_MODE mode, DEVICE_CONNECTION_MODE_PREFERENCE preference,
    DEVICE_REGISTRATION_STATUS registrationStatus)
{
    connectionMode_ = mode;
    connectionModePreference_ = preference;
    registrationStatus_ = registrationStatus;
}

void NetworkStatistics::UpdatePasswordsTriesRemained(int cardUnlock, int pin, int puk)
{
    cardUnlockTriesRemained_ = cardUnlock;
    pinTriesRemained_ = pin;
    pukTriesRemained_ = puk;
}

void NetworkStatistics::UpdateServiceMeter(int estimatedSpeed, SERVICE_LEVEL serviceLevel, bool enabled,
    int signalQualityMin, int signalQualityMax, int utilRateDl, int tableVersion)
{
    estimatedSpeed_ = estimatedSpeed;
    serviceLevel_ = serviceLevel;
    isServiceMeterEnabled_ = enabled;
    serviceMeterSignalQualityMin_ = signalQualityMin;
    serviceMeterSignalQualityMax_ = signalQualityMax;
    serviceMeterUtilRateDl_ = utilRateDl;
    serviceMeterTableVersion_ = tableVersion;
}

void NetworkStatistics::UpdateNetworkInfo(const QString& networkName, unsigned int networkId)
{
    networkName_ = networkName;
    networkId_ = networkId;
}

void NetworkStatistics::SetTotalBytes(qint64 receivedToday, qint64 sentToday, qint64 receivedThisMonth,
    qint64 sentThisMonth, qint64 receivedThisYear, qint64 sentThisYear)
{
    totalBytesReceivedToday_ = receivedToday;
    totalBytesSentToday_ = sentToday;
    totalBytesReceivedThisMonth_ = receivedThisMonth;
    totalBytesSentThisMonth_ = sentThisMonth;
    totalBytesReceivedThisYear_ = receivedThisYear;
    totalBytesSentThisYear_ = sentThisYear;
}

void NetworkStatistics::ClearTraffic()
{
    trafficCacheIndex_ = 0;
    isTrafficCacheFull_ = false;
    lastRawBytesReceived32_ = 0;
    lastRawBytesSent32_ = 0;
    currentIncomingSpeed_ = maxIncomingSpeed_ = 0.0;
    currentOutgoingSpeed_ = maxOutgoingSpeed_ = 0.0;
}

void NetworkStatistics::UpdateTraffic(qint64 bytesReceived, qint64 bytesSent)
{
    const quint32 now = Platform::Clock::TickCount();
    if (IsFirstUpdateOccured()) {
        const TrafficSample& prev = trafficCache_[GetPreviousTrafficCacheIndex()];
        qint64 dR = 0, dS = 0;
        const bool overflow = __builtin_sub_overflow(bytesReceived, prev.bytesReceived, &dR)
            || __builtin_sub_overflow(bytesSent, prev.bytesSent, &dS);
        if (overflow || dR < 0 || dS < 0 || dR > MAX_TRAFFIC_STEP || dS > MAX_TRAFFIC_STEP) {
            ClearTraffic();
        } else {
            const TrafficSample& oldest = trafficCache_[isTrafficCacheFull_ ? trafficCacheIndex_ : 0];
            const quint32 dt = now - oldest.tickCount;
            if (dt != 0) {
                // Megabits per second, with a binary mega.
                const double scale = 1000.0 * 8.0 / 1048576.0 / static_cast<double>(dt);
                currentIncomingSpeed_ =
                    (static_cast<double>(bytesReceived) - static_cast<double>(oldest.bytesReceived)) * scale;
                if (currentIncomingSpeed_ > maxIncomingSpeed_)
                    maxIncomingSpeed_ = currentIncomingSpeed_;
                currentOutgoingSpeed_ =
                    (static_cast<double>(bytesSent) - static_cast<double>(oldest.bytesSent)) * scale;
                if (currentOutgoingSpeed_ > maxOutgoingSpeed_)
                    maxOutgoingSpeed_ = currentOutgoingSpeed_;
            }
            totalBytesReceivedToday_ = SaturatingAdd(totalBytesReceivedToday_, dR);
            totalBytesReceivedThisMonth_ = SaturatingAdd(totalBytesReceivedThisMonth_, dR);
            totalBytesReceivedThisYear_ = SaturatingAdd(totalBytesReceivedThisYear_, dR);
            totalBytesSentToday_ = SaturatingAdd(totalBytesSentToday_, dS);
            totalBytesSentThisMonth_ = SaturatingAdd(totalBytesSentThisMonth_, dS);
            totalBytesSentThisYear_ = SaturatingAdd(totalBytesSentThisYear_, dS);
        }
    }
    TrafficSample& slot = trafficCache_[trafficCacheIndex_];
    slot.tickCount = now;
    slot.bytesReceived = bytesReceived;
    slot.bytesSent = bytesSent;
    if (++trafficCacheIndex_ == TRAFFIC_CACHE_SIZE) {
        trafficCacheIndex_ = 0;
        isTrafficCacheFull_ = true;
    }
}

void NetworkStatistics::IncreaseTraffic(qint64 receivedIncrement, qint64 sentIncrement)
{
    if (!IsFirstUpdateOccured()) {
        UpdateTraffic(receivedIncrement, sentIncrement);
        return;
    }
    const TrafficSample& prev = trafficCache_[GetPreviousTrafficCacheIndex()];
    UpdateTraffic(SaturatingAdd(prev.bytesReceived, receivedIncrement), SaturatingAdd(prev.bytesSent, sentIncrement));
}

void NetworkStatistics::UpdateTraffic32(quint32 bytesReceived, quint32 bytesSent)
{
    const quint32 dR = bytesReceived - lastRawBytesReceived32_;
    const quint32 dS = bytesSent - lastRawBytesSent32_;
    if (dR <= MAX_TRAFFIC_STEP && dS <= MAX_TRAFFIC_STEP) {
        lastRawBytesReceived32_ = bytesReceived;
        lastRawBytesSent32_ = bytesSent;
        IncreaseTraffic(dR, dS);
        return;
    }
    ClearTraffic();
    lastRawBytesReceived32_ = bytesReceived;
    lastRawBytesSent32_ = bytesSent;
    IncreaseTraffic(bytesReceived, bytesSent);
}

ProtocolMessage& NetworkStatistics::Serialize(ProtocolMessage& m, const NetworkStatistics& v)
{
    for (const TrafficSample& s : v.trafficCache_)
        m << s.tickCount << s.bytesReceived << s.bytesSent;
    m << qint32(v.trafficCacheIndex_) << v.isTrafficCacheFull_;
    m << v.currentIncomingSpeed_ << v.maxIncomingSpeed_ << v.currentOutgoingSpeed_ << v.maxOutgoingSpeed_;
    m << v.baseStationId_ << qint32(v.centerFrequency_) << qint32(v.signalQuality_) << qint32(v.signalStrength_)
      << v.referenceSignalQuality_ << qint32(v.referenceSignalStrength_) << qint32(v.signalQualityPercent_)
      << v.transmitPower_ << v.sampleTime_;
    m << v.ipAddress_ << qint32(v.estimatedSpeed_) << v.serviceLevel_ << v.isServiceMeterEnabled_
      << qint32(v.serviceMeterSignalQualityMin_) << qint32(v.serviceMeterSignalQualityMax_)
      << qint32(v.serviceMeterUtilRateDl_) << qint32(v.serviceMeterTableVersion_);
    m << v.connectionMode_ << v.connectionModePreference_ << v.registrationStatus_ << v.passwordProtectionMode_
      << qint32(v.cardUnlockTriesRemained_) << qint32(v.pinTriesRemained_) << qint32(v.pukTriesRemained_);
    m << v.totalBytesReceivedToday_ << v.totalBytesSentToday_ << v.totalBytesReceivedThisMonth_
      << v.totalBytesSentThisMonth_ << v.totalBytesReceivedThisYear_ << v.totalBytesSentThisYear_;
    return m << v.networkName_ << quint32(v.networkId_) << v.isAutoNetworkSelection_;
}

ProtocolMessage& NetworkStatistics::Deserialize(ProtocolMessage& m, NetworkStatistics& v)
{
    for (TrafficSample& s : v.trafficCache_)
        m >> s.tickCount >> s.bytesReceived >> s.bytesSent;
    qint32 index = 0;
    m >> index;
    // The index picks ring slots: one from outside the ring would read past it.
    v.trafficCacheIndex_ = (index >= 0 && index < TRAFFIC_CACHE_SIZE) ? index : 0;
    m >> v.isTrafficCacheFull_;
    m >> v.currentIncomingSpeed_ >> v.maxIncomingSpeed_ >> v.currentOutgoingSpeed_ >> v.maxOutgoingSpeed_;
    m >> v.baseStationId_ >> v.centerFrequency_ >> v.signalQuality_ >> v.signalStrength_ >> v.referenceSignalQuality_
        >> v.referenceSignalStrength_ >> v.signalQualityPercent_ >> v.transmitPower_ >> v.sampleTime_;
    m >> v.ipAddress_ >> v.estimatedSpeed_ >> v.serviceLevel_ >> v.isServiceMeterEnabled_
        >> v.serviceMeterSignalQualityMin_ >> v.serviceMeterSignalQualityMax_ >> v.serviceMeterUtilRateDl_
        >> v.serviceMeterTableVersion_;
    m >> v.connectionMode_ >> v.connectionModePreference_ >> v.registrationStatus_ >> v.passwordProtectionMode_
        >> v.cardUnlockTriesRemained_ >> v.pinTriesRemained_ >> v.pukTriesRemained_;
    m >> v.totalBytesReceivedToday_ >> v.totalBytesSentToday_ >> v.totalBytesReceivedThisMonth_
        >> v.totalBytesSentThisMonth_ >> v.totalBytesReceivedThisYear_ >> v.totalBytesSentThisYear_;
    return m >> v.networkName_ >> v.networkId_ >> v.isAutoNetworkSelection_;
}

}
}
