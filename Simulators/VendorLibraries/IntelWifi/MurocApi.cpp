// The Intel Wi-Fi library's stand-in: the thirteen entry points the Wi-Fi device binds, records of
// the sizes it reads, events sent from a thread of their own, and a control interface (MurocSim_*)
// for tests.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#define MUROC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const uint32_t Failure = 0x80045202u;
const uint32_t InvalidHeader = 0x8004626Cu;
const size_t AdapterEntrySize = 2472;
const size_t ScanEntrySize = 88;

struct Header
{
    uint32_t version, size, reserved1, reserved2;
};
struct Event
{
    unsigned char bytes[24];
};
using Callback = void (*)(Event event, void* context);
struct Registration
{
    Callback routine;
    void* context;
};

struct Adapter
{
    int32_t id;
    unsigned char mac[6];
    std::u16string name;
    uint32_t available;
};
struct Network
{
    std::string name;
    int16_t strength;
};

struct Library
{
    std::mutex mutex;
    std::condition_variable called;
    Callback callback = nullptr;
    void* context = nullptr;
    std::vector<Adapter> adapters;
    int64_t adapterCount = -1; // the count written into the list; -1: the real one
    std::vector<Network> networks;
    int64_t scanCount = -1;
    std::map<std::string, uint32_t> results;
    std::map<std::string, int> calls;
    int32_t adapterEnabled = 1, hardwareRadio = 1, softwareRadio = 1;
    uint32_t associated = 0;
    std::string ssid;
    unsigned char bssid[6] = {};
    int32_t signal[3] = {-60, -90, -30};
    std::u16string version = u"21.40.0.3";
    std::set<void*> lists; // handed out and not yet freed
    int32_t lastRadio = -1;
    int32_t lastAdapter = -1;
};

Library& lib()
{
    static Library l;
    return l;
}

// Counts the call and gives the result a test set for it.
uint32_t enter(const char* name)
{
    Library& l = lib();
    ++l.calls[name];
    l.called.notify_all();
    auto it = l.results.find(name);
    return it == l.results.end() ? 0 : it->second;
}

void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putText16(unsigned char* p, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        p[2 * i] = static_cast<unsigned char>(text[i]);
        p[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
}

unsigned char* newList(size_t size)
{
    auto* list = static_cast<unsigned char*>(std::calloc(1, size));
    lib().lists.insert(list);
    return list;
}

std::u16string widen(const char* text)
{
    std::u16string wide;
    for (; text && *text; ++text)
        wide.push_back(static_cast<unsigned char>(*text));
    return wide;
}

}

MUROC_EXPORT uint32_t UninitializeMurocApi()
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    return enter("UninitializeMurocApi");
}

MUROC_EXPORT uint32_t RegisterIntelCallback(const Registration* registration)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    const uint32_t result = enter("RegisterIntelCallback");
    if (result == 0 && registration) {
        lib().callback = registration->routine;
        lib().context = registration->context;
    }
    return result;
}

MUROC_EXPORT uint32_t DeregisterIntelCallback(Callback routine)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    if (routine == lib().callback)
        lib().callback = nullptr;
    return enter("DeregisterIntelCallback");
}

MUROC_EXPORT uint32_t WifiGetAdapterList(const Header* header, void** list)
{
    Library& l = lib();
    std::lock_guard<std::mutex> guard(l.mutex);
    const uint32_t result = enter("WifiGetAdapterList");
    if (result)
        return result;
    if (!header || header->version != 120 || header->size < 4 || !list)
        return InvalidHeader;
    unsigned char* p = newList(header->size);
    // Entries that do not fit are left out; the count says what the test asked it to.
    const size_t fit = std::min<size_t>(l.adapters.size(), (header->size - 4) / AdapterEntrySize);
    put32(p, l.adapterCount >= 0 ? uint32_t(l.adapterCount) : uint32_t(l.adapters.size()));
    for (size_t i = 0; i < fit; ++i) {
        unsigned char* e = p + 4 + i * AdapterEntrySize;
        const Adapter& a = l.adapters[i];
        put32(e, uint32_t(a.id));
        std::memcpy(e + 4, a.mac, 6);
        putText16(e + 138, a.name.substr(0, (2444 - 138) / 2));
        put32(e + 2444, a.available);
    }
    *list = p;
    return 0;
}

MUROC_EXPORT uint32_t FreeListMemory(void* list)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    ++lib().calls["FreeListMemory"];
    lib().called.notify_all();
    if (!lib().lists.erase(list))
        return Failure;
    std::free(list);
    return 0;
}

MUROC_EXPORT uint32_t WifiGetAssociationInfo(int32_t adapter, const Header* header, void* record)
{
    Library& l = lib();
    std::lock_guard<std::mutex> guard(l.mutex);
    l.lastAdapter = adapter;
    const uint32_t result = enter("WifiGetAssociationInfo");
    if (result)
        return result;
    if (!header || header->version != 120 || header->size != 208 || !record)
        return InvalidHeader;
    auto* p = static_cast<unsigned char*>(record);
    put32(p, l.associated);
    // The SSID field ends where the BSSID begins; a long name fills it without a NUL.
    std::memcpy(p + 132, l.ssid.data(), std::min<size_t>(l.ssid.size(), 33));
    std::memcpy(p + 165, l.bssid, 6);
    return 0;
}

MUROC_EXPORT uint32_t WifiGetVersionInfo(int32_t adapter, const Header* header, void* record)
{
    Library& l = lib();
    std::lock_guard<std::mutex> guard(l.mutex);
    l.lastAdapter = adapter;
    const uint32_t result = enter("WifiGetVersionInfo");
    if (result)
        return result;
    if (!header || header->version != 120 || header->size != 516 || !record)
        return InvalidHeader;
    putText16(static_cast<unsigned char*>(record) + 4, l.version.substr(0, 256));
    return 0;
}

#define MUROC_FLAG_GETTER(name, member)                                                                                \
    MUROC_EXPORT uint32_t name(int32_t adapter, int32_t* value)                                                        \
    {                                                                                                                  \
        std::lock_guard<std::mutex> guard(lib().mutex);                                                                \
        lib().lastAdapter = adapter;                                                                                   \
        const uint32_t result = enter(#name);                                                                          \
        if (result == 0 && value)                                                                                      \
            *value = lib().member;                                                                                     \
        return result;                                                                                                 \
    }
MUROC_FLAG_GETTER(GetRadioState, softwareRadio)
MUROC_FLAG_GETTER(GetHwRadioState, hardwareRadio)
MUROC_FLAG_GETTER(GetAdapterState, adapterEnabled)
#undef MUROC_FLAG_GETTER

MUROC_EXPORT uint32_t SetRadioState(int32_t adapter, int32_t on)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    lib().lastAdapter = adapter;
    const uint32_t result = enter("SetRadioState");
    lib().lastRadio = on;
    if (result == 0)
        lib().softwareRadio = on;
    return result;
}

MUROC_EXPORT uint32_t GetSignalParameters(int32_t adapter, void* record, uint32_t size)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    lib().lastAdapter = adapter;
    const uint32_t result = enter("GetSignalParameters");
    if (result)
        return result;
    if (!record || size < 16)
        return InvalidHeader;
    auto* p = static_cast<unsigned char*>(record);
    for (int i = 0; i < 3; ++i)
        put32(p + 4 + 4 * i, uint32_t(lib().signal[i]));
    return 0;
}

#ifndef MUROC_SIM_WITHOUT_SCAN_LIST
MUROC_EXPORT uint32_t GetScanList(int32_t adapter, void** list, uint32_t* size)
{
    Library& l = lib();
    std::lock_guard<std::mutex> guard(l.mutex);
    l.lastAdapter = adapter;
    const uint32_t result = enter("GetScanList");
    if (result)
        return result;
    if (!list || !size)
        return InvalidHeader;
    const size_t bytes = 4 + l.networks.size() * ScanEntrySize;
    unsigned char* p = newList(bytes);
    put32(p, l.scanCount >= 0 ? uint32_t(l.scanCount) : uint32_t(l.networks.size()));
    for (size_t i = 0; i < l.networks.size(); ++i) {
        unsigned char* e = p + 4 + i * ScanEntrySize;
        // A 48-byte name fills its field without a NUL.
        std::memcpy(e, l.networks[i].name.data(), std::min<size_t>(l.networks[i].name.size(), 48));
        e[48] = static_cast<unsigned char>(uint16_t(l.networks[i].strength));
        e[49] = static_cast<unsigned char>(uint16_t(l.networks[i].strength) >> 8);
    }
    *list = p;
    *size = uint32_t(bytes);
    return 0;
}
#endif

// --- control interface for tests ---

MUROC_EXPORT void MurocSim_Reset()
{
    Library& l = lib();
    std::lock_guard<std::mutex> guard(l.mutex);
    for (void* list : l.lists)
        std::free(list);
    l.lists.clear();
    l.callback = nullptr;
    l.context = nullptr;
    l.adapters.clear();
    l.adapterCount = -1;
    l.networks.clear();
    l.scanCount = -1;
    l.results.clear();
    l.calls.clear();
    l.adapterEnabled = l.hardwareRadio = l.softwareRadio = 1;
    l.associated = 0;
    l.ssid.clear();
    std::memset(l.bssid, 0, sizeof l.bssid);
    l.signal[0] = -60;
    l.signal[1] = -90;
    l.signal[2] = -30;
    l.version = u"21.40.0.3";
    l.lastRadio = -1;
    l.lastAdapter = -1;
}

MUROC_EXPORT void MurocSim_AddAdapter(int32_t id, const unsigned char* mac, const char* name, int available)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    Adapter a{id, {}, widen(name), uint32_t(available)};
    std::memcpy(a.mac, mac, 6);
    lib().adapters.push_back(a);
}

// The count written into the next lists, whatever they hold; -1 restores the real one.
MUROC_EXPORT void MurocSim_SetCounts(int64_t adapters, int64_t networks)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    lib().adapterCount = adapters;
    lib().scanCount = networks;
}

MUROC_EXPORT void MurocSim_ClearNetworks()
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    lib().networks.clear();
}

MUROC_EXPORT void MurocSim_AddNetwork(const char* name, int strength)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    lib().networks.push_back({name ? name : "", int16_t(strength)});
}

MUROC_EXPORT void MurocSim_SetResult(const char* function, uint32_t result)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    lib().results[function] = result;
}

MUROC_EXPORT void MurocSim_SetStates(int adapterEnabled, int hardwareRadio, int softwareRadio)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    lib().adapterEnabled = adapterEnabled;
    lib().hardwareRadio = hardwareRadio;
    lib().softwareRadio = softwareRadio;
}

MUROC_EXPORT void MurocSim_SetAssociation(int associated, const char* ssid, const unsigned char* bssid)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    lib().associated = uint32_t(associated);
    lib().ssid = ssid ? ssid : "";
    if (bssid)
        std::memcpy(lib().bssid, bssid, 6);
}

MUROC_EXPORT void MurocSim_SetSignal(int current, int minimum, int maximum)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    lib().signal[0] = current;
    lib().signal[1] = minimum;
    lib().signal[2] = maximum;
}

MUROC_EXPORT void MurocSim_SetVersion(const char* version)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    lib().version = widen(version);
}

// Sends one event from a thread of the library's own and returns once the callback has returned.
// False when no callback is registered.
MUROC_EXPORT int MurocSim_Emit(const unsigned char* mac, uint32_t type)
{
    Callback callback;
    void* context;
    {
        std::lock_guard<std::mutex> guard(lib().mutex);
        callback = lib().callback;
        context = lib().context;
    }
    if (!callback)
        return 0;
    Event event{};
    std::memcpy(event.bytes, mac, 6);
    put32(event.bytes + 8, type);
    std::thread([=] { callback(event, context); }).join();
    return 1;
}

MUROC_EXPORT int MurocSim_Calls(const char* function)
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    auto it = lib().calls.find(function);
    return it == lib().calls.end() ? 0 : it->second;
}

// Waits until the function has been called at least count times; 0 after the time-out.
MUROC_EXPORT int MurocSim_WaitForCalls(const char* function, int count, int timeoutMs)
{
    Library& l = lib();
    std::unique_lock<std::mutex> guard(l.mutex);
    const std::string name(function);
    return l.called.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return l.calls[name] >= count; });
}

MUROC_EXPORT int MurocSim_OpenLists()
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    return int(lib().lists.size());
}

MUROC_EXPORT int MurocSim_IsRegistered()
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    return lib().callback != nullptr;
}

MUROC_EXPORT int32_t MurocSim_LastRadio()
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    return lib().lastRadio;
}

MUROC_EXPORT int32_t MurocSim_LastAdapter()
{
    std::lock_guard<std::mutex> guard(lib().mutex);
    return lib().lastAdapter;
}
