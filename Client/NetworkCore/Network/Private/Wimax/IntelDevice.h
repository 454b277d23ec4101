#pragma once

#include "Network/Private/Wimax/CommonApiDeviceImpl.h"

namespace Tovik {
namespace Network {
namespace Private {

// The WiMAX part of Intel's combined WiMAX/Wi-Fi cards: the library found through the registry,
// network search, connection and coexistence modes kept at manual connection and MODE_XOR, model
// detection, and the exclusivity pair with the card's Wi-Fi adapter.
class IntelDevice : public CommonApiDeviceImpl<IntelDevice>
{
public:
    ~IntelDevice() override;

    static IntelDevice* CreateInstance(
        DeviceManager* manager, const QString& expectedEpDriverVersion, const QString& expectedKpDriverVersion);
    static IntelDevice* GetInstance();

    DEVICE_KIND GetKind() const override { return DEVICE_KIND_Intel; }
    void Initialize() override;
    void Start() override;
    void StartScanning() override;
    QString GetDeviceName() const override;
    bool IsThresholdLimitationSupported() const override { return true; }
    QString GetExclusivityId() const override;
    bool CheckExclusivity(const QString& ownId, const QString& otherId) const override;

    // Library callbacks, on the library's threads.
    void CoexistenceModeUpdateRoutine(CommonApiDeviceId* id, int mode);
    void ConnectionModeUpdateRoutine(CommonApiDeviceId* id, int mode);
    void NetworkSearchRoutine(CommonApiDeviceId* id, const void* list, quint32 listSize, quint32 searchProgress);

protected:
    QString GetLibraryRegistryKey() const override
    {
        return QStringLiteral("SOFTWARE\\WiMax\\CommonAPI\\Libs\\Intel\\Besor");
    }
    bool SubscribeDeviceNotifications(const CommonApiDeviceId& id) override;
    void UnsubscribeDeviceNotifications(const CommonApiDeviceId& id) override;
    void ProcessDeviceAppeared() override;
    void CheckVersions(const DeviceInfo& info) override;
    virtual void Invoker_ProcessCoexistenceModeUpdate(quint8 deviceIndex, int mode);
    virtual void Invoker_ProcessConnectionModeUpdate(quint8 deviceIndex, int mode);

private:
    IntelDevice(DeviceManager* manager, const QString& expectedEpDriverVersion, const QString& expectedKpDriverVersion);

    bool KeepModes(const CommonApiDeviceId& card);
    void SetSearchStart();

    using ModeCallback = void (*)(CommonApiDeviceId*, int);
    using SearchCallback = void (*)(CommonApiDeviceId*, const void*, quint32, quint32);
    static void CoexistenceForwarder(CommonApiDeviceId* id, int mode);
    static void ConnectionModeForwarder(CommonApiDeviceId* id, int mode);
    static void NetworkSearchForwarder(CommonApiDeviceId* id, const void* list, quint32 listSize, quint32 progress);

    int (*SetCoexistenceMode_)(CommonApiDeviceId*, int) = nullptr;
    int (*GetCoexistenceMode_)(CommonApiDeviceId*, int*) = nullptr;
    int (*SetConnectionMode_)(CommonApiDeviceId*, int) = nullptr;
    int (*GetConnectionMode_)(CommonApiDeviceId*, int*) = nullptr;
    int (*SubscribeCoexistenceModeUpdate_)(CommonApiDeviceId*, ModeCallback) = nullptr;
    ApiDeviceFn* UnsubscribeCoexistenceModeUpdate_ = nullptr;
    int (*SubscribeNetworkSearch_)(CommonApiDeviceId*, SearchCallback) = nullptr;
    ApiDeviceFn* UnsubscribeNetworkSearch_ = nullptr;
    int (*SubscribeConnectionModeUpdate_)(CommonApiDeviceId*, ModeCallback) = nullptr;
    ApiDeviceFn* UnsubscribeConnectionModeUpdate_ = nullptr;

    QString expectedEpDriverVersion_;
    QString expectedKpDriverVersion_;
    quint32 searchStart_;
};

}
}
}
