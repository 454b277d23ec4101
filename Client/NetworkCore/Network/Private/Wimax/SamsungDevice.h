#pragma once

#include "Network/Private/Wimax/CommonApiDeviceImpl.h"

namespace Tovik {
namespace Network {
namespace Private {

// Samsung's WiMAX modems E100 and U200: Samsung's own install folder, device and software
// information, LED mode, a switch-off that keeps the radio on, a timed network search that reads
// the network list and link status itself, the storage interface switched off through the device
// utility, and the arguments of the external firmware update.
class SamsungDevice : public CommonApiDeviceImpl<SamsungDevice>
{
public:
    ~SamsungDevice() override;

    static SamsungDevice* CreateInstance(DeviceManager* manager, const QString& expectedDriverVersion);
    static SamsungDevice* GetInstance();

    DEVICE_KIND GetKind() const override { return DEVICE_KIND_Samsung; }
    void Initialize() override;
    void Start() override;
    void StartScanning() override;
    bool TurnOn() override;
    bool TurnOff() override;
    void UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics) override;
    bool IsLedSupported() const override { return true; }
    bool IsExternalFirmwareUpdateSupported() const override { return false; }
    void SetLedMode(bool enabled) override;
    QString GetExternalFirmwareUpdateArguments() const override;
    QString GetDeviceName() const override;
    bool IsThresholdLimitationSupported() const override { return true; }

    static const char* const UpgradeCode;

protected:
    QString GetLibraryPath() const override;
    QString GetLibraryRegistryKey() const override { return QString(); }
    void ProcessDeviceAppeared() override;
    void CheckVersions(const DeviceInfo& info) override;
    DEVICE_STATE DeviceStatusToDeviceState(int status) override;
    void Invoker_NetworkSearchTimerRoutine();

private:
    SamsungDevice(DeviceManager* manager, const QString& expectedDriverVersion);

    void Invoker_StartSearchTimer();
    void ResetSearch(bool softwareOff);
    void ReportSearchResult(const QString& name, const QString& baseStationId, quint8 cinr, quint8 rssi);

    int (*GetLEDMode_)(CommonApiDeviceId*, int*) = nullptr;
    int (*SetLEDMode_)(CommonApiDeviceId*, int, int) = nullptr;
    RecordFn* GetSoftwareInformation_ = nullptr;

    QString expectedDriverVersion_;
    QString samsungFolder_;
    bool ledMode_;
    bool softwareOff_;
    quint32 searchStart_;
};

}
}
}
