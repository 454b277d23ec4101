#pragma once

#include "Network/Private/DeviceOverrides.h"

#include "Platform/Wlan.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {

// One Wi-Fi adapter through the machine's Wi-Fi layer: presence, radio, connection state, the
// networks in sight, signal and traffic; it writes a profile for a network on request and leaves
// the connecting to whoever asked.
class WlanDevice : public Device
{
public:
    ~WlanDevice() override;

    static WlanDevice* CreateInstance(DeviceManager* manager);

    DEVICE_KIND GetKind() const override { return DEVICE_KIND_Wlan; }
    void Initialize() override;
    void Deinitialize() override;
    bool IsInitialized() const override;
    void Start() override;
    void Refresh(bool force) override;
    bool TryClose() override { return false; }
    void StartScanning() override { }
    void StartConnecting(const QString&) override { }
    bool StartDisconnecting() override { return false; }
    bool TurnOn() override { return SetRadio(Platform::Wlan::RadioOn); }
    bool TurnOff() override { return SetRadio(Platform::Wlan::RadioOff); }
    System::DateTime GetConnectedTime() override { return System::DateTime::Now(); }
    TOVIK_DEVICE_STATISTICS_OVERRIDES
    bool IsReadyToConnectSupported() const override { return true; }
    bool IsManualScanSupported() const override { return false; }
    bool IsTurnOffSupported() const override;
    QString RetrieveDefaultGateway() override { return QString(); }
    QString RetrieveIpAddress() override;
    QStringList GetAvailableNetworks() const override;
    QString GetExternalConnectionProfileName(const QString& networkName, const QString& passPhrase) override;
    QString GetExternalConnectionAdapterId() const override;
    QString GetDeviceName() const override { return QString(); }
    void ProcessGlobalIpAddressChanged() override;
    QString GetExclusivityId() const override;

    static QString WLAN_NOTIFICATION_ACM_ToString(unsigned code);
    static QString WLAN_NOTIFICATION_MSM_ToString(unsigned code);
    static QString WLAN_INTERFACE_STATE_ToString(int state);
    static QString DOT11_RADIO_STATE_ToString(int state);
    static QString WINERROR_ToString(uint32_t code);

protected:
    DEVICE_STATE Invoker_RetrieveDeviceState() override;

private:
    explicit WlanDevice(DeviceManager* manager);

    void InitializeAttachedDevice();
    bool IsWifiNetworkAvailable() const;
    // A new profile for the network, named after it; an existing one of that name is kept.
    bool CreateProfile(const QString& networkName, const QString& passPhrase);
    // The profile from the network's advertised security, written over one of that name when asked.
    // The network is the listed one of those SSID octets where they are given, else the first one
    // listed whose SSID reads as the network name. With a stamp, only over the profile that still
    // bears it: where none does, false with *changed set and nothing written.
    bool WriteProfile(const QString& profileName, const QString& networkName, const QString& passPhrase,
        bool overwrite, const QByteArray& ssid = QByteArray(), const QByteArray& stamp = QByteArray(),
        bool* changed = nullptr);
    bool RetrieveWlanInterfaceState(const QString& interfaceId, int& state);
    DEVICE_STATE RunningState(const QString& interfaceId);
    bool SetRadio(int software);
    void Invoker_ProcessWifiStateChange(DEVICE_STATE state);
    void Invoker_RefreshWifiNetworksTimerRoutine();
    void WlanEventRoutine(const Platform::WlanNotification& notification);
    // A connection attempt whose key the network refused: told as a failure in authentication, and
    // the profile's key is replaced by the next pass phrase typed for the network.
    void ProcessRefusedKey(const QString& profileName, const QByteArray& ssid, const QByteArray& stamp);
    // Any other failed attempt: told as a failed connection, with its reason in the log.
    void ProcessFailedConnection(const QString& profileName, uint32_t reason);

    QString lastIpAddress_;
    int bestSignalQuality_;
    QStringList availableNetworks_;
    uint32_t negotiatedVersion_;
    Platform::Wlan::Handle handle_;
    QString currentInterface_; // empty for none
    QString exclusivityId_;
    QMap<QString, QString> profileNames_;
    // Network name -> the profile last handed out for it.
    QMap<QString, QString> handedOut_;
    struct RefusedKey
    {
        QString profileName;
        QByteArray ssid;  // the octets of the network that refused it
        QByteArray stamp; // the profile and its key as they were refused
    };
    // Network name -> the profile handed out whose key the network refused at the last attempt.
    QMap<QString, RefusedKey> refusedKeys_;
};

}
}
}
