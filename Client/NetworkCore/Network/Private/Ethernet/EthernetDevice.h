#pragma once

#include "Network/Device.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {

// The machine's wired LAN adapters as one device: its state follows the LAN connection of the
// adapter chosen as current (the preferred one, else the one routing to the Internet, else the
// first that is not virtual), polled every 2 s; turning it on and off brings the link up and down.
class EthernetDevice : public Device
{
public:
    ~EthernetDevice() override;

    static EthernetDevice* CreateInstance(DeviceManager* manager);
    static EthernetDevice* GetInstance();

    DEVICE_KIND GetKind() const override { return DEVICE_KIND_Ethernet; }
    void Initialize() override { }
    void Deinitialize() override { }
    bool IsInitialized() const override { return true; }
    void Start() override;
    void Refresh(bool force) override;
    bool TryClose() override;
    void StartScanning() override { }
    void StartConnecting(const QString&) override { }
    bool StartDisconnecting() override { return false; }
    bool TurnOn() override { return SetAdapterEnabled(true); }
    bool TurnOff() override { return SetAdapterEnabled(false); }
    System::DateTime GetConnectedTime() override { return System::DateTime::Now(); }
    void UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics) override;
    void UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics) override;
    bool IsTurnOffSupported() const override { return true; }
    bool IsMultipleAdaptersSupported() const override { return true; }
    QString RetrieveDefaultGateway() override { return QString(); }
    QString RetrieveIpAddress() override;
    void ProcessGlobalIpAddressChanged() override;
    void SetPreferredAdapterId(const QString& adapterId) override;

    // The setting naming the address whose route tells the adapter that reaches the Internet.
    static const char* const RouteProbeAddressSetting;

protected:
    DEVICE_STATE Invoker_RetrieveDeviceState() override;

private:
    explicit EthernetDevice(DeviceManager* manager);

    void Invoker_Start();
    void Invoker_Refresh();
    void Invoker_PollingTimerRoutine();
    void Invoker_Close();
    void Invoker_SetAdapterEnabled(bool enabled);
    void InitializeAttachedDevice();
    QStringList GetOnlyEthernetAdapterGuids();
    bool SetAdapterEnabled(bool enabled);

    // The adapter id of the bound connection; empty when none is bound.
    QString connection_;
    QString lastIpAddress_;
    QString preferredAdapterId_;
};

}
}
}
