// A WiMAX Common API library of our own, built once per chip vendor's name and folder: the common
// entry points, the vendors' extensions, callbacks from a thread of its own, and a control
// interface (WimaxSim_*) for tests.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define WIMAX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum
{
    Success = 1,
    Failed = 2,
    BufferTooSmall = 3,
    LinkNotConnected = 8,
};

const int DeviceIdSize = 24;
const int ListEntrySize = 524;
const int NspSize = 272;

using InsertRemoveCallback = void (*)(void*, bool);
using IntCallback = void (*)(void*, int);
using StatusCallback = void (*)(void*, int, int, int);
using SearchCallback = void (*)(void*, const void*, uint32_t, uint32_t);
using ProprietaryCallback = void (*)(void*, const void*);

struct Nsp
{
    std::u16string name;
    uint32_t id;
    uint8_t rssi;
    uint8_t cinr;
};

struct Library
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool busy = false;
    std::thread thread;

    std::map<std::string, int> results;
    std::map<std::string, std::deque<int>> nextResults;
    std::map<std::string, uint32_t> recordSizes;
    std::vector<std::string> calls;
    std::vector<uint8_t> devices{1};
    int64_t listCount = -1;
    int status = 4;
    int progress = 7;
    uint32_t frequency = 2496000;
    uint8_t rssi = 60, cinr = 30, power = 100;
    uint8_t baseStation[6] = {0, 0, 0x15, 0, 0, 1};
    uint64_t received = 0, sent = 0;
    std::u16string connectedName;
    uint32_t connectedId = 0;
    std::vector<Nsp> nsps;
    std::u16string hardwareName, hardwareVersion, softwareVersion, softwareInformation;
    uint8_t mac[6] = {0, 0x1d, 0xe1, 1, 2, 3};
    uint32_t firmware[3] = {1, 2, 3};
    std::string driverText = "5.2.0.1";
    std::map<uint32_t, uint64_t> counters;
    uint32_t eapStatus = 0;
    int coexistence = 0, connectionMode = 0, ledMode = 0;
    double connectionSeconds = 0;

    InsertRemoveCallback insertRemove = nullptr;
    IntCallback power_ = nullptr, connect = nullptr, coexistenceUpdate = nullptr, connectionModeUpdate = nullptr;
    StatusCallback statusChange = nullptr;
    SearchCallback search = nullptr;
    ProprietaryCallback proprietary = nullptr;
    void* proprietaryContext = nullptr;

    Library()
        : thread([this] { Run(); })
    {
        thread.detach();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !queue.empty(); });
            auto work = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            work();
            lock.lock();
            busy = false;
            changed.notify_all();
        }
    }
};

Library& lib()
{
    static Library* l = new Library; // its thread outlives every static destructor
    return *l;
}

void post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().queue.push_back(std::move(work));
    lib().changed.notify_all();
}

int indexOf(const void* id) { return id ? static_cast<const uint8_t*>(id)[12] : -1; }

// Logs the call and gives the result set for the entry point (queued ones first). Caller holds the lock.
int enter(const char* name, const void* id, const std::string& extra = std::string())
{
    Library& l = lib();
    std::string line = name;
    if (id)
        line += " index=" + std::to_string(indexOf(id))
            + " privilege=" + std::to_string(static_cast<const uint8_t*>(id)[8])
            + " perDevice=" + std::to_string(static_cast<const uint8_t*>(id)[20]);
    if (!extra.empty())
        line += " " + extra;
    l.calls.push_back(line);
    auto queued = l.nextResults.find(name);
    if (queued != l.nextResults.end() && !queued->second.empty()) {
        const int result = queued->second.front();
        queued->second.pop_front();
        return result;
    }
    auto it = l.results.find(name);
    return it == l.results.end() ? Success : it->second;
}

void put32(void* at, uint32_t v) { std::memcpy(at, &v, 4); }
void put64(void* at, uint64_t v) { std::memcpy(at, &v, 8); }

// The size word the library writes back into a record it fills.
void putSize(const char* name, void* record)
{
    auto it = lib().recordSizes.find(name);
    if (it != lib().recordSizes.end())
        put32(record, it->second);
}

void putText(void* at, const std::u16string& text, size_t maxUnits)
{
    std::memcpy(at, text.data(), std::min(text.size(), maxUnits) * 2);
}

std::vector<uint8_t> nspRecords(size_t max)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < lib().nsps.size() && i < max; ++i) {
        const Nsp& n = lib().nsps[i];
        uint8_t record[NspSize] = {};
        put32(record, NspSize);
        putText(record + 4, n.name, 129);
        put32(record + 264, n.id);
        record[268] = n.rssi;
        record[269] = n.cinr;
        out.insert(out.end(), record, record + NspSize);
    }
    return out;
}

std::string hex(const void* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = static_cast<const uint8_t*>(data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

void postProprietary(std::vector<uint8_t> message)
{
    post([message] {
        ProprietaryCallback callback;
        void* context;
        {
            std::lock_guard<std::mutex> lock(lib().mutex);
            callback = lib().proprietary;
            context = lib().proprietaryContext;
        }
        if (callback)
            callback(context, message.data());
    });
}

std::u16string fromUtf8(const char* text)
{
    std::u16string out;
    for (const char* p = text; p && *p; ++p)
        out += char16_t(static_cast<unsigned char>(*p));
    return out;
}

template <typename F> void emit(int index, F call)
{
    post([index, call] {
        uint8_t id[DeviceIdSize] = {};
        put32(id, DeviceIdSize);
        id[12] = uint8_t(index);
        id[20] = 1;
        call(id);
    });
}

}

// ---- common entry points ----

WIMAX_EXPORT int WiMaxAPIOpen(void* id)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return enter("WiMaxAPIOpen", id);
}

WIMAX_EXPORT int WiMaxAPIClose(void* id)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return enter("WiMaxAPIClose", id);
}

WIMAX_EXPORT int GetListDevice(void* id, void* entries, uint32_t* count)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    Library& l = lib();
    const int result = enter("GetListDevice", id, "room=" + std::to_string(*count));
    if (result != Success)
        return result;
    if (*count < l.devices.size()) {
        *count = uint32_t(l.devices.size());
        return BufferTooSmall;
    }
    for (size_t i = 0; i < l.devices.size(); ++i) {
        uint8_t* entry = static_cast<uint8_t*>(entries) + i * ListEntrySize;
        put32(entry, ListEntrySize);
        entry[4] = l.devices[i];
    }
    *count = l.listCount >= 0 ? uint32_t(l.listCount) : uint32_t(l.devices.size());
    return Success;
}

WIMAX_EXPORT int WiMaxDeviceOpen(void* id)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return enter("WiMaxDeviceOpen", id);
}

WIMAX_EXPORT int WiMaxDeviceClose(void* id)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return enter("WiMaxDeviceClose", id);
}

WIMAX_EXPORT int GetNetworkList(void* id, void* list, uint32_t* count)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetNetworkList", id, "room=" + std::to_string(*count));
    if (result != Success)
        return result;
    const std::vector<uint8_t> records = nspRecords(*count);
    if (!records.empty())
        std::memcpy(list, records.data(), records.size());
    *count = uint32_t(records.size() / NspSize);
    return Success;
}

WIMAX_EXPORT int CmdConnectToNetwork(void* id, const char16_t* name, uint32_t profile, const char16_t* password)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    std::string text;
    for (const char16_t* p = name; p && *p; ++p)
        text += char(*p);
    return enter("CmdConnectToNetwork", id,
        "name=" + text + " profile=" + std::to_string(profile)
            + " password=" + (password && *password ? "set" : "empty"));
}

WIMAX_EXPORT int CmdDisconnectFromNetwork(void* id)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return enter("CmdDisconnectFromNetwork", id);
}

#ifndef WIMAX_SIM_WITHOUT_STATUS
WIMAX_EXPORT int GetDeviceStatus(void* id, int* status, int* progress)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetDeviceStatus", id);
    if (result == Success) {
        *status = lib().status;
        *progress = lib().progress;
    }
    return result;
}

#endif

WIMAX_EXPORT int GetDeviceInformation(void* id, void* record)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetDeviceInformation", id);
    if (result != Success)
        return result;
    uint8_t* r = static_cast<uint8_t*>(record);
    putText(r + 8, lib().hardwareName, 255);
    putText(r + 520, lib().hardwareVersion, 255);
    putText(r + 1548, lib().softwareVersion, 255);
    std::memcpy(r + 4116, lib().mac, 6);
    putSize("GetDeviceInformation", record);
    return Success;
}

WIMAX_EXPORT int CmdControlPowerManagement(void* id, int state)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return enter("CmdControlPowerManagement", id, "state=" + std::to_string(state));
}

WIMAX_EXPORT int GetLinkStatus(void* id, void* record)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetLinkStatus", id);
    if (result != Success && result != LinkNotConnected)
        return result;
    uint8_t* r = static_cast<uint8_t*>(record);
    put32(r + 4, lib().frequency);
    r[8] = lib().rssi;
    r[9] = lib().cinr;
    r[10] = lib().power;
    std::memcpy(r + 11, lib().baseStation, 6);
    putSize("GetLinkStatus", record);
    return result;
}

WIMAX_EXPORT int GetStatistics(void* id, void* record)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetStatistics", id);
    if (result != Success)
        return result;
    uint8_t* r = static_cast<uint8_t*>(record);
    put64(r + 4, lib().received);
    put64(r + 12, lib().sent);
    putSize("GetStatistics", record);
    return Success;
}

WIMAX_EXPORT int GetConnectedNSP(void* id, void* record)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetConnectedNSP", id);
    if (result != Success)
        return result;
    uint8_t* r = static_cast<uint8_t*>(record);
    // Fills the whole name field when the name is that long: no terminating NUL then.
    putText(r + 4, lib().connectedName, 258);
    put32(r + 520, lib().connectedId);
    putSize("GetConnectedNSP", record);
    return Success;
}

#define SUBSCRIPTION(Name, Member, Type)                                                                               \
    WIMAX_EXPORT int Subscribe##Name(void* id, Type callback)                                                          \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(lib().mutex);                                                                 \
        const int result = enter("Subscribe" #Name, id);                                                               \
        if (result == Success)                                                                                         \
            lib().Member = callback;                                                                                   \
        return result;                                                                                                 \
    }                                                                                                                  \
    WIMAX_EXPORT int Unsubscribe##Name(void* id)                                                                       \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(lib().mutex);                                                                 \
        lib().Member = nullptr;                                                                                        \
        return enter("Unsubscribe" #Name, id);                                                                         \
    }

SUBSCRIPTION(DeviceInsertRemove, insertRemove, InsertRemoveCallback)
SUBSCRIPTION(ControlPowerManagement, power_, IntCallback)
SUBSCRIPTION(ConnectToNetwork, connect, IntCallback)
SUBSCRIPTION(DeviceStatusChange, statusChange, StatusCallback)
SUBSCRIPTION(NetworkSearch, search, SearchCallback)
SUBSCRIPTION(CoexistenceModeUpdate, coexistenceUpdate, IntCallback)
SUBSCRIPTION(ConnectionModeUpdate, connectionModeUpdate, IntCallback)

// ---- vendor extensions ----

WIMAX_EXPORT int CmdNetworkSearch(void* id)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return enter("CmdNetworkSearch", id);
}

WIMAX_EXPORT int GetConnectionTime(void* id, double* seconds)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetConnectionTime", id);
    if (result == Success)
        *seconds = lib().connectionSeconds;
    return result;
}

WIMAX_EXPORT int SetSearchThreshold(int first, int second)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return enter("SetSearchThreshold", nullptr, std::to_string(first) + "," + std::to_string(second));
}

WIMAX_EXPORT int RegisterBeceemProprietaryCallback(ProprietaryCallback callback, void* context)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("RegisterBeceemProprietaryCallback", nullptr);
    lib().proprietary = callback;
    lib().proprietaryContext = context;
    return result;
}

WIMAX_EXPORT int SendBeceemProprietaryMessage(const void* buffer, uint32_t length)
{
    std::vector<uint8_t> answer;
    int result;
    {
        std::lock_guard<std::mutex> lock(lib().mutex);
        Library& l = lib();
        result = enter("SendBeceemProprietaryMessage", nullptr, hex(buffer, length));
        if (result != Success || length < 4)
            return result;
        uint16_t type, subtype;
        std::memcpy(&type, buffer, 2);
        std::memcpy(&subtype, static_cast<const uint8_t*>(buffer) + 2, 2);
        if (type == 7 && subtype == 1) {
            answer.assign(178, 0);
            std::memcpy(answer.data(), buffer, 4);
            for (int i = 0; i < 3; ++i)
                put32(answer.data() + 4 + 4 * i, l.firmware[i]);
            std::memcpy(answer.data() + 16, l.driverText.data(), std::min<size_t>(l.driverText.size(), 155));
            std::memcpy(answer.data() + 172, l.mac, 6);
        } else if (type == 24 && subtype == 2 && length >= 8) {
            uint32_t counter;
            std::memcpy(&counter, static_cast<const uint8_t*>(buffer) + 4, 4);
            answer.assign(38, 0);
            std::memcpy(answer.data(), buffer, 8);
            put64(answer.data() + 30, l.counters[counter]);
        } else if (type == 29 && subtype == 1) {
            answer.assign(9, 0);
            std::memcpy(answer.data(), buffer, 4);
            put32(answer.data() + 5, l.eapStatus);
        }
    }
    if (!answer.empty())
        postProprietary(answer);
    return result;
}

WIMAX_EXPORT int SetCoexistenceMode(void* id, int mode)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("SetCoexistenceMode", id, "mode=" + std::to_string(mode));
    if (result == Success)
        lib().coexistence = mode;
    return result;
}

WIMAX_EXPORT int GetCoexistenceMode(void* id, int* mode)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetCoexistenceMode", id);
    if (result == Success)
        *mode = lib().coexistence;
    return result;
}

WIMAX_EXPORT int SetConnectionMode(void* id, int mode)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("SetConnectionMode", id, "mode=" + std::to_string(mode));
    if (result == Success)
        lib().connectionMode = mode;
    return result;
}

WIMAX_EXPORT int GetConnectionMode(void* id, int* mode)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetConnectionMode", id);
    if (result == Success)
        *mode = lib().connectionMode;
    return result;
}

WIMAX_EXPORT int GetLEDMode(void* id, int* mode)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetLEDMode", id);
    if (result == Success)
        *mode = lib().ledMode;
    return result;
}

WIMAX_EXPORT int SetLEDMode(void* id, int first, int mode)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("SetLEDMode", id, std::to_string(first) + "," + std::to_string(mode));
    if (result == Success)
        lib().ledMode = mode;
    return result;
}

WIMAX_EXPORT int GetSoftwareInformation(void* id, void* record)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    const int result = enter("GetSoftwareInformation", id);
    if (result != Success)
        return result;
    putText(static_cast<uint8_t*>(record) + 520, lib().softwareInformation, 255);
    putSize("GetSoftwareInformation", record);
    return Success;
}

// ---- the control interface ----

WIMAX_EXPORT void WimaxSim_Reset()
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    Library& l = lib();
    l.results.clear();
    l.nextResults.clear();
    l.recordSizes.clear();
    l.calls.clear();
    l.devices = {1};
    l.listCount = -1;
    l.status = 4;
    l.progress = 7;
    l.frequency = 2496000;
    l.rssi = 60;
    l.cinr = 30;
    l.power = 100;
    const uint8_t bs[6] = {0, 0, 0x15, 0, 0, 1};
    std::memcpy(l.baseStation, bs, 6);
    l.received = l.sent = 0;
    l.connectedName.clear();
    l.connectedId = 0;
    l.nsps.clear();
    l.hardwareName.clear();
    l.hardwareVersion.clear();
    l.softwareVersion.clear();
    l.softwareInformation.clear();
    const uint8_t mac[6] = {0, 0x1d, 0xe1, 1, 2, 3};
    std::memcpy(l.mac, mac, 6);
    l.firmware[0] = 1;
    l.firmware[1] = 2;
    l.firmware[2] = 3;
    l.driverText = "5.2.0.1";
    l.counters.clear();
    l.eapStatus = 0;
    l.coexistence = l.connectionMode = l.ledMode = 0;
    l.connectionSeconds = 0;
    l.insertRemove = nullptr;
    l.power_ = l.connect = l.coexistenceUpdate = l.connectionModeUpdate = nullptr;
    l.statusChange = nullptr;
    l.search = nullptr;
    l.proprietary = nullptr;
    l.proprietaryContext = nullptr;
}

// The result the entry point returns from now on (1: success).
WIMAX_EXPORT void WimaxSim_SetResult(const char* entryPoint, int result)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().results[entryPoint] = result;
}

// A result for the entry point's next call only, before the steady one.
WIMAX_EXPORT void WimaxSim_PushResult(const char* entryPoint, int result)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().nextResults[entryPoint].push_back(result);
}

// The size word the entry point writes into the record it fills.
WIMAX_EXPORT void WimaxSim_SetRecordSize(const char* entryPoint, uint32_t size)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().recordSizes[entryPoint] = size;
}

WIMAX_EXPORT void WimaxSim_SetDevices(const uint8_t* indexes, int count)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().devices.assign(indexes, indexes + count);
}

// The count GetListDevice reports after filling the list (-1: the true one).
WIMAX_EXPORT void WimaxSim_SetListCount(int64_t count)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().listCount = count;
}

WIMAX_EXPORT void WimaxSim_SetStatus(int status, int progress)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().status = status;
    lib().progress = progress;
}

WIMAX_EXPORT void WimaxSim_SetLinkStatus(uint32_t frequency, int rssi, int cinr, int power, const uint8_t* baseStation)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    Library& l = lib();
    l.frequency = frequency;
    l.rssi = uint8_t(rssi);
    l.cinr = uint8_t(cinr);
    l.power = uint8_t(power);
    std::memcpy(l.baseStation, baseStation, 6);
}

WIMAX_EXPORT void WimaxSim_SetStatistics(uint64_t received, uint64_t sent)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().received = received;
    lib().sent = sent;
}

WIMAX_EXPORT void WimaxSim_SetConnectedNsp(const char* name, uint32_t id)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().connectedName = fromUtf8(name);
    lib().connectedId = id;
}

WIMAX_EXPORT void WimaxSim_AddNsp(const char* name, uint32_t id, int rssi, int cinr)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().nsps.push_back({fromUtf8(name), id, uint8_t(rssi), uint8_t(cinr)});
}

WIMAX_EXPORT void WimaxSim_SetDeviceInformation(
    const char* hardwareName, const char* hardwareVersion, const char* softwareVersion, const uint8_t* mac)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    Library& l = lib();
    l.hardwareName = fromUtf8(hardwareName);
    l.hardwareVersion = fromUtf8(hardwareVersion);
    l.softwareVersion = fromUtf8(softwareVersion);
    if (mac)
        std::memcpy(l.mac, mac, 6);
}

WIMAX_EXPORT void WimaxSim_SetSoftwareInformation(const char* text)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().softwareInformation = fromUtf8(text);
}

// What the device-information, counter and split EAP answers carry.
WIMAX_EXPORT void WimaxSim_SetBeceemAnswers(
    uint32_t f1, uint32_t f2, uint32_t f3, const char* driver, uint32_t eapStatus)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    Library& l = lib();
    l.firmware[0] = f1;
    l.firmware[1] = f2;
    l.firmware[2] = f3;
    l.driverText = driver ? driver : "";
    l.eapStatus = eapStatus;
}

WIMAX_EXPORT void WimaxSim_SetCounter(uint32_t counter, uint64_t value)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().counters[counter] = value;
}

WIMAX_EXPORT void WimaxSim_SetModes(int coexistence, int connectionMode)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().coexistence = coexistence;
    lib().connectionMode = connectionMode;
}

WIMAX_EXPORT void WimaxSim_SetConnectionTime(double seconds)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().connectionSeconds = seconds;
}

WIMAX_EXPORT void WimaxSim_EmitInsertRemove(int index, int presence)
{
    emit(index, [presence](void* id) {
        InsertRemoveCallback callback;
        {
            std::lock_guard<std::mutex> lock(lib().mutex);
            callback = lib().insertRemove;
        }
        if (callback)
            callback(id, presence != 0);
    });
}

WIMAX_EXPORT void WimaxSim_EmitStatus(int index, int status, int reason, int progress)
{
    emit(index, [status, reason, progress](void* id) {
        StatusCallback callback;
        {
            std::lock_guard<std::mutex> lock(lib().mutex);
            callback = lib().statusChange;
        }
        if (callback)
            callback(id, status, reason, progress);
    });
}

// kind: 0 connect response, 1 power, 2 coexistence mode, 3 connection mode.
WIMAX_EXPORT void WimaxSim_EmitValue(int index, int kind, int value)
{
    emit(index, [kind, value](void* id) {
        IntCallback callback;
        {
            std::lock_guard<std::mutex> lock(lib().mutex);
            Library& l = lib();
            callback = kind == 0 ? l.connect
                : kind == 1      ? l.power_
                : kind == 2      ? l.coexistenceUpdate
                                 : l.connectionModeUpdate;
        }
        if (callback)
            callback(id, value);
    });
}

// A network-search response with the NSPs added so far.
WIMAX_EXPORT void WimaxSim_EmitSearch(int index, uint32_t progress)
{
    emit(index, [progress](void* id) {
        SearchCallback callback;
        std::vector<uint8_t> records;
        {
            std::lock_guard<std::mutex> lock(lib().mutex);
            callback = lib().search;
            records = nspRecords(lib().nsps.size());
        }
        if (callback)
            callback(id, records.data(), uint32_t(records.size() / NspSize), progress);
    });
}

WIMAX_EXPORT void WimaxSim_EmitProprietary(const uint8_t* message, int size)
{
    postProprietary(std::vector<uint8_t>(message, message + size));
}

// 1 when every queued callback has run within timeoutMs.
WIMAX_EXPORT int WimaxSim_WaitIdle(int timeoutMs)
{
    Library& l = lib();
    std::unique_lock<std::mutex> lock(l.mutex);
    return l.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return l.queue.empty() && !l.busy; })
        ? 1
        : 0;
}

// The calls so far, one a line: name, the device-id record's index, privilege and last word, and
// the arguments that matter.
WIMAX_EXPORT int WimaxSim_Calls(char* out, int size)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    std::string text;
    for (const std::string& line : lib().calls)
        text += line + "\n";
    if (out && size > 0)
        std::snprintf(out, size_t(size), "%s", text.c_str());
    return int(text.size());
}

WIMAX_EXPORT void WimaxSim_ClearCalls()
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().calls.clear();
}
