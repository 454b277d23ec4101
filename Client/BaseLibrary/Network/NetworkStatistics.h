/*
 * Keeps the newest figures of one device in plain fields, so that readers take them without asking
 * the device. Values come in through the Update, Set and InternalSet methods and go out through
 * the getters; the stream operators carry an object through a ProtocolMessage. Traffic has state
 * of its own: period totals, a ring of four timed counter samples with its index and full flag,
 * and the last raw 32-bit readings. The class holds no lock, so threads that share an object must
 * arrange their own.
 */
#pragma once

#include "Communication/ProtocolMessage.h"
#include "Network/DeviceConnectionMode.h"
#include "Network/NetworkTechnology.h"
#include "System/DateTime.h"

#include <QString>

namespace Tovik {
namespace Network {

// One device's running connection figures: traffic and speeds, signal, address, service meter,
// radio technology, SIM lock state and operator network.
class NetworkStatistics
{
public:
    // Lies outside the range of a real count, so that 0 can still mean that no tries are left.
    static constexpr int TRIES_REMAINED_UNDEFINED = -1;

    // Most fields below have no initializer, so a new scalar field needs its start value in this
    // constructor.
    NetworkStatistics();

    qint64 GetTotalBytesReceivedToday() const { return totalBytesReceivedToday_; }
    qint64 GetTotalBytesSentToday() const { return totalBytesSentToday_; }
    qint64 GetTotalBytesReceivedThisMonth() const { return totalBytesReceivedThisMonth_; }
    qint64 GetTotalBytesSentThisMonth() const { return totalBytesSentThisMonth_; }
    qint64 GetTotalBytesReceivedThisYear() const { return totalBytesReceivedThisYear_; }
    qint64 GetTotalBytesSentThisYear() const { return totalBytesSentThisYear_; }
    double GetCurrentIncomingSpeed() const { return currentIncomingSpeed_; }
    double GetMaxIncomingSpeed() const { return maxIncomingSpeed_; }
    double GetCurrentOutgoingSpeed() const { return currentOutgoingSpeed_; }
    double GetMaxOutgoingSpeed() const { return maxOutgoingSpeed_; }
    double GetMaxSpeed() const { return maxOutgoingSpeed_ > maxIncomingSpeed_ ? maxOutgoingSpeed_ : maxIncomingSpeed_; }
    // Returns a reference to the field: it lives as long as this object and shows later changes.
    // Copy the string to keep an old value.
    const QString& GetBaseStationId() const { return baseStationId_; }
    int GetCenterFrequency() const { return centerFrequency_; }
    int GetSignalQuality() const { return signalQuality_; }
    int GetSignalStrength() const { return signalStrength_; }
    double GetReferenceSignalQuality() const { return referenceSignalQuality_; }
    int GetReferenceSignalStrength() const { return referenceSignalStrength_; }
    int GetSignalQualityPercent() const { return signalQualityPercent_; }
    double GetTransmitPower() const { return transmitPower_; }
    System::DateTime GetSampleTime() const { return sampleTime_; }
    const QString& GetIpAddress() const { return ipAddress_; }
    int GetEstimatedSpeed() const { return estimatedSpeed_; }
    SERVICE_LEVEL GetServiceLevel() const { return serviceLevel_; }
    bool IsServiceMeterEnabled() const { return isServiceMeterEnabled_; }
    int GetServiceMeterSignalQualityMin() const { return serviceMeterSignalQualityMin_; }
    int GetServiceMeterSignalQualityMax() const { return serviceMeterSignalQualityMax_; }
    int GetServiceMeterUtilRateDl() const { return serviceMeterUtilRateDl_; }
    int GetServiceMeterTableVersion() const { return serviceMeterTableVersion_; }
    QString GetNetworkName() const { return networkName_; }
    unsigned int GetNetworkId() const { return networkId_; }
    bool IsAutoNetworkSelection() const { return isAutoNetworkSelection_; }
    DEVICE_CONNECTION_MODE GetConnectionMode() const { return connectionMode_; }
    DEVICE_CONNECTION_MODE_PREFERENCE GetConnectionModePreference() const { return connectionModePreference_; }
    DEVICE_REGISTRATION_STATUS GetRegistrationStatus() const { return registrationStatus_; }
    PASSWORD_PROTECTION_MODE GetPasswordProtectionMode() const { return passwordProtectionMode_; }
    int GetCardUnlockTriesRemained() const { return cardUnlockTriesRemained_; }
    int GetPinTriesRemained() const { return pinTriesRemained_; }
    int GetPukTriesRemained() const { return pukTriesRemained_; }

    // No field holds the technology, so it is worked out at the call instead of being stored by an
    // update. The signal level below is derived in the same way.
    NETWORK_TECHNOLOGY GetNetworkTechnology() const;
    // The device's own cumulative counters of the newest sample; 0 before the first sample.
    qint64 GetTotalBytesReceived() const;
    qint64 GetTotalBytesSent() const;
    SIGNAL_LEVEL GetSignalLevel() const;

    // Four int parameters stand in a row, so swapped arguments still compile; keep the order
    // frequency, quality, strength, percent.
    void UpdateSignal(const QString& baseStationId, int centerFrequency, int signalQuality, int signalStrength,
        int signalQualityPercent, double transmitPower);
    // These two values are not among the parameters of UpdateSignal, so a device that reports both
    // kinds needs both calls.
    void UpdateReferenceSignalValues(double referenceSignalQuality, int referenceSignalStrength);
    void UpdateConnectionMode(DEVICE_CONNECTION_MODE mode, DEVICE_CONNECTION_MODE_PREFERENCE preference,
        DEVICE_REGISTRATION_STATUS registrationStatus);
    void UpdatePasswordProtectionMode(PASSWORD_PROTECTION_MODE mode) { passwordProtectionMode_ = mode; }
    // Takes the counts in the order card unlock, PIN, PUK; the compiler cannot tell them apart.
    void UpdatePasswordsTriesRemained(int cardUnlock, int pin, int puk);
    void UpdateIpAddress(const QString& ipAddress) { ipAddress_ = ipAddress; }
    // Leaves a null QString, for which isEmpty() is true as well.
    void ClearIpAddress() { ipAddress_ = QString(); }
    void UpdateServiceMeter(int estimatedSpeed, SERVICE_LEVEL serviceLevel, bool enabled, int signalQualityMin,
        int signalQualityMax, int utilRateDl, int tableVersion);
    void UpdateNetworkInfo(const QString& networkName, unsigned int networkId);
    void UpdateAutoNetworkSelection(bool value) { isAutoNetworkSelection_ = value; }
    // Received comes before sent in each pair, and the pairs run from day to year. All six have
    // one type, so a wrong order goes unnoticed by the compiler.
    void SetTotalBytes(qint64 receivedToday, qint64 sentToday, qint64 receivedThisMonth, qint64 sentThisMonth,
        qint64 receivedThisYear, qint64 sentThisYear);
    // The four speed setters store the value as given. Setting a current speed above the maximum
    // does not raise the maximum; that takes a call of its own.
    void InternalSetCurrentIncomingSpeed(double value) { currentIncomingSpeed_ = value; }
    void InternalSetMaxIncomingSpeed(double value) { maxIncomingSpeed_ = value; }
    void InternalSetCurrentOutgoingSpeed(double value) { currentOutgoingSpeed_ = value; }
    void InternalSetMaxOutgoingSpeed(double value) { maxOutgoingSpeed_ = value; }

    void UpdateTraffic(qint64 bytesReceived, qint64 bytesSent);
    // Takes counters that are 32 bits wide and so start again from 0 after 4294967295. Their last
    // readings have separate fields beside the 64-bit samples.
    void UpdateTraffic32(quint32 bytesReceived, quint32 bytesSent);
    // Takes amounts to add, whereas the two methods above take counter readings.
    void IncreaseTraffic(qint64 receivedIncrement, qint64 sentIncrement);
    void ClearTraffic();

    // Both operators forward to private static functions, which keeps the field list out of the
    // header, and return the message so that calls can be chained. Fields must be read in the
    // order in which they are written.
    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const NetworkStatistics& v)
    {
        return Serialize(m, v);
    }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, NetworkStatistics& v)
    {
        return Deserialize(m, v);
    }

private:
    // Number of ring slots; valid indexes run from 0 to 3.
    static constexpr int TRAFFIC_CACHE_SIZE = 4;
    // A counter step larger than this is taken as a counter reset, not as traffic.
    static constexpr qint64 MAX_TRAFFIC_STEP = 1610612736;

    // One reading of both counters with its tick count. The zeros are only start values, so a zero
    // slot does not prove that a sample was taken; IsFirstUpdateOccured answers that.
    struct TrafficSample
    {
        quint32 tickCount = 0;
        qint64 bytesReceived = 0;
        qint64 bytesSent = 0;
    };

    // Index 0 alone is ambiguous: the ring is either unused or has just come round. The full flag
    // tells the two apart.
    bool IsFirstUpdateOccured() const { return trafficCacheIndex_ > 0 || isTrafficCacheFull_; }
    // Steps one slot back in the ring: from 2 to 1, and from 0 to 3. The case for 0 is needed
    // because a plain subtraction would give -1, outside the array.
    int GetPreviousTrafficCacheIndex() const
    {
        return trafficCacheIndex_ == 0 ? TRAFFIC_CACHE_SIZE - 1 : trafficCacheIndex_ - 1;
    }

    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const NetworkStatistics& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, NetworkStatistics& v);

    qint64 totalBytesReceivedToday_;
    qint64 totalBytesSentToday_;
    qint64 totalBytesReceivedThisMonth_;
    qint64 totalBytesSentThisMonth_;
    qint64 totalBytesReceivedThisYear_;
    qint64 totalBytesSentThisYear_;
    // Unsigned, so the difference of two readings stays right across one wrap: 10 - 4294967290
    // gives 16 in 32-bit arithmetic.
    quint32 lastRawBytesReceived32_;
    quint32 lastRawBytesSent32_;
    TrafficSample trafficCache_[TRAFFIC_CACHE_SIZE];
    // Must stay between 0 and 3, since the step back above relies on it.
    int trafficCacheIndex_;
    bool isTrafficCacheFull_;
    double currentIncomingSpeed_;
    double maxIncomingSpeed_;
    double currentOutgoingSpeed_;
    double maxOutgoingSpeed_;
    QString baseStationId_;
    int centerFrequency_;
    int signalQuality_;
    int signalStrength_;
    double referenceSignalQuality_;
    int referenceSignalStrength_;
    int signalQualityPercent_;
    double transmitPower_;
    System::DateTime sampleTime_;
    QString ipAddress_;
    int estimatedSpeed_;
    SERVICE_LEVEL serviceLevel_;
    bool isServiceMeterEnabled_;
    int serviceMeterSignalQualityMin_;
    int serviceMeterSignalQualityMax_;
    int serviceMeterUtilRateDl_;
    int serviceMeterTableVersion_;
    QString networkName_;
    unsigned int networkId_;
    bool isAutoNetworkSelection_;
    DEVICE_CONNECTION_MODE connectionMode_;
    DEVICE_CONNECTION_MODE_PREFERENCE connectionModePreference_;
    DEVICE_REGISTRATION_STATUS registrationStatus_;
    PASSWORD_PROTECTION_MODE passwordProtectionMode_;
    int cardUnlockTriesRemained_;
    int pinTriesRemained_;
    int pukTriesRemained_;
};

}
}
