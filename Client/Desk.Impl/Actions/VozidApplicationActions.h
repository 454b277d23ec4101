#pragma once

#include "Network/DeviceConnectionMode.h"
#include "Network/Message.h"
#include "Network/NetworkProfile.h"
#include "Statistics/VozidRawStatistics.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace Tovik {

// The functions behind the client's "App.Actions" units that are not members of the
// application object. Most forward one request to the service; the rest work locally.
class VozidApplicationActions
{
public:
    VozidApplicationActions() = delete;

    // Adds every unit bound to these functions to the unit tree.
    static void AddUnits();
    // The first values of "App.Properties": the system, the program and where its content lies.
    static void WriteInitialProperties(const QString& buildLabel, const QString& contentDirectory);

    // Forwarded to the service; nothing happens while there is no service link.
    static void RestartService();
    static void StopService();
    static void DisableConflictingServices();
    static void Connect();
    static void StartDisconnecting();
    static void Refresh();
    static void TurnOnMainDevice();
    static void TurnOffMainDevice();
    static void TurnOnWifiDevice();
    static void TurnOffWifiDevice();
    static void TurnOnFixedDevice();
    static void TurnOffFixedDevice();
    static void TurnOnLed();
    static void TurnOffLed();
    static void UpdateBalance();
    static void ResetDevicePassword(const QString& masterPassword, const QString& newPassword);
    static void SetAutoConnect(bool value);
    static void SetSilentUpdate(bool value);
    static void SetPreferWifi(bool value);
    static void SetConnectionModePreference(Network::DEVICE_CONNECTION_MODE_PREFERENCE preference);
    static void RemoveNetworkProfile(const QString& profileId);
    static void ActivateNetworkProfile(const QString& profileId);
    static void AddChangeNetworkProfile(const Network::NetworkProfile& profile);
    // Whether the request was written to the service's pipe.
    static bool UpdateVozidStatistics(const Statistics::VozidRawStatistics& statistics);
    static void EnterDeviceCardUnlockCode(const QString& code);
    static void EnterDevicePassword(const QString& password);
    static void ChangeDevicePassword(const QString& oldPassword, const QString& newPassword);
    static void DisableDevicePassword(const QString& password);
    static void EnableDevicePassword(const QString& password);
    static void NotifyPreferredWifiNetworkAccepted(
        const QString& a, const QString& b, const QString& c, const QString& d);
    static void SetFixedPreferredAdapterId(const QString& adapterId);
    static void SendNetworkMessage(QSharedPointer<Network::Message> message);
    static void AddNetworkMessage(QSharedPointer<Network::Message> message);
    static void RemoveNetworkMessage(const QString& messageId);
    static void UpdateNetworkMessageUnread(const QString& messageId, bool unread);
    static void UpdateNetworkMessage(QSharedPointer<Network::Message> message);
    static void RetrieveNetworkList();
    static void SelectNetwork(unsigned int networkId);
    static void SetAutoNetworkSelection();
    static void ProcessUpdateInstallUserConfirmation();
    static void TryInstallUpdate();

    // Local work.
    static void StartService();
    static void ShowNetworkCenter();
    static void ShowAvailableNetworks();
    static void ConnectWifi(const QString& networkName, const QString& profileName, const QString& adapterId);
    static void ShowMessageBox(const QString& text, const QString& kind);
    static void ShowMessageBoxWithTitle(const QString& title, const QString& text, const QString& kind);
    static void RestartVozid(const QStringList& arguments);
    static void BrowserPluginsInstallationSucceeded();
    static void OpenUrl(const QString& url);
    static bool TryOpenHttpFacadeUrl(const QString& path);
    static bool TryCloseHttpFacadeUrl(const QString& address);
    // Fills "{bs_status}" with the base-station status query, signed by its check value.
    static QString ExpandBsStatus(const QString& url);
    static quint32 ComputeBsStatusToken(const QString& text);

    // The update's set-up program and the device maker's firmware updater, each on a thread of
    // its own that waits for the program and reports the outcome to the views and the service.
    static void InstallUpdate(
        const QString& currentDirectory, const QString& updateCommand, bool tryInstallFromService);
    static void StartExternalFirmwareUpdate(const QString& executable, const QString& arguments);
    static void RunUpdateRoutine(
        const QString& currentDirectory, const QString& updateCommand, bool tryInstallFromService);
    static void StartExternalFirmwareRoutine(const QString& executable, const QString& arguments);

    // The programs behind the network dialogs; empty where none is installed.
    static QString NetworkCenterProgram();
    static void StartNetworkSettings(const QString& program, const char* name, const QStringList& arguments);
    // The run's own service, as the run starts it; told once its start is known.
    static void StartRunsService(const QString& program);
    static QString AvailableNetworksProgram();
};

}
