// The vendor NDIS connection library's stand-in: the entry points the connector binds, callbacks
// from a thread of its own, and a control interface (NdisSim_*) for tests.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#define NDIS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using ConnectCallback = void (*)(unsigned message, int state, unsigned error);
using DeviceCallback = void (*)(int state);

const int RequestSize = 2064;

struct Library
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
    int users = 0; // NdisInit calls not yet matched by NdisUninit

    ConnectCallback connectCallback = nullptr;
    DeviceCallback deviceCallback = nullptr;
    int deviceCount = 1;
    std::string deviceName = "HUAWEI Mobile Connect - Network Adapter";
    std::map<std::string, unsigned> results;
    int connectOutcome = 1;    // NDISCS_Connected
    int disconnectOutcome = 0; // NDISCS_Disconnected
    unsigned outcomeError = 0;
    int connState = 0;
    unsigned char request[RequestSize] = {};
    bool hasRequest = false;
    int inits = 0;
    int uninits = 0;
    std::string logName;
    unsigned lastPowerEvent = 0;
    std::string selected;
};

Library& lib()
{
    static Library l;
    return l;
}

unsigned resultOf(const char* name)
{
    auto it = lib().results.find(name);
    return it == lib().results.end() ? 0 : it->second;
}

void runQueue()
{
    Library& l = lib();
    std::unique_lock<std::mutex> lock(l.mutex);
    for (;;) {
        l.changed.wait(lock, [&] { return l.stopping || !l.queue.empty(); });
        if (l.queue.empty())
            return;
        auto work = std::move(l.queue.front());
        l.queue.pop_front();
        l.busy = true;
        lock.unlock();
        work();
        lock.lock();
        l.busy = false;
        l.changed.notify_all();
    }
}

// Queued for the library's own thread, as the vendor's library reports everything.
void post(std::function<void()> work)
{
    Library& l = lib();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.queue.push_back(std::move(work));
    l.changed.notify_all();
}

void postConnState(unsigned message, int state, unsigned error)
{
    post([message, state, error] {
        ConnectCallback callback;
        {
            std::lock_guard<std::mutex> lock(lib().mutex);
            if (state == 0 || state == 1)
                lib().connState = state;
            callback = lib().connectCallback;
        }
        if (callback)
            callback(message, state, error);
    });
}

}

NDIS_EXPORT int NdisInit()
{
    Library& l = lib();
    std::lock_guard<std::mutex> lock(l.mutex);
    ++l.inits;
    if (l.users++ == 0) {
        l.stopping = false;
        l.thread = std::thread(runQueue);
    }
    return 0;
}

#ifndef NDIS_SIM_WITHOUT_UNINIT
NDIS_EXPORT void NdisUninit()
{
    Library& l = lib();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        ++l.uninits;
        if (l.users == 0 || --l.users > 0)
            return;
        l.stopping = true;
        l.queue.clear();
        l.connectCallback = nullptr;
        l.deviceCallback = nullptr;
        l.changed.notify_all();
        thread = std::move(l.thread);
    }
    if (thread.joinable())
        thread.join();
}
#endif

NDIS_EXPORT int NdisInitLog(const char* fileName)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().logName = fileName ? fileName : "";
    return 0;
}

NDIS_EXPORT int NdisGetConnState()
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return lib().connState;
}

NDIS_EXPORT int NdisGetDeviceCount()
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return lib().deviceCount;
}

NDIS_EXPORT const char* NdisGetDeviceName(int index)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return index >= 0 && index < lib().deviceCount ? lib().deviceName.c_str() : "";
}

NDIS_EXPORT unsigned NdisSelectDevice(const char* name)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    if (!name || lib().deviceName != name)
        return 40; // ERROR_DEVICE_SELECT_FAILED
    lib().selected = name;
    return resultOf("NdisSelectDevice");
}

NDIS_EXPORT int NdisSetCallback(ConnectCallback callback)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().connectCallback = callback;
    return 1;
}

NDIS_EXPORT int NdisDevEventReg(DeviceCallback callback)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    if (resultOf("NdisDevEventReg") != 0)
        return 0;
    lib().deviceCallback = callback;
    return 1;
}

NDIS_EXPORT unsigned NdisOnPowerbroadcast(unsigned event, int)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().lastPowerEvent = event;
    return resultOf("NdisOnPowerbroadcast");
}

NDIS_EXPORT unsigned NdisConnectAsync(const void* request)
{
    int outcome;
    unsigned error;
    {
        std::lock_guard<std::mutex> lock(lib().mutex);
        std::memcpy(lib().request, request, RequestSize);
        lib().hasRequest = true;
        const unsigned result = resultOf("NdisConnectAsync");
        if (result != 0)
            return result;
        outcome = lib().connectOutcome;
        error = lib().outcomeError;
    }
    postConnState(0, 2, 0);
    postConnState(0, outcome, error);
    return 0;
}

NDIS_EXPORT unsigned NdisDisconnectAsync()
{
    int outcome;
    unsigned error;
    {
        std::lock_guard<std::mutex> lock(lib().mutex);
        const unsigned result = resultOf("NdisDisconnectAsync");
        if (result != 0)
            return result;
        outcome = lib().disconnectOutcome;
        error = lib().outcomeError;
    }
    postConnState(0, 3, 0);
    postConnState(0, outcome, error);
    return 0;
}

// The control interface.

NDIS_EXPORT void NdisSim_Reset()
{
    Library& l = lib();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.deviceCount = 1;
    l.deviceName = "HUAWEI Mobile Connect - Network Adapter";
    l.results.clear();
    l.connectOutcome = 1;
    l.disconnectOutcome = 0;
    l.outcomeError = 0;
    l.connState = 0;
    l.hasRequest = false;
    std::memset(l.request, 0, RequestSize);
    l.inits = l.uninits = 0;
    l.logName.clear();
    l.lastPowerEvent = 0;
    l.selected.clear();
}

NDIS_EXPORT void NdisSim_SetDevices(int count, const char* name)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().deviceCount = count;
    if (name)
        lib().deviceName = name;
}

// The result the named entry point returns from now on (0: success).
NDIS_EXPORT void NdisSim_SetResult(const char* entryPoint, unsigned result)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().results[entryPoint] = result;
}

// The states a connect and a disconnect end in, and the error they carry.
NDIS_EXPORT void NdisSim_SetOutcomes(int connectState, int disconnectState, unsigned error)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    lib().connectOutcome = connectState;
    lib().disconnectOutcome = disconnectState;
    lib().outcomeError = error;
}

NDIS_EXPORT void NdisSim_EmitConnState(unsigned message, int state, unsigned error)
{
    postConnState(message, state, error);
}

NDIS_EXPORT void NdisSim_EmitDeviceEvent(int state)
{
    post([state] {
        DeviceCallback callback;
        {
            std::lock_guard<std::mutex> lock(lib().mutex);
            callback = lib().deviceCallback;
        }
        if (callback)
            callback(state);
    });
}

// 1 when every queued callback has run within timeoutMs.
NDIS_EXPORT int NdisSim_WaitIdle(int timeoutMs)
{
    Library& l = lib();
    std::unique_lock<std::mutex> lock(l.mutex);
    return l.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return l.queue.empty() && !l.busy; })
        ? 1
        : 0;
}

NDIS_EXPORT int NdisSim_GetRequest(unsigned char* out)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    std::memcpy(out, lib().request, RequestSize);
    return lib().hasRequest ? 1 : 0;
}

NDIS_EXPORT int NdisSim_InitCount()
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return lib().inits;
}

NDIS_EXPORT int NdisSim_UninitCount()
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return lib().uninits;
}

NDIS_EXPORT int NdisSim_LogName(char* out, int size)
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    std::snprintf(out, size_t(size), "%s", lib().logName.c_str());
    return int(lib().logName.size());
}

NDIS_EXPORT unsigned NdisSim_LastPowerEvent()
{
    std::lock_guard<std::mutex> lock(lib().mutex);
    return lib().lastPowerEvent;
}
