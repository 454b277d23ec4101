// One temporary run-time root per test process, set before the libraries read it,
// and one loopback modem that every test of the process talks to.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "HttpModem.h"
#include "lunetra_paths.h"
#include "lunetra_registry.h"

// Present when a test links the SDK's objects (not the shared library).
extern "C" {
void sdk_reset_process_state(void) __attribute__((weak));
void dvm_reset_process_state(void) __attribute__((weak));
extern void (*sdk_sleep_ms)(unsigned ms) __attribute__((weak));
}

namespace SdkTest {

inline std::string &root()
{
    static std::string r;
    return r;
}

inline std::string folder(lunetra_folder which)
{
    char path[4096];
    return lunetra_folder_path(which, path, sizeof path) < 0 ? std::string() : std::string(path) + "/";
}

inline std::string vendorDir() { return folder(LUNETRA_OWN_DATA) + "DravoSeamless/"; }
inline std::string devicesDir() { return folder(LUNETRA_DEVICES); }

inline void writeFile(const std::string &path, const std::string &text)
{
    std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << text;
    }
    std::rename(tmp.c_str(), path.c_str());
}

inline std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline Lunetra::Simulators::HttpModem &modem()
{
    static Lunetra::Simulators::HttpModem m;
    return m;
}

// config.ini of the SDK: the modem's address, the request trace on, plus extra
// lines of section FEATURE.
inline void writeConfig(const std::string &feature)
{
    writeFile(vendorDir() + "config.ini",
        "[HTTPSERVER]\nSERVER_URL=" + modem().baseUrl() + "\n[FEATURE]\nWriteTrace=1\n" + feature);
}

// A modem adapter with the given gateway, and optional other adapters.
inline void writeAdapters(
    const std::string &modemGateway, const std::string &others = "", const std::string &pid = "PID_1403")
{
    std::string text;
    if (!modemGateway.empty() || pid != "PID_1403")
        text += "[Adapter]\nHardwareId=USB\\VID_F9D2&" + pid
            + "&MI_00\nFriendlyName=Remote NDIS Modem\nDescription=Remote NDIS Modem\nGateway=" + modemGateway
            + "\nRxBytes=0\nTxBytes=0\n";
    writeFile(devicesDir() + "network-adapters.ini", text + others);
}

// A key of the simulated machine hive holding exactly the "name=value" lines given, as strings.
inline void writeMachineKey(const std::string &key, const std::string &lines)
{
    ASSERT_GE(lunetra_registry_delete_key(LUNETRA_HIVE_MACHINE, key.c_str()), 0);
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        ASSERT_EQ(lunetra_registry_set_string(
                      LUNETRA_HIVE_MACHINE, key.c_str(), line.substr(0, eq).c_str(), line.substr(eq + 1).c_str()),
            0);
    }
}

const char kServerKey[] = "SOFTWARE\\Rndis";
const char kServerDevice[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_F9D2&PID_1403\\1";

// Server mode: config.ini names the RNDIS server key, whose first device is the modem.
inline void writeServerKey(int count, const std::string &names)
{
    writeConfig("WriteLog=1\nUseRNDISServer=1\n[DEV_SECTION]\nRNDIS_SERVER=SOFTWARE\\Rndis\n");
    writeMachineKey(
        std::string(kServerKey) + "\\Enum", "Count=" + std::to_string(count) + "\n0=USB\\VID_F9D2&PID_1403\\1\n");
    writeMachineKey(kServerDevice, names);
}

inline void removeServerKey()
{
    EXPECT_GE(lunetra_registry_delete_key(LUNETRA_HIVE_MACHINE, kServerKey), 0);
    EXPECT_GE(lunetra_registry_delete_key(LUNETRA_HIVE_MACHINE, kServerDevice), 0);
}

// Waits for a condition, checking it every few milliseconds, up to a generous limit.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The SDK's waits take no time unless a test installs its own sleep.
inline void noSleep(unsigned) { }

// The SDK and the device manager, when linked in, as just loaded.
inline void resetLibraries()
{
    if (sdk_reset_process_state)
        sdk_reset_process_state();
    if (dvm_reset_process_state)
        dvm_reset_process_state();
}

// Every case starts from a freshly started modem, the default settings and
// devices, and the libraries in their load-time state.
inline void resetCase()
{
    resetLibraries();
    if (&sdk_sleep_ms)
        sdk_sleep_ms = noSleep;
    modem().reset();
    writeConfig("WriteLog=1\n");
    writeAdapters("127.0.0.1");
    std::remove((vendorDir() + "ModemSdk.debug.log").c_str());
}

class CaseReset : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { resetCase(); }
    void OnTestEnd(const ::testing::TestInfo &) override { resetLibraries(); }
};

class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/lunetra-sdk-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root() = tmpl;
        setenv("LUNETRA_ROOT", tmpl, 1);
        std::system(("mkdir -p '" + vendorDir() + "' '" + devicesDir() + "'").c_str());
        ASSERT_TRUE(modem().start("127.0.0.1", 0));
        writeConfig("WriteLog=1\n");
        writeAdapters("127.0.0.1");
        ::testing::UnitTest::GetInstance()->listeners().Append(new CaseReset);
    }
    void TearDown() override
    {
        modem().stop();
        std::system(("rm -rf '" + root() + "'").c_str());
    }
};

} // namespace SdkTest
