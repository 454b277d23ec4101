/*
 * Drives a WiMAX card through a library loaded at run time and turns its answers into device
 * states. Initialize has to succeed before Start can open the library's API; after that, refreshes
 * list the cards and keep one of them open. Library callbacks copy their arguments and queue an
 * Invoker_ method on the worker, which does the real work. The card id, the device index and the
 * traffic totals are shared under the device lock, which is released before the library is called.
 * Index 0 means that no card is open. A denied permission ends in ProcessPermissionDenied, which
 * closes both card and API.
 */
#include "Network/Private/Wimax/CommonApiDevice.h"

#include "Network/DeviceManager.h"
#include "Network/IpHelper.h"
#include "Network/Private/SystemNames.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Logger.h"
#include "System/RegistryUtils.h"

#include <QDir>

namespace Tovik {
namespace Network {
namespace Private {

namespace {

// Ten tries 3000 ms apart follow a missing card for about 30 seconds.
const int kRefreshRetries = 10;
const int kRefreshRetryIntervalMs = 3000;
// Room offered in the first GetListDevice call; Invoker_Refresh asks again with a larger buffer if
// the library wants more.
const int kInitialListEntries = 5;
// No card a library lists stands beyond this: a larger count is the library's fault.
const quint32 kMaxListEntries = 255;
// Marks that no connecting progress is known. Invoker_ProcessConnectToNetwork tests for it before
// it maps a progress value to a phase.
const int kNoConnectionProgress = 7;
// More networks than any search reports; bounds a list the library gives without a length.
const quint32 kMaxNspRecords = 64;

}

CommonApiDevice::CommonApiDevice(DeviceManager* manager)
    : Device(manager)
    , initialized_(false)
    , deviceId_()
    , connectInProgress_(false)
    , lastReceived_(0)
    , lastSent_(0)
    , refreshRetryTimer_(0)
    , refreshRetriesLeft_(0)
    , lastConnectionProgress_(kNoConnectionProgress)
{
}

CommonApiDevice::~CommonApiDevice()
{
    // The worker ends before the library its work calls.
    if (const auto worker = GetWorker())
        worker->Dispose(false);
}

QString CommonApiDevice::GetVendorRoot() { return System::Environment::GetCurrentApplicationDirectory(); }

QString CommonApiDevice::GetLibraryPath() const
{
    // The path is joined from two registry values: Path C:\Vendor and Extension api.dll give
    // C:\Vendor\api.dll. An empty result makes Initialize return with the device unusable.
    const QString key = GetLibraryRegistryKey();
    const QString path = System::RegistryUtils::ReadStringVariable(
        HKEY_LOCAL_MACHINE, key, QStringLiteral("Path"), QString(), System::REGISTRY_REDIRECTION_DEFAULT);
    const QString extension = System::RegistryUtils::ReadStringVariable(
        HKEY_LOCAL_MACHINE, key, QStringLiteral("Extension"), QString(), System::REGISTRY_REDIRECTION_DEFAULT);
    // A folder relative to whatever directory the service runs in is never searched.
    if (path.isEmpty() || extension.isEmpty() || !QDir::isAbsolutePath(QString(path).replace('\\', '/')))
        return QString();
    return System::IO::Path::Combine(path, extension);
}

void CommonApiDevice::SetInitialized(bool initialized)
{
    Lock lock(GetDeviceLock());
    initialized_ = initialized;
}

bool CommonApiDevice::IsInitialized() const
{
    Lock lock(GetDeviceLock());
    return initialized_;
}

void CommonApiDevice::Initialize()
{
    // The flag is lowered first and raised only at the very end, so every early return leaves the
    // device uninitialized and the methods that test the flag do nothing.
    SetInitialized(false);
    const QString path = GetLibraryPath();
    if (path.isEmpty() || !library_.Load(path))
        return;
    struct Entry
    {
        const char* name;
        bool found;
    };
    // One name for the lookup and for the error message.
#define TOVIK_COMMON_API_ENTRY(name)                                                                                   \
    Entry { #name, library_.TryGetFunction(#name, name##_) }
    // All lookups run while the array is built, before any result is examined, so the log names
    // every missing entry and not just the first.
    const Entry entries[] = {TOVIK_COMMON_API_ENTRY(WiMaxAPIOpen), TOVIK_COMMON_API_ENTRY(GetListDevice),
        TOVIK_COMMON_API_ENTRY(WiMaxDeviceOpen), TOVIK_COMMON_API_ENTRY(WiMaxDeviceClose),
        TOVIK_COMMON_API_ENTRY(WiMaxAPIClose), TOVIK_COMMON_API_ENTRY(GetNetworkList),
        TOVIK_COMMON_API_ENTRY(CmdConnectToNetwork), TOVIK_COMMON_API_ENTRY(CmdDisconnectFromNetwork),
        TOVIK_COMMON_API_ENTRY(GetDeviceStatus), TOVIK_COMMON_API_ENTRY(GetDeviceInformation),
        TOVIK_COMMON_API_ENTRY(CmdControlPowerManagement), TOVIK_COMMON_API_ENTRY(GetLinkStatus),
        TOVIK_COMMON_API_ENTRY(GetStatistics), TOVIK_COMMON_API_ENTRY(GetConnectedNSP),
        TOVIK_COMMON_API_ENTRY(SubscribeDeviceInsertRemove), TOVIK_COMMON_API_ENTRY(UnsubscribeDeviceInsertRemove),
        TOVIK_COMMON_API_ENTRY(SubscribeControlPowerManagement),
        TOVIK_COMMON_API_ENTRY(UnsubscribeControlPowerManagement), TOVIK_COMMON_API_ENTRY(SubscribeConnectToNetwork),
        TOVIK_COMMON_API_ENTRY(UnsubscribeConnectToNetwork), TOVIK_COMMON_API_ENTRY(SubscribeDeviceStatusChange),
        TOVIK_COMMON_API_ENTRY(UnsubscribeDeviceStatusChange)};
#undef TOVIK_COMMON_API_ENTRY
    bool complete = true;
    for (const Entry& entry : entries) {
        if (!entry.found) {
            TOVIK_LOG_ERROR(ShortName() << ": The Common API library " << path << " lacks " << entry.name);
            complete = false;
        }
    }
    // Every common entry is called unchecked below: a library without one is not used at all.
    if (!complete) {
        // Pointers found so far lead into the library being unloaded. The flag is still false
        // here, which keeps the methods that test it from calling through them.
        library_.Unload();
        return;
    }
    SetInitialized(library_.IsLoaded());
}

void CommonApiDevice::Start()
{
    if (!IsInitialized())
        return;
    Device::Start();
    // The timer has to exist before a refresh series can start, because
    // Invoker_StartRefreshRetries passes its handle to StartTimer.
    if (const auto worker = GetWorker())
        worker->Invoke(Delegate<void()>(this, &CommonApiDevice::Invoker_CreateTimer));
    CommonApiDeviceId id = {};
    id.structureSize = sizeof(CommonApiDeviceId);
    {
        // Stored before the API is opened, so that KeptDeviceId hands out the same id for later
        // calls. The lock is needed because the worker copies this id too.
        Lock lock(GetDeviceLock());
        deviceId_ = id;
    }
    int result = Call(QStringLiteral("WiMaxAPIOpen()"), WiMaxAPIOpen_, &id);
    if (result != WIMAX_API_RET_PERMISSION_DENIED) {
        SubscribeInsertRemoveNotification(KeptDeviceId());
        return;
    }
    // The first try went out with privilege 0. Only a denial leads to this second one with 1, and
    // a second denial puts the device into the PermissionDenied state.
    id.privilege = 1;
    {
        Lock lock(GetDeviceLock());
        deviceId_ = id;
    }
    result = Call(QStringLiteral("WiMaxAPIOpen()"), WiMaxAPIOpen_, &id);
    if (result == WIMAX_API_RET_PERMISSION_DENIED)
        ProcessPermissionDenied();
}

void CommonApiDevice::Invoker_CreateTimer() { refreshRetryTimer_ = GetWorker()->CreateTimer(); }

void CommonApiDevice::Refresh(bool force)
{
    if (!IsInitialized())
        return;
    const auto worker = GetWorker();
    if (!worker)
        return;
    // One refresh runs on the worker first. The state test below counts on it being finished: the
    // timed retries are added only if the caller insists and that refresh has not brought up a
    // card.
    worker->Invoke(Delegate<void()>(this, &CommonApiDevice::Invoker_Refresh));
    if (force && !DeviceStateHelper::IsDeviceInitialized(ReadState()))
        worker->InvokeAsync(Delegate<void()>(this, &CommonApiDevice::Invoker_StartRefreshRetries));
}

void CommonApiDevice::StartRefreshRetries()
{
    if (const auto worker = GetWorker())
        worker->InvokeAsyncIfRequired(Delegate<void()>(this, &CommonApiDevice::Invoker_StartRefreshRetries));
}

void CommonApiDevice::Invoker_StartRefreshRetries()
{
    // The count is set anew on each call, so a card inserted during a running series gets the full
    // ten tries again.
    refreshRetriesLeft_ = kRefreshRetries;
    GetWorker()->StartTimer(refreshRetryTimer_, Delegate<void()>(this, &CommonApiDevice::RefreshRetryTimerRoutine),
        kRefreshRetryIntervalMs, false);
}

void CommonApiDevice::RefreshRetryTimerRoutine()
{
    // Each run uses up one try. With 10 left and no card, the run leaves 9 and returns, so the
    // timer goes on; the tenth run leaves 0 and falls through to StopTimer. A card that came up
    // between two runs skips the refresh and stops the timer at once.
    if (refreshRetriesLeft_ > 0 && !DeviceStateHelper::IsDeviceInitialized(ReadState())) {
        --refreshRetriesLeft_;
        Invoker_Refresh();
        if (refreshRetriesLeft_ > 0 && !DeviceStateHelper::IsDeviceInitialized(ReadState()))
            return;
    }
    GetWorker()->StopTimer(refreshRetryTimer_);
}

// The id for calls that concern the API as a whole, such as listing cards or closing it. It is a
// copy, so the lock is not held while the library works with it.
CommonApiDeviceId CommonApiDevice::KeptDeviceId() const
{
    Lock lock(GetDeviceLock());
    return deviceId_;
}

// The id for calls about the open card: the kept id with the card's index and the per-device mark
// added. With no card open the index is 0, so callers for which that matters test IsCardOpen
// first.
CommonApiDeviceId CommonApiDevice::CurrentDeviceId() const
{
    Lock lock(GetDeviceLock());
    CommonApiDeviceId id = deviceId_;
    id.deviceIndex = GetDeviceIndex();
    id.perDevice = 1;
    return id;
}

bool CommonApiDevice::IsCardOpen() const
{
    Lock lock(GetDeviceLock());
    return GetDeviceIndex() != 0;
}

// A snapshot: the state can change as soon as the lock is released. Code that must test and change
// it in one step holds the lock itself.
DEVICE_STATE CommonApiDevice::ReadState() const
{
    Lock lock(GetDeviceLock());
    return GetDeviceState();
}

void CommonApiDevice::Invoker_Refresh()
{
    // A denial has already closed the API, so there is nothing left to list. This also ends the
    // effect of retries still running on the timer.
    if (ReadState() == DEVICE_STATE_PermissionDenied)
        return;
    TOVIK_LOG_INFO(ShortName() << "::Invoker_Refresh()");
    CommonApiDeviceId id = KeptDeviceId();
    quint32 count = kInitialListEntries;
    QByteArray entries(int(count) * CommonApiRecordSize::DeviceListEntry, '\0');
    int result =
        Call(QStringLiteral("GetListDevice()"), GetListDevice_, &id, static_cast<void*>(entries.data()), &count);
    // The library answers a short buffer with the count it needs. If 8 cards are listed, the first
    // call with room for 5 fails, count becomes 8, and the second call gets 8 entries. A count
    // above 255 is not tried, and the list then stays empty.
    if (result == WIMAX_API_RET_BUFFER_SIZE_TOO_SMALL && count <= kMaxListEntries) {
        entries = QByteArray(int(count) * CommonApiRecordSize::DeviceListEntry, '\0');
        result =
            Call(QStringLiteral("GetListDevice()"), GetListDevice_, &id, static_cast<void*>(entries.data()), &count);
    }
    if (result == WIMAX_API_RET_PERMISSION_DENIED) {
        ProcessPermissionDenied();
        return;
    }
    // Stays empty when the call failed. Below, an empty list means that the open card is not
    // listed, so it is closed.
    QList<quint8> indexes;
    if (result == WIMAX_API_RET_SUCCESS) {
        TOVIK_LOG_INFO(ShortName() << ": GetListDevice() result: count = " << count);
        if (!ParseDeviceList(entries, count, &indexes))
            TOVIK_LOG_ERROR(ShortName() << ": GetListDevice() count " << count << " exceeds the list it was given");
    }

    bool found = false;
    DEVICE_STATE stored;
    {
        // State and index are read under one lock, so they belong to the same moment.
        Lock lock(GetDeviceLock());
        stored = GetDeviceState();
        found = GetDeviceIndex() != 0 && indexes.contains(GetDeviceIndex());
    }
    if (found) {
        // The open card is still listed and is kept. Its status is read again only while the
        // stored state is Absent, as the card may have become ready since; a change is reported
        // only if it left that state.
        if (stored == DEVICE_STATE_Absent) {
            const DEVICE_STATE state = Invoker_RetrieveDeviceState();
            if (state != DEVICE_STATE_Absent)
                OnDeviceStateChanged(state);
        }
        return;
    }

    // The card opened earlier is no longer listed, so it is closed before another is opened. With
    // no card open this call does nothing.
    TryClose();
    bool chosen = false;
    int status = 0;
    int progress = 0;
    for (quint8 index : indexes) {
        // The card is opened with perDevice 0; from the next call on, perDevice 1 marks calls that
        // address this card.
        id.deviceIndex = index;
        id.perDevice = 0;
        result = Call(QStringLiteral("WiMaxDeviceOpen()"), WiMaxDeviceOpen_, &id);
        if (result == WIMAX_API_RET_PERMISSION_DENIED) {
            ProcessPermissionDenied();
            return;
        }
        if (result != WIMAX_API_RET_SUCCESS)
            continue;
        id.perDevice = 1;
        result = Call(QStringLiteral("GetDeviceStatus()"), GetDeviceStatus_, &id, &status, &progress);
        if (result == WIMAX_API_RET_SUCCESS) {
            TOVIK_LOG_INFO(ShortName() << ": GetDeviceStatus() result is " << WIMAX_API_DEVICE_STATUS_ToString(status));
            // The first card in list order that opens, tells its status and accepts the
            // subscriptions is chosen, and it stays open.
            if (SubscribeDeviceNotifications(id)) {
                chosen = true;
                break;
            }
        }
        if (result == WIMAX_API_RET_PERMISSION_DENIED) {
            ProcessPermissionDenied();
            return;
        }
        // A card that was opened but failed a later step is closed before the next is tried, so
        // rejected cards do not stay open.
        Call(QStringLiteral("WiMaxDeviceClose()"), WiMaxDeviceClose_, &id);
    }
    if (!chosen)
        return;
    {
        Lock lock(GetDeviceLock());
        if (status == WIMAX_API_DEVICE_STATUS_Scanning && connectInProgress_)
            return;
    }
    // Mapped before the lock is taken, because a data-connected status leads to a lookup of the IP
    // address.
    const DEVICE_STATE mapped = DeviceStatusToDeviceState(status);
    bool noneOpen = false;
    bool appeared = false;
    bool otherOpen = false;
    {
        Lock lock(GetDeviceLock());
        // The index is tested again because the library calls above ran without the lock. If a
        // card has been taken meanwhile, that one stays and a different card opened here is given
        // back.
        if (GetDeviceIndex() == 0) {
            noneOpen = true;
            SetDeviceIndex(id.deviceIndex);
            // Must be worked out before SetDeviceState overwrites the old state. The hook itself
            // is called after the lock is released.
            appeared = GetDeviceState() == DEVICE_STATE_Absent && mapped != DEVICE_STATE_Absent;
            SetDeviceState(mapped);
        } else {
            otherOpen = GetDeviceIndex() != id.deviceIndex;
        }
    }
    if (noneOpen) {
        if (appeared)
            ProcessDeviceAppeared();
        // The hook closes a card it cannot read; that close has reported the state already.
        if (!IsCardOpen())
            return;
        OnDeviceStateChanged(Invoker_RetrieveDeviceState());
    } else if (otherOpen) {
        // Given back in the reverse order of taking: subscriptions first, then the card, because
        // unsubscribing needs the card's id.
        UnsubscribeDeviceNotifications(id);
        Call(QStringLiteral("WiMaxDeviceClose()"), WiMaxDeviceClose_, &id);
    }
}

// Reads the open card's status, stores the state it maps to and returns it. Callers report the
// change themselves. When the status cannot be read, the state stored before is returned and
// nothing is changed.
DEVICE_STATE CommonApiDevice::Invoker_RetrieveDeviceState()
{
    if (!IsInitialized())
        return DEVICE_STATE_Absent;
    const DEVICE_STATE stored = ReadState();
    // Without an open card there is no status to read.
    if (stored == DEVICE_STATE_PermissionDenied || !IsCardOpen())
        return stored;
    CommonApiDeviceId id = CurrentDeviceId();
    int status = 0;
    int progress = 0;
    const int result = Call(QStringLiteral("GetDeviceStatus()"), GetDeviceStatus_, &id, &status, &progress);
    if (result == WIMAX_API_RET_PERMISSION_DENIED) {
        ProcessPermissionDenied();
        // ProcessPermissionDenied has changed the state, so the value read at the start is out of
        // date here.
        return ReadState();
    }
    if (result != WIMAX_API_RET_SUCCESS)
        return stored;
    TOVIK_LOG_INFO(ShortName() << ": GetDeviceStatus() result is " << WIMAX_API_DEVICE_STATUS_ToString(status));
    {
        Lock lock(GetDeviceLock());
        // During a connect request a Scanning status is not taken over: it would replace the
        // stored state while StartConnecting is still at work.
        if (status == WIMAX_API_DEVICE_STATUS_Scanning && connectInProgress_)
            return stored;
    }
    const DEVICE_STATE state = DeviceStatusToDeviceState(status);
    if (stored == DEVICE_STATE_Connected && state != stored) {
        Lock lock(GetDeviceLock());
        // Leaving Connected ends one connection, so the number moves on: after connection 4 the
        // next one is 5 and the two can be told apart.
        SetCurrentConnectionId(GetCurrentConnectionId() + 1);
    }
    if (!DeviceStateHelper::IsDeviceInitialized(stored) && state != DEVICE_STATE_Absent)
        ProcessDeviceAppeared();
    SetDeviceState(state);
    return state;
}

// Maps each known status to one state, except data-connected, where the IP address decides. That
// lookup uses the MAC address in the device info.
DEVICE_STATE CommonApiDevice::DeviceStatusToDeviceState(int status)
{
    switch (status) {
    case WIMAX_API_DEVICE_STATUS_UnInitialized:
        return DEVICE_STATE_Absent;
    // Off by both switches is reported as HardwareOff; SoftwareOff is kept for the software switch
    // alone.
    case WIMAX_API_DEVICE_STATUS_RF_OFF_HW_SW:
    case WIMAX_API_DEVICE_STATUS_RF_OFF_HW:
        return DEVICE_STATE_HardwareOff;
    case WIMAX_API_DEVICE_STATUS_RF_OFF_SW:
        return DEVICE_STATE_SoftwareOff;
    case WIMAX_API_DEVICE_STATUS_Ready:
        return DEVICE_STATE_Ready;
    case WIMAX_API_DEVICE_STATUS_Scanning:
        return DEVICE_STATE_Scanning;
    case WIMAX_API_DEVICE_STATUS_Connecting:
        return DEVICE_STATE_Connecting;
    case WIMAX_API_DEVICE_STATUS_Data_Connected:
        // A link without a usable address is not yet Connected. It counts as ObtainingIp until the
        // address is good.
        return IsGoodIpAddress(RetrieveIpAddress()) ? DEVICE_STATE_Connected : DEVICE_STATE_ObtainingIp;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(status);
        // An unknown status says nothing usable about the card: keep what is known.
        return ReadState();
    }
}

// ---- notifications ----

bool CommonApiDevice::Succeeded(int result)
{
    // A denial is handled here in full, so callers need to look only at the bool and must not
    // process it again.
    if (result == WIMAX_API_RET_PERMISSION_DENIED)
        ProcessPermissionDenied();
    return result == WIMAX_API_RET_SUCCESS;
}

bool CommonApiDevice::SubscribeInsertRemove(const CommonApiDeviceId& kept, InsertRemoveCallback callback)
{
    // The library takes a pointer it could write through, so it gets a copy and the caller's id
    // stays as it was.
    CommonApiDeviceId id = kept;
    return Succeeded(
        Call(QStringLiteral("SubscribeDeviceInsertRemove()"), SubscribeDeviceInsertRemove_, &id, callback));
}

void CommonApiDevice::UnsubscribeInsertRemove(const CommonApiDeviceId& kept)
{
    // The result is not examined: closing goes on whatever the library answers.
    CommonApiDeviceId id = kept;
    Call(QStringLiteral("UnsubscribeDeviceInsertRemove()"), UnsubscribeDeviceInsertRemove_, &id);
}

bool CommonApiDevice::SubscribeCommonDeviceNotifications(
    const CommonApiDeviceId& card, ConnectCallback connect, StatusCallback status, PowerCallback power)
{
    CommonApiDeviceId id = card;
    // Each subscription is tried only if the one before succeeded, so result ends as the first
    // failure or as success. On false, Invoker_Refresh closes the card and tries the next.
    int result = Call(QStringLiteral("SubscribeConnectToNetwork()"), SubscribeConnectToNetwork_, &id, connect);
    if (result == WIMAX_API_RET_SUCCESS)
        result = Call(QStringLiteral("SubscribeDeviceStatusChange()"), SubscribeDeviceStatusChange_, &id, status);
    if (result == WIMAX_API_RET_SUCCESS)
        result =
            Call(QStringLiteral("SubscribeControlPowerManagement()"), SubscribeControlPowerManagement_, &id, power);
    return Succeeded(result);
}

void CommonApiDevice::UnsubscribeCommonDeviceNotifications(const CommonApiDeviceId& card)
{
    // All three are attempted even if one fails, since TryClose closes the card afterwards in any
    // case.
    CommonApiDeviceId id = card;
    Call(QStringLiteral("UnsubscribeConnectToNetwork()"), UnsubscribeConnectToNetwork_, &id);
    Call(QStringLiteral("UnsubscribeDeviceStatusChange()"), UnsubscribeDeviceStatusChange_, &id);
    Call(QStringLiteral("UnsubscribeControlPowerManagement()"), UnsubscribeControlPowerManagement_, &id);
}

// Only queues the work. Closing or opening cards calls back into the library, so that is left to
// the worker and the library's thread is soon free again.
void CommonApiDevice::DeviceInsertRemoveRoutine(CommonApiDeviceId*, bool cardPresence)
{
    TOVIK_LOG_INFO(ShortName() << "::DeviceInsertRemoveRoutine(cardPresence = " << cardPresence << ")");
    if (const auto worker = GetWorker())
        worker->InvokeAsync(
            Delegate<void(bool)>(this, &CommonApiDevice::Invoker_ProcessDeviceInsertRemove), cardPresence);
}

void CommonApiDevice::ConnectToNetworkRoutine(CommonApiDeviceId* id, int response)
{
    // Only the index is copied, so the queued work does not depend on the library's pointer. A
    // null id becomes index 0, which Invoker_ProcessConnectToNetwork drops because 0 stands for no
    // card.
    const quint8 index = id ? id->deviceIndex : 0;
    TOVIK_LOG_INFO(
        ShortName() << "::ConnectToNetworkRoutine(deviceIndex = " << index
                    << ", networkConnectionResponse = " << WIMAX_API_NETWORK_CONNECTION_RESP_ToString(response) << ")");
    if (const auto worker = GetWorker())
        worker->InvokeAsync(
            Delegate<void(quint8, int)>(this, &CommonApiDevice::Invoker_ProcessConnectToNetwork), index, response);
}

void CommonApiDevice::DeviceStatusChangeRoutine(CommonApiDeviceId* id, int status, int reason, int progress)
{
    // As with connect answers, a null id ends up as 0 and Invoker_ProcessDeviceStatusChange
    // ignores it.
    const quint8 index = id ? id->deviceIndex : 0;
    TOVIK_LOG_INFO(ShortName() << "::DeviceStatusChangeRoutine(deviceIndex = " << index
                               << ", deviceStatus = " << WIMAX_API_DEVICE_STATUS_ToString(status)
                               << ", statusReason = " << WIMAX_API_STATUS_REASON_ToString(reason)
                               << ", connectionProgressInfo = " << WIMAX_API_CONNECTION_PROGRESS_INFO_ToString(progress)
                               << ")");
    if (const auto worker = GetWorker())
        worker->InvokeAsync(
            Delegate<void(quint8, int, int, int)>(this, &CommonApiDevice::Invoker_ProcessDeviceStatusChange), index,
            status, reason, progress);
}

void CommonApiDevice::ControlPowerManagementRoutine(CommonApiDeviceId* id, int powerState)
{
    const quint8 index = id ? id->deviceIndex : 0;
    TOVIK_LOG_INFO(ShortName() << "::ControlPowerManagementRoutine(deviceIndex = " << index
                               << ", powerState = " << WIMAX_API_RF_STATE_ToString(powerState) << ")");
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void(quint8, int)>(this, &CommonApiDevice::Invoker_ProcessControlPowerManagement),
            index, powerState);
}

void CommonApiDevice::Invoker_ProcessDeviceInsertRemove(bool cardPresence)
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessDeviceInsertRemove(cardPresence = " << cardPresence << ")");
    // An insertion starts the timed series instead of a single refresh, so a card that takes a few
    // seconds to show up in the list is still found.
    if (cardPresence)
        Invoker_StartRefreshRetries();
    else
        TryClose();
}

// Applies a queued status in two locked steps with the mapping between them, because the mapping
// can look up an IP address. The state is stored before anything is reported, so listeners that
// read it see the new one.
void CommonApiDevice::Invoker_ProcessDeviceStatusChange(quint8 deviceIndex, int status, int reason, int progress)
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessDeviceStatusChange(deviceIndex = " << deviceIndex
                               << ", deviceStatus = " << WIMAX_API_DEVICE_STATUS_ToString(status)
                               << ", statusReason = " << WIMAX_API_STATUS_REASON_ToString(reason)
                               << ", connectionProgressInfo = " << WIMAX_API_CONNECTION_PROGRESS_INFO_ToString(progress)
                               << ")");
    DEVICE_STATE stored;
    {
        Lock lock(GetDeviceLock());
        // The event waited in the queue, and the card it speaks of may have been closed or
        // replaced since. A status for another index is dropped.
        if (deviceIndex == 0 || deviceIndex != GetDeviceIndex())
            return;
        // Kept for a connect answer that arrives later: if it is a refusal, this value tells the
        // phase in which it failed. A status other than Connecting clears it.
        lastConnectionProgress_ = status == WIMAX_API_DEVICE_STATUS_Connecting ? progress : kNoConnectionProgress;
        if (status == WIMAX_API_DEVICE_STATUS_Scanning && connectInProgress_)
            return;
        stored = GetDeviceState();
    }
    const DEVICE_STATE state = DeviceStatusToDeviceState(status);
    {
        Lock lock(GetDeviceLock());
        SetDeviceState(state);
        // The number grows only on the way out of Connected, judged by the state read before the
        // mapping.
        if (stored == DEVICE_STATE_Connected && state != stored)
            SetCurrentConnectionId(GetCurrentConnectionId() + 1);
    }
    if (stored == DEVICE_STATE_Absent && state != DEVICE_STATE_Absent)
        ProcessDeviceAppeared();
    // A reason other than 0 is reported as a failed connection in place of a plain state change;
    // the new state is already stored by then.
    if (reason != 0) {
        OnConnectionFailed(ConnectingPhaseOfReason(reason));
        return;
    }
    if (state != stored)
        OnDeviceStateChanged(state);
}

void CommonApiDevice::Invoker_ProcessConnectToNetwork(quint8 deviceIndex, int response)
{
    TOVIK_LOG_INFO(
        ShortName() << "::Invoker_ProcessConnectToNetwork(deviceIndex = " << deviceIndex
                    << ", networkConnectionResponse = " << WIMAX_API_NETWORK_CONNECTION_RESP_ToString(response) << ")");
    int progress;
    {
        Lock lock(GetDeviceLock());
        const DEVICE_STATE state = GetDeviceState();
        // An answer for a card that is no longer open, is switched off or has been denied says
        // nothing about the present connection, so it is dropped.
        if (deviceIndex == 0 || deviceIndex != GetDeviceIndex() || state == DEVICE_STATE_PermissionDenied
            || DeviceStateHelper::IsDeviceOff(state))
            return;
        progress = lastConnectionProgress_;
    }
    if (response != 0) {
        // The refusal itself names no phase. The last progress seen while connecting supplies it,
        // and if there was none, the failure counts as one at the start.
        OnConnectionFailed(
            progress == kNoConnectionProgress ? Device::CONNECTING_PHASE_Init : ConnectingPhaseOfProgress(progress));
        return;
    }
    // The card's totals may already hold earlier traffic. Taking them now makes later samples
    // count from this connection on.
    TakeTrafficBaseline();
}

// Stores the card's present totals as the zero point for UpdateNetworkStatisticsTraffic. With 5000
// bytes received at this moment, a later total of 5600 adds 600. If the totals cannot be read, the
// zero point becomes 0.
bool CommonApiDevice::TakeTrafficBaseline()
{
    CommonApiDeviceId id = CurrentDeviceId();
    QByteArray record = MakeCommonApiRecord(CommonApiRecordSize::ConnectionStatistics);
    const int result = Call(QStringLiteral("GetStatistics()"), GetStatistics_, &id, static_cast<void*>(record.data()));
    quint64 received = 0;
    quint64 sent = 0;
    const bool ok = result == WIMAX_API_RET_SUCCESS && ParseConnectionStatistics(record, &received, &sent);
    {
        Lock lock(GetDeviceLock());
        lastReceived_ = ok ? received : 0;
        lastSent_ = ok ? sent : 0;
    }
    if (result == WIMAX_API_RET_PERMISSION_DENIED)
        ProcessPermissionDenied();
    return ok;
}

void CommonApiDevice::Invoker_ProcessControlPowerManagement(quint8 deviceIndex, int powerState)
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessControlPowerManagement(deviceIndex = " << deviceIndex
                               << ", powerState = " << WIMAX_API_RF_STATE_ToString(powerState) << ")");
}

// ---- commands ----

void CommonApiDevice::StartConnecting(const QString& network)
{
    if (!IsInitialized())
        return;
    {
        Lock lock(GetDeviceLock());
        const DEVICE_STATE state = GetDeviceState();
        // The range test relies on the order of DEVICE_STATE: each state from Connecting up to
        // PermissionDenied refuses a new connection. A state added or moved within that range
        // changes who may connect.
        if (state >= DEVICE_STATE_Connecting && state <= DEVICE_STATE_PermissionDenied)
            return;
        // Raised before the library is called, because status events can arrive while the call
        // runs and Scanning must then be ignored. It is set under the same lock as the state test.
        connectInProgress_ = true;
    }
    CommonApiDeviceId id = CurrentDeviceId();
    const ushort password[1] = {0};
    const int result =
        Call(QStringLiteral("CmdConnectToNetwork()"), CmdConnectToNetwork_, &id, network.utf16(), quint32(0), password);
    switch (result) {
    case WIMAX_API_RET_FAILED:
        OnConnectionFailed(Device::CONNECTING_PHASE_Init);
        break;
    case WIMAX_API_RET_PERMISSION_DENIED:
        ProcessPermissionDenied();
        break;
    // The library no longer accepts this card, so it is closed and the list is read once more,
    // without timed retries.
    case WIMAX_API_RET_INVALID_DEVICE:
    case WIMAX_API_RET_INVALID_PARAMETER:
    case WIMAX_API_RET_DEVICE_MISSING:
        TryClose();
        Refresh(false);
        break;
    // Success ends here too. It means only that the request was accepted; the outcome comes later
    // through ConnectToNetworkRoutine.
    default:
        break;
    }
    // The returns above happen before the flag is raised, so each path that raised it passes here
    // and scan statuses count again.
    Lock lock(GetDeviceLock());
    connectInProgress_ = false;
}

bool CommonApiDevice::StartDisconnecting()
{
    if (!IsInitialized() || ReadState() == DEVICE_STATE_PermissionDenied)
        return false;
    CommonApiDeviceId id = CurrentDeviceId();
    if (Call(QStringLiteral("CmdDisconnectFromNetwork()"), CmdDisconnectFromNetwork_, &id)
        == WIMAX_API_RET_PERMISSION_DENIED) {
        ProcessPermissionDenied();
        return false;
    }
    // True says that the request was made and not denied, not that the link is down; the state
    // changes when the library reports a new status.
    return true;
}

bool CommonApiDevice::TurnOn() { return SetPower(WIMAX_API_RF_ON, "WIMAX_API_RF_ON"); }

bool CommonApiDevice::TurnOff() { return SetPower(WIMAX_API_RF_OFF, "WIMAX_API_RF_OFF"); }

bool CommonApiDevice::SetPower(int powerState, const char* stateName)
{
    if (!IsInitialized())
        return false;
    CommonApiDeviceId id = CurrentDeviceId();
    // The state name serves only the call's text; powerState is what the library receives.
    const int result = Call(QStringLiteral("CmdControlPowerManagement(powerState = %1)").arg(QLatin1String(stateName)),
        CmdControlPowerManagement_, &id, powerState);
    if (result == WIMAX_API_RET_PERMISSION_DENIED) {
        ProcessPermissionDenied();
        return true;
    }
    return result == WIMAX_API_RET_SUCCESS;
}

// ---- closing ----

bool CommonApiDevice::TryClose()
{
    // False means that nothing was closed and nothing reported. ProcessPermissionDenied relies on
    // this to report the state itself.
    if (!IsInitialized() || !IsCardOpen())
        return false;
    // The id is built before the index is cleared below, as both library calls need the index of
    // the card being closed.
    CommonApiDeviceId id = CurrentDeviceId();
    UnsubscribeDeviceNotifications(id);
    Call(QStringLiteral("WiMaxDeviceClose()"), WiMaxDeviceClose_, &id);
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        state = GetDeviceState();
        // A denial outlasts the closing: the state stays PermissionDenied and the device info is
        // kept. Otherwise the info is emptied and the device becomes Absent.
        if (state != DEVICE_STATE_PermissionDenied) {
            SetDeviceInfo(DeviceInfo());
            state = DEVICE_STATE_Absent;
        }
        SetDeviceIndex(0);
        SetDeviceState(state);
        connectInProgress_ = false;
    }
    // Reported after the lock is released and with the index already 0, so a listener finds the
    // card closed.
    OnDeviceStateChanged(state);
    if (manager_)
        manager_->RemoveAllExclusivity(this);
    return true;
}

// Ends all use of the API after a denial. The order matters: the state is stored first so that
// TryClose keeps it, then the card is closed, then the insert and remove events are given up, and
// the API is closed last. Invoker_Refresh and StartConnecting both stop at this state afterwards.
void CommonApiDevice::ProcessPermissionDenied()
{
    if (!IsInitialized())
        return;
    {
        Lock lock(GetDeviceLock());
        SetDeviceState(DEVICE_STATE_PermissionDenied);
    }
    // TryClose reports the state when it closes a card. Without an open card the report is made
    // here, so it goes out once in both cases.
    if (!TryClose())
        OnDeviceStateChanged(DEVICE_STATE_PermissionDenied);
    CommonApiDeviceId id = KeptDeviceId();
    UnsubscribeInsertRemoveNotification(id);
    Call(QStringLiteral("WiMaxAPIClose()"), WiMaxAPIClose_, &id);
}

void CommonApiDevice::Deinitialize()
{
    // After a denial the API has been closed already, so closing is skipped and only the base
    // class is shut down.
    if (IsInitialized() && ReadState() != DEVICE_STATE_PermissionDenied) {
        TryClose();
        CommonApiDeviceId id = KeptDeviceId();
        UnsubscribeInsertRemoveNotification(id);
        Call(QStringLiteral("WiMaxAPIClose()"), WiMaxAPIClose_, &id);
    }
    Device::Deinitialize();
}

// ---- measurements ----

void CommonApiDevice::UpdateNetworkStatisticsSignal(NetworkStatistics& statistics)
{
    if (!IsInitialized() || !DeviceStateHelper::IsDeviceInitialized(ReadState()))
        return;
    CommonApiDeviceId id = CurrentDeviceId();
    QByteArray record = MakeCommonApiRecord(CommonApiRecordSize::LinkStatus);
    const int result = CallQuietly(GetLinkStatus_, &id, static_cast<void*>(record.data()));
    if (result == WIMAX_API_RET_PERMISSION_DENIED) {
        ProcessPermissionDenied();
        return;
    }
    LinkStatusRecord link;
    if (result != WIMAX_API_RET_SUCCESS)
        return;
    if (!ParseLinkStatus(record, &link)) {
        TOVIK_LOG_ERROR(ShortName() << ": GetLinkStatus() returned a record of size " << ReadU32(record, 0));
        return;
    }
    // The raw values carry an offset: cinr 30 becomes a quality of 20, and rssi 63 becomes a
    // strength of -60. The limits below admit a quality up to 53 and a strength up to -30.
    int quality = int(link.cinr) - 10;
    int strength = int(link.rssi) - 123;
    if (link.cinr >= 64 || link.rssi > 93) {
        TOVIK_LOG_ERROR(
            ShortName() << ": RSSI = " << strength << " and CINR = " << quality << ". Skipping incorrect values");
        // If either value is out of range, both are replaced by the previous ones, so quality and
        // strength stay a pair from one sample.
        quality = statistics.GetSignalQuality();
        strength = statistics.GetSignalStrength();
    }
    // Half-unit steps from -84: a raw value of 168 gives 0, and 169 gives 0.5.
    const double power = link.transmitPower * 0.5 - 84;
    QString baseStationId = FormatMacAddress(link.baseStationId);
    if (baseStationId == QLatin1String("00:00:00:00:00:00")) {
        TOVIK_LOG_ERROR(ShortName() << ": baseStationId = " << baseStationId << ". Skipping incorrect value");
        baseStationId = statistics.GetBaseStationId();
    }
    // Whole division: 2500000 becomes 2500, while a raw value below 1000 becomes 0 and is treated
    // as missing, so the previous frequency stays.
    int frequency = int(link.centerFrequency / 1000);
    if (frequency == 0) {
        TOVIK_LOG_ERROR(ShortName() << ": centerFrequency = " << frequency << ". Skipping incorrect value");
        frequency = statistics.GetCenterFrequency();
    }
    statistics.UpdateSignal(
        baseStationId, frequency, quality, strength, CalculateSignalQualityPercentBySignalQuality(quality), power);
}

void CommonApiDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    if (!IsInitialized() || !DeviceStateHelper::IsDeviceInitialized(ReadState()))
        return;
    CommonApiDeviceId id = CurrentDeviceId();
    QByteArray record = MakeCommonApiRecord(CommonApiRecordSize::ConnectionStatistics);
    const int result = CallQuietly(GetStatistics_, &id, static_cast<void*>(record.data()));
    quint64 received = 0;
    quint64 sent = 0;
    if (result != WIMAX_API_RET_SUCCESS) {
        TOVIK_LOG_INFO(ShortName() << ": GetStatistics() returned " << WIMAX_API_RET_ToString(result));
        if (result == WIMAX_API_RET_PERMISSION_DENIED)
            ProcessPermissionDenied();
        return;
    }
    if (!ParseConnectionStatistics(record, &received, &sent)) {
        TOVIK_LOG_ERROR(ShortName() << ": GetStatistics() returned a record of size " << ReadU32(record, 0));
        return;
    }
    // Held to the end, because TakeTrafficBaseline can replace the two totals from the worker.
    // Comparing, subtracting and storing must see the same pair.
    Lock lock(GetDeviceLock());
    // Two zeros are skipped and the old totals stay. Storing the zeros would make the next sample
    // count the whole total a second time.
    if (received == 0 && sent == 0) {
        if (lastReceived_ != 0 || lastSent_ != 0)
            TOVIK_LOG_ERROR("Incorrect zero values received from GetStatistics()");
        return;
    }
    // A total below the baseline means the card started counting again: that sample adds nothing
    // for it and counting goes on from the new total.
    if (received < lastReceived_ || sent < lastSent_)
        TOVIK_LOG_WARN(ShortName() << ": GetStatistics() counters restarted; counting from the new totals");
    // The two directions are judged separately. With 5000 stored, a new total of 1200 adds 0 and
    // becomes the stored one, and 1500 after that adds 300. The test also keeps the unsigned
    // subtraction from wrapping round.
    const quint64 receivedIncrement = received >= lastReceived_ ? received - lastReceived_ : 0;
    const quint64 sentIncrement = sent >= lastSent_ ? sent - lastSent_ : 0;
    statistics.IncreaseTraffic(qint64(receivedIncrement), qint64(sentIncrement));
    lastReceived_ = received;
    lastSent_ = sent;
}

void CommonApiDevice::UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics)
{
    const DEVICE_STATE state = ReadState();
    // Derived from the state alone, without asking the library: any state but Absent counts as
    // WiMAX.
    statistics.UpdateConnectionMode(
        state != DEVICE_STATE_Absent ? DEVICE_CONNECTION_MODE_Wimax : DEVICE_CONNECTION_MODE_Unknown,
        DEVICE_CONNECTION_MODE_PREFERENCE_Unknown, DEVICE_REGISTRATION_STATUS(0));
}

void CommonApiDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    if (!IsInitialized())
        return;
    // Cleared before the library is asked, so a failed call or an unreadable record leaves no name
    // from an earlier connection.
    statistics.UpdateNetworkInfo(QString(), 0);
    CommonApiDeviceId id = CurrentDeviceId();
    QByteArray record = MakeCommonApiRecord(CommonApiRecordSize::ConnectedNsp);
    const int result =
        Call(QStringLiteral("GetConnectedNSP()"), GetConnectedNSP_, &id, static_cast<void*>(record.data()));
    if (result == WIMAX_API_RET_PERMISSION_DENIED) {
        ProcessPermissionDenied();
        return;
    }
    QString name;
    quint32 networkId = 0;
    if (result == WIMAX_API_RET_SUCCESS && ParseConnectedNsp(record, &name, &networkId))
        statistics.UpdateNetworkInfo(name, networkId);
}

// The address is looked up by the card's MAC address, so the device info has to be filled in
// first. DeviceStatusToDeviceState depends on this to tell Connected from ObtainingIp.
QString CommonApiDevice::RetrieveIpAddress() { return IpHelper::RetrieveIpAddress(GetDeviceInfo().GetMacAddress()); }

QString CommonApiDevice::RetrieveDefaultGateway()
{
    return IpHelper::RetrieveDefaultGateway(GetDeviceInfo().GetMacAddress());
}

void CommonApiDevice::ProcessGlobalIpAddressChanged() { FollowIpAddress(lastIpAddress_); }

bool CommonApiDevice::ChooseSearchResult(const void* list, quint32 listSize, quint32 progress, NspRecord* result)
{
    // The library gives no length: each record is read within the size it declares.
    const quint32 count = list ? qMin<quint32>(listSize, kMaxNspRecords) : 0;
    // The array wraps the library's memory without copying it, so the list has to stay valid until
    // ParseNspList returns.
    const QList<NspRecord> records = ParseNspList(
        QByteArray::fromRawData(static_cast<const char*>(list), int(count) * CommonApiRecordSize::MaxNsp), count);
    const QSet<qint32> preferred = GetPreferredWimaxNetworkIds();
    const QSet<qint32> ignored = GetIgnoredWimaxNetworkIds();
    // A preferred network is taken at any progress, the first in list order. It wins even if it is
    // in the ignored set as well, since that set is not consulted here.
    for (const NspRecord& nsp : records) {
        if (preferred.contains(qint32(nsp.networkId))) {
            *result = nsp;
            return true;
        }
    }
    // Before the search is complete a preferred network may still turn up, so others have to wait.
    // With networks 5, 7 and 9, none preferred and 5 ignored, progress 40 gives nothing and
    // progress 100 gives 7.
    if (progress != 100)
        return false;
    for (const NspRecord& nsp : records) {
        if (!ignored.contains(qint32(nsp.networkId))) {
            *result = nsp;
            return true;
        }
    }
    // Here the search is complete and all networks found are ignored, or none was found; result is
    // left untouched.
    return false;
}

// Counts back from the present by the duration the library gives. If it cannot tell, the present
// time is returned, as if the connection had just begun.
System::DateTime CommonApiDevice::GetConnectedTime()
{
    const System::DateTime now = System::DateTime::Now();
    if (!IsInitialized())
        return now;
    CommonApiDeviceId id = CurrentDeviceId();
    double seconds = 0;
    if (Call(QStringLiteral("GetConnectionTime()"), GetConnectionTime_, &id, &seconds) != WIMAX_API_RET_SUCCESS)
        return now;
    // Written as a negated range so that a NaN, which fails every comparison, is rejected as well.
    // The upper bound keeps the conversion below in range; 90.7 seconds becomes 90.
    if (!(seconds >= 1.0 && seconds < 2147483647.0))
        return now;
    return now - System::TimeSpan(static_cast<long long>(seconds));
}

bool CommonApiDevice::MaySearch() const
{
    if (!IsInitialized())
        return false;
    const DEVICE_STATE state = ReadState();
    // A search makes no sense while the radio is off or after a denial. An Absent state is not
    // excluded by name here.
    return state != DEVICE_STATE_PermissionDenied && !DeviceStateHelper::IsDeviceOff(state);
}

int CommonApiDevice::RequestSearch()
{
    CommonApiDeviceId id = CurrentDeviceId();
    // The result goes back as it is, a denial included, so the caller has to deal with it.
    return Call(QStringLiteral("CmdNetworkSearch()"), CmdNetworkSearch_, &id);
}

void CommonApiDevice::CheckVersion(
    const QString& kind, const System::Version& installed, const System::Version& expected) const
{
    const System::Version& actual = installed;
    TOVIK_ALARM_IF_NOT_EQUAL(actual, expected);
    if (installed == expected)
        return;
    const QString line = ShortName() + QStringLiteral(": ") + kind
        + QStringLiteral(" versions are different. Installed: ") + installed.ToString() + QStringLiteral(", expected: ")
        + expected.ToString();
    // An older version than expected is logged as an error, a newer one as a warning: with 5.2
    // expected, 5.1 is an error and 5.3 a warning.
    if (installed < expected)
        TOVIK_LOG_ERROR(line);
    else
        TOVIK_LOG_WARN(line);
}

void CommonApiDevice::CheckVersionText(const QString& kind, const QString& installed, const QString& expected) const
{
    const QString& actual = installed;
    TOVIK_ALARM_IF_NOT_EQUAL(actual, expected);
    // Plain text has no older or newer, so any difference, even in letter case or spacing, is
    // logged as an error.
    if (installed == expected)
        return;
    TOVIK_LOG_ERROR(ShortName() << ": " << kind << " versions are different. Installed: " << installed
                                << ", expected: " << expected);
}

}
}
}
