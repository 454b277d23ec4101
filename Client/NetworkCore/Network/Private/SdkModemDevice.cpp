#include "Network/Private/SdkModemDevice.h"

#include "Network/Private/SystemNames.h"

namespace Tovik {
namespace Network {
namespace Private {

SdkModemDevice::SdkModemDevice(DeviceManager* manager)
    : Device(manager)
    , networkId_(0)
    , signalStrength_(127)
    , referenceSignalStrength_(127)
    , referenceSignalQuality_(127)
    , signalQuality_(127)
    , connectionMode_(DEVICE_CONNECTION_MODE_Unknown)
    , connectionModePreference_(DEVICE_CONNECTION_MODE_PREFERENCE_Unknown)
    , registrationStatus_(DEVICE_REGISTRATION_STATUS_NotRegistered)
    , passwordProtectionMode_(PASSWORD_PROTECTION_MODE_Unknown)
    , pinTries_(NetworkStatistics::TRIES_REMAINED_UNDEFINED)
    , pukTries_(NetworkStatistics::TRIES_REMAINED_UNDEFINED)
    , unlockCodeTries_(NetworkStatistics::TRIES_REMAINED_UNDEFINED)
{
}

bool SdkModemDevice::IsReadyToConnectSupported() const { return true; }
bool SdkModemDevice::IsManualScanSupported() const { return true; }

DEVICE_STATE SdkModemDevice::Invoker_RetrieveDeviceState()
{
    return IsInitialized() ? GetDeviceState() : DEVICE_STATE_Absent;
}

void SdkModemDevice::ResetRadioState()
{
    Lock lock(GetDeviceLock());
    networkId_ = 0;
    networkName_.clear();
    signalStrength_ = referenceSignalStrength_ = referenceSignalQuality_ = signalQuality_ = 127;
    connectionMode_ = DEVICE_CONNECTION_MODE_Unknown;
    connectionModePreference_ = DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
    registrationStatus_ = DEVICE_REGISTRATION_STATUS_NotRegistered;
    pinTries_ = pukTries_ = unlockCodeTries_ = NetworkStatistics::TRIES_REMAINED_UNDEFINED;
}

void SdkModemDevice::StoreTries(int pinTries, int pukTries)
{
    Lock lock(GetDeviceLock());
    pinTries_ = pinTries;
    pukTries_ = pukTries;
}

void SdkModemDevice::StorePinState(PASSWORD_PROTECTION_MODE mode, int pinTries, int pukTries)
{
    Lock lock(GetDeviceLock());
    passwordProtectionMode_ = mode;
    pinTries_ = pinTries;
    pukTries_ = pukTries;
}

template <typename Update> void SdkModemDevice::UpdateWhenInitialized(const Update& update)
{
    if (!IsInitialized())
        return;
    Lock lock(GetDeviceLock());
    update();
}

void SdkModemDevice::UpdateNetworkStatisticsSignal(NetworkStatistics& statistics)
{
    if (!IsInitialized())
        return;
    const QString station = BaseStationId();
    Lock lock(GetDeviceLock());
    statistics.UpdateSignal(station, 0, signalQuality_, signalStrength_,
        CalculateSignalQualityPercentBySignalStrength(signalStrength_), 44.0);
    statistics.UpdateReferenceSignalValues(double(referenceSignalQuality_), referenceSignalStrength_);
}

void SdkModemDevice::UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics)
{
    UpdateWhenInitialized(
        [&] { statistics.UpdateConnectionMode(connectionMode_, connectionModePreference_, registrationStatus_); });
}

void SdkModemDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    UpdateWhenInitialized([&] { statistics.UpdateNetworkInfo(networkName_, networkId_); });
}

void SdkModemDevice::UpdateNetworkStatisticsPasswordProtectionMode(NetworkStatistics& statistics)
{
    UpdateWhenInitialized([&] { statistics.UpdatePasswordProtectionMode(passwordProtectionMode_); });
}

void SdkModemDevice::UpdateNetworkStatisticsPasswordsTriesRemained(NetworkStatistics& statistics)
{
    UpdateWhenInitialized([&] { statistics.UpdatePasswordsTriesRemained(unlockCodeTries_, pinTries_, pukTries_); });
}

void SdkModemDevice::EnterPassword(const QString& pin)
{
    if (IsInitialized())
        Post(&SdkModemDevice::Invoker_EnterPassword, pin);
}

void SdkModemDevice::ResetPassword(const QString& puk, const QString& newPin)
{
    if (IsInitialized())
        Post(&SdkModemDevice::Invoker_ResetPassword, puk, newPin);
}

void SdkModemDevice::ChangePassword(const QString& oldPin, const QString& newPin)
{
    if (IsInitialized())
        Post(&SdkModemDevice::Invoker_ChangePassword, oldPin, newPin);
}

void SdkModemDevice::EnablePassword(const QString& pin)
{
    if (IsInitialized())
        Post(&SdkModemDevice::Invoker_SetPasswordProtection, pin, true);
}

void SdkModemDevice::DisablePassword(const QString& pin)
{
    if (IsInitialized())
        Post(&SdkModemDevice::Invoker_SetPasswordProtection, pin, false);
}

}
}
}
