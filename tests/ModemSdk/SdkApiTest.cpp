// The exported frame of ModemSdk.so: dispatch, result codes, device session,
// single-client guard, log path, log lines and the crash note.
#include "SdkTestRoot.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "ModemSdk.h"

extern "C" {
#include "dv_paths.h"
#include "sdk_clock.h"
}

using SdkTest::modem;
using SdkTest::readFile;

namespace {

// Exercises the exported DV_ calls as a client would, from attach through open and close to
// detach, and watches their effects from outside: requests at the loopback modem, files in the SDK
// folder, lines in the debug log and, for the guard and the crash note, a forked child process.
// Each test writes the settings it needs before it attaches, because the back end is chosen at
// that moment. The googletest framework owns the registered environment and deletes it.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

// Reads the whole log, which grows from test to test. A test that looks for its own lines notes
// the size first and cuts off what was there.
std::string debugLog() { return readFile(SdkTest::vendorDir() + "ModemSdk.debug.log"); }

class SdkApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        modem().clearRequests();
        SdkTest::writeConfig("WriteLog=1\n");
        SdkTest::writeAdapters("127.0.0.1");
    }
    // Closes before detaching, since detach is refused while a device is open. The results are
    // ignored because a test may have undone any of these steps itself.
    void TearDown() override
    {
        DV_CloseDevice();
        DV_SdkDetach();
        DV_CloseRun();
    }
};

// Walks through the session once and tries each call out of order as well, so every refusal has
// its own code: not attached, already attached, not opened, already opened, not closed.
TEST_F(SdkApi, SessionOrderAndResultCodesOfTheXmlBackEnd)
{
    EXPECT_EQ(DV_SdkDetach(), MSDK_ERROR_NOT_ATTACHED);
    EXPECT_EQ(DV_OpenDevice("x"), MSDK_ERROR_NOT_ATTACHED);
    EXPECT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_SdkAttach(), MSDK_ERROR_SDK_ALREADY_ATTACHED);
    EXPECT_EQ(DV_CloseDevice(), MSDK_ERROR_DEVICE_NOT_OPENED);
    char buf[8];
    EXPECT_EQ(DV_GetCurrentDevice(sizeof buf, buf), MSDK_ERROR_DEVICE_NOT_OPENED);
    EXPECT_EQ(DV_OpenDevice(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_OpenDevice(std::string(300, 'n').c_str()), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_OpenDevice("RNDIS"), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_OpenDevice("RNDIS"), MSDK_ERROR_DEVICE_OPENED);
    EXPECT_EQ(DV_SdkDetach(), MSDK_ERROR_DEVICE_NOT_CLOSED);

    // The marks show how far the copy goes. With a size of 3 the call writes R, N, D and no
    // terminator, so the fourth character stays z.
    memset(buf, 'z', sizeof buf);
    EXPECT_EQ(DV_GetCurrentDevice(3, buf), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(std::string(buf, 4), "RNDz");
    EXPECT_EQ(DV_GetCurrentDevice(3, nullptr), MSDK_ERROR_INVALID_PARAMETER);

    // The news worker polls the XML API while the device is open.
    ASSERT_TRUE(modem().waitForRequests(1, 20000));
    // An index of 0 is valid here because the wait above has seen at least one request.
    EXPECT_NE(modem().requests()[0].body.find("<News><Request><Select>"), std::string::npos);

    EXPECT_EQ(DV_CloseDevice(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_CloseDevice(), MSDK_ERROR_DEVICE_NOT_OPENED);
    EXPECT_EQ(DV_SdkDetach(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetDeviceCapabilities(), MSDK_ERROR_FALSE);
}

TEST_F(SdkApi, SelectorPicksTheBackEndAtEveryAttach)
{
    struct Case
    {
        const char *feature;
        const char *version;
    } cases[] = {
        {"SdkType=2\n", "2.1.0.6"},
        {"SdkType = 2 \n", "2.1.0.6"},
        {"", "2.1.0.5"},
        {"SdkType=1\n", "2.1.0.5"},
        {";SdkType=2\n", "2.1.0.5"},
    };
    for (const auto &c : cases) {
        SdkTest::writeConfig(std::string("WriteLog=1\n") + c.feature);
        EXPECT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
        char v[255];
        memset(v, 'z', sizeof v);
        EXPECT_EQ(DV_GetSDKVersion(255, v), MSDK_ERROR_SUCCESS);
        EXPECT_STREQ(v, c.version) << c.feature;
        // The last byte was z before the call, so the copy must have cleared the buffer to its end
        // and not just past the text.
        EXPECT_EQ(v[254], 0);
        EXPECT_EQ(DV_SdkDetach(), MSDK_ERROR_SUCCESS);
    }
    // A failing second attach still reads the selector again.
    SdkTest::writeConfig("WriteLog=1\n");
    ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
    SdkTest::writeConfig("WriteLog=1\nSdkType=2\n");
    EXPECT_EQ(DV_SdkAttach(), MSDK_ERROR_SDK_ALREADY_ATTACHED);
    char v[5] = {'z', 'z', 'z', 'z', 'z'};
    EXPECT_EQ(DV_GetSDKVersion(4, v), MSDK_ERROR_SUCCESS);
    // Four characters are copied without a terminator, and the fifth keeps its mark.
    EXPECT_EQ(std::string(v, 5), "2.1.z");
    EXPECT_EQ(DV_GetSDKVersion(4, nullptr), MSDK_ERROR_INVALID_PARAMETER);
}

TEST_F(SdkApi, WebformOpenNeedsTheModemAndItsName)
{
    SdkTest::writeConfig("WriteLog=1\nSdkType=2\n");
    ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
    // With no adapter listed the modem cannot be found, and this is reported as a missing device.
    // The next failure has the modem present but the name in the wrong case.
    SdkTest::writeAdapters("");
    EXPECT_EQ(DV_OpenDevice("RNDIS"), MSDK_ERROR_DEVICE_NOT_EXIST);
    SdkTest::writeAdapters("127.0.0.1");
    EXPECT_EQ(DV_OpenDevice("rndis"), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_OpenDevice("RNDIS"), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_OpenDevice("RNDIS"), MSDK_ERROR_DEVICE_OPENED);

    // The polling thread asks the get page while the device is open.
    ASSERT_TRUE(modem().waitForRequests(1, 20000));
    auto first = modem().requests()[0];
    EXPECT_EQ(first.path, "/webform/webform_get_cmd_process");
    EXPECT_EQ(first.form.at("multi_data"), "1");

    EXPECT_EQ(DV_CloseDevice(), MSDK_ERROR_SUCCESS);
    // Taken after close has returned, so a request that arrives during the detach below would
    // raise the count.
    size_t after = modem().requestCount();
    EXPECT_EQ(DV_SdkDetach(), MSDK_ERROR_SUCCESS); // waits two seconds: no poll may follow close
    EXPECT_EQ(modem().requestCount(), after);
    std::string log = debugLog();
    EXPECT_NE(log.find("### _DVJ_WDS_OnCloseDevice Uninit ok"), std::string::npos);
}

TEST_F(SdkApi, DeviceStartNeedsTheOpenDevice) { EXPECT_EQ(DV_StartDevice(), MSDK_ERROR_DEVICE_NOT_OPENED); }

TEST_F(SdkApi, SingleClientGuard)
{
    uint8_t flag = 7;
    EXPECT_EQ(DV_IsAlreadyRun(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_IsAlreadyRun(&flag), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(flag, 0);

    // The child is a second process that asks while the parent holds the guard. Its exit code is 0
    // only if the call succeeds and reports a holder.
    pid_t child = fork();
    if (child == 0) {
        uint8_t other = 0;
        int rc = DV_IsAlreadyRun(&other);
        // Leaves without running the exit handlers and test reporting that the child copied from
        // its parent.
        _exit(rc == 0 && other == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "second process saw no holder";

    ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
    flag = 0;
    // Once attached, the same process gets a flag of 1 together with an error code, unlike the
    // second process, which gets 1 with success.
    EXPECT_EQ(DV_IsAlreadyRun(&flag), MSDK_ERROR_SDK_ALREADY_ATTACHED);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(DV_CloseRun(), MSDK_ERROR_SUCCESS);
}

// The guard's lock is the SDK user's alone: a lock file anyone could open (and hold, as here
// through a descriptor made before) is replaced, so nobody else keeps the client out.
TEST_F(SdkApi, SingleClientGuardIsNotHeldThroughAFileOthersOpened)
{
    const std::string folder = dvp_locks_folder();
    ASSERT_EQ(dvp_make_dirs(folder.c_str()), 0);
    const std::string path = folder + "DV_{DD30D97F-E693-4f1e-8AB5-57CA3B62BF60}.lock";
    // A file left from an earlier run would make the exclusive create below fail.
    unlink(path.c_str());
    int planted = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(planted, 0);
    // The mode given to open() is reduced by the umask, so it is set again to be exactly 0644.
    ASSERT_EQ(fchmod(planted, 0644), 0);
    // The lock belongs to this open file and not to its path. Once the SDK has put a new file at
    // the path, this lock no longer stands in the way.
    ASSERT_EQ(flock(planted, LOCK_EX | LOCK_NB), 0);

    uint8_t flag = 7;
    EXPECT_EQ(DV_IsAlreadyRun(&flag), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(flag, 0);
    struct stat st;
    // Looks at the path again and not at the old descriptor: mode 0600 shows that another file is
    // there now.
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(DV_CloseRun(), MSDK_ERROR_SUCCESS);
    close(planted);
}

// Widens byte by byte, which is right for ASCII only. The accented letter in the path test is
// therefore added as a UTF-16 literal.
std::u16string u16(const char *s)
{
    std::u16string out;
    for (; *s; ++s)
        out += static_cast<char16_t>(*s);
    return out;
}

TEST_F(SdkApi, LogPathGoesToTempIniInTheSdkFolder)
{
    std::string temp = SdkTest::vendorDir() + "temp.ini";
    EXPECT_EQ(DV_SetLogPath(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    // Removed first, so that its absence afterwards shows that an empty path writes nothing.
    std::remove(temp.c_str());
    std::u16string empty;
    EXPECT_EQ(DV_SetLogPath(reinterpret_cast<const DV_WCHAR *>(empty.c_str())), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(access(temp.c_str(), F_OK), -1);

    // The separator added at the end follows the style of the path, a backslash here and a slash
    // for the next one. The file holds UTF-8, so U+00E9 becomes the two bytes C3 A9.
    std::u16string win = u16("C:\\Logs");
    EXPECT_EQ(DV_SetLogPath(reinterpret_cast<const DV_WCHAR *>(win.c_str())), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(readFile(temp), "C:\\Logs\\\n");
    std::u16string unix = u16("/var/log/modem") + u"\u00e9";
    EXPECT_EQ(DV_SetLogPath(reinterpret_cast<const DV_WCHAR *>(unix.c_str())), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(readFile(temp), "/var/log/modem\xc3\xa9/\n");

    std::u16string tooLong(1023, u'a');
    EXPECT_EQ(DV_SetLogPath(reinterpret_cast<const DV_WCHAR *>(tooLong.c_str())), MSDK_ERROR_INVALID_PARAMETER);

    // Never written through a symbolic link planted in its place.
    std::string target = SdkTest::root() + "/elsewhere";
    std::remove(temp.c_str());
    // The target does not exist, so a write that followed the link would create it and be noticed
    // below.
    ASSERT_EQ(symlink(target.c_str(), temp.c_str()), 0);
    EXPECT_EQ(DV_SetLogPath(reinterpret_cast<const DV_WCHAR *>(win.c_str())), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(access(target.c_str(), F_OK), -1);
}

TEST_F(SdkApi, OperationsWriteEntryParameterAndResultLines)
{
    size_t before = debugLog().size();
    EXPECT_EQ(DV_GetDeviceCapabilities(), MSDK_ERROR_FALSE);
    EXPECT_EQ(debugLog().size(), before) << "capabilities write no line";
    ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_OpenDevice("dev1"), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_CloseDevice(), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_CloseDevice(), MSDK_ERROR_DEVICE_NOT_OPENED);
    std::string lines = debugLog().substr(before);
    // The lines are searched one by one, so their order is not checked. The state lines trace the
    // session above as 0 to 1, 1 to 2 and back to 1.
    for (const char *expected :
        {"\t### K9VX ## FUN:DVS_SdkAttach\n", "\t### K9VX ## FUN:DVS_SdkAttach Result:0,MSDK_ERROR_SUCCESS\n",
            "\t### K9VX # FUN:DVS_OpenDevice InParam:pDevName:dev1\n",
            "\t### K9VX ## FUN:DVS_CloseDevice Result:7,MSDK_ERROR_DEVICE_NOT_OPENED\n",
            // Each change of the SDK state is logged with its cause.
            "\t### K9VX ### SDK state 0 -> 1 (attach)\n", "\t### K9VX ### SDK state 1 -> 2 (open)\n",
            "\t### K9VX ### SDK state 2 -> 1 (close)\n"})
        EXPECT_NE(lines.find(expected), std::string::npos) << expected << "\n" << lines;
    // A search backwards from position 0 can match at the start only, so this tests the prefix of
    // the first new line.
    EXPECT_EQ(lines.rfind("threadid=", 0), 0u);
}

TEST_F(SdkApi, WebformDetachPausesTwoSecondsOfTheSdkClock)
{
    SdkTest::writeConfig("WriteLog=1\nSdkType=2\n");
    // Detach must wait on the SDK clock here, as the manual clock would have no effect on another
    // sleep function.
    sdk_sleep_ms = sdk_clock_sleep_ms;
    sdk_clock_set_manual(1);
    ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
    // Detach blocks until the clock is moved, so it runs on a thread of its own while this one
    // advances the time.
    auto detached = std::async(std::launch::async, [] { return DV_SdkDetach(); });
    EXPECT_EQ(detached.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // 1999 ms must not be enough, and the one further millisecond completes the two seconds.
    sdk_clock_advance(1999);
    EXPECT_EQ(detached.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    sdk_clock_advance(1);
    ASSERT_EQ(detached.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(detached.get(), MSDK_ERROR_SUCCESS);
    // Back to real time, or a later wait would stand still until someone advanced the clock.
    sdk_clock_set_manual(0);
}

TEST_F(SdkApi, CrashLeavesANoteWithoutMemoryInTheSdkFolder)
{
    std::string note = SdkTest::vendorDir() + "sdkcrash.dmp";
    std::remove(note.c_str());
    ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS); // the SDK in use has found its folder
    // The signal ends the child only; the parent goes on to read the note.
    pid_t child = fork();
    if (child == 0) {
        freopen("/dev/null", "w", stderr); // the earlier handler's report is not of interest
        ::raise(SIGSEGV);
        // Reached only if the signal did not end the process. Code 0 is just what the parent
        // rejects.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the crash still takes its course";
    std::string text = readFile(note);
    // 11 is the number of SIGSEGV on Linux. The address differs between runs, so only the start is
    // compared.
    EXPECT_EQ(text.rfind("signal=11 address=0x", 0), 0u) << text;
    // The size limit leaves room for a line of text but not for a dump of memory.
    EXPECT_LT(text.size(), 128u);
    // The note must not land in the working directory either.
    EXPECT_EQ(access("sdkcrash.dmp", F_OK), -1);
}

} // namespace
