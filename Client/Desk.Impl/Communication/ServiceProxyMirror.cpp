#include "ServiceProxy.h"

#include "Network/DeviceConnectionMode.h"
#include "System/Logger.h"
#include "System/MathUtils.h"
#include "TreeProperties.h"

#include <QVariantMap>

namespace Tovik {
namespace Communication {

using GuiUnits::GuiPropertiesUnit;

namespace {

const int kNoSignal = 127;
const double kNoReferenceSignalQuality = 127.0;
const double kNoTransmitPower = 44.0;

// Writes in the order given; the unit runs the change handlers only for a value that differs.
class Writer
{
public:
    Writer()
        : unit_(PropertiesAt("App.Properties"))
    {
    }
    Writer& operator()(const char* name, const QVariant& value)
    {
        if (unit_ != nullptr)
            unit_->SetPropertyVariant(QLatin1String(name), value);
        return *this;
    }
    // The record's no-value marker makes the property absent.
    Writer& Unless(bool noValue, const char* name, const QVariant& value)
    {
        if (!noValue)
            return (*this)(name, value);
        if (unit_ != nullptr && unit_->HasProperty(QLatin1String(name)))
            unit_->RemoveProperty(QLatin1String(name));
        return *this;
    }

private:
    GuiPropertiesUnit* unit_;
};

QVariant Counter(qint64 value) { return QVariant(qlonglong(value)); }

QVariant Time(const System::DateTime& time) { return QVariant(QDateTime(time)); }

QVariant Today() { return Time(System::DateTime::Now().GetDate(true)); }

QVariant Map(const QMap<QString, QString>& values)
{
    QVariantMap map;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        map.insert(it.key(), QVariant(it.value()));
    return map;
}

void WriteResetStates(int appState) { Writer()("AppState", appState)("MainState", 0)("WifiState", 0)("FixedState", 0); }

}

void ServiceProxy::SetServiceStopped()
{
    CheckGuiThread();
    TOVIK_LOG_INFO("ServiceProxy::SetServiceStopped()");
    WriteResetStates(1);
}

void ServiceProxy::SetApplicationCorrupted()
{
    CheckGuiThread();
    TOVIK_LOG_INFO("ServiceProxy::SetApplicationCorrupted()");
    WriteResetStates(2);
}

void ServiceProxy::SetState(Network::STATE state)
{
    CheckGuiThread();
    TOVIK_LOG_INFO("ServiceProxy::SetState(state = " << Network::STATE_ToString(state) << ")");
    Writer()("AppState", 3)("MainState", int(state));
}

void ServiceProxy::SetWifiState(Network::WIFI_STATE state)
{
    CheckGuiThread();
    TOVIK_LOG_INFO("ServiceProxy::SetWifiState(state = " << Network::WIFI_STATE_ToString(state) << ")");
    Writer()("WifiState", int(state));
}

void ServiceProxy::SetFixedState(Network::FIXED_STATE state)
{
    CheckGuiThread();
    TOVIK_LOG_INFO("ServiceProxy::SetFixedState(state = " << Network::FIXED_STATE_ToString(state) << ")");
    Writer()("FixedState", int(state));
}

void ServiceProxy::SetDeviceInfoMain(Network::DeviceInfo info)
{
    CheckGuiThread();
    Writer()("SupportedNetworkTechnologies", QVariant::fromValue(info.GetSupportedNetworkTechnologies()))(
        "DeviceModel", int(info.GetDeviceModel()))("DriverVersion", info.GetDriverVersion())(
        "ModelName", info.GetModelName())("FirmwareVersion", info.GetFirmwareVersion())(
        "WebGuiUrl", info.GetWebGuiUrl())("MacAddress", info.GetMacAddress())("Imei", info.GetImei())(
        "Iccid", info.GetIccid())("Imsi", info.GetImsi())("ShortDeviceId", info.GetShortDeviceId());
}

void ServiceProxy::SetDeviceInfoWifi(Network::DeviceInfo info)
{
    CheckGuiThread();
    Writer()("WifiDriverVersion", info.GetDriverVersion())("WifiModelName", info.GetModelName())(
        "WifiFirmwareVersion", info.GetFirmwareVersion())("WifiMacAddress", info.GetMacAddress());
}

void ServiceProxy::SetDeviceInfoFixed(Network::DeviceInfo info)
{
    CheckGuiThread();
    Writer()("FixedDriverVersion", info.GetDriverVersion())("FixedModelName", info.GetModelName())(
        "FixedFirmwareVersion", info.GetFirmwareVersion())("FixedMacAddress", info.GetMacAddress())(
        "FixedAvailableAdapters", Map(info.GetAvailableAdapters()))("FixedCurrentAdapterId",
        info.GetCurrentAdapterId())("IsFixedAdapterAutoSelected", info.IsAdapterAutoSelected());
}

void ServiceProxy::SetDeviceName(QString name)
{
    CheckGuiThread();
    Writer()("TrayDeviceName", name);
}

void ServiceProxy::SetDeviceCapabilities(bool isReadyToConnectSupported, bool isManualScanSupported,
    bool isLedSupported, bool isTurnOffSupported, bool isWifiTurnOffSupported, bool isFixedTurnOffSupported)
{
    CheckGuiThread();
    TOVIK_LOG_INFO("ServiceProxy::SetDeviceCapabilities(isReadyToConnectSupported = "
        << isReadyToConnectSupported << ", isManualScanSupported = " << isManualScanSupported
        << ", isLedSupported = " << isLedSupported << ", isTurnOffSupported = " << isTurnOffSupported
        << ", isWifiTurnOffSupported = " << isWifiTurnOffSupported
        << ", isFixedTurnOffSupported = " << isFixedTurnOffSupported << ")");
    Writer()("IsReadyToConnectSupported", isReadyToConnectSupported)("IsManualScanSupported", isManualScanSupported)(
        "IsLedSupported", isLedSupported)("IsTurnOffSupported", isTurnOffSupported)(
        "IsWifiTurnOffSupported", isWifiTurnOffSupported)("IsFixedTurnOffSupported", isFixedTurnOffSupported);
}

void ServiceProxy::SetSettings(bool isAutoConnect, bool isLedEnabled, bool isSilentUpdate, bool isPreferWifi)
{
    CheckGuiThread();
    TOVIK_LOG_INFO("ServiceProxy::SetSettings(isAutoConnect = " << isAutoConnect << ", isLedEnabled = " << isLedEnabled
                                                                << ", isSilentUpdate = " << isSilentUpdate
                                                                << ", isPreferWifi = " << isPreferWifi << ")");
    Writer()("IsAutoConnectEnabled", isAutoConnect)("IsLedEnabled", isLedEnabled)(
        "IsSilentUpdateEnabled", isSilentUpdate)("IsPreferWifiEnabled", isPreferWifi);
}

void ServiceProxy::SetInstallationIds(QString machineId, QString installationId)
{
    CheckGuiThread();
    TOVIK_LOG_INFO(
        "ServiceProxy::SetInstallationIds(machineId = " << machineId << ", installationId = " << installationId << ")");
    Writer()("MachineId", machineId)("InstallationId", installationId);
}

void ServiceProxy::SetBatteryStatus(bool isDischarging, int level)
{
    CheckGuiThread();
    Writer()("IsBatteryDischarging", isDischarging)("BatteryLevel", level);
}

void ServiceProxy::SetNetworkStatisticsMain(Network::NetworkStatistics s)
{
    CheckGuiThread();
    using System::MathUtils;
    Writer()("TrafficSampleDate", Today())("NetworkTechnology",
        int(Network::DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(s.GetConnectionMode())))(
        "TotalBytesReceived", Counter(s.GetTotalBytesReceived()))(
        "TotalBytesReceivedToday", Counter(s.GetTotalBytesReceivedToday()))(
        "TotalBytesReceivedThisMonth", Counter(s.GetTotalBytesReceivedThisMonth()))("TotalBytesReceivedThisYear",
        Counter(s.GetTotalBytesReceivedThisYear()))("TotalBytesSent", Counter(s.GetTotalBytesSent()))(
        "TotalBytesSentToday", Counter(s.GetTotalBytesSentToday()))("TotalBytesSentThisMonth",
        Counter(s.GetTotalBytesSentThisMonth()))("TotalBytesSentThisYear", Counter(s.GetTotalBytesSentThisYear()))(
        "CurrentIncomingSpeed", s.GetCurrentIncomingSpeed())("MaxIncomingSpeed", s.GetMaxIncomingSpeed())(
        "CurrentOutgoingSpeed", s.GetCurrentOutgoingSpeed())("MaxOutgoingSpeed", s.GetMaxOutgoingSpeed())(
        "BaseStationId", s.GetBaseStationId())("CenterFrequency", s.GetCenterFrequency())
        .Unless(s.GetSignalQuality() == kNoSignal, "SignalQuality", s.GetSignalQuality())
        .Unless(s.GetSignalStrength() == kNoSignal, "SignalStrength", s.GetSignalStrength())
        .Unless(MathUtils::IsEqualFuzzy(s.GetReferenceSignalQuality(), kNoReferenceSignalQuality),
            "ReferenceSignalQuality", s.GetReferenceSignalQuality())
        .Unless(s.GetReferenceSignalStrength() == kNoSignal, "ReferenceSignalStrength", s.GetReferenceSignalStrength())(
            "SignalLevel", int(s.GetSignalLevel()))("SignalQualityPercent", s.GetSignalQualityPercent())
        .Unless(MathUtils::IsEqualFuzzy(s.GetTransmitPower(), kNoTransmitPower), "TransmitPower", s.GetTransmitPower())(
            "IpAddress", s.GetIpAddress())("ConnectionMode", int(s.GetConnectionMode()))("ConnectionModePreference",
            int(s.GetConnectionModePreference()))("RegistrationStatus", int(s.GetRegistrationStatus()))(
            "PasswordProtectionMode", int(s.GetPasswordProtectionMode()))(
            "CardUnlockTriesRemained", s.GetCardUnlockTriesRemained())("PinTriesRemained", s.GetPinTriesRemained())(
            "PukTriesRemained", s.GetPukTriesRemained())("NetworkId", QVariant(uint(s.GetNetworkId())))(
            "NetworkName", s.GetNetworkName())("IsAutoNetworkSelection", s.IsAutoNetworkSelection());
}

void ServiceProxy::SetNetworkStatisticsWifi(Network::NetworkStatistics s)
{
    CheckGuiThread();
    Writer()("TrafficSampleDate", Today())("WifiTotalBytesReceived", Counter(s.GetTotalBytesReceived()))(
        "WifiTotalBytesReceivedToday", Counter(s.GetTotalBytesReceivedToday()))(
        "WifiTotalBytesReceivedThisMonth", Counter(s.GetTotalBytesReceivedThisMonth()))(
        "WifiTotalBytesReceivedThisYear", Counter(s.GetTotalBytesReceivedThisYear()))("WifiTotalBytesSent",
        Counter(s.GetTotalBytesSent()))("WifiTotalBytesSentToday", Counter(s.GetTotalBytesSentToday()))(
        "WifiTotalBytesSentThisMonth", Counter(s.GetTotalBytesSentThisMonth()))("WifiTotalBytesSentThisYear",
        Counter(s.GetTotalBytesSentThisYear()))("WifiCurrentIncomingSpeed", s.GetCurrentIncomingSpeed())(
        "WifiMaxIncomingSpeed", s.GetMaxIncomingSpeed())("WifiCurrentOutgoingSpeed", s.GetCurrentOutgoingSpeed())(
        "WifiMaxOutgoingSpeed", s.GetMaxOutgoingSpeed())("WifiBaseStationId", s.GetBaseStationId())(
        "WifiSignalStrength", s.GetSignalStrength())("WifiSignalQualityPercent", s.GetSignalQualityPercent())(
        "WifiIpAddress", s.GetIpAddress())("WifiNetworkName", s.GetNetworkName());
}

void ServiceProxy::SetNetworkStatisticsFixed(Network::NetworkStatistics s)
{
    CheckGuiThread();
    Writer()("TrafficSampleDate", Today())("FixedTotalBytesReceived", Counter(s.GetTotalBytesReceived()))(
        "FixedTotalBytesReceivedToday", Counter(s.GetTotalBytesReceivedToday()))(
        "FixedTotalBytesReceivedThisMonth", Counter(s.GetTotalBytesReceivedThisMonth()))(
        "FixedTotalBytesReceivedThisYear", Counter(s.GetTotalBytesReceivedThisYear()))("FixedTotalBytesSent",
        Counter(s.GetTotalBytesSent()))("FixedTotalBytesSentToday", Counter(s.GetTotalBytesSentToday()))(
        "FixedTotalBytesSentThisMonth", Counter(s.GetTotalBytesSentThisMonth()))("FixedTotalBytesSentThisYear",
        Counter(s.GetTotalBytesSentThisYear()))("FixedCurrentIncomingSpeed", s.GetCurrentIncomingSpeed())(
        "FixedMaxIncomingSpeed", s.GetMaxIncomingSpeed())("FixedCurrentOutgoingSpeed", s.GetCurrentOutgoingSpeed())(
        "FixedMaxOutgoingSpeed", s.GetMaxOutgoingSpeed())("FixedIpAddress", s.GetIpAddress());
}

void ServiceProxy::SetTimeToStartConnecting(System::DateTime time)
{
    CheckGuiThread();
    Writer()("TimeToStartConnecting", Time(time));
}

void ServiceProxy::SetConnectedTime(System::DateTime time)
{
    CheckGuiThread();
    Writer()("ConnectedTime", Time(time));
}

void ServiceProxy::SetWifiConnectedTime(System::DateTime time)
{
    CheckGuiThread();
    Writer()("WifiConnectedTime", Time(time));
}

void ServiceProxy::SetFixedConnectedTime(System::DateTime time)
{
    CheckGuiThread();
    Writer()("FixedConnectedTime", Time(time));
}

void ServiceProxy::SetBalance(QString balance, System::DateTime balanceTime)
{
    CheckGuiThread();
    TOVIK_LOG_INFO("ServiceProxy::SetBalance(balance = " << balance << ", balanceTime = "
                                                         << balanceTime.Format(true, "%d.%m.%Y, %H:%M:%S") << ")");
    Writer()("Balance", balance)("BalanceUpdateTime", Time(balanceTime));
}

void ServiceProxy::SetPhoneNumber(QString phoneNumber)
{
    CheckGuiThread();
    TOVIK_LOG_INFO("ServiceProxy::SetPhoneNumber(phone number = " << phoneNumber << ")");
    Writer()("PhoneNumber", phoneNumber);
}

}
}
