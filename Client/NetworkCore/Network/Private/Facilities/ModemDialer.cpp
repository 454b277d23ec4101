/*
 * Dials a modem through the system's dial-up service, using one phone-book entry that Connect
 * rewrites before each dial. The dial is asynchronous: Connect stores the handle, and
 * RasDialRoutine finds the connector again through its number in instances_ and records the
 * result. A connector counts as connected once it has a device, a handle and an adapter id.
 * staticSyncRoot_ guards the instance table and is taken before syncRoot_, which guards one
 * connector's fields; code holding syncRoot_ must not take the static lock.
 */
#include "Network/Private/Facilities/ModemDialer.h"

#include "Network/IpHelper.h"
#include "Network/Private/SystemNames.h"
#include "Platform/Clock.h"
#include "Platform/Dialup.h"
#include "System/Logger.h"

#include <chrono>
#include <thread>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

using Platform::Dialup;

namespace {

const int MaxPhoneNumber = 128;
const int MaxDeviceName = 128;
// Upper limit, in milliseconds, on how long Disconnect waits for a hung-up call to disappear.
const uint64_t HangUpWaitMs = 10000;

}

// Names the phone-book entry and is also the name by which the connection's network adapter is
// looked up, so both uses must stay the same.
const QString ModemDialer::EntryName = QStringLiteral("Tovik");
System::CriticalSection ModemDialer::staticSyncRoot_;
int ModemDialer::instanceCounter_ = 0;
// Maps the number given to the dial as callback id to the live connector. A late callback for a
// destroyed connector finds no entry, where a raw pointer would dangle.
QMap<int, ModemDialer*> ModemDialer::instances_;

ModemDialer::ModemDialer(const QRegularExpression& modemNameRegexp)
{
    TOVIK_LOG_INFO("ModemDialer::ModemDialer(modemNameRegexp = " << modemNameRegexp.pattern() << ")");
    {
        Lock lock(staticSyncRoot_);
        // Incremented before use, so numbering starts at 1 and the 0 an instance holds before
        // registration is not a key in the table.
        ++instanceCounter_;
        instances_.insert(instanceCounter_, this);
        instanceId_ = instanceCounter_;
    }
    // Case-insensitive matching is added to whatever options the caller's expression already has.
    QRegularExpression pattern(
        modemNameRegexp.pattern(), modemNameRegexp.patternOptions() | QRegularExpression::CaseInsensitiveOption);
    QString chosen;
    // The loop does not stop at the first match, so with several matching modems the last one
    // listed is chosen. Without a match deviceName_ stays empty and Connect refuses to dial.
    for (const QString& name : EnumDevices()) {
        if (pattern.match(name).hasMatch())
            chosen = name;
    }
    if (!chosen.isEmpty()) {
        Lock lock(syncRoot_);
        deviceName_ = chosen;
        TOVIK_LOG_INFO("ModemDialer"
            << ": Device opened: " << chosen);
    }
}

ModemDialer::~ModemDialer()
{
    // Must come before the static lock is taken: the hang-up can wait for seconds, and a dial
    // callback needs that lock to finish.
    CloseDevice();
    Lock lock(staticSyncRoot_);
    instances_.remove(instanceId_);
    instanceId_ = 0;
}

QStringList ModemDialer::EnumDevices() { return Dialup::Devices(); }

bool ModemDialer::IsInitialized()
{
    Lock lock(syncRoot_);
    return !deviceName_.isEmpty();
}

bool ModemDialer::IsConnected()
{
    Lock lock(syncRoot_);
    return IsConnectedLocked();
}

// The caller must hold syncRoot_. A dial in progress has a handle but no adapter id yet, so it
// does not count as connected.
bool ModemDialer::IsConnectedLocked() const { return !deviceName_.isEmpty() && handle_ != 0 && !adapterId_.isEmpty(); }

QString ModemDialer::GetAdapterId()
{
    Lock lock(syncRoot_);
    return adapterId_;
}

// The values are used at the next Connect and do not touch a running call. An empty number makes
// it dial *99#; an empty user name or password leaves what the phone-book entry has stored.
void ModemDialer::SetDialParams(const QString& number, const QString& userName, const QString& password)
{
    Lock lock(syncRoot_);
    phoneNumber_ = number;
    userName_ = userName;
    password_ = password;
}

void ModemDialer::SetPdpContextParameters(const QString&, const QString&) { }

bool ModemDialer::Connect()
{
    TOVIK_LOG_INFO("ModemDialer::Connect()");
    // Held across the dial, so that a callback of a quick failure finds the handle stored.
    Lock lock(syncRoot_);
    if (deviceName_.isEmpty())
        return false;
    // A dial already under way also has a handle, so a second Connect reports success without
    // dialing again.
    if (handle_ != 0)
        return true;
    TOVIK_LOG_INFO("ModemDialer"
        << ": Connecting device " << deviceName_ << "...");

    // An entry that already exists is as good as a valid new name, since its properties are
    // overwritten below.
    const uint32_t valid = Dialup::ValidateEntryName(EntryName);
    if (valid != Dialup::Success && valid != Dialup::ErrorAlreadyExists)
        return false;

    Dialup::Entry entry;
    entry.deviceName = deviceName_.left(MaxDeviceName);
    entry.phoneNumber = (phoneNumber_.isEmpty() ? QStringLiteral("*99#") : phoneNumber_).left(MaxPhoneNumber);
    uint32_t result = Dialup::SetEntryProperties(EntryName, entry);
    if (result != Dialup::Success) {
        TOVIK_LOG_ERROR("ModemDialer"
            << ": RasSetEntryProperties returned " << result);
        return false;
    }

    Dialup::DialParams params;
    result = Dialup::GetEntryDialParams(EntryName, &params);
    if (result != Dialup::Success) {
        TOVIK_LOG_ERROR("ModemDialer"
            << ": RasGetEntryDialParams failed, return code is " << result);
        return false;
    }
    if (!userName_.isEmpty())
        params.userName = userName_;
    if (!password_.isEmpty())
        params.password = password_;
    // The callback gets this number back and looks the connector up with it.
    params.callbackId = uint64_t(instanceId_);

    Dialup::Handle handle = 0;
    result = Dialup::Dial(params, &ModemDialer::RasDialRoutine, &handle);
    // Stored before the result is checked, so a handle handed out by a dial that failed is still
    // known to Disconnect.
    handle_ = handle;
    if (result != Dialup::Success) {
        TOVIK_LOG_ERROR("ModemDialer"
            << ": RasDial failed, return code is " << result);
        return false;
    }
    TOVIK_LOG_INFO("ModemDialer"
        << ": Connecting started with handle " << handle);
    return true;
}

void ModemDialer::RasDialRoutine(uint64_t callbackId, uint64_t handle, uint32_t state, uint32_t error)
{
    TOVIK_LOG_INFO("ModemDialer"
        << "::"
        << "RasDialRoutine"
        << "("
        << "hrasconn = " << handle << ", rascs = " << Dialup::StateName(Dialup::State(state)) << ", dwError = " << error
        << ", dwExtendedError = " << 0 << ")");
    // Held while the connector is used, so it cannot be destroyed in the middle.
    Lock staticLock(staticSyncRoot_);
    ModemDialer* dialer = instances_.value(int(callbackId), nullptr);
    if (!dialer)
        return;
    if (error == 0 && state == Dialup::Connected) {
        // Looked up before syncRoot_ is taken, so the search does not hold up other users of the
        // connector. Storing the id is what turns the connector connected.
        const QString adapterId = IpHelper::RetrieveAdapterIdByAdapterName(EntryName);
        {
            Lock lock(dialer->syncRoot_);
            dialer->adapterId_ = adapterId;
        }
        TOVIK_LOG_INFO("ModemDialer"
            << ": Connected handle " << handle);
        dialer->OnConnected();
        return;
    }
    // Intermediate steps of a dial carry no error and are ignored. What remains is a disconnection
    // or any error, so a failed dial is also reported through OnDisconnected.
    if (error == 0 && state != Dialup::Disconnected)
        return;
    {
        Lock lock(dialer->syncRoot_);
        dialer->handle_ = 0;
        dialer->adapterId_.clear();
    }
    TOVIK_LOG_INFO("ModemDialer"
        << ": Disconnected handle " << handle);
    dialer->OnDisconnected();
}

bool ModemDialer::Disconnect()
{
    TOVIK_LOG_INFO("ModemDialer::Disconnect()");
    uint64_t handle;
    {
        Lock lock(syncRoot_);
        handle = handle_;
    }
    if (handle == 0)
        return false;
    TOVIK_LOG_INFO("ModemDialer"
        << ": Disconnecting handle " << handle << "...");

    // The hang-up runs without the lock: the dial's callback may need it to finish.
    bool done = false;
    const uint32_t result = Dialup::HangUp(handle);
    if (result == Dialup::Success) {
        // The call is over only when its handle becomes invalid, so the status is polled every 100
        // ms for up to 10000 ms, about a hundred times. The deadline is checked after the status,
        // so there is at least one query.
        const uint64_t deadline = Platform::Clock::TickCount64() + HangUpWaitMs;
        for (;;) {
            Dialup::State state;
            if (Dialup::GetConnectStatus(handle, &state) == Dialup::ErrorInvalidHandle) {
                done = true;
                break;
            }
            if (Platform::Clock::TickCount64() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!done)
            TOVIK_LOG_ERROR("ModemDialer"
                << ": RasHangUp did not complete for handle " << handle);
    } else {
        TOVIK_LOG_ERROR("ModemDialer"
            << ": RasHangUp failed, return code is " << result);
    }
    // A call that is still up keeps its handle, so that it can be hung up again.
    if (!done) {
        OnDisconnectionFailed();
        return false;
    }
    {
        Lock lock(syncRoot_);
        // The lock was free during the wait, so the callback may have cleared the handle or a new
        // dial may have stored another. Only the handle that was hung up is erased.
        if (handle_ == handle) {
            handle_ = 0;
            adapterId_.clear();
        }
    }
    TOVIK_LOG_INFO("ModemDialer"
        << ": Disconnected handle " << handle);
    OnDisconnected();
    return true;
}

bool ModemDialer::TryGetConnectionStatistics(unsigned int& receivedBytes, unsigned int& sentBytes)
{
    uint64_t handle;
    {
        Lock lock(syncRoot_);
        handle = handle_;
    }
    // Local counters keep the caller's values untouched until the outcome is known: the real
    // figures on success, zeros on failure.
    uint32_t received = 0;
    uint32_t sent = 0;
    const uint32_t result = Dialup::GetConnectionStatistics(handle, &received, &sent);
    if (result == Dialup::Success) {
        receivedBytes = received;
        sentBytes = sent;
        return true;
    }
    if (result == Dialup::ErrorNoConnection) {
        TOVIK_LOG_INFO("ModemDialer"
            << ": External disconnect handled");
        // The call ended without this connector noticing, so Disconnect is used to clear the
        // stored handle and tell the listeners. It is called with syncRoot_ released, as it takes
        // that lock itself.
        Disconnect();
    } else {
        TOVIK_LOG_ERROR("ModemDialer"
            << ": RasGetConnectionStatistics returned: " << result);
    }
    receivedBytes = 0;
    sentBytes = 0;
    return false;
}

void ModemDialer::CheckExternalConnection()
{
    Lock lock(syncRoot_);
    if (deviceName_.isEmpty())
        return;
    // Taken before the fields change, to tell a newly found or newly lost connection from a known
    // state.
    const bool wasConnected = IsConnectedLocked();
    for (const Dialup::Connection& connection : Dialup::Connections()) {
        if (connection.deviceName != deviceName_)
            continue;
        Dialup::State state;
        // The device's call exists but is not up, so the search ends and the code after the loop
        // treats it as no connection.
        if (Dialup::GetConnectStatus(connection.handle, &state) != Dialup::Success || state != Dialup::Connected)
            break;
        if (!wasConnected)
            TOVIK_LOG_INFO("ModemDialer"
                << ": External connect handled");
        adapterId_ = IpHelper::RetrieveAdapterIdByAdapterName(EntryName);
        // A connection made elsewhere is adopted by taking its handle, so Disconnect can end it. A
        // handle already held is kept, and a mismatch is only logged.
        if (handle_ == 0)
            handle_ = connection.handle;
        else if (handle_ != connection.handle)
            TOVIK_LOG_WARN("ModemDialer"
                << ": handles differ");
        return;
    }
    // Only a completed connection is cleared. During a dial wasConnected is false, so the handle
    // survives for the callback. No event is raised in either direction here.
    if (wasConnected) {
        TOVIK_LOG_INFO("ModemDialer"
            << ": External disconnect handled");
        handle_ = 0;
        adapterId_.clear();
    }
}

void ModemDialer::CloseDevice()
{
    QString name;
    {
        Lock lock(syncRoot_);
        name = deviceName_;
    }
    if (name.isEmpty())
        return;
    // Called without the lock because it waits. Its result is not checked: deviceName_ is cleared
    // even if the hang-up failed, after which IsInitialized is false.
    Disconnect();
    Lock lock(syncRoot_);
    deviceName_.clear();
    TOVIK_LOG_INFO("ModemDialer"
        << ": Device closed: " << name);
}

}
}
}
}
