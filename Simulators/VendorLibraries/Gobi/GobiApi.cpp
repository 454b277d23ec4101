// The Gobi modem library's stand-in: the entry points the device binds, callbacks from a thread of
// its own, and a control interface (GobiSim_*) for tests.
#include "GobiApi.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#define GOBI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Library
{
    std::recursive_mutex mutex;
    std::mutex queueMutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool busy = false;
    std::thread thread;

    GobiDeviceRemovalCallback removal = nullptr;
    GobiSessionStateCallback session = nullptr;
    GobiDataBearerCallback bearer = nullptr;
    GobiByteTotalsCallback bytes = nullptr;
    GobiPowerCallback power = nullptr;

    int deviceCount = 1;
    std::map<std::string, uint32_t> results;
    std::map<std::string, std::string> texts;
    std::string calls;
    std::condition_variable_any called;
    std::string pin = "4711";
    std::string puk = "12345678";
    uint32_t pinStatus = 3;
    uint32_t verifyTries = 3;
    uint32_t unblockTries = 10;
    uint32_t powerMode = 0;
    uint32_t registration = 1;
    uint32_t roaming = 1;
    uint16_t mcc = 999;
    uint16_t mnc = 1;
    uint32_t signalCount = 1;
    int8_t strength = -70;
    uint32_t radioInterface = 8;
    int8_t gsmRssi = -80;
    int8_t umtsRssi = -75;
    int8_t lteRssi = -65;
    int8_t lteRsrq = -10;
    int16_t lteRsrp = -95;
    uint8_t lteSinr = 51;
    uint32_t ip = 0x0A000002; // 10.0.0.2
    std::string lastSession;

    ~Library()
    {
        {
            std::lock_guard<std::mutex> guard(queueMutex);
            queue.push_back(nullptr);
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }
};

Library& lib()
{
    static Library l;
    return l;
}

void Run()
{
    Library& l = lib();
    std::unique_lock<std::mutex> guard(l.queueMutex);
    for (;;) {
        l.changed.wait(guard, [&] { return !l.queue.empty(); });
        std::function<void()> work = std::move(l.queue.front());
        l.queue.pop_front();
        if (!work)
            return;
        l.busy = true;
        guard.unlock();
        work();
        guard.lock();
        l.busy = false;
        l.changed.notify_all();
    }
}

void Queue(std::function<void()> work)
{
    Library& l = lib();
    {
        std::lock_guard<std::mutex> guard(l.queueMutex);
        l.queue.push_back(std::move(work));
        if (!l.thread.joinable())
            l.thread = std::thread(Run);
    }
    l.changed.notify_all();
}

// Notes the call and answers its configured result (0 unless a test set one).
uint32_t Enter(const char* name)
{
    Library& l = lib();
    std::lock_guard<std::recursive_mutex> guard(l.mutex);
    if (!l.calls.empty())
        l.calls += ',';
    l.calls += name;
    l.called.notify_all();
    auto it = l.results.find(name);
    return it == l.results.end() ? 0 : it->second;
}

void Copy(const std::string& text, uint8_t size, char* buffer)
{
    if (!buffer || size == 0)
        return;
    const size_t n = std::min<size_t>(text.size(), size - 1u);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

std::string Text(const char* name)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    return lib().texts[name];
}

void FirePower(uint32_t mode)
{
    Queue([mode] {
        GobiPowerCallback callback;
        {
            std::lock_guard<std::recursive_mutex> guard(lib().mutex);
            callback = lib().power;
        }
        if (callback)
            callback(mode);
    });
}

void FireSession(uint32_t state, uint32_t reason)
{
    Queue([state, reason] {
        GobiSessionStateCallback callback;
        {
            std::lock_guard<std::recursive_mutex> guard(lib().mutex);
            callback = lib().session;
        }
        if (callback)
            callback(state, reason);
    });
}

// A wrong code costs a try; the last one blocks the PIN.
uint32_t WrongPin(uint32_t* verify, uint32_t* unblock)
{
    Library& l = lib();
    if (l.verifyTries > 0)
        --l.verifyTries;
    uint32_t result = 1012;
    if (l.verifyTries == 0) {
        l.pinStatus = 4;
        result = 1035;
    }
    *verify = l.verifyTries;
    *unblock = l.unblockTries;
    return result;
}

}

GOBI_EXPORT GobiResult QCWWAN2kEnumerateDevices(uint8_t* count, GobiDeviceRecord* devices)
{
    const uint32_t r = Enter("QCWWAN2kEnumerateDevices");
    if (r)
        return r;
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    const int n = std::min<int>(lib().deviceCount, *count);
    for (int i = 0; i < n; ++i) {
        std::snprintf(devices[i].deviceNode, sizeof devices[i].deviceNode, "/dev/qcqmi%d", i);
        std::snprintf(devices[i].deviceKey, sizeof devices[i].deviceKey, "KEY%d", i);
    }
    *count = uint8_t(n);
    return 0;
}

GOBI_EXPORT GobiResult QCWWAN2kConnect(const char* node, const char*)
{
    const uint32_t r = Enter("QCWWAN2kConnect");
    if (!r) {
        std::lock_guard<std::recursive_mutex> guard(lib().mutex);
        lib().texts["connected"] = node;
    }
    return r;
}

GOBI_EXPORT GobiResult QCWWANDisconnect() { return Enter("QCWWANDisconnect"); }

#define GOBI_TEXT_FUNCTION(name, field)                                                                                \
    GOBI_EXPORT GobiResult name(uint8_t size, char* buffer)                                                            \
    {                                                                                                                  \
        const uint32_t r = Enter(#name);                                                                               \
        if (!r)                                                                                                        \
            Copy(Text(field), size, buffer);                                                                           \
        return r;                                                                                                      \
    }
GOBI_TEXT_FUNCTION(GetIMSI, "imsi")
GOBI_TEXT_FUNCTION(UIMGetICCID, "iccid")
GOBI_TEXT_FUNCTION(GetManufacturer, "manufacturer")
GOBI_TEXT_FUNCTION(GetModelID, "model")
GOBI_TEXT_FUNCTION(GetFirmwareRevision, "firmware")

GOBI_EXPORT GobiResult GetSerialNumbers(uint8_t, char*, uint8_t imeiSize, char* imei, uint8_t, char*)
{
    const uint32_t r = Enter("GetSerialNumbers");
    if (!r)
        Copy(Text("imei"), imeiSize, imei);
    return r;
}

GOBI_EXPORT GobiResult PerformNetworkRATScan(uint8_t*, uint8_t*, uint8_t) { return Enter("PerformNetworkRATScan"); }

GOBI_EXPORT GobiResult GetServingNetwork(uint32_t* registration, uint32_t* cs, uint32_t* ps, uint32_t* ran,
    uint8_t* count, uint8_t* interfaces, uint32_t* roaming, uint16_t* mcc, uint16_t* mnc, uint8_t nameSize, char* name)
{
    const uint32_t r = Enter("GetServingNetwork");
    if (r)
        return r;
    Library& l = lib();
    std::lock_guard<std::recursive_mutex> guard(l.mutex);
    *registration = l.registration;
    *cs = *ps = 1;
    *ran = 1;
    if (*count > 0) {
        interfaces[0] = uint8_t(l.radioInterface);
        *count = 1;
    }
    *roaming = l.roaming;
    *mcc = l.mcc;
    *mnc = l.mnc;
    Copy(l.texts["network"], nameSize, name);
    return 0;
}

#ifndef GOBI_SIM_WITHOUT_HOME_NETWORK
GOBI_EXPORT GobiResult GetHomeNetwork(uint16_t*, uint16_t*, uint8_t, char*, uint16_t*, uint16_t*)
{
    return Enter("GetHomeNetwork");
}
#endif

GOBI_EXPORT GobiResult StartDataSession2(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, char* apn, uint32_t*,
    uint32_t*, char* user, char* password, uint32_t* session, uint32_t* reason)
{
    const uint32_t r = Enter("StartDataSession2");
    {
        std::lock_guard<std::recursive_mutex> guard(lib().mutex);
        lib().lastSession = std::string(apn ? apn : "") + "|" + (user ? user : "") + "|" + (password ? password : "");
    }
    if (r) {
        *reason = 23;
        return r;
    }
    *session = 7;
    FireSession(2, 0);
    return 0;
}

GOBI_EXPORT GobiResult StopDataSession(uint32_t)
{
    const uint32_t r = Enter("StopDataSession");
    if (!r)
        FireSession(1, 2);
    return r;
}

GOBI_EXPORT GobiResult GetEnhancedAutoconnect(uint32_t* setting, uint32_t* roaming)
{
    *setting = 1;
    *roaming = 0;
    return Enter("GetEnhancedAutoconnect");
}

GOBI_EXPORT GobiResult SetEnhancedAutoconnect(uint32_t, uint32_t*) { return Enter("SetEnhancedAutoconnect"); }

GOBI_EXPORT GobiResult SetDefaultProfile(
    uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, char*, char*, char*, char*)
{
    return Enter("SetDefaultProfile");
}

GOBI_EXPORT GobiResult GetSignalStrengths(uint32_t* count, int8_t* strengths, uint32_t* interfaces)
{
    const uint32_t r = Enter("GetSignalStrengths");
    if (r)
        return r;
    Library& l = lib();
    std::lock_guard<std::recursive_mutex> guard(l.mutex);
    if (*count > 0 && l.signalCount > 0) {
        strengths[0] = l.strength;
        interfaces[0] = l.radioInterface;
    }
    *count = std::min(*count, l.signalCount);
    return 0;
}

GOBI_EXPORT GobiResult UIMGetPINStatus(uint32_t, uint32_t* status, uint32_t* verify, uint32_t* unblock)
{
    const uint32_t r = Enter("UIMGetPINStatus");
    if (r)
        return r;
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    *status = lib().pinStatus;
    *verify = lib().verifyTries;
    *unblock = lib().unblockTries;
    return 0;
}

GOBI_EXPORT GobiResult UIMVerifyPIN(uint32_t, char* value, uint32_t* verify, uint32_t* unblock)
{
    const uint32_t r = Enter("UIMVerifyPIN");
    if (r)
        return r;
    Library& l = lib();
    std::lock_guard<std::recursive_mutex> guard(l.mutex);
    if (l.pinStatus == 4 || l.pinStatus == 5)
        return 1035;
    if (l.pin != value)
        return WrongPin(verify, unblock);
    l.pinStatus = 2;
    l.verifyTries = 3;
    *verify = l.verifyTries;
    *unblock = l.unblockTries;
    return 0;
}

GOBI_EXPORT GobiResult UIMUnblockPIN(uint32_t, char* pukValue, char* newValue, uint32_t* verify, uint32_t* unblock)
{
    const uint32_t r = Enter("UIMUnblockPIN");
    if (r)
        return r;
    Library& l = lib();
    std::lock_guard<std::recursive_mutex> guard(l.mutex);
    if (l.puk != pukValue) {
        if (l.unblockTries > 0)
            --l.unblockTries;
        if (l.unblockTries == 0)
            l.pinStatus = 5;
        *verify = 0;
        *unblock = l.unblockTries;
        return l.unblockTries == 0 ? 1036 : 1012;
    }
    l.pin = newValue;
    l.pinStatus = 2;
    l.verifyTries = 3;
    l.unblockTries = 10;
    *verify = l.verifyTries;
    *unblock = l.unblockTries;
    return 0;
}

GOBI_EXPORT GobiResult UIMChangePIN(uint32_t, char* oldValue, char* newValue, uint32_t* verify, uint32_t* unblock)
{
    const uint32_t r = Enter("UIMChangePIN");
    if (r)
        return r;
    Library& l = lib();
    std::lock_guard<std::recursive_mutex> guard(l.mutex);
    if (l.pin != oldValue)
        return WrongPin(verify, unblock);
    l.pin = newValue;
    *verify = l.verifyTries;
    *unblock = l.unblockTries;
    return 0;
}

GOBI_EXPORT GobiResult UIMSetPINProtection(uint32_t, uint32_t enable, char* value, uint32_t* verify, uint32_t* unblock)
{
    const uint32_t r = Enter("UIMSetPINProtection");
    if (r)
        return r;
    Library& l = lib();
    std::lock_guard<std::recursive_mutex> guard(l.mutex);
    if (l.pin != value)
        return WrongPin(verify, unblock);
    l.pinStatus = enable ? 2 : 3;
    *verify = l.verifyTries;
    *unblock = l.unblockTries;
    return 0;
}

GOBI_EXPORT GobiResult SwiGetSignalStrengthInfo(int8_t* cdmaRssi, int16_t* cdmaEcio, int8_t* hdrRssi, int16_t* hdrEcio,
    uint8_t* hdrSinr, int32_t* hdrIo, int8_t* gsmRssi, int8_t* umtsRssi, int16_t* umtsEcio, int8_t* lteRssi,
    int8_t* lteRsrq, int16_t* lteRsrp, uint8_t* lteSinr)
{
    const uint32_t r = Enter("SwiGetSignalStrengthInfo");
    if (r)
        return r;
    Library& l = lib();
    std::lock_guard<std::recursive_mutex> guard(l.mutex);
    *cdmaRssi = *hdrRssi = -125;
    *cdmaEcio = *hdrEcio = *umtsEcio = 0;
    *hdrSinr = 0;
    *hdrIo = 0;
    *gsmRssi = l.gsmRssi;
    *umtsRssi = l.umtsRssi;
    *lteRssi = l.lteRssi;
    *lteRsrq = l.lteRsrq;
    *lteRsrp = l.lteRsrp;
    *lteSinr = l.lteSinr;
    return 0;
}

GOBI_EXPORT GobiResult GetIPAddress(uint32_t* address)
{
    const uint32_t r = Enter("GetIPAddress");
    if (!r) {
        std::lock_guard<std::recursive_mutex> guard(lib().mutex);
        *address = lib().ip;
    }
    return r;
}

GOBI_EXPORT GobiResult GetByteTotals(uint64_t*, uint64_t*) { return Enter("GetByteTotals"); }

#define GOBI_CALLBACK_SETTER(name, type, member)                                                                       \
    GOBI_EXPORT GobiResult name(type callback)                                                                         \
    {                                                                                                                  \
        const uint32_t r = Enter(callback ? #name "()" : #name "(NULL)");                                              \
        if (!r) {                                                                                                      \
            std::lock_guard<std::recursive_mutex> guard(lib().mutex);                                                  \
            lib().member = callback;                                                                                   \
        }                                                                                                              \
        return r;                                                                                                      \
    }
GOBI_CALLBACK_SETTER(SetDeviceRemovalCallback, GobiDeviceRemovalCallback, removal)
GOBI_CALLBACK_SETTER(SetSessionStateCallback, GobiSessionStateCallback, session)
GOBI_CALLBACK_SETTER(SetDataBearerCallback, GobiDataBearerCallback, bearer)
GOBI_CALLBACK_SETTER(SetPowerCallback, GobiPowerCallback, power)

GOBI_EXPORT GobiResult SetByteTotalsCallback(GobiByteTotalsCallback callback, uint8_t interval)
{
    const uint32_t r = Enter(callback && interval ? "SetByteTotalsCallback()" : "SetByteTotalsCallback(NULL)");
    if (!r) {
        std::lock_guard<std::recursive_mutex> guard(lib().mutex);
        lib().bytes = callback;
    }
    return r;
}

GOBI_EXPORT GobiResult SetPower(uint32_t mode)
{
    const uint32_t r = Enter("SetPower");
    if (!r) {
        {
            std::lock_guard<std::recursive_mutex> guard(lib().mutex);
            lib().powerMode = mode;
        }
        FirePower(mode);
    }
    return r;
}

GOBI_EXPORT GobiResult GetPower(uint32_t* mode)
{
    const uint32_t r = Enter("GetPower");
    if (!r) {
        std::lock_guard<std::recursive_mutex> guard(lib().mutex);
        *mode = lib().powerMode;
    }
    return r;
}

// --- control interface for tests ---

GOBI_EXPORT void GobiSim_Reset()
{
    Library& l = lib();
    std::lock_guard<std::recursive_mutex> guard(l.mutex);
    l.deviceCount = 1;
    l.results.clear();
    l.texts = {{"imsi", "001010123456789"}, {"iccid", "8900100000000000001"}, {"imei", "359000000000001"},
        {"manufacturer", "SIERRA WIRELESS, INCORPORATED"}, {"model", "MC7700"}, {"firmware", "SWI9200X_03.05"},
        {"network", ""}};
    l.calls.clear();
    l.pin = "4711";
    l.puk = "12345678";
    l.pinStatus = 3;
    l.verifyTries = 3;
    l.unblockTries = 10;
    l.powerMode = 0;
    l.registration = 1;
    l.roaming = 1;
    l.mcc = 999;
    l.mnc = 1;
    l.signalCount = 1;
    l.strength = -70;
    l.radioInterface = 8;
    l.gsmRssi = -80;
    l.umtsRssi = -75;
    l.lteRssi = -65;
    l.lteRsrq = -10;
    l.lteRsrp = -95;
    l.lteSinr = 51;
    l.ip = 0x0A000002;
    l.lastSession.clear();
}

GOBI_EXPORT void GobiSim_SetDeviceCount(int count)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    lib().deviceCount = count;
}

GOBI_EXPORT void GobiSim_SetResult(const char* name, uint32_t code)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    if (code)
        lib().results[name] = code;
    else
        lib().results.erase(name);
}

GOBI_EXPORT void GobiSim_SetText(const char* field, const char* value)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    lib().texts[field] = value;
}

GOBI_EXPORT void GobiSim_SetPinState(uint32_t status, uint32_t verifyTries, uint32_t unblockTries)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    lib().pinStatus = status;
    lib().verifyTries = verifyTries;
    lib().unblockTries = unblockTries;
}

GOBI_EXPORT void GobiSim_SetServing(uint32_t registration, uint32_t roaming, uint16_t mcc, uint16_t mnc)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    lib().registration = registration;
    lib().roaming = roaming;
    lib().mcc = mcc;
    lib().mnc = mnc;
}

GOBI_EXPORT void GobiSim_SetSignal(uint32_t count, int8_t strength, uint32_t radioInterface)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    lib().signalCount = count;
    lib().strength = strength;
    lib().radioInterface = radioInterface;
}

GOBI_EXPORT void GobiSim_SetSwi(int8_t gsm, int8_t umts, int8_t lteRssi, int8_t rsrq, int16_t rsrp, uint8_t sinr)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    lib().gsmRssi = gsm;
    lib().umtsRssi = umts;
    lib().lteRssi = lteRssi;
    lib().lteRsrq = rsrq;
    lib().lteRsrp = rsrp;
    lib().lteSinr = sinr;
}

GOBI_EXPORT void GobiSim_SetPowerMode(uint32_t mode)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    lib().powerMode = mode;
}

GOBI_EXPORT void GobiSim_SetIpAddress(uint32_t address)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    lib().ip = address;
}

// Raises a callback from the library's thread: "removal", "session" (a, b), "bearer" (a),
// "bytes" (sent a, received b), "power" (a).
GOBI_EXPORT void GobiSim_Fire(const char* which, uint64_t a, uint64_t b)
{
    const std::string kind = which;
    if (kind == "power")
        return FirePower(uint32_t(a));
    if (kind == "session")
        return FireSession(uint32_t(a), uint32_t(b));
    Queue([kind, a, b] {
        Library& l = lib();
        GobiDeviceRemovalCallback removal;
        GobiDataBearerCallback bearer;
        GobiByteTotalsCallback bytes;
        {
            std::lock_guard<std::recursive_mutex> guard(l.mutex);
            removal = l.removal;
            bearer = l.bearer;
            bytes = l.bytes;
        }
        if (kind == "removal" && removal)
            removal();
        else if (kind == "bearer" && bearer)
            bearer(uint32_t(a));
        else if (kind == "bytes" && bytes)
            bytes(a, b);
    });
}

GOBI_EXPORT int GobiSim_WaitIdle(int timeoutMs)
{
    Library& l = lib();
    std::unique_lock<std::mutex> guard(l.queueMutex);
    return l.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return l.queue.empty() && !l.busy; });
}

// The calls since the last reset, comma-separated; the length of the whole text.
GOBI_EXPORT int GobiSim_Calls(char* buffer, int size)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    const std::string& calls = lib().calls;
    if (buffer && size > 0) {
        const size_t n = std::min<size_t>(calls.size(), size_t(size - 1));
        std::memcpy(buffer, calls.data(), n);
        buffer[n] = 0;
    }
    return int(calls.size());
}

namespace {

int CountOf(const std::string& calls, const std::string& name)
{
    int count = 0;
    size_t start = 0;
    while (start <= calls.size()) {
        size_t end = calls.find(',', start);
        if (end == std::string::npos)
            end = calls.size();
        if (calls.compare(start, end - start, name) == 0)
            ++count;
        start = end + 1;
    }
    return count;
}

}

// Waits until the call has been made count times since the last reset; false after the time-out.
GOBI_EXPORT int GobiSim_WaitForCall(const char* name, int count, int timeoutMs)
{
    Library& l = lib();
    std::unique_lock<std::recursive_mutex> guard(l.mutex);
    return l.called.wait_for(
        guard, std::chrono::milliseconds(timeoutMs), [&] { return CountOf(l.calls, name) >= count; });
}

GOBI_EXPORT int GobiSim_CallCount(const char* name)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    return CountOf(lib().calls, name);
}

GOBI_EXPORT void GobiSim_ClearCalls()
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    lib().calls.clear();
}

GOBI_EXPORT int GobiSim_LastSession(char* buffer, int size)
{
    std::lock_guard<std::recursive_mutex> guard(lib().mutex);
    const std::string& s = lib().lastSession;
    const size_t n = std::min<size_t>(s.size(), size_t(size - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return int(s.size());
}
