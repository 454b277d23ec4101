#pragma once

#include "Network/Private/DeviceOverrides.h"
#include "System/DynamicLibrary.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace Tovik {
namespace Network {
namespace Private {

// One Intel Wi-Fi adapter through the vendor's Wi-Fi library: presence, radio, association, the
// networks of a periodic scan, signal and traffic. It neither connects nor disconnects.
class MurocDevice : public Device
{
public:
    // The request header the library checks: {120, size of the answer record, 0, 0}.
    struct IntelWifiHeader
    {
        uint32_t version;
        uint32_t size;
        uint32_t reserved1;
        uint32_t reserved2;
    };
    // An event as the library passes it: the adapter's MAC first, the type at byte 8.
    struct IntelEvent
    {
        unsigned char mac[8];
        uint32_t type;
        unsigned char reserved[12];
    };
    using IntelEventCallback = void (*)(IntelEvent event, void* context);
    struct IntelCallbackRegistration
    {
        IntelEventCallback routine;
        void* context;
    };

    enum INTEL_EVENT_TYPE : uint32_t
    {
        INTEL_WIFI_LINK_UP_EVENT = 256,
        INTEL_WIFI_LINK_DOWN_EVENT = 257,
        INTEL_WIFI_RF_TOGGLE_EVENT = 258,
        INTEL_WIFI_BIND_EVENT = 259,
        INTEL_WIFI_UNBIND_EVENT = 260,
        INTEL_WIFI_ADAPTER_STATE_EVENT = 264,
    };

    ~MurocDevice() override;

    static MurocDevice* CreateInstance(DeviceManager* manager);

    DEVICE_KIND GetKind() const override { return DEVICE_KIND_Muroc; }
    void Initialize() override;
    void Deinitialize() override;
    bool IsInitialized() const override { return library_.IsLoaded(); }
    void Start() override;
    void Refresh(bool force) override;
    bool TryClose() override { return false; }
    void StartScanning() override { }
    void StartConnecting(const QString&) override { }
    bool StartDisconnecting() override { return false; }
    bool TurnOn() override { return SetRadio(true); }
    bool TurnOff() override { return SetRadio(false); }
    System::DateTime GetConnectedTime() override { return System::DateTime::Now(); }
    TOVIK_DEVICE_STATISTICS_OVERRIDES
    bool IsReadyToConnectSupported() const override { return true; }
    bool IsManualScanSupported() const override { return false; }
    bool IsTurnOffSupported() const override { return true; }
    QString RetrieveDefaultGateway() override { return QString(); }
    QString RetrieveIpAddress() override;
    QStringList GetAvailableNetworks() const override;
    QString GetExternalConnectionProfileName(const QString&, const QString&) override { return QString(); }
    QString GetExternalConnectionAdapterId() const override { return QString(); }
    QString GetDeviceName() const override { return QString(); }
    void ProcessGlobalIpAddressChanged() override;
    QString GetExclusivityId() const override;

    static QString INTEL_EVENT_TYPE_ToString(uint32_t type);
    static QString MUROC_RET_ToString(uint32_t result);

protected:
    DEVICE_STATE Invoker_RetrieveDeviceState() override;

private:
    explicit MurocDevice(DeviceManager* manager);

    bool LoadLibrary();
    bool BindFunctions();
    void InitializeAttachedDevice();
    bool IsWifiNetworkAvailable() const;
    bool HasWifiMac(const unsigned char (&mac)[7]) const;
    bool SetRadio(bool on);
    // The association record; false when the call failed.
    bool RetrieveAssociation(
        int32_t adapter, bool traced, QByteArray& ssid, bool& associated, std::array<unsigned char, 6>* bssid);
    void ScanInvoker_RefreshWifiNetworksTimerRoutine();
    static void IntelEventRoutine(IntelEvent event, void* context);
    void ProcessEvent(const IntelEvent& event);

    uint32_t (*UninitializeMurocApi_)() = nullptr;
    uint32_t (*RegisterIntelCallback_)(const IntelCallbackRegistration* registration) = nullptr;
    uint32_t (*DeregisterIntelCallback_)(IntelEventCallback routine) = nullptr;
    uint32_t (*WifiGetAdapterList_)(const IntelWifiHeader* header, void** list) = nullptr;
    uint32_t (*WifiGetAssociationInfo_)(int32_t adapter, const IntelWifiHeader* header, void* record) = nullptr;
    uint32_t (*WifiGetVersionInfo_)(int32_t adapter, const IntelWifiHeader* header, void* record) = nullptr;
    uint32_t (*FreeListMemory_)(void* list) = nullptr;
    uint32_t (*GetRadioState_)(int32_t adapter, int32_t* on) = nullptr;
    uint32_t (*GetHwRadioState_)(int32_t adapter, int32_t* on) = nullptr;
    uint32_t (*SetRadioState_)(int32_t adapter, int32_t on) = nullptr;
    uint32_t (*GetAdapterState_)(int32_t adapter, int32_t* enabled) = nullptr;
    uint32_t (*GetSignalParameters_)(int32_t adapter, void* record, uint32_t size) = nullptr;
    uint32_t (*GetScanList_)(int32_t adapter, void** list, uint32_t* size) = nullptr;

    System::DynamicLibrary library_;
    bool apiUp_; // between the callback's registration and the library's uninitialisation
    QSharedPointer<System::SingleThreadSynchronizeInvoke> scanWorker_;
    int32_t adapter_;
    std::array<unsigned char, 6> mac_;
    QString exclusivityId_;
    QStringList availableNetworks_;
    int bestSignalPercent_;
    int bestSignalStrength_;
    QString lastIpAddress_;
};

}
}
}
