#pragma once

// The values that the device emulator pushes, each as "<Name>_ValueChanged" with one argument.
// X(Name, Type, Initial); "plain" values are only stored by the device that receives them.

#define EMULATED_DEVICE_PLAIN_VALUES(X)                                                                                \
    X(DeviceModel, ::Tovik::Network::DEVICE_MODEL, ::Tovik::Network::DEVICE_MODEL_Unknown)                             \
    X(DriverVersion, QString, QString())                                                                               \
    X(ModelName, QString, QString())                                                                                   \
    X(FirmwareVersion, QString, QString())                                                                             \
    X(MacAddress, QString, QString())                                                                                  \
    X(Imei, QString, QString())                                                                                        \
    X(Iccid, QString, QString())                                                                                       \
    X(Imsi, QString, QString())                                                                                        \
    X(WebGuiUrl, QString, QString())                                                                                   \
    X(SupportedConnectingPhases, QStringList, QStringList())                                                           \
    X(SupportedNetworkTechnologies, ::Tovik::Network::NetworkTechnologies, ::Tovik::Network::NetworkTechnologies())    \
    X(SupportsReadyToConnect, bool, false)                                                                             \
    X(SupportsManualScan, bool, false)                                                                                 \
    X(SupportsLed, bool, false)                                                                                        \
    X(SupportsTurnOff, bool, true)                                                                                     \
    X(SupportsFirmwareUpdate, bool, false)                                                                             \
    X(Supports3gpp, bool, false)                                                                                       \
    X(SupportsBattery, bool, false)                                                                                    \
    X(SupportsSignalThresholdLimitation, bool, false)                                                                  \
    X(TurningOnDuration, int, 5)                                                                                       \
    X(TurningOffDuration, int, 5)                                                                                      \
    X(ScanningDuration, int, 5)                                                                                        \
    X(NoNetworkDuration, int, 5)                                                                                       \
    X(ConnectionMode, ::Tovik::Network::DEVICE_CONNECTION_MODE, ::Tovik::Network::DEVICE_CONNECTION_MODE_Unknown)      \
    X(NetworkName, QString, QString())                                                                                 \
    X(NetworkId, int, 0)                                                                                               \
    X(BaseStationId, QString, QString())                                                                               \
    X(SignalQuality, int, 0)                                                                                           \
    X(SignalStrength, int, 0)                                                                                          \
    X(ReferenceSignalQuality, double, 0.0)                                                                             \
    X(ReferenceSignalStrength, int, 0)                                                                                 \
    X(TransmitPower, double, 0.0)                                                                                      \
    X(CenterFrequency, int, 0)                                                                                         \
    X(ConnectingDuration, int, 5)                                                                                      \
    X(LastConnectingPhaseIndex, int, -1)                                                                               \
    X(ObtainingIpDuration, int, 2)                                                                                     \
    X(DefaultGateway, QString, QString())                                                                              \
    X(DownloadSpeed, int, 0)                                                                                           \
    X(UploadSpeed, int, 0)                                                                                             \
    X(Puk, QString, QString())                                                                                         \
    X(UnlockCode, QString, QString())                                                                                  \
    X(RegistrationStatus, ::Tovik::Network::DEVICE_REGISTRATION_STATUS,                                                \
        ::Tovik::Network::DEVICE_REGISTRATION_STATUS_NotRegistered)                                                    \
    X(SmsSendingDuration, int, 2)                                                                                      \
    X(SmsSendingSucceeds, bool, true)                                                                                  \
    X(SmsDeliveringDuration, int, 2)                                                                                   \
    X(SmsDeliveringSucceeds, bool, true)                                                                               \
    X(UssdSendingDuration, int, 2)                                                                                     \
    X(UssdSendingResult, ::Tovik::Network::Messages::USSD_STATUS,                                                      \
        ::Tovik::Network::Messages::USSD_STATUS_UnknownError)                                                          \
    X(IncomingUssdAnswerEncoding, int, 15)                                                                             \
    X(IncomingUssdAnswer, QString, QString())                                                                          \
    X(FirmwareDownloadingDuration, int, 5)                                                                             \
    X(FirmwareDownloadingSucceeds, bool, true)                                                                         \
    X(FirmwareInstallingDuration, int, 10)                                                                             \
    X(FirmwareInstallingSucceeds, bool, true)                                                                          \
    X(NetworkList, QStringList, QStringList())                                                                         \
    X(NetworkListResult, int, 0)                                                                                       \
    X(NetworkListDuration, int, 5)                                                                                     \
    X(NetworkSelectionDuration, int, 5)

// Values of the mobile device whose change runs a handler of its own.
#define EMULATED_DEVICE_HANDLED_VALUES(X)                                                                              \
    X(DeviceAvailable, bool, false)                                                                                    \
    X(HardwareOff, bool, true)                                                                                         \
    X(NetworkAvailable, bool, false)                                                                                   \
    X(ConnectingSucceeds, bool, false)                                                                                 \
    X(IpAddress, QString, QString())                                                                                   \
    X(SimCardAbsent, bool, false)                                                                                      \
    X(SimCardLocked, bool, false)                                                                                      \
    X(FirmwareUpdateAvailable, bool, false)                                                                            \
    X(BatteryDischarging, bool, false)                                                                                 \
    X(BatteryLevel, int, 0)

#define EMULATED_WIFI_PLAIN_VALUES(X)                                                                                  \
    X(WifiMacAddress, QString, QString())                                                                              \
    X(SupportsWifiTurningOff, bool, true)                                                                              \
    X(WifiTurningOnDuration, int, 5)                                                                                   \
    X(WifiTurningOffDuration, int, 5)                                                                                  \
    X(AvailableWifiNetworks, QString, QString())                                                                       \
    X(WifiSignalStrength, int, 0)                                                                                      \
    X(WifiBssid, QString, QString())                                                                                   \
    X(WifiNetworkName, QString, QString())                                                                             \
    X(WifiDownloadSpeed, int, 0)                                                                                       \
    X(WifiUploadSpeed, int, 0)

#define EMULATED_WIFI_HANDLED_VALUES(X)                                                                                \
    X(WifiDeviceAvailable, bool, false)                                                                                \
    X(WifiHardwareOff, bool, false)                                                                                    \
    X(WifiNetworkAvailable, bool, false)                                                                               \
    X(WifiConnected, bool, false)                                                                                      \
    X(WifiIpAddress, QString, QString())
