#pragma once

// Every key of the client text catalogue with its English default, in registration order. Other
// libraries find these keys by name: never rename or reorder a row. "\n" is one line feed.
// clang-format off
#define TOVIK_CLIENT_TEXTS(X) \
    X(MonthNames_January, "January") \
    X(MonthNames_February, "February") \
    X(MonthNames_March, "March") \
    X(MonthNames_April, "April") \
    X(MonthNames_May, "May") \
    X(MonthNames_June, "June") \
    X(MonthNames_July, "July") \
    X(MonthNames_August, "August") \
    X(MonthNames_September, "September") \
    X(MonthNames_October, "October") \
    X(MonthNames_November, "November") \
    X(MonthNames_December, "December") \
    X(CloseButtonText, "Close") \
    X(StatusTooltip_StatusFormat, "%1: %2") \
    X(StatusTooltip_DefaultStatusFormat, "Status: %1") \
    X(StatusTooltip_SignalStatusFormat, "%1: %2 (%3)") \
    X(StatusTooltip_WifiStatusFormat, "Wi-Fi: %1") \
    X(StatusTooltip_WifiSignalStatusFormat, "Wi-Fi: %1 (%2)") \
    X(StatusTooltip_EthernetStatusFormat, "Ethernet: %1") \
    X(StatusTooltip_SignalQualityText_1, "poor signal") \
    X(StatusTooltip_SignalQualityText_2, "fair signal") \
    X(StatusTooltip_SignalQualityText_3, "good signal") \
    X(StatusTooltip_SignalQualityText_4, "excellent signal") \
    X(StatusTooltip_SignalQualityText_5, "super signal") \
    X(StatusTooltip_InitState_Text, "Application Launching...") \
    X(StatusTooltip_ServiceStoppedState_Text, "Service Stopped") \
    X(StatusTooltip_DeviceAbsentState_Text, "Plug in the Modem") \
    X(StatusTooltip_ReadyToConnectState_Text, "Ready to connect") \
    X(StatusTooltip_ReadyToConnectState_BalloonTextFormat, "%1 is found.") \
    X(StatusTooltip_ScanningState_Text, "Scanning...") \
    X(StatusTooltip_ConnectingState_Text, "Connecting...") \
    X(StatusTooltip_DisconnectingState_Text, "Disconnecting...") \
    X(StatusTooltip_ObtainingIpState_Text, "Obtaining IP address...") \
    X(StatusTooltip_NoNetworkState_Text, "No network") \
    X(StatusTooltip_ConnectionFailState_Text, "Connection failure") \
    X(StatusTooltip_ConnectedState_TextFormat, "Connected to %1") \
    X(StatusTooltip_ConnectedStateWithTechnology_TextFormat, "%2: Connected to %1") \
    X(StatusTooltip_ConnectedState_WeakSignal_TextFormat, "Connected to %1 (weak signal)") \
    X(StatusTooltip_WifiTurningOffState_Text, "Turning off...") \
    X(StatusTooltip_WifiTurningOnState_Text, "Turning on...") \
    X(StatusTooltip_TurningOffState_Text, "Turning off...") \
    X(StatusTooltip_TurningOnState_Text, "Turning on...") \
    X(StatusTooltip_SoftwareOffState_Text, "Device is off") \
    X(StatusTooltip_WifiSoftwareOffState_Text, "Wireless is off") \
    X(StatusTooltip_WifiHardwareOffState_Text, "Enable wireless switch") \
    X(StatusTooltip_WifiConnectedState_TextFormat, "Connected to %1") \
    X(StatusTooltip_WifiReadyToConnectState_Text, "Networks found") \
    X(StatusTooltip_WifiNoNetworkState_Text, "No networks") \
    X(StatusTooltip_HardwareOffState_Text, "Enable wireless switch") \
    X(StatusTooltip_WaitAutoconnectState_Text, "Autoconnecting...") \
    X(StatusTooltip_WaitAutoconnectState_TextFormat, "Autoconnecting: %1") \
    X(StatusTooltip_PermissionDeniedState_Text, "Device is managed by another application") \
    X(StatusTooltip_ApplicationCorruptedState_TextFormat, "Please reinstall %1") \
    X(StatusTooltip_SimAbsent_Text, "No SIM card") \
    X(StatusTooltip_PasswordRequired_Text, "Please enter PIN code") \
    X(StatusTooltip_PasswordRequired_TextFormat, "Please enter PIN code (%1)") \
    X(StatusTooltip_PasswordResetRequired_Text, "SIM card is locked") \
    X(StatusTooltip_CardUnlockCodeRequired_Text, "Please enter unlock-code") \
    X(StatusTooltip_FixedConnected_Text, "Connected to network") \
    X(StatusTooltip_FixedDeviceAbsent_Text, "Unavailable") \
    X(StatusTooltip_FixedCableUnplugged_Text, "Cable unplugged") \
    X(StatusTooltip_FixedObtainingIp_Text, "Obtaining IP address...") \
    X(StatusTooltip_FixedTurningOff_Text, "Turning off...") \
    X(StatusTooltip_FixedTurningOn_Text, "Turning on...") \
    X(StatusTooltip_FixedSoftwareOff_Text, "Device is off") \
    X(StatusTooltip_ShowWifiNetworkFound_FormatText, "Wi-Fi network %1, recommended by performance and cost-efficiency, is found. Would you like to connect?") \
    X(StatusTooltip_ShowWifiNetworksFound_Text, "Wi-Fi networks, recommended by performance and cost-efficiency,  are found. Would you like to connect?") \
    X(StatusTooltip_Automatic2g3gDisconnectionText, "Automatically disconnected from Mobile Internet as better connection is established.") \
    X(BatteryNotification_TooltipFormatText, "%1 Battery is Low") \
    X(BatteryNotification_BalloonFormatText, "Please connect %1 to your computer or charger to stay connected to the Internet.") \
    X(BatteryNotification_BalloonFormatTitleText, "%1 Battery is Low") \
    X(MainMenu_OpenText, "Open %1") \
    X(MainMenu_SelfCareText, "SelfCare") \
    X(MainMenu_ConnectTextFormat, "%1: Connect") \
    X(MainMenu_DisconnectTextFormat, "%1: Disconnect") \
    X(MainMenu_TwoState_TurnOnMainDeviceTextFormat, "%1: On") \
    X(MainMenu_TwoState_TurnOffMainDeviceTextFormat, "%1: Off") \
    X(DeviceTechnology4gText, "4G") \
    X(DeviceTechnologyWimaxText, "WiMAX") \
    X(DeviceTechnology3gText, "3G") \
    X(DeviceTechnology2gText, "2G") \
    X(MainMenu_TwoState_TurnOnWifiDeviceText, "Wi-Fi: On") \
    X(MainMenu_TwoState_TurnOffWifiDeviceText, "Wi-Fi: Off") \
    X(MainMenu_TwoState_TurnOnFixedDeviceText, "Ethernet: On") \
    X(MainMenu_TwoState_TurnOffFixedDeviceText, "Ethernet: Off") \
    X(MainMenu_ThreeState_TurnOnMainDeviceText, "%1") \
    X(MainMenu_ThreeState_TurnOnWifiDeviceText, "Wi-Fi") \
    X(MainMenu_ThreeState_TurnOffAllDevicesText, "Wireless Off") \
    X(MainMenu_ExitText, "Exit") \
    X(MainMenu_ContentStartServiceText, "Start service") \
    X(MainMenu_ContentConnectText, "Connect") \
    X(MainMenu_ContentRefreshText, "Refresh") \
    X(MainMenu_ContentManageWifiText, "Manage Wi-Fi connection") \
    X(MainMenu_ContentSelfCareText, "Balance") \
    X(MainMenu_ContentSummaryText, "Summary") \
    X(MainMenu_FooterRefreshServiceText, "Refresh") \
    X(MainMenu_FooterTurnOnLedText, "Turn on LED") \
    X(MainMenu_FooterTurnOffLedText, "Turn off LED") \
    X(MainMenu_FooterTurnOffMainDeviceText, "Turn off device") \
    X(MainMenu_FooterTurnOffWifiDeviceText, "Turn off device") \
    X(MainMenu_FooterSwitchToMainDeviceText, "Turn on Pelko 4G") \
    X(MainMenu_FooterTurnOnMainDeviceText, "Turn on device") \
    X(MainMenu_FooterTurnOnWifiDeviceText, "Turn on Wi-Fi") \
    X(MainWindow_ConnectButtonText, "Connect") \
    X(MainWindow_CancelButtonText, "Cancel") \
    X(MainWindow_SelfCareButtonText, "SelfCare") \
    X(MainWindow_ActivationButtonText, "See more") \
    X(MainWindow_OffButtonText, "Turn off") \
    X(MainWindow_OnButtonText, "Turn on") \
    X(MainWindow_RefreshNetworkButtonText, "Refresh") \
    X(MainWindow_WimaxOnButtonText, "Pelko 4G") \
    X(MainWindow_WifiOnButtonText, "Wi-Fi mode") \
    X(MainWindow_StartButtonText, "Start") \
    X(MainWindow_RefreshDeviceButtonText, "Refresh") \
    X(MainWindow_SendFeedbackMailText, "Please put the problem description here.") \
    X(MainWindow_DetailsButtonText, "More") \
    X(MainWindow_CloseButtonToolTip, "Close") \
    X(MainWindow_InitView_TitleText, "Application Launching") \
    X(MainWindow_ServiceStoppedView_TitleText, "Service Stopped") \
    X(MainWindow_DeviceAbsentView_TitleText, "Plug in the Modem") \
    X(MainWindow_ReadyToConnectView_TitleFormat, "%1 found") \
    X(MainWindow_ReadyToConnectView_AdditionalText, "Ready to connect") \
    X(MainWindow_ScanningView_TitleText, "Scanning") \
    X(MainWindow_ConnectingView_TitleText, "Connecting") \
    X(MainWindow_DisconnectingView_TitleText, "Disconnecting") \
    X(MainWindow_ObtainingIpView_TitleText, "Connecting") \
    X(MainWindow_ObtainingIpView_AdditionalText, "Obtaining IP address") \
    X(MainWindow_NoNetworkView_TitleText, "No network") \
    X(MainWindow_NoNetworkView_AdditionalText, "") \
    X(MainWindow_ConnectionFailView_TitleText, "Connection failure") \
    X(MainWindow_ConnectedView_TitleFormat, "Connected to %1") \
    X(MainWindow_WifiTurningOffView_TitleText, "Turning off") \
    X(MainWindow_WifiTurningOnView_TitleText, "Turning on") \
    X(MainWindow_TurningOffView_TitleText, "Turning off") \
    X(MainWindow_TurningOnView_TitleText, "Turning on") \
    X(MainWindow_SoftwareOffView_TitleText, "Device is off") \
    X(MainWindow_WifiSoftwareOffView_TitleText, "Device is off") \
    X(MainWindow_WifiHardwareOffView_TitleText, "Enable\nwireless switch") \
    X(MainWindow_WifiConnectedView_TitleText, "Connected") \
    X(MainWindow_WifiConnectedView_AdditionalTextFormat, "") \
    X(MainWindow_WifiNoNetworkView_TitleText, "No networks") \
    X(MainWindow_WifiNoNetworkView_AdditionalText, "") \
    X(MainWindow_WifiReadyToConnectView_TitleText, "Networks found") \
    X(MainWindow_WifiReadyToConnectView_AdditionalText, "") \
    X(MainWindow_HardwareOffView_TitleText, "Enable\nwireless switch") \
    X(MainWindow_WaitAutoconnectView_TitleFormat, "%1 found") \
    X(MainWindow_WaitAutoconnectView_AdditionalText, "Autoconnecting: ") \
    X(MainWindow_PermissionDeniedView_TitleText, "Device is busy") \
    X(MainWindow_PermissionDeniedView_AdditionalText, "Managed by another application") \
    X(MainWindow_ApplicationCorruptedView_TitleTextFormat, "Please reinstall %1") \
    X(MainWindow_FixedConnectedView_TitleLabelText, "Connected") \
    X(MainWindow_FixedDeviceAbsentView_TitleText, "Ethernet unavailable") \
    X(MainWindow_FixedCableUnpluggedView_TitleText, "Cable unplugged") \
    X(MainWindow_FixedCableUnpluggedView_AdditionalText, "") \
    X(MainWindow_FixedObtainingIpView_TitleText, "Connecting") \
    X(MainWindow_FixedObtainingIpView_AdditionalText, "Obtaining IP address") \
    X(MainWindow_FixedTurningOffView_TitleText, "Turning off Ethernet") \
    X(MainWindow_FixedTurningOnView_TitleText, "Turning on Ethernet") \
    X(MainWindow_FixedSoftwareOffView_TitleText, "Ethernet is off") \
    X(InformationalWindow_InitState_Text, "Application Launching") \
    X(InformationalWindow_ServiceStoppedState_Text, "Service Stopped") \
    X(InformationalWindow_DeviceAbsentState_Text, "Plug in the Modem") \
    X(InformationalWindow_ReadyToConnectState_Text, "Ready to connect") \
    X(InformationalWindow_ScanningState_Text, "Scanning") \
    X(InformationalWindow_ConnectingState_Text, "Connecting") \
    X(InformationalWindow_DisconnectingState_Text, "Disconnecting") \
    X(InformationalWindow_ObtainingIpState_Text, "Obtaining IP address") \
    X(InformationalWindow_NoNetworkState_Text, "No network") \
    X(InformationalWindow_ConnectionFailState_Text, "Connection failure") \
    X(InformationalWindow_ConnectedState_Format, "Connected to %1") \
    X(InformationalWindow_WifiTurningOffState_Text, "Turning off") \
    X(InformationalWindow_WifiTurningOnState_Text, "Turning on") \
    X(InformationalWindow_TurningOffState_Text, "Turning off") \
    X(InformationalWindow_TurningOnState_Text, "Turning on") \
    X(InformationalWindow_SoftwareOffState_Text, "Device is off") \
    X(InformationalWindow_WifiSoftwareOffState_Text, "Device is off") \
    X(InformationalWindow_WifiHardwareOffState_Text, "Enable wireless switch") \
    X(InformationalWindow_WifiConnectedState_Text, "Connected") \
    X(InformationalWindow_WifiNoNetworkState_Text, "No networks") \
    X(InformationalWindow_WifiReadyToConnectState_Text, "Networks found") \
    X(InformationalWindow_HardwareOffState_Text, "Enable wireless switch") \
    X(InformationalWindow_WaitAutoconnectState_Text, "Autoconnecting") \
    X(InformationalWindow_PermissionDeniedState_Text, "Device is busy") \
    X(InformationalWindow_ApplicationCorruptedState_TextFormat, "Please reinstall %1") \
    X(InformationalWindow_NetworkTab_CaptionText, "Network") \
    X(InformationalWindow_NetworkTab_MaxSessionSpeedText, "Max. session speed:") \
    X(InformationalWindow_NetworkTab_MaxSessionSpeedFormatText, "%1 Mbps") \
    X(InformationalWindow_NetworkTab_CurrentSpeedText, "Current speed:") \
    X(InformationalWindow_NetworkTab_CurrentSpeedFormatText, "%1/%2 Mbps") \
    X(InformationalWindow_NetworkTab_CurrentSpeedFormatText2, "%1 Mbps") \
    X(InformationalWindow_NetworkTab_DataReceivedSentText, "Data Received/Sent:") \
    X(InformationalWindow_NetworkTab_DataKilobytesFormatText, "%1 KB") \
    X(InformationalWindow_NetworkTab_DataMegabytesFormatText, "%1 MB") \
    X(InformationalWindow_NetworkTab_DataGigabytesFormatText, "%1 GB") \
    X(InformationalWindow_NetworkTab_DataTerabyteFormatText, "%1 TB") \
    X(InformationalWindow_NetworkTab_DataPetabyteFormatText, "%1 PB") \
    X(InformationalWindow_NetworkTab_DataExabyteFormatText, "%1 \xD0\x95" "B") /* a Cyrillic letter IE, as the texts have always had it */ \
    X(InformationalWindow_NetworkTab_SignalEmptyText, "Signal:") \
    X(InformationalWindow_NetworkTab_SignalWimaxText, "Signal (CINR/RSSI):") \
    X(InformationalWindow_NetworkTab_SignalLteText, "Signal (SINR/RSRP):") \
    X(InformationalWindow_NetworkTab_Signal2gText, "Signal (RSSI):") \
    X(InformationalWindow_NetworkTab_Signal3gText, "Signal (RSSI):") \
    X(InformationalWindow_NetworkTab_SignalWifiText, "Signal (RSSI):") \
    X(InformationalWindow_NetworkTab_SignalQualityFormatText, "%1 dB") \
    X(InformationalWindow_NetworkTab_SignalStrengthFormatText, "%1 dBm") \
    X(InformationalWindow_NetworkTab_InvalidSignalQualityFormatText, "%1") \
    X(InformationalWindow_NetworkTab_InvalidSignalStrengthFormatText, "%1") \
    X(InformationalWindow_NetworkTab_SignalFormatText, "%1/%2") \
    X(InformationalWindow_NetworkTab_Signal3gFormatText, "%1 dBm") \
    X(InformationalWindow_NetworkTab_InvalidSignal3gFormatText, "%1") \
    X(InformationalWindow_NetworkTab_SignalWifiFormatText, "%1 dBm") \
    X(InformationalWindow_NetworkTab_IpAddressText, "IP address:") \
    X(InformationalWindow_NetworkTab_AutoSelectedAdapterText, "Auto") \
    X(InformationalWindow_NetworkTab_AutoSelectedAdapterFormatText, "Auto (%1)") \
    X(InformationalWindow_SettingsTab_CaptionText, "Settings") \
    X(InformationalWindow_SettingsTab_ShowTrayIconText, "Show icon at notification area") \
    X(InformationalWindow_SettingsTab_AutoConnectText, "Autoconnect") \
    X(InformationalWindow_SettingsTab_SilentUpdateText, "Autodownload updates") \
    X(InformationalWindow_SettingsTab_LedTurnedOnText, "Modem light enabled") \
    X(InformationalWindow_SettingsTab_PelkoAccessVersionText, "%1 version:") \
    X(InformationalWindow_SettingsTab_DriverVersionText, "Driver version:") \
    X(InformationalWindow_SettingsTab_FirmwareVersionText, "Firmware version:") \
    X(InformationalWindow_SettingsTab_CheckForUpdatesButtonTooltipText, "Check for updates") \
    X(InformationalWindow_AboutTab_CaptionText, "About") \
    X(InformationalWindow_AboutTab_PelkoAccessVersionText, "%1 version:") \
    X(InformationalWindow_AboutTab_DriverVersionText, "Driver version:") \
    X(InformationalWindow_AboutTab_ModelNameText, "Device model name:") \
    X(InformationalWindow_AboutTab_FirmwareVersionText, "Firmware version:") \
    X(InformationalWindow_AboutTab_DeviceIdEmptyText, "Identifier:") \
    X(InformationalWindow_AboutTab_DeviceIdWimaxText, "MAC-address:") \
    X(InformationalWindow_AboutTab_DeviceId3gppText, "ICCID:") \
    X(InformationalWindow_AboutTab_CallCenterText, "Call Center: ") \
    X(InformationalWindow_AboutTab_SummaryButtonText, "Summary") \
    X(InformationalWindow_AboutTab_CheckForUpdatesButtonText, "Check for updates") \
    X(BaseStationOverloadedMessageText, "Base station is overloaded. Possible slow down.") \
    X(FlashPlayerInstalledMessageText, "Adobe Flash plugin installed. For the changes to take effect, you must restart the application. Do it now?") \
    X(MessageBox_YesButtonText, "Yes") \
    X(MessageBox_NoButtonText, "No") \
    X(MessageBox_OkButtonText, "OK") \
    X(OpenUrl_NoBrowserText, "No program for opening web pages is installed. Open %1 in a browser.") \
    X(StartService_NotInstalledText, "The service cannot be started: it is not installed on this computer. Install Lunetra Internet again.") \
    X(StartService_NotAllowedText, "The service cannot be started: this user may not start system services. Ask the computer's administrator to start it.") \
    X(StartService_NoElevationProgramText, "The service cannot be started: the program that asks for the administrator's password (pkexec) is not installed. Install the package \"pkexec\" or start the service as the administrator.") \
    X(StartService_ElevationFailedText, "The service cannot be started: the program that asks for the administrator's password (pkexec) did not start.") \
    X(StartService_StartedText, "The service has been started.") \
    X(StartService_RefusedText, "The service was not started: the administrator's password was not given, or the start was refused.") \
    X(StartService_ServiceFailedText, "The service was not started: the service program ended with code %1.") \
    X(StartService_AlreadyRunningText, "The service is already running.") \
    X(StartService_ElevationUnavailableText, "The service cannot be started: the system service that asks for the administrator's password (polkit) is not available. Start the service as the administrator.") \
    X(Troubleshooting_NotStartedText, "The troubleshooting program cannot be started: %1 is missing or cannot be run. Install Lunetra Internet again.") \
    X(NetworkSettings_MissingText, "The desktop's network settings program (%1) is not installed.")
// clang-format on
