// The Sierra Gobi device against our fake Gobi library: binding, the poll, SIM codes, signal and
// the scan windows on the test clock, and the library's callbacks.
#include "FakeDevice.h"
#include "TestRoot.h"

#include "Network/Private/Gobi/SierraDevice.h"
#include "Platform/Clock.h"
#include "Platform/Testing.h"
#include "System/Logger.h"

#include <QFile>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <iostream>

using namespace Tovik::Network;
using Tovik::Network::Private::GobiApiDevice;
using Tovik::Network::Private::SierraDevice;

namespace {

// The control interface of the fake library, the same loaded copy the device binds.
struct Sim
{
    // Each pointer stays null until Resident::SetUp looks it up, so no call through this table is
    // possible before the global environment has run. A field's name is part of the exported
    // symbol it is bound to, and renaming one here changes the symbol that is looked up.
    void (*Reset)() = nullptr;
    void (*SetDeviceCount)(int) = nullptr;
    void (*SetResult)(const char*, uint32_t) = nullptr;
    void (*SetText)(const char*, const char*) = nullptr;
    void (*SetPinState)(uint32_t, uint32_t, uint32_t) = nullptr;
    void (*SetServing)(uint32_t, uint32_t, uint16_t, uint16_t) = nullptr;
    void (*SetSignal)(uint32_t, int8_t, uint32_t) = nullptr;
    void (*SetSwi)(int8_t, int8_t, int8_t, int8_t, int16_t, uint8_t) = nullptr;
    void (*SetPowerMode)(uint32_t) = nullptr;
    void (*SetIpAddress)(uint32_t) = nullptr;
    void (*Fire)(const char*, uint64_t, uint64_t) = nullptr;
    int (*WaitIdle)(int) = nullptr;
    int (*Calls)(char*, int) = nullptr;
    void (*ClearCalls)() = nullptr;
    int (*WaitForCall)(const char*, int, int) = nullptr;
    int (*CallCount)(const char*) = nullptr;
    int (*LastSession)(char*, int) = nullptr;

    // Returns the calls the library has recorded, in the order they were made and separated by
    // commas. Tests compare the text as a whole, so one extra or swapped call changes the result.
    // The conversion reads up to the terminating zero that Calls has to write into the buffer.
    QString CallList()
    {
        char buffer[8192];
        Calls(buffer, sizeof buffer);
        return QString::fromLatin1(buffer);
    }
};

// The one table shared by the environment and the tests. As a function-local static it is built on
// first use, whatever the order in which other globals are initialised.
Sim& sim()
{
    static Sim s;
    return s;
}

// Loads the library once, before the first test. The handle is never closed, so the pointers in
// sim() stay valid for the whole run, whatever a device does with its own handle.
class Resident : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // RTLD_NOW resolves the library's undefined functions at load, so a missing dependency
        // shows up here with its dlerror text and not at some later call. A fatal failure in a
        // global SetUp keeps googletest from running the tests.
        void* library = dlopen(GOBI_DIR "/Sierra/GobiApi.so", RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        Sim& s = sim();
// The argument serves twice, as the field and, through the # operator, as the end of the symbol:
// GOBI_SIM(Reset) fills s.Reset from "GobiSim_Reset". The cast takes its type from the field, so
// nothing compares the signature with the library's; change both sides together.
#define GOBI_SIM(name) s.name = reinterpret_cast<decltype(s.name)>(dlsym(library, "GobiSim_" #name))
        GOBI_SIM(Reset);
        GOBI_SIM(SetDeviceCount);
        GOBI_SIM(SetResult);
        GOBI_SIM(SetText);
        GOBI_SIM(SetPinState);
        GOBI_SIM(SetServing);
        GOBI_SIM(SetSignal);
        GOBI_SIM(SetSwi);
        GOBI_SIM(SetPowerMode);
        GOBI_SIM(SetIpAddress);
        GOBI_SIM(Fire);
        GOBI_SIM(WaitIdle);
        GOBI_SIM(Calls);
        GOBI_SIM(ClearCalls);
        GOBI_SIM(WaitForCall);
        GOBI_SIM(CallCount);
        GOBI_SIM(LastSession);
#undef GOBI_SIM
        ASSERT_NE(s.LastSession, nullptr);
    }
};

// The variable exists for its initialiser, which registers the environment before main reaches
// RUN_ALL_TESTS. Googletest owns the object from then on, so it must not be deleted here.
const auto* const kResident = ::testing::AddGlobalTestEnvironment(new Resident);

class GobiDeviceTest : public RootedTest
{
protected:
    void SetUp() override
    {
        logFile_ = root_.File(QStringLiteral("device.log"));
        Tovik::System::Logger::GetInstance()->SetFilename(logFile_);
        Tovik::System::Logger::GetInstance()->SetLogEnabled(true);
        // The simulated clock is in place before a test creates its device, so the device's timers
        // move only when a test calls Advance.
        Platform::Clock::UseSimulated(5000000);
        // The library stays loaded between tests, so results, SIM state and recorded calls of the
        // previous test would otherwise carry over.
        sim().Reset();
        // This is the root folder; the library opened by Resident lies below it as
        // Sierra/GobiApi.so. It has to be set before Initialize, which does the loading.
        SierraDevice::SetLibraryFolder(QStringLiteral(GOBI_DIR));
    }

    void TearDown() override
    {
        // A test may have deleted the device and cleared the pointer. It may also have called
        // Deinitialize already, as the opening test does, so a second call has to be harmless.
        if (device_) {
            device_->Deinitialize();
            delete device_;
        }
        // Callbacks may still be under way in the library after the device is gone; this waits for
        // them before the shared state is reset. EXPECT, not ASSERT, lets the rest of the cleanup
        // run when the wait fails.
        EXPECT_TRUE(sim().WaitIdle(10000));
        // The dump comes before logging is switched off and the platform reset, while the log
        // file, the journal and the call list still describe the failed test.
        if (HasFailure())
            std::cerr << Log().toStdString() << "\n"
                      << journal_.Entries().join(QStringLiteral("\n")).toStdString() << "\n"
                      << sim().CallList().toStdString() << "\n";
        // Logger, library folder and platform settings are process-wide, so each has to be put
        // back or the next test would inherit it.
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
        SierraDevice::SetLibraryFolder(QString());
        Platform::Testing::Reset();
    }

    // Makes the device and turns its events into journal lines. CreateInstance hands back an
    // existing instance, so a test that wants a fresh device must delete the old one first. The
    // subscriptions precede Initialize and Start, so no early event is missed. Booleans print as 0
    // or 1, hence "EnterPassword 0" for a refused PIN.
    void Create()
    {
        device_ = static_cast<SierraDevice*>(SierraDevice::CreateInstance(nullptr));
        subscriptions_.On(device_->DeviceStateChanged,
            [this](DEVICE_KIND, DEVICE_STATE s) { journal_.Add(QStringLiteral("State %1").arg(int(s))); });
        // The two strings are filled in by one arg call, so a percent sign inside the name cannot
        // be mistaken for a later placeholder. The double and the last two integers are left out
        // of the journal line.
        subscriptions_.On(device_->ScanningSucceeded,
            [this](DEVICE_KIND, QString name, QString station, int quality, int strength, double, int, int) {
                journal_.Add(QStringLiteral("Found %1 %2 %3 %4").arg(name, station).arg(quality).arg(strength));
            });
        subscriptions_.On(device_->ScanningFailed, [this](DEVICE_KIND) { journal_.Add(QStringLiteral("NotFound")); });
        subscriptions_.On(device_->ConnectionFailed,
            [this](DEVICE_KIND, QString phase) { journal_.Add(QStringLiteral("ConnectionFailed ") + phase); });
        subscriptions_.On(device_->EnterPasswordCompleted,
            [this](DEVICE_KIND, bool ok) { journal_.Add(QStringLiteral("EnterPassword %1").arg(ok)); });
        subscriptions_.On(device_->ChangePasswordCompleted,
            [this](DEVICE_KIND, bool ok) { journal_.Add(QStringLiteral("ChangePassword %1").arg(ok)); });
        subscriptions_.On(device_->DisablePasswordCompleted,
            [this](DEVICE_KIND, bool ok) { journal_.Add(QStringLiteral("DisablePassword %1").arg(ok)); });
        subscriptions_.On(device_->EnablePasswordCompleted,
            [this](DEVICE_KIND, bool ok) { journal_.Add(QStringLiteral("EnablePassword %1").arg(ok)); });
    }

    // Creates, binds and starts the device, then lets the first poll open the modem.
    void Attach(const char* settled = "State 8")
    {
        // The state to wait for depends on the SIM: the default is for a usable one, while tests
        // with a locked or unready SIM pass "State 2" or "State 1". Start has emptied the journal
        // by then, so the wait sees only what the first poll raised.
        Create();
        device_->Initialize();
        ASSERT_TRUE(device_->IsInitialized());
        Start();
        Poll("QCWWAN2kEnumerateDevices");
        ASSERT_TRUE(journal_.WaitFor(QString::fromLatin1(settled)));
    }

    // Starts the device and waits until its poll timer runs.
    void Start()
    {
        device_->Start();
        device_->RefreshDeviceState();
        // Cleared only after the refresh, so events raised by the start itself do not count
        // towards what a test expects from its polls.
        journal_.Clear();
    }

    // One round of the poll: moves the clock on and waits until the poll has made its call to the
    // library and finished.
    void Poll(const char* call)
    {
        // The count is taken before the clock moves; taken later, it could already include this
        // poll's call and the wait would ask for one too many. With 4 earlier calls the wait is
        // for the fifth.
        const int before = sim().CallCount(call);
        Platform::Clock::Advance(1000);
        ASSERT_TRUE(sim().WaitForCall(call, before + 1, 10000)) << call;
        device_->RefreshDeviceState(); // runs after the poll on the worker
    }

    // Matches from the start of the entry, so the prefix "Found" does not pick up "NotFound"
    // lines. The order of the journal is kept.
    QStringList Events(const QString& prefix) const
    {
        QStringList out;
        for (const QString& e : journal_.Entries())
            if (e.startsWith(prefix))
                out << e;
        return out;
    }

    // Flushes before reading, so that lines logged just now are in the file. It returns the whole
    // log of the current test, which makes it fit for checking that something was never written.
    QString Log()
    {
        Tovik::System::Logger::GetInstance()->Flush(5000);
        QFile f(logFile_);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    Subscriptions subscriptions_;
    Journal journal_;
    // Owned by the fixture once Create has set it. A test that deletes the device itself must also
    // set this to null, or TearDown would delete it again.
    SierraDevice* device_ = nullptr;
    QString logFile_;
};

TEST(GobiErrorTextTest, KnownCodesHaveTheirTextOthersAreUnknown)
{
    // The cases take both ends of the known ranges and the gaps between them: 1097 has a text and
    // 1098 has none, 62445 has one and 62446 has none. Code 1046 shares its text with code 1.
    const std::pair<quint32, const char*> cases[] = {{0, "Success"}, {1, "General error"},
        {6, "Unable to detect Gobi device"}, {15, "Timeout while receiving QMI response"}, {29, "No available signal"},
        {33, "Error canceling outstanding operation"}, {1012, "Incorrect PIN ID specified"},
        {1035, "Indicates that the PIN is blocked; an unblock operation needs to be issued"},
        {1037, "UIM initialized has not completed"}, {1046, "General error"}, {1097, "Network aborted"},
        {62441, "CAT event registration failed"}, {62445, "Envelope command failure"}, {21, "unknown"},
        {1018, "unknown"}, {1040, "unknown"}, {1098, "unknown"}, {62446, "unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(GobiApiDevice::GobiErrorToString(c.first), QString::fromLatin1(c.second)) << c.first;
}

TEST(GobiMappingTest, ValuesOfTheLibrary)
{
    // The three points fit a scale of 0.2 per step from -20, cut towards zero: 51 x 0.2 - 20 is
    // -9.8 and gives -9, while 255 x 0.2 - 20 gives 31.
    EXPECT_EQ(GobiApiDevice::SinrOf(51), -9);
    EXPECT_EQ(GobiApiDevice::SinrOf(0), -20);
    EXPECT_EQ(GobiApiDevice::SinrOf(255), 31);
    // The width of the second part decides the factor: 999 and 1 give 999 x 100 + 1 = 99901, but
    // 310 and 260 need three digits and give 310 x 1000 + 260 = 310260.
    EXPECT_EQ(GobiApiDevice::NetworkIdOf(999, 1), 99901u);
    EXPECT_EQ(GobiApiDevice::NetworkIdOf(310, 260), 310260u);
    const std::pair<quint32, DEVICE_CONNECTION_MODE> modes[] = {{0, DEVICE_CONNECTION_MODE_NoService},
        {1, DEVICE_CONNECTION_MODE_Cdma2000}, {2, DEVICE_CONNECTION_MODE_Cdma2000}, {3, DEVICE_CONNECTION_MODE_Unknown},
        {4, DEVICE_CONNECTION_MODE_Gsm}, {5, DEVICE_CONNECTION_MODE_Umts}, {8, DEVICE_CONNECTION_MODE_Lte},
        {9, DEVICE_CONNECTION_MODE_Unknown}};
    for (const auto& m : modes)
        EXPECT_EQ(GobiApiDevice::ConnectionModeOf(m.first), m.second) << m.first;
    // The second argument splits status 1 into home (1) and roaming (0). The remaining statuses
    // are checked with 1 only, and a status outside the known ones, here 7, becomes Unknown.
    EXPECT_EQ(GobiApiDevice::RegistrationStatusOf(1, 1), DEVICE_REGISTRATION_STATUS_RegisteredHome);
    EXPECT_EQ(GobiApiDevice::RegistrationStatusOf(1, 0), DEVICE_REGISTRATION_STATUS_RegisteredRoaming);
    EXPECT_EQ(GobiApiDevice::RegistrationStatusOf(0, 1), DEVICE_REGISTRATION_STATUS_NotRegistered);
    EXPECT_EQ(GobiApiDevice::RegistrationStatusOf(2, 1), DEVICE_REGISTRATION_STATUS_Searching);
    EXPECT_EQ(GobiApiDevice::RegistrationStatusOf(3, 1), DEVICE_REGISTRATION_STATUS_Denied);
    EXPECT_EQ(GobiApiDevice::RegistrationStatusOf(7, 1), DEVICE_REGISTRATION_STATUS_Unknown);
}

TEST_F(GobiDeviceTest, WithoutTheLibraryOrAnExportTheDeviceStaysUninitialised)
{
    const std::pair<const char*, const char*> cases[] = {
        {GOBI_MISSING_DIR, "SierraDevice: Could not load all GobiApi functions"},
        {GOBI_DIR "/nothing-here", "SierraDevice: Could not load GobiApi dll"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SierraDevice::SetLibraryFolder(QString::fromLatin1(c.first));
        Create();
        EXPECT_EQ(device_->GetKind(), DEVICE_KIND_Sierra);
        EXPECT_EQ(device_->GetDeviceName(), QStringLiteral("Sierra Device"));
        device_->Initialize();
        EXPECT_FALSE(device_->IsInitialized());
        device_->Start();
        EXPECT_FALSE(device_->IsStarted());
        EXPECT_FALSE(device_->TurnOn());
        EXPECT_TRUE(Log().contains(QString::fromLatin1(c.second)));
        // Filled beforehand, so the check below shows that an uninitialised device leaves the
        // caller's statistics as they were and does not blank them.
        NetworkStatistics statistics;
        statistics.UpdateNetworkInfo(QStringLiteral("kept"), 5);
        device_->UpdateNetworkStatisticsNetworkName(statistics);
        EXPECT_EQ(statistics.GetNetworkName(), QStringLiteral("kept"));
        // Without the delete the next round's Create would get this same instance back and never
        // try the other folder.
        delete device_;
        device_ = nullptr;
    }
    EXPECT_EQ(SierraDevice::CreateInstance(nullptr), SierraDevice::CreateInstance(nullptr));
    // Takes over the instance made by the line above, so that TearDown frees it.
    device_ = SierraDevice::GetInstance();
}

TEST_F(GobiDeviceTest, OpeningSubscribesReadsIdentityAndClosingUnsubscribesInOrder)
{
    // Two modems are listed, yet the exact call list below holds a single QCWWAN2kConnect: one
    // device is opened. The list also fixes the order, with callbacks registered before the
    // identity is read.
    sim().SetDeviceCount(2);
    Attach();
    EXPECT_EQ(sim().CallList(),
        QStringLiteral("QCWWAN2kEnumerateDevices,QCWWAN2kConnect,SetDeviceRemovalCallback(),"
                       "SetSessionStateCallback(),SetDataBearerCallback(),SetByteTotalsCallback(),SetPowerCallback(),"
                       "GetEnhancedAutoconnect,SetEnhancedAutoconnect,GetSerialNumbers,GetManufacturer,GetModelID,"
                       "GetFirmwareRevision,UIMGetPINStatus,GetIMSI,UIMGetICCID,GetPower"));
    const DeviceInfo info = device_->GetDeviceInfo();
    EXPECT_EQ(info.GetModelName(), QStringLiteral("Sierra AirPrime MC7700"));
    EXPECT_EQ(info.GetImei(), QStringLiteral("359000000000001"));
    EXPECT_EQ(info.GetImsi(), QStringLiteral("001010123456789"));
    EXPECT_EQ(info.GetFirmwareVersion(), QStringLiteral("SWI9200X_03.05"));
    EXPECT_TRUE(
        Log().contains(QStringLiteral("SierraDevice: QCWWAN2kConnect returned 0 (Success), invocation time: ")));

    sim().ClearCalls();
    device_->Deinitialize();
    // The callbacks are withdrawn in the order they were registered, and all of them before the
    // disconnect, so none is left registered on a closed connection.
    EXPECT_EQ(sim().CallList(),
        QStringLiteral("SetDeviceRemovalCallback(NULL),SetSessionStateCallback(NULL),SetDataBearerCallback(NULL),"
                       "SetByteTotalsCallback(NULL),SetPowerCallback(NULL),QCWWANDisconnect"));
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Absent);
}

TEST_F(GobiDeviceTest, AFailedSubscriptionStopsTheSequenceAndClosesTheDevice)
{
    // The key carries the parentheses of the call list: "()" is the registration and "(NULL)" the
    // withdrawal, so only registering the data bearer callback fails.
    sim().SetResult("SetDataBearerCallback()", 1);
    Create();
    device_->Initialize();
    Start();
    // Attach would wait for a settled state that never comes here. Waiting for the disconnect
    // instead means the failed opening and its cleanup have both run before the calls are read.
    Poll("QCWWANDisconnect");
    const QString calls = sim().CallList();
    EXPECT_TRUE(calls.startsWith(QStringLiteral("QCWWAN2kEnumerateDevices,QCWWAN2kConnect,SetDeviceRemovalCallback(),"
                                                "SetSessionStateCallback(),SetDataBearerCallback(),"
                                                "SetDeviceRemovalCallback(NULL)")))
        << calls.toStdString();
    EXPECT_FALSE(calls.contains(QStringLiteral("SetPowerCallback()")));
    EXPECT_FALSE(calls.contains(QStringLiteral("SetByteTotalsCallback()")));
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Absent);
}

TEST_F(GobiDeviceTest, RegisteredScanningIsReportedAtOnceThenEveryTenSeconds)
{
    Attach();
    Poll("GetServingNetwork");
    // The opening poll does not ask for the serving network, so this is the first one that does,
    // and it reports at once. The name is NetworkIdOf(999, 1), and the quality -9 is what SinrOf
    // gives for 51.
    ASSERT_EQ(Events(QStringLiteral("Found")), QStringList{QStringLiteral("Found 99901 999010000000 -9 -65")});
    // Nine more polls bring no second report; the tenth, ten seconds after the first report, does.
    for (int second = 1; second < 10; ++second)
        Poll("GetServingNetwork");
    EXPECT_EQ(Events(QStringLiteral("Found")).size(), 1);
    Poll("GetServingNetwork");
    EXPECT_EQ(Events(QStringLiteral("Found")).size(), 2);

    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsSignal(statistics);
    device_->UpdateNetworkStatisticsConnectionMode(statistics);
    EXPECT_EQ(statistics.GetBaseStationId(), QStringLiteral("999010000000"));
    EXPECT_EQ(statistics.GetSignalStrength(), -65);
    EXPECT_EQ(statistics.GetSignalQuality(), -9);
    EXPECT_EQ(statistics.GetReferenceSignalStrength(), -95);
    EXPECT_EQ(statistics.GetReferenceSignalQuality(), -10.0);
    EXPECT_EQ(statistics.GetConnectionMode(), DEVICE_CONNECTION_MODE_Lte);
    EXPECT_EQ(statistics.GetRegistrationStatus(), DEVICE_REGISTRATION_STATUS_RegisteredHome);

    // GSM: the GSM reading replaces the first strength and the LTE values are unknown.
    sim().SetSignal(1, -90, 4);
    Poll("GetServingNetwork");
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(statistics.GetSignalStrength(), -80);
    EXPECT_EQ(statistics.GetReferenceSignalStrength(), 127);

    // No entry: the strength and mode stay, and the error line names code 0.
    sim().SetSignal(0, -50, 5);
    // The same statistics object is used again, so the -80 checked below shows that the value was
    // kept and the -50 ignored. The library call itself succeeded with an empty list, which is why
    // the logged code is 0.
    Poll("GetServingNetwork");
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(statistics.GetSignalStrength(), -80);
    EXPECT_TRUE(Log().contains(QStringLiteral("SierraDevice: GetSignalStrengths returned an error: 0 (Success)")));
}

TEST_F(GobiDeviceTest, UnregisteredScanningFailsOnlyTwentySecondsAfterOpening)
{
    sim().SetServing(0, 0, 0, 0);
    Attach();
    // The opening poll counts as second 0. These 19 polls reach second 19 without a report and the
    // next one brings it; from then on the report repeats every ten seconds.
    for (int second = 1; second < 20; ++second)
        Poll("GetServingNetwork");
    EXPECT_TRUE(Events(QStringLiteral("NotFound")).isEmpty());
    Poll("GetServingNetwork");
    EXPECT_EQ(Events(QStringLiteral("NotFound")).size(), 1);
    for (int second = 1; second < 10; ++second)
        Poll("GetServingNetwork");
    EXPECT_EQ(Events(QStringLiteral("NotFound")).size(), 1);
    Poll("GetServingNetwork");
    EXPECT_EQ(Events(QStringLiteral("NotFound")).size(), 2);
}

TEST_F(GobiDeviceTest, PinCodesAreCheckedAndNeverLogged)
{
    sim().SetPinState(1, 3, 10);
    Attach("State 2");
    EXPECT_TRUE(device_->GetDeviceInfo().GetImsi().isEmpty());

    device_->EnterPassword(QStringLiteral("9999"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("EnterPassword 0")));
    // Lets the worker finish what follows the completion event, so the statistics below hold the
    // lowered count: 3 tries, one wrong PIN, 2 left.
    device_->RefreshDeviceState();
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsPasswordsTriesRemained(statistics);
    EXPECT_EQ(statistics.GetPinTriesRemained(), 2);
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_PasswordRequired);

    device_->EnterPassword(QStringLiteral("4711"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("EnterPassword 1")));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("State 8")));
    EXPECT_EQ(device_->GetDeviceInfo().GetImsi(), QStringLiteral("001010123456789"));

    device_->DisablePassword(QStringLiteral("4711"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("DisablePassword 1")));
    device_->UpdateNetworkStatisticsPasswordProtectionMode(statistics);
    EXPECT_EQ(statistics.GetPasswordProtectionMode(), PASSWORD_PROTECTION_MODE(2));
    device_->EnablePassword(QStringLiteral("4711"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("EnablePassword 1")));
    device_->UpdateNetworkStatisticsPasswordProtectionMode(statistics);
    EXPECT_EQ(statistics.GetPasswordProtectionMode(), PASSWORD_PROTECTION_MODE(1));

    // Two wrong old PINs block it: the change fails and the SIM state is read again.
    sim().SetPinState(2, 2, 10);
    device_->ChangePassword(QStringLiteral("1111"), QStringLiteral("8642"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("ChangePassword 0")));
    device_->ChangePassword(QStringLiteral("1111"), QStringLiteral("8642"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("State 3")));

    // Read after the last command, so the check covers every code used, including the new PIN that
    // was never accepted.
    const QString log = Log();
    for (const char* secret : {"9999", "4711", "1111", "8642"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;
}

TEST_F(GobiDeviceTest, SimStatusErrorsGiveTheirStates)
{
    // The forced result stays until it is replaced, so each SetResult below changes what the next
    // poll reads.
    sim().SetResult("UIMGetPINStatus", 1037);
    Attach("State 1");
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsPasswordProtectionMode(statistics);
    EXPECT_EQ(statistics.GetPasswordProtectionMode(), PASSWORD_PROTECTION_MODE(0));
    sim().SetResult("UIMGetPINStatus", 1036);
    Poll("UIMGetPINStatus");
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_PasswordResetRequired);
    device_->UpdateNetworkStatisticsPasswordsTriesRemained(statistics);
    EXPECT_EQ(statistics.GetPukTriesRemained(), 0);
    // Any other error closes the device.
    sim().SetResult("UIMGetPINStatus", 8);
    Poll("UIMGetPINStatus");
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Absent);
}

TEST_F(GobiDeviceTest, PowerAndSessionCallbacksDriveTheState)
{
    Attach();
    // Attach has left a "State 8" in the journal; without this the wait after TurnOn could be met
    // by that old entry. The later Clear calls before a wait do the same.
    journal_.Clear();
    ASSERT_TRUE(device_->TurnOff());
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("State 6")));
    ASSERT_TRUE(device_->TurnOn());
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("State 8")));

    NetworkProfile profile;
    profile.SetApn(QStringLiteral("internet"));
    profile.SetUserName(QStringLiteral("u"));
    profile.SetPassword(QStringLiteral("p"));
    device_->SetNetworkProfile(profile);
    device_->StartConnecting(QString());
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("State 12")));
    char session[256];
    sim().LastSession(session, sizeof session);
    // The session text joins access point, user and password, which shows that the stored profile
    // reached the library's start call.
    EXPECT_STREQ(session, "internet|u|p");
    EXPECT_EQ(device_->RetrieveIpAddress(), QStringLiteral("10.0.0.2"));

    journal_.Clear();
    EXPECT_TRUE(device_->StartDisconnecting());
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("State 8")));

    // A link-local address is not an address yet.
    sim().SetIpAddress(0xA9FE0001);
    journal_.Clear();
    device_->StartConnecting(QString());
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("State 11")));

    sim().SetResult("StartDataSession2", 1);
    device_->StartConnecting(QString());
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("ConnectionFailed Unknown")));

    // The first number is the bytes sent and the second the bytes received. The callback may run
    // on another thread, so the wait has to come before the statistics are read.
    sim().Fire("bytes", 100, 200);
    ASSERT_TRUE(sim().WaitIdle(10000));
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsTraffic(statistics);
    EXPECT_EQ(statistics.GetTotalBytesSent(), 100);
    EXPECT_EQ(statistics.GetTotalBytesReceived(), 200);

    journal_.Clear();
    sim().Fire("removal", 0, 0);
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("State 0")));
}

TEST_F(GobiDeviceTest, CallbacksAfterTheDeviceIsGoneAreDropped)
{
    Attach();
    // The callbacks are still registered in the library when the device goes without closing.
    delete device_;
    device_ = nullptr;
    sim().Fire("power", 1, 0);
    sim().Fire("removal", 0, 0);
    sim().Fire("session", 1, 0);
    // Waits until the three callbacks have really been run against the missing device; the checks
    // would otherwise pass before anything had happened.
    EXPECT_TRUE(sim().WaitIdle(10000));
    EXPECT_EQ(SierraDevice::GetInstance(), nullptr);
}

}
