#pragma once

// The operator catalogue's keys with their English texts, in registration order, and the base
// keys whose English text the operator replaces, in replacement order. Other libraries find these
// keys by name: never rename or reorder a row. The exabyte text carries the Cyrillic letter IE.
// clang-format off
#define TOVIK_LNT_REPLACED_TEXTS(X) \
    X(MainWindow_ApplicationCorruptedView_TitleTextFormat, "Please reinstall %1") \
    X(MainWindow_ConnectingView_TitleText, "Connecting<br>to network") \
    X(MainWindow_ScanningView_TitleText, "Network scanning") \
    X(MainWindow_ObtainingIpView_AdditionalText, "Obtaining<br>IP address") \
    X(MainWindow_DisconnectingView_TitleText, "Disconnecting<br>from network") \
    X(MainWindow_ConnectionFailView_TitleText, "Network<br>connection<br>failure") \
    X(MainWindow_NoNetworkView_TitleText, "No network<br>was found") \
    X(MainWindow_ReadyToConnectView_AdditionalText, "Network was found:") \
    X(MainWindow_DeviceAbsentView_TitleText, "No device") \
    X(MainWindow_HardwareOffView_TitleText, "Enable wireless switch") \
    X(MainWindow_SoftwareOffView_TitleText, "Device<br>is off") \
    X(MainWindow_TurningOffView_TitleText, "Turning off<br>device") \
    X(MainWindow_TurningOnView_TitleText, "Turning on<br>device") \
    X(MainWindow_WaitAutoconnectView_AdditionalText, "Network was found:") \
    X(MainWindow_WifiHardwareOffView_TitleText, "Enable wireless switch") \
    X(MainWindow_WifiSoftwareOffView_TitleText, "Device<br>is off") \
    X(MainWindow_WifiTurningOffView_TitleText, "Turning off<br>Wi-Fi") \
    X(MainWindow_WifiTurningOnView_TitleText, "Turning on<br>Wi-Fi") \
    X(InformationalWindow_NetworkTab_DataReceivedSentText, "Data Received/Sent:") \
    X(DeviceTechnology4gText, "4G+")

#define TOVIK_LNT_TEXTS(X) \
    X(MainWindow_WaitAutoconnectView_AutoconnectFormatText, "Autoconnecting: %1") \
    X(CompactForm_MinimizeButtonTooltip, "Minimize") \
    X(CompactForm_DetailedModeButtonTooltip, "Normal view") \
    X(DetailedForm_MinimizeButtonTooltip, "Minimize") \
    X(DetailedForm_CompactModeButtonTooltip, "Compact view") \
    X(CompactForm_SettingsButtonText, "Settings") \
    X(CompactForm_ServiceGuideButtonText, "My account") \
    X(CompactForm_RateButtonText, "Payment") \
    X(CompactForm_CallsButtonText, "Calls") \
    X(CompactForm_SmsButtonText, "Messages") \
    X(DetailedForm_SummaryButtonText, "Summary") \
    X(DetailedForm_UpdateButtonText, "Update application") \
    X(Form_DisconnectButtonText, "Disconnect") \
    X(Form_ConnectButtonText, "Connect") \
    X(Form_MessageTabButtonText, "Messages") \
    X(Form_NetworkTabButtonText, "Information") \
    X(Form_NetworkTabText, "Network") \
    X(Form_StatisticsTabText, "Statistics") \
    X(Form_SettingsTabText, "Settings") \
    X(Form_AboutTabText, "Help") \
    X(Form_OptionsTabText, "Statistics") \
    X(OptionsTab_NetworkTabButtonText, "Network") \
    X(OptionsTab_StatisticsTabButtonText, "Statistics for period") \
    X(AboutTab_TitleText, "Information") \
    X(AboutTab_PhoneNumberText, "Phone number:") \
    X(SettingsTab_TitleText, "Settings") \
    X(SettingsTab_DescriptionText, "Settings") \
    X(SettingsTab_AutoConnectText, "Autoconnect") \
    X(SettingsTab_PreferWifiText, "Disconnect modem when Wi-Fi is connected") \
    X(SettingsTab_LanguageText, "Language:") \
    X(SettingsTab_Language_RussianText, "Russian") \
    X(SettingsTab_Language_EnglishText, "English") \
    X(SettingsTab_NetworkModeText, "Network Mode:") \
    X(SettingsTab_NetworkMode_AutoActionText, "Auto") \
    X(SettingsTab_NetworkMode_2gOnlyActionText, "2G only") \
    X(SettingsTab_NetworkMode_3gOnlyActionText, "3G only") \
    X(SettingsTab_NetworkMode_LteOnlyActionText, "4G+ only") \
    X(SettingsTab_AutoconnectionText, "Language:") \
    X(SettingsTab_ProfileText, "Network profile:") \
    X(SettingsTab_NetworkSelectionModeLabel, "Network selection:") \
    X(SettingsTab_NetworkSelectionModeEditButton_TooltipText, "Edit") \
    X(SettingsTab_AutoMode_AutoText, "Auto") \
    X(SettingsTab_AutoMode_ManualText, "Manual...") \
    X(SettingsTab_ManualMode_AutoText, "Auto") \
    X(SettingsTab_ManualMode_ManualText, "Manual") \
    X(SettingsTab_EditButton_TooltipText, "Edit") \
    X(SettingsTab_DeleteButton_TooltipText, "Delete") \
    X(SettingsTab_NewProfileText, "Create profile...") \
    X(SettingsTab_AutoNetworkProfileText, "Auto") \
    X(SettingsTab_AutoNetworkProfileFormatText, "Auto (%1)") \
    X(SettingsTab_EnablePasswordButtonText, "Enable PIN-code") \
    X(SettingsTab_EnablePasswordButtonTooltipText, "Enable PIN-code checking") \
    X(SettingsTab_ChangePasswordButtonText, "Change PIN-code") \
    X(SettingsTab_DisablePasswordButtonText, "Disable PIN-code") \
    X(SettingsTab_DisablePasswordButtonTooltipText, "Disable PIN-code checking") \
    X(NetworkProfileForm_CancelButtonText, "Cancel") \
    X(NetworkProfileForm_SaveButtonText, "Save") \
    X(NetworkProfileForm_TitleLabelText, "Network profile") \
    X(NetworkProfileForm_ProfileNameLabelText, "Profile name:") \
    X(NetworkProfileForm_ApnLabelText, "APN:") \
    X(NetworkProfileForm_NumberLabelText, "Access number:") \
    X(NetworkProfileForm_LoginNameLabelText, "User name:") \
    X(NetworkProfileForm_PasswordLabelText, "Password:") \
    X(NetworkProfileForm_SaveFailedText, "The profile could not be saved. The disk may be full: free some space and save the profile again.") \
    X(PasswordChangeForm_OkButtonText, "OK") \
    X(PasswordChangeForm_CancelButtonText, "Cancel") \
    X(PasswordChangeForm_TitleLabelText, "Change PIN-code") \
    X(PasswordChangeForm_CurrentPasswordLabelText, "Current PIN-code:") \
    X(PasswordChangeForm_NewPasswordLabelText, "New PIN-code:") \
    X(PasswordChangeForm_ConfirmNewPasswordLabelText, "Confirm new PIN-code:") \
    X(PasswordChangeForm_WrongCurrentPinText, "Wrong PIN:") \
    X(PasswordChangeForm_DifferentPinsText, "PINs do not match") \
    X(PasswordChangeForm_TriesCountLabelText_1, "1 attempt left") \
    X(PasswordChangeForm_TriesCountLabelFormat, "%1 attempts left") \
    X(PasswordProtectionModeForm_OkButtonText, "OK") \
    X(PasswordProtectionModeForm_CancelButtonText, "Cancel") \
    X(PasswordProtectionModeForm_TitleLabelEnabledText, "PIN-input disabling") \
    X(PasswordProtectionModeForm_TitleLabelDisabledText, "PIN-input enabling") \
    X(PasswordProtectionModeForm_PasswordLabelText, "Current PIN-code:") \
    X(PasswordProtectionModeForm_WrongPasswordText, "Wrong PIN") \
    X(PasswordProtectionModeForm_TriesCountLabelText_1, "1 attempt left") \
    X(PasswordProtectionModeForm_TriesCountLabelFormat, "%1 attempts left") \
    X(NetworkSelectionForm_TitleLabelText, "Manual network selection") \
    X(NetworkSelectionForm_NetworksLabelText, "Select a network for connection from list:") \
    X(NetworkSelectionForm_ScanningButtonText, "Scan") \
    X(NetworkSelectionForm_SelectButtonText, "Select") \
    X(NetworkSelectionForm_CancelButtonText, "Cancel") \
    X(NetworkSelectionForm_CaptionErrorText, "Error") \
    X(NetworkSelectionForm_ErrorLabel_NetworkListRetrievalFailedText, "Can not retrieve<br>network list.") \
    X(NetworkSelectionForm_ErrorLabel_NetworkSelectionFailedText, "Can not connect<br>to selected network.") \
    X(NetworkSelectionForm_ProgressLabel_ScanningText, "Scanning...") \
    X(NetworkSelectionForm_ProgressLabel_SelectingText, "Connecting...") \
    X(PasswordResetForm_OkButtonText, "OK") \
    X(PasswordResetForm_CancelButtonText, "Cancel") \
    X(PasswordResetForm_TitleLabelText, "PUK-unlock") \
    X(PasswordResetForm_PukPasswordLabelText, "PUK-code:") \
    X(PasswordResetForm_PinPasswordLabelText, "New PIN-code:") \
    X(PasswordResetForm_ConfirmPinPasswordLabelText, "Confirm new PIN-code:") \
    X(PasswordResetForm_WrongPukText, "Wrong PUK") \
    X(PasswordResetForm_DifferentPinsText, "PINs do not match") \
    X(PasswordResetForm_TriesCountLabelText_1, "1 attempt left") \
    X(PasswordResetForm_TriesCountLabelFormat_4, "%1 attempts left") \
    X(PasswordResetForm_TriesCountLabelFormat, "%1 attempts left") \
    X(NetworkTab_DefaultTitleText, "Session") \
    X(NetworkTab_ConnectionDurationLabelText, "Connection time:") \
    X(NetworkTab_WimaxTitleText, "WiMAX") \
    X(NetworkTab_2gTitleText, "2G") \
    X(NetworkTab_3gTitleText, "3G") \
    X(NetworkTab_LteTitleText, "4G+") \
    X(NetworkTab_WifiTitleText, "Wi-Fi") \
    X(NetworkTab_NetworkNameText, "Network name:") \
    X(NetworkTab_BsidText, "BSID:") \
    X(NetworkTab_EcgiText, "ECGI:") \
    X(NetworkTab_CgiText, "CGI:") \
    X(NetworkTab_BssidText, "BSSID:") \
    X(StatisticsTab_DefaultTitleText, "Speed") \
    X(StatisticsTab_WimaxTitleText, "WiMAX speed") \
    X(StatisticsTab_2gTitleText, "2G speed") \
    X(StatisticsTab_3gTitleText, "3G speed") \
    X(StatisticsTab_LteTitleText, "4G+ speed") \
    X(StatisticsTab_WifiTitleText, "Wi-Fi speed") \
    X(StatisticsTab_SentText, "\u2013 Upload speed") \
    X(StatisticsTab_ReceivedText, "\u2013 Download speed") \
    X(StatisticsTab_MbpsText, "Mbps") \
    X(StatisticsTab_SecText, "Sec") \
    X(StatisticsTab_TransferredDataText, "Download/Upload") \
    X(StatisticsTab_PerSessionText, "Per session:") \
    X(StatisticsTab_PerDayFormat, "Per day (%1):") \
    X(StatisticsTab_PerMonthFormat, "Per %1:") \
    X(StatisticsTab_PerYearFormat, "Per year %1:") \
    X(StatisticsTab_KilobytesFormatText, "%1 KB") \
    X(StatisticsTab_MegabytesFormatText, "%1 MB") \
    X(StatisticsTab_GigabytesFormatText, "%1 GB") \
    X(StatisticsTab_TerabyteFormatText, "%1 TB") \
    X(StatisticsTab_PetabyteFormatText, "%1 PB") \
    X(StatisticsTab_ExabyteFormatText, "%1 \xD0\x95" "B") \
    X(PasswordRequiredView_EnterButtonText, "Enter") \
    X(PasswordRequiredView_InformationalLabelText, "Please enter PIN:") \
    X(PasswordRequiredView_AdditionalTextLabelText_1, "1 attempt left") \
    X(PasswordRequiredView_AdditionalTextLabelFormat, "%1 attempts left") \
    X(PasswordRequiredView_WrongPasswordText, "Wrong PIN") \
    X(CardUnlockCodeRequiredView_EnterButtonText, "Enter") \
    X(CardUnlockCodeRequiredView_InformationalLabelText, "Unlock code:") \
    X(CardUnlockCodeRequiredView_AdditionalTextLabelText_1, "1 attempt left") \
    X(CardUnlockCodeRequiredView_AdditionalTextLabelFormat_4, "%1 attempts left") \
    X(CardUnlockCodeRequiredView_AdditionalTextLabelFormat, "%1 attempts left") \
    X(CardUnlockCodeRequiredView_WrongCodeText, "Wrong unlock code") \
    X(SimAbsentView_TitleLabelText, "Insert<br>SIM-card") \
    X(SimAbsentView_InformationalLabelText, "") \
    X(PasswordResetRequiredView_TitleLabelText, "SIM card<br>is locked") \
    X(PasswordResetRequiredView_AdditionalTextLabelText, "") \
    X(PasswordResetRequiredView_TitleLabelText_0, "SIM card<br>is locked.") \
    X(PasswordResetRequiredView_AdditionalTextLabelText_0, "Please contact Call Center.") \
    X(PasswordResetRequiredView_EnterButtonText, "Enter PUK") \
    X(SimNotSupportedView_TitleLabelText, "Replace<br>SIM-card") \
    X(WifiConnectedView_TitleLabelText, "Connected<br>to Wi-Fi") \
    X(Form_MessagesButtonText, "Messages") \
    X(Form_FeedbackButtonText, "Feedback") \
    X(BalanceCurrencyName, "rub.") \
    X(FeedbackForm_TitleText, "Feedback") \
    X(DisconnectConfirmation_Text, "Do you want to disconnect from the network?") \
    X(MainWindow_ChangeRefusedText, "This login may not change the connection") \
    X(PinForm_ChangeRefusedText, "This login may not change the PIN")
// clang-format on
