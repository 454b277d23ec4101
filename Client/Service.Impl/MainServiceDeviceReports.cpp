/*
 * Takes the device manager's reports of changed device details, battery and address and turns them
 * into messages for the clients. Each report is handled in two steps: a DeviceManager_ handler
 * logs it and posts it through the invoker, then the matching Invoker_ method compares its kind
 * with the current main, wifi and fixed kinds. Those kinds and the statistics records are shared
 * state, used here under lock_. The role is judged when the posted call runs, so a device replaced
 * in the meantime no longer counts as current.
 */
#include "MainService.h"

#include "Communication/VozidProxy.h"
#include "CoreJsPluginComponent.h"
#include "Network/Device.h"
#include "Network/NetworkProfileManager.h"
#include "NetworkProfileComponent.h"
#include "Scripting/CoreJsPluginManager.h"
#include "Scripting/ServiceApplicationProxy.h"
#include "ServiceFacade.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "System/Type.h"

// Device description, battery and address reports: which clients' view they change depends on
// which of the current devices raised them.

namespace Tovik {

using namespace Network;
using Communication::VozidProxy;
using System::Lock;

namespace {

QString DeviceName(Device* device) { return device ? System::Type::GetShortName(*device) : QStringLiteral("null"); }

}

// Reads the country code and the first two digits of the network code as one decimal number:
// "262011234567890" gives 26201. An empty or non-numeric start gives 0, so callers get 0 for "no
// network known".
unsigned int MainService::NetworkIdOfImsi(const QString& imsi)
{
    bool ok = false;
    const unsigned int id = imsi.left(5).toUInt(&ok, 10);
    return ok ? id : 0;
}

void MainService::DeviceManager_DeviceInfoChanged(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_DeviceInfoChanged(device = " << DeviceName(DeviceOfKind(kind)) << ")");
    // The local shared pointer keeps the invoker alive during the call. With no invoker the report
    // is dropped after its log line.
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(DEVICE_KIND)>(this, &MainService::Invoker_ProcessDeviceInfoChanged), kind);
}

void MainService::DeviceManager_BatteryStatusChanged(DEVICE_KIND kind, bool isDischarging, int batteryLevel)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_BatteryStatusChanged(device = "
        << DeviceName(DeviceOfKind(kind)) << ", isDischarging = " << (isDischarging ? "True" : "False")
        << ", batteryLevel = " << batteryLevel << ")");
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(DEVICE_KIND, bool, int)>(this, &MainService::Invoker_ProcessBatteryStatusChanged),
            kind, isDischarging, batteryLevel);
}

void MainService::DeviceManager_IpAddressChanged(DEVICE_KIND kind, QString ipAddress)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_IpAddressChanged(device = " << DeviceName(DeviceOfKind(kind))
                                                                           << ", ipAddress = " << ipAddress << ")");
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(DEVICE_KIND, QString)>(this, &MainService::Invoker_ProcessIpAddressChanged), kind,
            ipAddress);
}

// The role checks are separate ifs, not a chain, so each role that holds this kind gets its own
// message. The statistics at the end are updated for a device in no current role too.
void MainService::Invoker_ProcessDeviceInfoChanged(DEVICE_KIND kind)
{
    Device* device = DeviceOfKind(kind);
    Lock lock(lock_);
    // With no device of this kind an empty DeviceInfo is sent on, which replaces the details of
    // the device that is gone.
    const DeviceInfo info = device ? device->GetDeviceInfo() : DeviceInfo();
    if (kind == currentMainDeviceKind_) {
        VozidProxy::InvokeAsyncAll(QStringLiteral("SetDeviceInfoMain"), info);
        // The profile manager gets the network id taken from the new IMSI; an IMSI that cannot be
        // read reaches it as 0.
        if (const std::shared_ptr<NetworkProfileManager> profiles = NetworkProfileComponent::GetManager())
            profiles->ProcessNetworkIdChanged(NetworkIdOfImsi(info.GetImsi()));
        if (const std::shared_ptr<Scripting::CoreJsPluginManager> plugins = CoreJsPluginComponent::GetManager())
            plugins->GetApplication()->SetDeviceInfo(info);
    }
    if (kind == currentWifiDeviceKind_)
        VozidProxy::InvokeAsyncAll(QStringLiteral("SetDeviceInfoWifi"), info);
    if (kind == currentFixedDeviceKind_)
        VozidProxy::InvokeAsyncAll(QStringLiteral("SetDeviceInfoFixed"), info);
    if (const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager())
        if (statistics->IsStarted())
            statistics->UpdateDeviceInfo(info);
}

void MainService::Invoker_ProcessBatteryStatusChanged(DEVICE_KIND kind, bool isDischarging, int batteryLevel)
{
    TOVIK_LOG_INFO("MainService::Invoker_ProcessBatteryStatusChanged(device = "
        << DeviceName(DeviceOfKind(kind)) << ", isDischarging = " << (isDischarging ? "True" : "False")
        << ", batteryLevel = " << batteryLevel << ")");
    Lock lock(lock_);
    // The message carries no device kind, so a report from a device that is neither the main nor
    // the wifi one must stop here, or clients would take its level for the current device's.
    if (kind == currentMainDeviceKind_ || kind == currentWifiDeviceKind_)
        VozidProxy::InvokeAsyncAll(QStringLiteral("SetBatteryStatus"), isDischarging, batteryLevel);
}

void MainService::Invoker_ProcessIpAddressChanged(DEVICE_KIND kind, QString ipAddress)
{
    TOVIK_LOG_INFO("MainService::Invoker_ProcessIpAddressChanged(device = " << DeviceName(DeviceOfKind(kind))
                                                                            << ", ipAddress = " << ipAddress << ")");
    {
        Lock lock(lock_);
        // Leaves the whole method, not just the locked block: a device in no current role changes
        // neither a record nor the statistics below.
        if (kind != currentMainDeviceKind_ && kind != currentWifiDeviceKind_ && kind != currentFixedDeviceKind_)
            return;
        if (DeviceKindHelper::IsMainDeviceKind(kind)) {
            MainRecord().UpdateIpAddress(ipAddress);
            // A NetworkStatistics value is built from the record while lock_ is held, so the
            // message starts from the record with its new address.
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsMain"), NetworkStatistics(MainRecord()));
        } else if (DeviceKindHelper::IsWifiDeviceKind(kind)) {
            networkStatisticsWifi_.UpdateIpAddress(ipAddress);
            VozidProxy::InvokeAsyncAll(
                QStringLiteral("SetNetworkStatisticsWifi"), NetworkStatistics(networkStatisticsWifi_));
        } else if (DeviceKindHelper::IsFixedDeviceKind(kind)) {
            networkStatisticsFixed_.UpdateIpAddress(ipAddress);
            VozidProxy::InvokeAsyncAll(
                QStringLiteral("SetNetworkStatisticsFixed"), NetworkStatistics(networkStatisticsFixed_));
        }
    }
    if (ipAddress.isEmpty() || ipAddress.startsWith(QLatin1String("169.254."))
        || !DeviceKindHelper::IsMainDeviceKind(kind))
        return;
    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    Device* device = DeviceOfKind(kind);
    if (statistics && device && statistics->IsStarted())
        statistics->SetCurrentIpAddress(device->RetrieveDefaultGateway());
}

}
