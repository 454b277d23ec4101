/*
 * Runs manual network selection on the current main device and spreads changes of the dial-up
 * profiles. Client requests are posted through the invoker and give no direct result: the outcome
 * comes later as a completion message, sent at once as a failure if the device cannot start.
 * Completions raised by a device are posted as well and reach the clients only if that device is
 * still the main one. Profile changes are saved first, then told to the clients, and last the
 * active profile is handed to the main device.
 */
#include "MainService.h"

#include "Communication/VozidProxy.h"
#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "Network/NetworkProfileManager.h"
#include "NetworkProfileComponent.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "System/Type.h"

// Manual network selection through the current main device, and the dial-up profile
// notifications: clients told, the device given the active profile, the store saved.

namespace Tovik {

using namespace Network;
using Communication::VozidProxy;
using System::Lock;

namespace {

QString DeviceName(Device* device) { return device ? System::Type::GetShortName(*device) : QStringLiteral("null"); }

}

void MainService::SelectNetwork(quint32 networkId)
{
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(System::Delegate<void(quint32)>(this, &MainService::Invoker_SelectNetwork), networkId);
}

void MainService::RetrieveNetworkList()
{
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(System::Delegate<void()>(this, &MainService::Invoker_RetrieveNetworkList));
}

void MainService::SetFixedPreferredAdapterId(QString adapterId)
{
    TOVIK_LOG_INFO("MainService::SetFixedPreferredAdapterId(adapterId = " << adapterId << ")");
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(QString)>(this, &MainService::Invoker_SetFixedPreferredAdapterId), adapterId);
}

// The clients wait for a completion message. When the retrieval starts, the device's own
// completion event brings it; when there is no device or it refuses, nothing else would, so a
// failure with an empty network map is sent here.
void MainService::Invoker_RetrieveNetworkList()
{
    Device* device = GetCurrentMainDevice();
    if (!device || !device->StartNetworkListRetrieval())
        VozidProxy::InvokeAsyncAll(QStringLiteral("ProcessNetworkListRetrievalCompleted"), false, NetworkMap());
}

void MainService::Invoker_SelectNetwork(quint32 networkId)
{
    Device* device = GetCurrentMainDevice();
    // As with the list, a selection that never started must still be answered, or the clients
    // would go on waiting.
    if (!device || !device->StartNetworkSelection(networkId))
        VozidProxy::InvokeAsyncAll(QStringLiteral("ProcessNetworkSelectionCompleted"), false);
}

void MainService::DeviceManager_NetworkListRetrievalCompleted(DEVICE_KIND kind, bool success, NetworkMap networks)
{
    TOVIK_LOG_INFO(
        "MainService::DeviceManager_NetworkListRetrievalCompleted(device = " << DeviceName(DeviceOfKind(kind)) << ")");
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(System::Delegate<void(DEVICE_KIND, bool, NetworkMap)>(
                                 this, &MainService::Invoker_ProcessNetworkListRetrievalCompleted),
            kind, success, networks);
}

void MainService::DeviceManager_NetworkSelectionCompleted(DEVICE_KIND kind, bool success)
{
    TOVIK_LOG_INFO(
        "MainService::DeviceManager_NetworkSelectionCompleted(device = " << DeviceName(DeviceOfKind(kind)) << ")");
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(DEVICE_KIND, bool)>(this, &MainService::Invoker_ProcessNetworkSelectionCompleted),
            kind, success);
}

void MainService::Invoker_ProcessNetworkListRetrievalCompleted(DEVICE_KIND kind, bool success, NetworkMap networks)
{
    Lock lock(lock_);
    // The main device may have changed between the event and this call. A list from the former one
    // is dropped, as its networks say nothing about the new device.
    if (kind == currentMainDeviceKind_)
        VozidProxy::InvokeAsyncAll(QStringLiteral("ProcessNetworkListRetrievalCompleted"), success, networks);
}

void MainService::Invoker_ProcessNetworkSelectionCompleted(DEVICE_KIND kind, bool success)
{
    Lock lock(lock_);
    // The message holds only success or failure, with no device named, so the result of a device
    // that is no longer the main one has to be held back here.
    if (kind == currentMainDeviceKind_)
        VozidProxy::InvokeAsyncAll(QStringLiteral("ProcessNetworkSelectionCompleted"), success);
}

// Looks up the profile anew at each call, so the device gets what the manager holds after the
// save, including a change that the save took back. Without either manager or a main device it
// does nothing.
void MainService::GiveActiveProfileToMainDevice()
{
    const std::shared_ptr<NetworkProfileManager> profiles = NetworkProfileComponent::GetManager();
    const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager();
    if (!profiles || !devices)
        return;
    const NetworkProfile profile = profiles->GetProfile(profiles->GetActiveProfileId());
    if (Device* device = devices->GetCurrentMainDevice())
        device->SetNetworkProfile(profile);
}

// Profiles hold the user's access credentials: only entitled clients get them. The store is on disk
// before a client hears of a change, so a crash never takes back what a client was shown.
void MainService::NetworkProfileManager_ProfileListUpdated()
{
    const std::shared_ptr<NetworkProfileManager> profiles = NetworkProfileComponent::GetManager();
    if (!profiles)
        return;
    {
        // Raised on a client's thread and on the service's own: a client is shown only a list that
        // is on disk (one it was shown must survive a crash), and a later notice a later list.
        static System::CriticalSection order;
        // Held over both the save and the posting. If it covered the save alone, two threads could
        // save lists A then B but post B then A, and clients would end up showing the older one.
        Lock lock(order);
        bool takenBack = false;
        // The list to send comes from the same call that saves. Fetching it separately could pick
        // up a change made after the save, which is not yet on disk.
        const QList<NetworkProfile> saved = profiles->SaveAndGetAllProfiles(
            NetworkProfileComponent::StorePath(ServiceSettings::GetInstallLocation()), nullptr, &takenBack);
        // One loop over a snapshot of the clients, so each client that gets the list also gets the
        // failure notice, and gets it after the list it explains.
        for (const QSharedPointer<VozidProxy>& vozid : VozidProxy::Snapshot()) {
            vozid->InvokeAsync(QStringLiteral("NotifyNetworkProfileListUpdated"), saved);
            // The list no longer holds what a client asked for: its user must hear why.
            if (takenBack)
                vozid->InvokeAsync_ProcessNetworkProfileSaveFailed();
        }
    }
    // Runs after the ordering lock is released, so a slow device does not hold up the next profile
    // notice.
    GiveActiveProfileToMainDevice();
}

void MainService::NetworkProfileManager_ActiveProfileUpdated()
{
    const std::shared_ptr<NetworkProfileManager> profiles = NetworkProfileComponent::GetManager();
    if (!profiles)
        return;
    bool takenBack = false;
    profiles->Save(NetworkProfileComponent::StorePath(ServiceSettings::GetInstallLocation()), &takenBack);
    // The id is read after the save, not before: if the save took the change back, clients are
    // told the profile that is active now, and the failure notice follows.
    VozidProxy::InvokeAsyncAll(QStringLiteral("NotifyNetworkProfileActivated"), profiles->GetActiveProfileId());
    if (takenBack)
        VozidProxy::InvokeAsyncAll(&VozidProxy::InvokeAsync_ProcessNetworkProfileSaveFailed);
    GiveActiveProfileToMainDevice();
}

}
