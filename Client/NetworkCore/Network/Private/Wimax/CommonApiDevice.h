#pragma once

#include "Network/Private/CallTrace.h"
#include "Network/Private/DeviceOverrides.h"
#include "Network/Private/Wimax/CommonApiRecords.h"
#include "Network/WimaxApiDeviceStatus.h"
#include "System/DynamicLibrary.h"

#include <QString>

namespace Tovik {
namespace Network {
namespace Private {

// The common part of the WiMAX back-ends: a card driven through a chip vendor's Common API
// library. The library's notifications arrive on its own threads and are posted to the worker.
class CommonApiDevice : public Device
{
public:
    using InsertRemoveCallback = void (*)(CommonApiDeviceId*, bool);
    using PowerCallback = void (*)(CommonApiDeviceId*, int);
    using ConnectCallback = void (*)(CommonApiDeviceId*, int);
    using StatusCallback = void (*)(CommonApiDeviceId*, int, int, int);

    ~CommonApiDevice() override;

    void Initialize() override;
    void Deinitialize() override;
    bool IsInitialized() const override;
    void Start() override;
    void Refresh(bool force) override;
    bool TryClose() override;
    void StartConnecting(const QString& network) override;
    bool StartDisconnecting() override;
    bool TurnOn() override;
    bool TurnOff() override;
    // Since when the card is connected, by the vendor's "GetConnectionTime"; now when that is not known.
    System::DateTime GetConnectedTime() override;
    TOVIK_DEVICE_STATISTICS_OVERRIDES
    bool IsReadyToConnectSupported() const override { return true; }
    bool IsManualScanSupported() const override { return true; }
    QString RetrieveDefaultGateway() override;
    QString RetrieveIpAddress() override;
    void ProcessGlobalIpAddressChanged() override;

    // The forwarders' targets, called on the library's threads: they log and post to the worker.
    void DeviceInsertRemoveRoutine(CommonApiDeviceId* id, bool cardPresence);
    void ConnectToNetworkRoutine(CommonApiDeviceId* id, int response);
    void DeviceStatusChangeRoutine(CommonApiDeviceId* id, int status, int reason, int progress);
    void ControlPowerManagementRoutine(CommonApiDeviceId* id, int powerState);

protected:
    explicit CommonApiDevice(DeviceManager* manager);

    DEVICE_STATE Invoker_RetrieveDeviceState() override;

    virtual QString GetLibraryPath() const;
    virtual QString GetLibraryRegistryKey() const = 0;
    virtual void SetInitialized(bool initialized);
    virtual bool SubscribeInsertRemoveNotification(const CommonApiDeviceId& id) = 0;
    virtual void UnsubscribeInsertRemoveNotification(const CommonApiDeviceId& id) = 0;
    virtual bool SubscribeDeviceNotifications(const CommonApiDeviceId& id) = 0;
    virtual void UnsubscribeDeviceNotifications(const CommonApiDeviceId& id) = 0;
    virtual void ProcessPermissionDenied();
    virtual void ProcessDeviceAppeared() = 0;
    virtual void CheckVersions(const DeviceInfo& info) = 0;
    virtual void Invoker_Refresh();
    virtual void Invoker_ProcessDeviceInsertRemove(bool cardPresence);
    virtual void Invoker_ProcessConnectToNetwork(quint8 deviceIndex, int response);
    virtual void Invoker_ProcessDeviceStatusChange(quint8 deviceIndex, int status, int reason, int progress);
    virtual void Invoker_ProcessControlPowerManagement(quint8 deviceIndex, int powerState);
    virtual DEVICE_STATE DeviceStatusToDeviceState(int status);

    // Calls an entry point that may be missing (FAILED then), logged with its result and duration.
    template <typename F, typename... A> int Call(const QString& text, F* function, A... args) const
    {
        int result = WIMAX_API_RET_FAILED;
        CallTrace<int> trace(ShortName(), text, result, &WIMAX_API_RET_ToString);
        if (function)
            result = function(args...);
        return result;
    }
    // The same, not logged (the polling calls).
    template <typename F, typename... A> static int CallQuietly(F* function, A... args)
    {
        return function ? function(args...) : int(WIMAX_API_RET_FAILED);
    }
    // True for a call that succeeded; a refused permission is reported on the way.
    bool Succeeded(int result);

    // Reads a record of the card and parses it. When either fails, a refused permission is
    // reported and any other failure closes the card; false then.
    template <typename F, typename Parse, typename Out>
    bool ReadCardRecord(const QString& text, F* function, CommonApiDeviceId* id, int size, Parse parse, Out* out)
    {
        QByteArray record = MakeCommonApiRecord(size);
        const int result = Call(text, function, id, static_cast<void*>(record.data()));
        if (result == WIMAX_API_RET_SUCCESS && parse(record, out))
            return true;
        if (result == WIMAX_API_RET_PERMISSION_DENIED)
            ProcessPermissionDenied();
        else
            TryClose();
        return false;
    }

    // A copy of the kept record for a per-device call: the current index, last word 1.
    CommonApiDeviceId CurrentDeviceId() const;
    CommonApiDeviceId KeptDeviceId() const;
    bool IsCardOpen() const;
    DEVICE_STATE ReadState() const;
    // Binds a vendor entry point; a missing one stays null and its calls fail.
    template <typename F> void BindOptional(const char* name, F*& function) { library_.TryGetFunction(name, function); }
    System::DynamicLibrary& GetLibrary() { return library_; }
    // Initialize of this class, then `bindVendor` binds the vendor's own entry points: the device
    // counts as initialised only once both are done.
    template <typename Bind> void InitializeVendor(Bind bindVendor)
    {
        CommonApiDevice::Initialize();
        if (!IsInitialized())
            return;
        SetInitialized(false);
        BindOptional("CmdNetworkSearch", CmdNetworkSearch_);
        BindOptional("GetConnectionTime", GetConnectionTime_);
        bindVendor();
        SetInitialized(true);
    }
    // Whether a search may be asked for: the library is open and the card neither refused nor off.
    bool MaySearch() const;
    // Asks the card for a network search by the vendor's "CmdNetworkSearch"; the call's result.
    int RequestSearch();
    void StartRefreshRetries();
    // A network-search response's result: the first preferred network, else at progress 100 the
    // first that is not ignored.
    bool ChooseSearchResult(const void* list, quint32 listSize, quint32 progress, NspRecord* result);

    // Version checks of the vendor classes.
    void CheckVersion(const QString& kind, const System::Version& installed, const System::Version& expected) const;
    void CheckVersionText(const QString& kind, const QString& installed, const QString& expected) const;
    // The folder of the program, where the vendors' libraries and programs are looked for.
    static QString GetVendorRoot();

    using ApiDeviceFn = int(CommonApiDeviceId*);
    using SubscribeInsertRemoveFn = int(CommonApiDeviceId*, InsertRemoveCallback);
    using SubscribePowerFn = int(CommonApiDeviceId*, PowerCallback);
    using SubscribeConnectFn = int(CommonApiDeviceId*, ConnectCallback);
    using SubscribeStatusFn = int(CommonApiDeviceId*, StatusCallback);
    using RecordFn = int(CommonApiDeviceId*, void*);
    using ListFn = int(CommonApiDeviceId*, void*, quint32*);

    ApiDeviceFn* WiMaxAPIOpen_ = nullptr;
    ApiDeviceFn* CmdNetworkSearch_ = nullptr;
    int (*GetConnectionTime_)(CommonApiDeviceId*, double*) = nullptr;
    ListFn* GetListDevice_ = nullptr;
    ApiDeviceFn* WiMaxDeviceOpen_ = nullptr;
    ApiDeviceFn* WiMaxDeviceClose_ = nullptr;
    ApiDeviceFn* WiMaxAPIClose_ = nullptr;
    ListFn* GetNetworkList_ = nullptr;
    int (*CmdConnectToNetwork_)(CommonApiDeviceId*, const ushort*, quint32, const ushort*) = nullptr;
    ApiDeviceFn* CmdDisconnectFromNetwork_ = nullptr;
    int (*GetDeviceStatus_)(CommonApiDeviceId*, int*, int*) = nullptr;
    RecordFn* GetDeviceInformation_ = nullptr;
    int (*CmdControlPowerManagement_)(CommonApiDeviceId*, int) = nullptr;
    RecordFn* GetLinkStatus_ = nullptr;
    RecordFn* GetStatistics_ = nullptr;
    RecordFn* GetConnectedNSP_ = nullptr;
    SubscribeInsertRemoveFn* SubscribeDeviceInsertRemove_ = nullptr;
    ApiDeviceFn* UnsubscribeDeviceInsertRemove_ = nullptr;
    SubscribePowerFn* SubscribeControlPowerManagement_ = nullptr;
    ApiDeviceFn* UnsubscribeControlPowerManagement_ = nullptr;
    SubscribeConnectFn* SubscribeConnectToNetwork_ = nullptr;
    ApiDeviceFn* UnsubscribeConnectToNetwork_ = nullptr;
    SubscribeStatusFn* SubscribeDeviceStatusChange_ = nullptr;
    ApiDeviceFn* UnsubscribeDeviceStatusChange_ = nullptr;

    // The subscription slots' common part, shared by the template.
    bool SubscribeCommonDeviceNotifications(
        const CommonApiDeviceId& id, ConnectCallback connect, StatusCallback status, PowerCallback power);
    void UnsubscribeCommonDeviceNotifications(const CommonApiDeviceId& id);
    bool SubscribeInsertRemove(const CommonApiDeviceId& id, InsertRemoveCallback callback);
    void UnsubscribeInsertRemove(const CommonApiDeviceId& id);

private:
    void Invoker_StartRefreshRetries();
    void RefreshRetryTimerRoutine();
    void Invoker_CreateTimer();
    bool TakeTrafficBaseline();
    // The radio on or off; a refusal for want of rights is handled and counts as done.
    bool SetPower(int powerState, const char* stateName);

    System::DynamicLibrary library_;
    bool initialized_;
    CommonApiDeviceId deviceId_;
    bool connectInProgress_;
    quint64 lastReceived_;
    quint64 lastSent_;
    QString lastIpAddress_;
    unsigned refreshRetryTimer_;
    int refreshRetriesLeft_;
    int lastConnectionProgress_;
};

}
}
}
