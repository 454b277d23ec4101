/*
 * Gives callers numbered handles on one wireless back-end per process: the machine's, created at
 * first use, or a simulation held in memory and steered by tests. A call checks its handle under
 * the module's lock and then runs on the back-end without that lock. Events come back through
 * AnnounceWlanNotification, which copies the registered callbacks under the lock and runs them
 * outside it. Registration numbers and counts of running callbacks let closing or registering
 * again wait until the old callback has ended on other threads.
 */
#include "Platform/Wlan.h"

#include "Platform/WlanBackEnd.h"

#include <QCryptographicHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace Platform {

namespace {

// --- the simulated machine --------------------------------------------------------------------

struct SimulatedInterface
{
    QString description;
    int state = Wlan::Disconnected;
    WlanRadioState radio{0, Wlan::RadioOn, Wlan::RadioOn};
    std::vector<WlanAvailableNetwork> networks;
    // Handed out only while the state is Connected. Connect() replaces just the SSID in it; the
    // rest stays as SetConnection() left it.
    WlanConnectionInfo connection;
    QMap<QString, QString> profiles;
    // Keyed by profile name, each with the XML it was read from. Connect() accepts only names
    // found here.
    QMap<QString, WlanProfile> parsed;
};

// A simulated profile is told apart by what was written: a digest of its XML.
QByteArray StampOf(const WlanProfile& profile)
{
    // Any change to the text, even in white space, gives another stamp. FailConnection() reports
    // this value, and SetProfile() compares against it.
    return QCryptographicHash::hash(profile.xml.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// The back-end for tests. Its operations take the lock, pass through Enter() and then work on the
// interface's stored data. Those that announce something do so after their locked block, since
// callbacks run inside the announcement and may wait for another thread that needs this lock.
class SimulatedWlan : public WlanBackEnd
{
public:
    std::recursive_mutex lock;
    bool running = true;
    // Open() reports this as the negotiated version, whatever version the client asked for.
    uint32_t version = 2;
    std::map<QString, SimulatedInterface> interfaces;
    // The ids in order of arrival, which the map, sorted by id, can't give. An id must be in both
    // or in neither.
    std::vector<QString> order;
    // Error codes by call name. An entry makes every such call fail until FailCall() removes it.
    QMap<QString, uint32_t> failures;
    std::vector<QString> calls;

    // Common start of each operation, with the lock already held. The call is recorded first, so
    // failed calls show up in Calls() too; Scan on wlan0 leaves "Scan wlan0". A forced failure
    // comes next and so wins over an unknown interface. The pointer is set only on Success and is
    // valid only while the lock is held.
    uint32_t Enter(const char* call, const QString& id, SimulatedInterface** found = nullptr)
    {
        calls.push_back(QString::fromLatin1(call) + QLatin1Char(' ') + id);
        // A name without an entry yields 0, so this relies on Success being 0.
        const uint32_t failure = failures.value(QString::fromLatin1(call));
        if (failure != Wlan::Success)
            return failure;
        if (!found)
            return Wlan::Success;
        auto it = interfaces.find(id);
        if (it == interfaces.end())
            return Wlan::NotFound;
        *found = &it->second;
        return Wlan::Success;
    }

    uint32_t Open(uint32_t, uint32_t* negotiatedVersion) override
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        const uint32_t result = Enter("OpenHandle", QString());
        if (result != Wlan::Success)
            return result;
        // A stopped service refuses new handles only; the other operations don't look at this
        // flag.
        if (!running)
            return Wlan::ServiceNotActive;
        *negotiatedVersion = version;
        return Wlan::Success;
    }

    uint32_t EnumInterfaces(std::vector<WlanInterfaceInfo>& list) override
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        const uint32_t result = Enter("EnumInterfaces", QString());
        if (result != Wlan::Success)
            return result;
        list.clear();
        for (const QString& id : order)
            list.push_back({id, interfaces[id].description, interfaces[id].state});
        return Wlan::Success;
    }

    // Changes the software switch only. While the hardware switch is off the call is refused and
    // nothing changes. Setting the value the radio already has succeeds without a notification.
    uint32_t SetRadioState(const QString& id, const WlanRadioState& state) override
    {
        bool changed = false;
        WlanRadioState radio;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            SimulatedInterface* i = nullptr;
            const uint32_t result = Enter("SetRadioState", id, &i);
            if (result != Wlan::Success)
                return result;
            if (i->radio.hardware == Wlan::RadioOff)
                return Wlan::InvalidState;
            changed = i->radio.software != state.software;
            i->radio.software = state.software;
            // Copied under the lock, so the notification carries the state this call left even if
            // another thread changes the radio before it goes out.
            radio = i->radio;
        }
        if (changed)
            AnnounceWlanNotification({Wlan::SourceMsm, Wlan::MsmRadioStateChange, id, true, radio});
        return Wlan::Success;
    }

    uint32_t QueryInterfaceState(const QString& id, int& state) override
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        SimulatedInterface* i = nullptr;
        const uint32_t result = Enter("QueryInterfaceState", id, &i);
        if (result == Wlan::Success)
            state = i->state;
        return result;
    }

    uint32_t QueryCurrentConnection(const QString& id, WlanConnectionInfo& connection) override
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        SimulatedInterface* i = nullptr;
        const uint32_t result = Enter("QueryCurrentConnection", id, &i);
        if (result != Wlan::Success)
            return result;
        // A forced failure or an unknown interface has been reported before this, so InvalidState
        // here means the interface exists but is not connected. The caller's structure is left as
        // it was.
        if (i->state != Wlan::Connected)
            return Wlan::InvalidState;
        connection = i->connection;
        return Wlan::Success;
    }

    uint32_t QueryRadioState(const QString& id, std::vector<WlanRadioState>& phys) override
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        SimulatedInterface* i = nullptr;
        const uint32_t result = Enter("QueryRadioState", id, &i);
        // A simulated interface has one radio, so on success the list holds exactly one entry.
        if (result == Wlan::Success)
            phys = {i->radio};
        return result;
    }

    uint32_t GetAvailableNetworkList(const QString& id, std::vector<WlanAvailableNetwork>& networks) override
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        SimulatedInterface* i = nullptr;
        const uint32_t result = Enter("GetAvailableNetworkList", id, &i);
        if (result == Wlan::Success)
            networks = i->networks;
        return result;
    }

    uint32_t SetProfile(
        const QString& id, const WlanProfile& profile, bool overwrite, const QByteArray& stamp, uint32_t&) override
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        SimulatedInterface* i = nullptr;
        const uint32_t result = Enter("SetProfile", id, &i);
        if (result != Wlan::Success)
            return result;
        // A stamp makes the write conditional: the profile must still be there with the same XML.
        // A missing and a changed profile both give NotFound, and an empty stamp skips the test. A
        // matching stamp does not replace the overwrite flag, which is checked next.
        if (!stamp.isEmpty() && (!i->parsed.contains(profile.name) || StampOf(i->parsed.value(profile.name)) != stamp))
            return Wlan::NotFound;
        if (i->parsed.contains(profile.name) && !overwrite)
            return Wlan::AlreadyExists;
        i->parsed.insert(profile.name, profile);
        return Wlan::Success;
    }

    // Succeeds at once for a stored profile, so the callbacks have already heard of the connection
    // when this returns. A refused call announces nothing. The SSID comes from the profile, not
    // from the last argument.
    uint32_t Connect(const QString& id, const QString& profileName, const QByteArray&) override
    {
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            SimulatedInterface* i = nullptr;
            const uint32_t result = Enter("Connect", id, &i);
            if (result != Wlan::Success)
                return result;
            if (!i->parsed.contains(profileName))
                return Wlan::NotFound;
            i->state = Wlan::Connected;
            i->connection.ssid = i->parsed.value(profileName).ssid;
        }
        AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmConnectionComplete, id, false, {}});
        return Wlan::Success;
    }

    // Announced even when the interface was already disconnected, unlike an unchanged radio state.
    uint32_t Disconnect(const QString& id) override
    {
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            SimulatedInterface* i = nullptr;
            const uint32_t result = Enter("Disconnect", id, &i);
            if (result != Wlan::Success)
                return result;
            i->state = Wlan::Disconnected;
        }
        AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmDisconnected, id, false, {}});
        return Wlan::Success;
    }

    // Leaves the network list as SetNetworks() set it. Completion is announced before the call
    // returns, so a caller must be ready for it before it starts the scan.
    uint32_t Scan(const QString& id) override
    {
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            SimulatedInterface* i = nullptr;
            const uint32_t result = Enter("Scan", id, &i);
            if (result != Wlan::Success)
                return result;
        }
        AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmScanComplete, id, false, {}});
        return Wlan::Success;
    }
};

// --- the module's state -------------------------------------------------------------------------

struct Module
{
    // Guards every member of this structure. It is not recursive: BackEnd(), Simulation() and
    // ValidHandle() take it themselves, so none of them may be called with it held. Callbacks run
    // without it, as they may call back into this module.
    std::mutex lock;
    // Shared, so a call still under way keeps its back-end alive after Choose() or
    // ReleaseIdleMachine() has let go of it here.
    std::shared_ptr<WlanBackEnd> backEnd;
    // The same object as backEnd while simulating, and null with the machine's back-end.
    std::shared_ptr<SimulatedWlan> simulated;
    // False until the back-end is settled; the next BackEnd() then creates the machine's.
    bool chosen = false;
    QString busAddress;
    // Starts at 1, as 0 is what a failed OpenHandle() leaves. Numbers are not used again, even
    // after Choose() drops all handles, so an old handle can't come to mean a new one.
    Wlan::Handle nextHandle = 1;
    std::map<Wlan::Handle, Wlan::Callback> handles; // callback empty when not registered
    // Callbacks running, by handle, and when each was registered: a callback that is replaced or
    // removed has ended once RegisterNotification or CloseHandle returns, as its owner may be
    // destroyed next.
    std::map<Wlan::Handle, int> running;
    std::map<Wlan::Handle, uint64_t> registration;
    // Shared by all handles and only rising, so two registrations never have the same number.
    uint64_t nextRegistration = 1;
    std::condition_variable callbackEnded;
};

// The callbacks this thread is inside, by handle: one may stop its own notifications.
thread_local std::map<Wlan::Handle, int> callingHere;

// Under the module's lock: the handle's callback is new, and every other thread's run of the old
// one has ended.
void NewRegistration(Module& m, std::unique_lock<std::mutex>& guard, Wlan::Handle handle)
{
    // The number has to change before the wait. A run that was copied but not yet started then
    // finds another number and is skipped, so no further runs of the old callback can begin while
    // this thread waits.
    m.registration[handle] = m.nextRegistration++;
    // The wait gives up the lock, which the ending callbacks need to lower their count. Other
    // threads may change the maps meanwhile, so both entries are looked up again on each check.
    m.callbackEnded.wait(guard, [&] {
        auto it = m.running.find(handle);
        auto mine = callingHere.find(handle);
        // Runs on this thread's own stack are left out, as they can't end before this returns.
        // With two runs, one of them here, the wait is over when the count falls to 1; waiting for
        // 0 would never end.
        return it == m.running.end() || it->second == (mine == callingHere.end() ? 0 : mine->second);
    });
}

// Built on first use, which the language makes safe between threads.
Module& State()
{
    static Module module;
    return module;
}

// Callers hold on to the returned pointer for as long as they use the back-end, since the module
// may drop its own at any time.
std::shared_ptr<WlanBackEnd> BackEnd()
{
    Module& m = State();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!m.chosen) {
        m.backEnd.reset(CreateNetworkManagerWlan(m.busAddress));
        m.chosen = true;
    }
    return m.backEnd;
}

std::shared_ptr<SimulatedWlan> Simulation()
{
    Module& m = State();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.simulated;
}

bool ValidHandle(Wlan::Handle handle)
{
    Module& m = State();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.handles.count(handle) != 0;
}

// Switches back-ends and forgets every open handle, so later calls with an old one get
// InvalidHandle. A null back-end means the machine's, which is created with this bus address at
// the next use and not here.
void Choose(const std::shared_ptr<WlanBackEnd>& backEnd, const std::shared_ptr<SimulatedWlan>& simulated,
    const QString& busAddress)
{
    std::shared_ptr<WlanBackEnd> old;
    {
        Module& m = State();
        std::lock_guard<std::mutex> guard(m.lock);
        old.swap(m.backEnd);
        m.backEnd = backEnd;
        m.simulated = simulated;
        m.chosen = backEnd != nullptr;
        m.busAddress = busAddress;
        m.handles.clear();
    }
    // The old back-end ends outside the lock: its notification thread may be announcing.
    old.reset();
}

// The machine's back end holds a bus connection whose teardown needs the bus's own thread, which is
// gone once the program exits: it is let go as soon as no handle uses it. A simulation stays.
void ReleaseIdleMachine()
{
    std::shared_ptr<WlanBackEnd> idle;
    {
        Module& m = State();
        std::lock_guard<std::mutex> guard(m.lock);
        // Any open handle keeps the back-end, whether or not it has a callback.
        if (!m.handles.empty() || m.simulated || !m.chosen)
            return;
        idle.swap(m.backEnd);
        // Lets the next BackEnd() create a fresh one; the bus address stays for it.
        m.chosen = false;
    }
    idle.reset();
}

// Reads up to the element's own end tag and leaves out the text of nested elements. The caller's
// loop never sees that end tag and must shorten its path itself.
QString Text(QXmlStreamReader& xml) { return xml.readElementText(QXmlStreamReader::SkipChildElements); }

}

// Runs the callbacks on the calling thread, one after another in handle order. The list is copied
// first because a callback may open, close or register handles, which would upset a walk over the
// map itself.
void AnnounceWlanNotification(const WlanNotification& notification)
{
    struct Call
    {
        Wlan::Handle handle;
        uint64_t registration;
        Wlan::Callback callback;
    };
    std::vector<Call> calls;
    Module& m = State();
    {
        std::lock_guard<std::mutex> guard(m.lock);
        for (const auto& entry : m.handles)
            if (entry.second)
                calls.push_back({entry.first, m.registration[entry.first], entry.second});
    }
    for (const Call& call : calls) {
        {
            std::lock_guard<std::mutex> guard(m.lock);
            // Stopped or replaced meanwhile: its owner no longer waits for it.
            auto it = m.registration.find(call.handle);
            if (it == m.registration.end() || it->second != call.registration)
                continue;
            // Counted under the same lock as the test above. A thread closing the handle therefore
            // either sees this run and waits for it, or has already changed the number and the run
            // is skipped.
            ++m.running[call.handle];
        }
        ++callingHere[call.handle];
        // A destructor does the counting down, so it also happens when the callback throws;
        // otherwise a later CloseHandle() would wait forever.
        struct Ended
        {
            Module& m;
            Wlan::Handle handle;
            ~Ended()
            {
                if (--callingHere[handle] == 0)
                    callingHere.erase(handle);
                std::lock_guard<std::mutex> guard(m.lock);
                // Entries at zero are removed, as NewRegistration() takes a missing one to mean
                // that nothing is running.
                if (--m.running[handle] == 0)
                    m.running.erase(handle);
                // Threads waiting for different handles share this condition, so all are woken and
                // each checks its own count.
                m.callbackEnded.notify_all();
            }
        } ended{m, call.handle};
        call.callback(notification);
    }
}

// Walks the XML with the path of open elements and picks out the few values it knows. The profile
// is cleared first and may be partly filled on failure, so it counts only when true is returned.
// The reason code is set either way, 0 for success. The XML text itself is not stored here.
bool ParseWlanProfile(const QString& text, WlanProfile& profile, uint32_t& reasonCode)
{
    const uint32_t kInvalidProfileSchema = Wlan::ProfileReasonInvalidSchema;
    const uint32_t kMissingProfileName = Wlan::ProfileReasonMissingName;
    const uint32_t kMissingSsid = Wlan::ProfileReasonMissingSsid;
    profile = WlanProfile();
    QString hex;
    QXmlStreamReader xml(text);
    QStringList path;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            path.removeLast();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        path << xml.name().toString();
        // The whole path tells equal names apart: WLANProfile/name is the profile's name, while
        // WLANProfile/SSIDConfig/SSID/name is the network's. Namespace prefixes are not part of
        // it.
        const QString where = path.join(QLatin1Char('/'));
        if (where == QLatin1String("WLANProfile/name"))
            profile.name = Text(xml);
        else if (where == QLatin1String("WLANProfile/SSIDConfig/SSID/hex"))
            hex = Text(xml);
        else if (where == QLatin1String("WLANProfile/SSIDConfig/SSID/name"))
            profile.ssid = Text(xml).toUtf8();
        else if (where == QLatin1String("WLANProfile/MSM/security/authEncryption/authentication"))
            profile.authentication = Text(xml);
        else if (where == QLatin1String("WLANProfile/MSM/security/authEncryption/encryption"))
            profile.encryption = Text(xml);
        else if (where == QLatin1String("WLANProfile/MSM/security/sharedKey/keyMaterial"))
            profile.keyMaterial = Text(xml);
        else
            continue;
        path.removeLast(); // readElementText consumed the end tag
    }
    // Malformed XML ends the loop as well, since atEnd() is true after an error. Only this test
    // tells it from a complete document.
    if (xml.hasError()) {
        reasonCode = kInvalidProfileSchema;
        return false;
    }
    // The SSID's octets, where given, come before its name.
    if (!hex.isEmpty()) {
        const QByteArray digits = hex.toLatin1();
        // An SSID has at most 32 octets, so at most 64 digits, two for each. The digits are tested
        // first because fromHex() silently skips characters it doesn't know. The cast matters, as
        // isxdigit() is undefined for negative values.
        const bool valid = digits.size() % 2 == 0 && digits.size() <= 64
            && std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)) != 0; });
        if (!valid) {
            reasonCode = kInvalidProfileSchema;
            return false;
        }
        // For example, 486F6D65 becomes the four octets of "Home" and replaces whatever the SSID's
        // name element gave.
        profile.ssid = QByteArray::fromHex(digits);
        profile.ssidIsOctets = true;
    }
    // Tested before the SSID, so a profile that lacks both is reported as missing its name.
    if (profile.name.isEmpty()) {
        reasonCode = kMissingProfileName;
        return false;
    }
    if (profile.ssid.isEmpty()) {
        reasonCode = kMissingSsid;
        return false;
    }
    reasonCode = 0;
    return true;
}

// The handle is 0 until the back-end has agreed, and no open handle ever has that number. The new
// one starts without a callback and hears nothing until RegisterNotification().
uint32_t Wlan::OpenHandle(uint32_t clientVersion, uint32_t* negotiatedVersion, Handle* handle)
{
    if (!negotiatedVersion || !handle)
        return InvalidParameter;
    *handle = 0;
    const uint32_t result = BackEnd()->Open(clientVersion, negotiatedVersion);
    if (result != Success) {
        // Asking may have just created the machine's back-end, which would otherwise stay without
        // a handle to release it.
        ReleaseIdleMachine();
        return result;
    }
    Module& m = State();
    std::lock_guard<std::mutex> guard(m.lock);
    *handle = m.nextHandle++;
    m.handles[*handle] = Callback();
    m.registration[*handle] = m.nextRegistration++;
    return Success;
}

uint32_t Wlan::CloseHandle(Handle handle)
{
    // Fetched before the lock is taken, as BackEnd() locks the same mutex.
    std::shared_ptr<WlanBackEnd> backEnd = BackEnd();
    bool last = false;
    {
        Module& m = State();
        std::unique_lock<std::mutex> guard(m.lock);
        auto it = m.handles.find(handle);
        if (it == m.handles.end())
            return InvalidHandle;
        const bool registered = static_cast<bool>(it->second);
        // Removed before the wait, so that announcements made meanwhile no longer copy this
        // callback.
        m.handles.erase(it);
        NewRegistration(m, guard, handle);
        m.registration.erase(handle);
        // True only when this handle had a callback and no other has one. Closing a handle without
        // a callback leaves the watching as it is.
        last = registered;
        for (const auto& entry : m.handles)
            last = last && !entry.second;
    }
    if (last)
        backEnd->Watch(false);
    // This reference has to go first, or the back-end would end with this function instead of in
    // ReleaseIdleMachine().
    backEnd.reset();
    ReleaseIdleMachine();
    return Success;
}

uint32_t Wlan::RegisterNotification(Handle handle, uint32_t sources, Callback callback)
{
    std::shared_ptr<WlanBackEnd> backEnd = BackEnd();
    bool before = false;
    bool after = false;
    {
        Module& m = State();
        std::unique_lock<std::mutex> guard(m.lock);
        auto it = m.handles.find(handle);
        if (it == m.handles.end())
            return InvalidHandle;
        // Compares whether anyone listens before and after the change, so the back-end is told
        // only when that turns. The first of two handles to register gives false and true, and
        // watching starts; the second gives true and true, and nothing is called.
        for (const auto& entry : m.handles)
            before = before || static_cast<bool>(entry.second);
        // The sources matter only as none or not none: a registered callback gets the
        // notifications of all sources. An empty callback counts as not registered.
        it->second = sources == SourceNone ? Callback() : std::move(callback);
        for (const auto& entry : m.handles)
            after = after || static_cast<bool>(entry.second);
        // Waits for the old callback on other threads, so the caller must not hold a lock which
        // that callback needs.
        NewRegistration(m, guard, handle);
    }
    if (before != after)
        backEnd->Watch(after);
    return Success;
}

// Contains the return statements, so nothing after it in a function would run. It expects the
// parameter to be called handle. The handle's check comes before BackEnd(), so a stale handle
// doesn't create the machine's back-end.
#define WLAN_CALL(expression)                                                                                          \
    if (!ValidHandle(handle))                                                                                          \
        return InvalidHandle;                                                                                          \
    return BackEnd()->expression;

uint32_t Wlan::EnumInterfaces(Handle handle, std::vector<WlanInterfaceInfo>& interfaces){
    WLAN_CALL(EnumInterfaces(interfaces))}

uint32_t Wlan::SetRadioState(Handle handle, const QString& interfaceId, const WlanRadioState& state)
{
    // Tested before the handle, so a bad state gives InvalidParameter even with an invalid one.
    // The hardware value is not looked at.
    if (state.software != RadioOn && state.software != RadioOff)
        return InvalidParameter;
    WLAN_CALL(SetRadioState(interfaceId, state))
}

uint32_t Wlan::QueryInterfaceState(Handle handle, const QString& interfaceId, int& state){
    WLAN_CALL(QueryInterfaceState(interfaceId, state))}

uint32_t Wlan::QueryCurrentConnection(Handle handle, const QString& interfaceId, WlanConnectionInfo& connection){
    WLAN_CALL(QueryCurrentConnection(interfaceId, connection))}

uint32_t Wlan::QueryRadioState(Handle handle, const QString& interfaceId, std::vector<WlanRadioState>& phys){
    WLAN_CALL(QueryRadioState(interfaceId, phys))}

uint32_t Wlan::GetAvailableNetworkList(Handle handle, const QString& interfaceId, uint32_t,
    std::vector<WlanAvailableNetwork>& networks){WLAN_CALL(GetAvailableNetworkList(interfaceId, networks))}

uint32_t Wlan::SetProfile(Handle handle, const QString& interfaceId, uint32_t, const QString& xml, bool overwrite,
    uint32_t* reasonCode, const QByteArray& stamp)
{
    if (!ValidHandle(handle))
        return InvalidHandle;
    WlanProfile profile;
    uint32_t reason = 0;
    const bool parsed = ParseWlanProfile(xml, profile, reason);
    // Written before the early return, so the caller learns why a profile was refused. The
    // back-end may replace the reason below.
    if (reasonCode)
        *reasonCode = reason;
    if (!parsed)
        return BadProfile;
    // Set only now, because parsing starts by clearing the whole profile.
    profile.xml = xml;
    const uint32_t result = BackEnd()->SetProfile(interfaceId, profile, overwrite, stamp, reason);
    if (reasonCode)
        *reasonCode = reason;
    return result;
}

uint32_t Wlan::Connect(Handle handle, const QString& interfaceId, const QString& profileName, const QByteArray& ssid){
    WLAN_CALL(Connect(interfaceId, profileName, ssid))}

uint32_t Wlan::Disconnect(Handle handle, const QString& interfaceId){WLAN_CALL(Disconnect(interfaceId))}

uint32_t Wlan::Scan(Handle handle, const QString& interfaceId)
{
    WLAN_CALL(Scan(interfaceId))
}

#undef WLAN_CALL

void Wlan::UseSimulated()
{
    // One object fills both roles: calls reach it as the back-end, the controls below through its
    // own type. Each call starts an empty simulation, without the earlier interfaces, forced
    // failures or recorded calls.
    auto simulated = std::make_shared<SimulatedWlan>();
    Choose(simulated, simulated, QString());
}

void Wlan::UseMachine(const QString& busAddress) { Choose(nullptr, nullptr, busAddress); }

bool Wlan::IsSimulated() { return Simulation() != nullptr; }

void Wlan::ResetBackEnd() { Choose(nullptr, nullptr, QString()); }

// --- the simulation's controls ----------------------------------------------------------------

namespace {

// Runs the change under the simulation's lock, or not at all with the machine's back-end. The
// controls announce after this returns, so callbacks don't run with the lock held.
template <typename Change> void Simulate(Change change)
{
    if (auto s = Simulation()) {
        std::unique_lock<std::recursive_mutex> guard(s->lock);
        change(*s);
    }
}

}

void WlanSimulation::SetServiceRunning(bool running)
{
    Simulate([running](SimulatedWlan& s) { s.running = running; });
}

void WlanSimulation::SetVersion(uint32_t version)
{
    Simulate([version](SimulatedWlan& s) { s.version = version; });
}

void WlanSimulation::AddInterface(const QString& id, const QString& description)
{
    Simulate([&](SimulatedWlan& s) {
        // Adding a known id changes its description only, so the id isn't listed twice.
        if (s.interfaces.count(id) == 0)
            s.order.push_back(id);
        s.interfaces[id].description = description;
    });
    AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmInterfaceArrival, id, false, {}});
}

void WlanSimulation::RemoveInterface(const QString& id)
{
    Simulate([&](SimulatedWlan& s) {
        s.interfaces.erase(id);
        // The id must leave the list too, or EnumInterfaces() would bring the interface back as an
        // empty one when it looks it up.
        s.order.erase(std::remove(s.order.begin(), s.order.end(), id), s.order.end());
    });
    AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmInterfaceRemoval, id, false, {}});
}

void WlanSimulation::SetNetworks(const QString& id, const std::vector<WlanAvailableNetwork>& networks)
{
    Simulate([&](SimulatedWlan& s) { s.interfaces[id].networks = networks; });
}

void WlanSimulation::CompleteScan(const QString& id)
{
    AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmScanComplete, id, false, {}});
}

// Sets both switches and always announces, even when nothing changed. This is the way to turn the
// hardware switch, which SetRadioState() leaves alone.
void WlanSimulation::SetRadio(const QString& id, int hardware, int software)
{
    WlanRadioState radio{0, hardware, software};
    Simulate([&](SimulatedWlan& s) { s.interfaces[id].radio = radio; });
    AnnounceWlanNotification({Wlan::SourceMsm, Wlan::MsmRadioStateChange, id, true, radio});
}

void WlanSimulation::SetInterfaceState(const QString& id, int state)
{
    Simulate([&](SimulatedWlan& s) { s.interfaces[id].state = state; });
    // Other states are stored without a notification.
    if (state == Wlan::Connected)
        AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmConnectionComplete, id, false, {}});
    else if (state == Wlan::Disconnected)
        AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmDisconnected, id, false, {}});
}

void WlanSimulation::FailConnection(const QString& id, const QString& profileName, uint32_t reason)
{
    QByteArray ssid;
    QByteArray stamp;
    Simulate([&](SimulatedWlan& s) {
        auto it = s.interfaces.find(id);
        if (it == s.interfaces.end())
            return;
        it->second.state = Wlan::Disconnected;
        ssid = it->second.parsed.value(profileName).ssid;
        // Tested for presence, because a missing profile would otherwise get the digest of an
        // empty text. Its stamp and SSID stay empty instead, and the failure is still announced.
        if (it->second.parsed.contains(profileName))
            stamp = StampOf(it->second.parsed.value(profileName));
    });
    WlanNotification notification{Wlan::SourceAcm, Wlan::AcmConnectionAttemptFail, id, false, {}};
    notification.reasonCode = reason;
    notification.profileName = profileName;
    notification.ssid = ssid;
    notification.profileStamp = stamp;
    AnnounceWlanNotification(notification);
}

void WlanSimulation::SetConnection(const QString& id, const WlanConnectionInfo& connection)
{
    // Can be set ahead of time, as QueryCurrentConnection() hands it out only once the state is
    // Connected.
    Simulate([&](SimulatedWlan& s) { s.interfaces[id].connection = connection; });
}

// The name is the one given to Enter(), so opening is "OpenHandle" and not "Open". The error
// applies to every interface and stays until Success is passed for the same name.
void WlanSimulation::FailCall(const QString& call, uint32_t error)
{
    Simulate([&](SimulatedWlan& s) {
        if (error == Wlan::Success)
            s.failures.remove(call);
        else
            s.failures.insert(call, error);
    });
}

// Returns the XML as it was given to SetProfile(), by profile name; an unknown interface gives an
// empty map.
QMap<QString, QString> WlanSimulation::Profiles(const QString& id)
{
    QMap<QString, QString> profiles;
    Simulate([&](SimulatedWlan& s) {
        auto it = s.interfaces.find(id);
        if (it == s.interfaces.end())
            return;
        for (auto p = it->second.parsed.cbegin(); p != it->second.parsed.cend(); ++p)
            profiles.insert(p.key(), p.value().xml);
    });
    return profiles;
}

// A copy, oldest call first, with the calls that failed included. What the controls here do is not
// recorded.
std::vector<QString> WlanSimulation::Calls()
{
    std::vector<QString> calls;
    Simulate([&](SimulatedWlan& s) { calls = s.calls; });
    return calls;
}

}
