// The Mobile Broadband manager, its sinks and the device, over the simulated stack.
#include "../../FakeDevice.h"
#include "TestRoot.h"

#include "Network/Private/Mbn/MbnApiDevice.h"
#include "Network/Private/Mbn/MbnApiManager.h"
#include "Platform/Mbn.h"
#include "Platform/Paths.h"
#include "Platform/Testing.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Tovik::Network;
using Tovik::Network::Private::MbnApiDevice;
namespace Mbn = Platform::Mbn;

namespace {

const QString kId = QStringLiteral("{0F1E2D3C-0000-4000-8000-00000000A001}");

// A modem whose values are picked to be recognised later: the blanks around the provider name have
// to be trimmed, a signal of 31 becomes -113 + 2 * 31 = -51, and the two data classes become 3G
// and LTE. Fields left alone keep the defaults of the simulated state.
Mbn::Simulated::InterfaceState Modem(const QString& id = kId)
{
    Mbn::Simulated::InterfaceState s;
    s.id = id;
    s.providerId = QStringLiteral("99901");
    s.providerName = QStringLiteral("  Test Net ");
    s.signalStrength = 31;
    s.capability.deviceId = QStringLiteral("350000000000009");
    s.capability.manufacturer = QStringLiteral("Maker");
    s.capability.model = QStringLiteral("M1");
    s.capability.firmwareInfo = QStringLiteral("1.2.3");
    s.capability.dataClass = Mbn::DataClassUmts | Mbn::DataClassLte;
    s.subscriber.subscriberId = QStringLiteral("001010123456789");
    s.subscriber.simIccId = QStringLiteral("8900100000000000009");
    return s;
}

class MbnTest : public RootedTest
{
protected:
    void SetUp() override
    {
        Mbn::UseSimulated();
        // Tests compare later counts with this number instead of zero, so whatever already lives
        // at this point is not taken for a leak.
        baseline_ = Mbn::Simulated::LiveObjects();
    }
    void TearDown() override
    {
        // Events still on their way are let through first; a reset before that would pull the
        // stack from under them.
        EXPECT_TRUE(Mbn::Simulated::WaitIdle());
        Platform::Testing::Reset();
    }

    int baseline_ = 0;
};

// --- the sinks' object model ---

template <typename S> void CheckSink(Mbn::Kind own, Mbn::Kind other)
{
    // A new sink starts without a reference, so the AddRef below gives 1 and the sink deletes
    // itself on the last Release; nothing else may delete it.
    auto* sink = new S;
    EXPECT_EQ(sink->AddRef(), 1u);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(sink->QueryInterface(Mbn::Kind::Unknown, nullptr), Mbn::InvalidPointer);
    EXPECT_EQ(sink->QueryInterface(Mbn::Kind::Unknown, &out), Mbn::Ok);
    // Both kinds must give the same Unknown address, the COM rule by which two pointers can be
    // compared for identity.
    EXPECT_EQ(out, static_cast<Mbn::Unknown*>(sink));
    EXPECT_EQ(sink->QueryInterface(own, &out), Mbn::Ok);
    EXPECT_EQ(out, static_cast<Mbn::Unknown*>(sink));
    EXPECT_EQ(sink->QueryInterface(other, &out), Mbn::NoInterface);
    // A refused query has to clear the result, or the caller would keep the pointer of the query
    // before.
    EXPECT_EQ(out, nullptr);
    // Two successful queries added one reference each.
    EXPECT_EQ(sink->Release(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u); // deleted here; ASan reports a leak or a second delete
}

TEST_F(MbnTest, SinksAnswerForThemselvesAndUnknownOnly)
{
    // Each sink is tried with the kind of a different sink, so one that answered to any kind would
    // be caught.
    CheckSink<MbnApiManager::InterfaceManagerEventsHandler>(
        Mbn::Kind::InterfaceManagerEvents, Mbn::Kind::InterfaceEvents);
    CheckSink<MbnApiManager::InterfaceEventsHandler>(Mbn::Kind::InterfaceEvents, Mbn::Kind::RadioEvents);
    CheckSink<MbnApiManager::RadioEventsHandler>(Mbn::Kind::RadioEvents, Mbn::Kind::ConnectionEvents);
    CheckSink<MbnApiManager::ConnectionEventsHandler>(Mbn::Kind::ConnectionEvents, Mbn::Kind::InterfaceManagerEvents);
}

TEST_F(MbnTest, StackObjectsAnswerTheirKindsAndAreFreedWithTheLastReference)
{
    {
        Mbn::Ptr<Mbn::InterfaceManager> manager;
        ASSERT_EQ(Mbn::CreateInstance(Mbn::InterfaceManagerClass, Mbn::Kind::InterfaceManager, manager.ReceiveAny()),
            Mbn::Ok);
        Mbn::Ptr<Mbn::Unknown> wrong;
        EXPECT_EQ(manager->QueryInterface(Mbn::Kind::ConnectionManager, wrong.ReceiveAny()), Mbn::NoInterface);
        EXPECT_FALSE(wrong);
        Mbn::Simulated::AddInterface(Modem());
        Mbn::Ptr<Mbn::Interface> object;
        // The id is given in lower case although the modem has capitals in it: the lookup ignores
        // case.
        ASSERT_EQ(manager->GetInterface(kId.toLower(), object.Receive()), Mbn::Ok);
        Mbn::Ptr<Mbn::Signal> signal;
        ASSERT_EQ(object->QueryInterface(Mbn::Kind::Signal, signal.ReceiveAny()), Mbn::Ok);
        quint32 strength = 0;
        EXPECT_EQ(signal->GetSignalStrength(&strength), Mbn::Ok);
        EXPECT_EQ(strength, 31u);
        // The pointer still holds the modem when it is to be filled anew. The final count shows
        // that this reference does not leak, even though the lookup fails.
        EXPECT_EQ(manager->GetInterface(QStringLiteral("other"), object.Receive()), Mbn::NotFound);
        EXPECT_GT(Mbn::Simulated::LiveObjects(), baseline_);
    }
    ASSERT_TRUE(Mbn::Simulated::WaitIdle());
    EXPECT_EQ(Mbn::Simulated::LiveObjects(), baseline_);

    Mbn::UseMachine();
    void* out = nullptr;
    EXPECT_EQ(
        Mbn::CreateInstance(Mbn::InterfaceManagerClass, Mbn::Kind::InterfaceManager, &out), Mbn::ClassNotRegistered);
}

// --- the manager ---

const Mbn::Kind kEventKinds[] = {
    Mbn::Kind::InterfaceManagerEvents, Mbn::Kind::InterfaceEvents, Mbn::Kind::RadioEvents, Mbn::Kind::ConnectionEvents};

TEST_F(MbnTest, ManagerAdvisesFourSinksAndUnadvisesThem)
{
    Journal journal;
    FakeDevice device(nullptr, DEVICE_KIND_Mbn, &journal);
    {
        // The block destroys the manager before the live objects are counted. The count per kind
        // must be back at 0 after Deinitialize already, so unadvising cannot be left to the
        // destructor.
        MbnApiManager manager;
        ASSERT_TRUE(manager.Initialize(&device));
        for (Mbn::Kind kind : kEventKinds)
            EXPECT_EQ(Mbn::Simulated::AdvisedCount(kind), 1);
        manager.Deinitialize();
        for (Mbn::Kind kind : kEventKinds)
            EXPECT_EQ(Mbn::Simulated::AdvisedCount(kind), 0);
    }
    EXPECT_EQ(Mbn::Simulated::LiveObjects(), baseline_);
}

TEST_F(MbnTest, ManagerInitializeFailsAtEachStep)
{
    const QString steps[] = {QStringLiteral("CreateInstance ") + Mbn::InterfaceManagerClass,
        QStringLiteral("CreateInstance ") + Mbn::ConnectionManagerClass,
        QStringLiteral("CreateInstance ") + Mbn::ConnectionProfileManagerClass, QStringLiteral("FindConnectionPoint"),
        QStringLiteral("Advise")};
    for (const QString& step : steps) {
        SCOPED_TRACE(step.toStdString());
        Mbn::Simulated::FailCall(step, Mbn::Fail);
        {
            MbnApiManager manager;
            EXPECT_FALSE(manager.Initialize(nullptr));
        }
        // Setting the result back to Ok ends the failure before the next step is tried.
        // Deinitialize is not called: a failed Initialize and the destructor have to give back
        // whatever was obtained up to then.
        Mbn::Simulated::FailCall(step, Mbn::Ok);
        EXPECT_EQ(Mbn::Simulated::LiveObjects(), baseline_);
    }
}

TEST_F(MbnTest, EventsReachTheDeviceAsTheirSinkRoutesThem)
{
    struct Case
    {
        const char* name;
        std::function<void()> raise;
        QStringList expected;
    };
    Mbn::Simulated::AddInterface(Modem());
    // The modem is in place before a manager exists, and its arrival is waited for so that it
    // cannot be taken for an event of the first case.
    ASSERT_TRUE(Mbn::Simulated::WaitIdle());
    // Arrival, removal, new capabilities and subscriber changes make the device refresh, the
    // latter two after closing first. Ready, radio and connect changes make it report its state,
    // and a finished scan does not reach it. The removal case adds the modem again, hence two
    // refreshes, because the cases after it need the modem.
    const Case cases[] = {
        {"arrival", [] { Mbn::Simulated::AddInterface(Modem()); }, {"11 Refresh(1)"}},
        {"removal",
            [] {
                Mbn::Simulated::RemoveInterface(kId);
                Mbn::Simulated::AddInterface(Modem());
            },
            {"11 Refresh(1)", "11 Refresh(1)"}},
        {"capability", [] { Mbn::Simulated::RaiseCapabilityAvailable(kId); }, {"11 TryClose", "11 Refresh(1)"}},
        {"subscriber", [] { Mbn::Simulated::RaiseSubscriberInformationChange(kId); }, {"11 TryClose", "11 Refresh(1)"}},
        {"ready state", [] { Mbn::Simulated::RaiseReadyStateChange(kId); }, {"State 8"}},
        {"radio", [] { Mbn::Simulated::RaiseRadioStateChange(kId); }, {"State 8"}},
        {"connect state", [] { Mbn::Simulated::RaiseConnectStateChange(kId); }, {"State 8"}},
        {"scan complete (log only)",
            [] {
                quint32 request = 0;
                Mbn::Ptr<Mbn::InterfaceManager> m;
                Mbn::CreateInstance(Mbn::InterfaceManagerClass, Mbn::Kind::InterfaceManager, m.ReceiveAny());
                Mbn::Ptr<Mbn::Interface> i;
                m->GetInterface(kId, i.Receive());
                i->ScanNetwork(&request);
            },
            {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        Subscriptions subscriptions;
        FakeDevice device(nullptr, DEVICE_KIND_Mbn, &journal);
        device.Initialize();
        device.Start();
        // The fake device reports this state when asked, and the number 8 in the expected State
        // entries is its value.
        device.hardwareState = DEVICE_STATE_Scanning;
        subscriptions.On(device.DeviceStateChanged,
            [&journal](DEVICE_KIND, DEVICE_STATE s) { journal.Add(QStringLiteral("State %1").arg(int(s))); });
        MbnApiManager manager;
        ASSERT_TRUE(manager.Initialize(&device));
        journal.Clear();
        c.raise();
        ASSERT_TRUE(Mbn::Simulated::WaitIdle());
        // An idle stack has delivered its events, but the device may still be working on them, so
        // the expected number of entries is waited for as well.
        if (!c.expected.isEmpty())
            journal.WaitForCount(c.expected.size());
        EXPECT_EQ(journal.Entries(), c.expected);
        // The manager goes first because its sinks call into the device.
        manager.Deinitialize();
        device.Deinitialize();
        journal.Clear();
    }
}

TEST_F(MbnTest, EventsAfterDeinitializeOrDetachAreDropped)
{
    Journal journal;
    FakeDevice device(nullptr, DEVICE_KIND_Mbn, &journal);
    auto manager = std::make_unique<MbnApiManager>();
    ASSERT_TRUE(manager->Initialize(&device));
    manager->Deinitialize();
    journal.Clear();
    Mbn::Simulated::AddInterface(Modem());
    ASSERT_TRUE(Mbn::Simulated::WaitIdle());
    EXPECT_TRUE(journal.Entries().isEmpty());

    // A sink a connection point still holds after its manager went must not reach the device.
    Mbn::Ptr<MbnApiManager::InterfaceManagerEventsHandler> held;
    {
        auto* sink = new MbnApiManager::InterfaceManagerEventsHandler;
        sink->AddRef();
        sink->SetDevice(&device);
        held = Mbn::Ptr<MbnApiManager::InterfaceManagerEventsHandler>::Adopt(sink);
    }
    // Detach cuts the sink from the device. It lives on and still answers Ok, so the stack sees no
    // error from an event that comes late.
    held->Detach();
    EXPECT_EQ(held->OnInterfaceArrival(nullptr), Mbn::Ok);
    EXPECT_TRUE(journal.Entries().isEmpty());
    manager.reset();
}

// --- mappings ---

TEST(MbnMappingTest, DataClassToConnectionMode)
{
    struct Case
    {
        quint32 current;
        quint32 available;
        DEVICE_CONNECTION_MODE mode;
    };
    // A single known bit in current gives its mode. Several bits (0x18) or an unknown one
    // (0x80000000) give Unknown, whatever is available. When current is 0 the highest known bit of
    // available decides: 0x1F has 0x10 on top and gives Hsupa, 0x3 gives Edge. 0x100 is not among
    // the known bits, so it counts as no service.
    const Case cases[] = {{0x1, 0, DEVICE_CONNECTION_MODE_Gprs}, {0x2, 0, DEVICE_CONNECTION_MODE_Edge},
        {0x4, 0, DEVICE_CONNECTION_MODE_Umts}, {0x8, 0, DEVICE_CONNECTION_MODE_Hsdpa},
        {0x10, 0x3F, DEVICE_CONNECTION_MODE_Hsupa}, {0x20, 0, DEVICE_CONNECTION_MODE_Lte},
        {0x18, 0x3F, DEVICE_CONNECTION_MODE_Unknown}, {0x80000000u, 0x3F, DEVICE_CONNECTION_MODE_Unknown},
        {0, 0x1F, DEVICE_CONNECTION_MODE_Hsupa}, {0, 0x3F, DEVICE_CONNECTION_MODE_Lte},
        {0, 0x3, DEVICE_CONNECTION_MODE_Edge}, {0, 0x100, DEVICE_CONNECTION_MODE_NoService},
        {0, 0, DEVICE_CONNECTION_MODE_NoService}};
    for (const Case& c : cases)
        EXPECT_EQ(MbnApiDevice::ConnectionModeOf(c.current, c.available), c.mode) << c.current << " " << c.available;
}

TEST(MbnMappingTest, RegisterStateToStatusAndCapabilityToTechnologies)
{
    // The index is the register state, 0 to 6. States 3 and 5 both count as registered at home, so
    // the mapping cannot be turned round.
    const DEVICE_REGISTRATION_STATUS statuses[] = {DEVICE_REGISTRATION_STATUS_Unknown,
        DEVICE_REGISTRATION_STATUS_NotRegistered, DEVICE_REGISTRATION_STATUS_Searching,
        DEVICE_REGISTRATION_STATUS_RegisteredHome, DEVICE_REGISTRATION_STATUS_RegisteredRoaming,
        DEVICE_REGISTRATION_STATUS_RegisteredHome, DEVICE_REGISTRATION_STATUS_Denied};
    for (quint32 state = 0; state < 7; ++state)
        EXPECT_EQ(MbnApiDevice::RegistrationStatusOf(state), statuses[state]) << state;

    struct Case
    {
        quint32 dataClass;
        const char* custom;
        NetworkTechnologies expected;
    };
    // Bits add up: 0x2 and 0x8 give 2G and 3G together. With 0x80000000 the custom name decides
    // instead: the HSPA names give 3G in either case of letters, and EVDO gives both.
    const Case cases[] = {{0x1, "", NETWORK_TECHNOLOGY_2g},
        {0x2 | 0x8, "", NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g}, {0x20, "", NETWORK_TECHNOLOGY_Lte},
        {0x80000000u, "hspa+", NETWORK_TECHNOLOGY_3g}, {0x80000000u, "HSPA", NETWORK_TECHNOLOGY_3g},
        {0x80000000u, "EVDO", NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g}, {0, "", NetworkTechnologies()}};
    for (const Case& c : cases)
        EXPECT_EQ(MbnApiDevice::TechnologiesOf(c.dataClass, QString::fromLatin1(c.custom)), c.expected) << c.custom;
}

TEST(MbnProfileTest, TemporaryProfileIsWrittenExactly)
{
    // The head is the same in the three profiles built here. The text is compared as a whole, so
    // line ends, indentation and element order are part of what must not change.
    const QString ns = QStringLiteral("<MBNProfile xmlns=\"http://www.microsoft.com/networking/WWAN/profile/v1\">\r\n"
                                      "  <Name>Tovik</Name>\r\n"
                                      "  <IsDefault>false</IsDefault>\r\n");
    EXPECT_EQ(MbnApiDevice::BuildProfile(QStringLiteral("001010123456789"), QStringLiteral("a&b<c>"),
                  QStringLiteral("user"), QStringLiteral("secret")),
        ns
            + "  <SubscriberID>001010123456789</SubscriberID>\r\n"
              "  <Context>\r\n"
              "    <AccessString>a&amp;b&lt;c&gt;</AccessString>\r\n"
              "    <UserLogonCred>\r\n"
              "      <UserName>user</UserName>\r\n"
              "      <Password>secret</Password>\r\n"
              "    </UserLogonCred>\r\n"
              "  </Context>\r\n"
              "</MBNProfile>\r\n");
    // Only a password: the user name is an empty element; no IMSI: an empty subscriber element.
    EXPECT_EQ(MbnApiDevice::BuildProfile(QString(), QString(), QString(), QStringLiteral("pw")),
        ns
            + "  <SubscriberID/>\r\n"
              "  <Context>\r\n"
              "    <UserLogonCred>\r\n"
              "      <UserName/>\r\n"
              "      <Password>pw</Password>\r\n"
              "    </UserLogonCred>\r\n"
              "  </Context>\r\n"
              "</MBNProfile>\r\n");
    // With neither APN nor credentials the whole Context element is left out; in the case above,
    // an empty APN next to a password drops just AccessString.
    EXPECT_EQ(MbnApiDevice::BuildProfile(QStringLiteral("1"), QString(), QString(), QString()),
        ns + "  <SubscriberID>1</SubscriberID>\r\n</MBNProfile>\r\n");
}

// --- the device ---

class MbnDeviceTest : public MbnTest
{
protected:
    // The device has to go before the base class waits and resets, since it holds objects of the
    // stack. Counting comes last, so references that finished events held are gone by then.
    void TearDown() override
    {
        if (device_) {
            device_->Deinitialize();
            delete device_;
        }
        MbnTest::TearDown();
        EXPECT_EQ(Mbn::Simulated::LiveObjects(), baseline_);
    }

    // Separate from Attach for the tests that start without a stack or with modems from files. The
    // signals become journal entries, so a test can wait for them by text, such as Found Test Net
    // AAA -51.
    void Create()
    {
        device_ = static_cast<MbnApiDevice*>(MbnApiDevice::CreateInstance(nullptr));
        subscriptions_.On(device_->DeviceStateChanged,
            [this](DEVICE_KIND, DEVICE_STATE s) { journal_.Add(QStringLiteral("State %1").arg(int(s))); });
        subscriptions_.On(device_->ScanningSucceeded,
            [this](DEVICE_KIND, QString name, QString station, int, int strength, double, int, int) {
                journal_.Add(QStringLiteral("Found %1 %2 %3").arg(name, station).arg(strength));
            });
        subscriptions_.On(device_->ScanningFailed, [this](DEVICE_KIND) { journal_.Add(QStringLiteral("NotFound")); });
        subscriptions_.On(device_->ConnectionFailed,
            [this](DEVICE_KIND, QString reason) { journal_.Add(QStringLiteral("ConnectionFailed '%1'").arg(reason)); });
    }

    // The modem is added after Start, so the device learns of it through the arrival event. If the
    // ASSERT fails, it leaves this helper alone; the test then stops at its first wait.
    void Attach(const Mbn::Simulated::InterfaceState& modem = Modem())
    {
        Create();
        device_->Initialize();
        ASSERT_TRUE(device_->IsInitialized());
        device_->Start();
        Mbn::Simulated::AddInterface(modem);
    }

    bool WaitFor(const QString& entry) { return journal_.WaitFor(entry); }

    Subscriptions subscriptions_;
    Journal journal_;
    MbnApiDevice* device_ = nullptr;
};

TEST_F(MbnDeviceTest, ArrivalReadsIdentityAndReportsTheNetwork)
{
    Attach();
    ASSERT_TRUE(WaitFor(QStringLiteral("Found Test Net AAA -51")));
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Scanning);
    const DeviceInfo info = device_->GetDeviceInfo();
    EXPECT_EQ(info.GetDeviceModel(), DEVICE_MODEL_Mbn);
    EXPECT_EQ(info.GetModelName(), QStringLiteral("Maker M1"));
    EXPECT_EQ(info.GetImei(), QStringLiteral("350000000000009"));
    EXPECT_EQ(info.GetImsi(), QStringLiteral("001010123456789"));
    EXPECT_EQ(info.GetIccid(), QStringLiteral("8900100000000000009"));
    EXPECT_EQ(info.GetSupportedNetworkTechnologies(), NETWORK_TECHNOLOGY_3g | NETWORK_TECHNOLOGY_Lte);

    // There is no current data class, so the mode comes from the highest available one, 0x10 of
    // 0x1F. Signal 0 is a valid reading and gives -113, the bottom of the scale.
    Mbn::Simulated::Update(kId, [](Mbn::Simulated::InterfaceState& s) {
        s.signalStrength = 0;
        s.currentDataClass = 0;
        s.availableDataClasses = 0x1F;
        s.registerState = Mbn::RegisterRoaming;
    });
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsSignal(statistics);
    device_->UpdateNetworkStatisticsConnectionMode(statistics);
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_EQ(statistics.GetSignalStrength(), -113);
    EXPECT_EQ(statistics.GetConnectionMode(), DEVICE_CONNECTION_MODE_Hsupa);
    EXPECT_EQ(statistics.GetRegistrationStatus(), DEVICE_REGISTRATION_STATUS_RegisteredRoaming);
    EXPECT_EQ(statistics.GetNetworkId(), 99901u);
    EXPECT_EQ(statistics.GetNetworkName(), QStringLiteral("Test Net"));

    // 32 and above is no reading: the statistics keep their value and scanning fails.
    Mbn::Simulated::Update(kId, [](Mbn::Simulated::InterfaceState& s) { s.signalStrength = 99; });
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(statistics.GetSignalStrength(), -113);
    journal_.Clear();
    Mbn::Simulated::RaiseReadyStateChange(kId);
    EXPECT_TRUE(WaitFor(QStringLiteral("NotFound")));
}

TEST_F(MbnDeviceTest, ReadyRadioAndActivationStatesGiveTheDeviceState)
{
    struct Case
    {
        quint32 ready;
        quint32 hardware;
        quint32 software;
        quint32 activation;
        DEVICE_STATE expected;
    };
    // The ready state decides first. With ReadyInitialized the hardware radio comes next, then the
    // software radio, then the activation: 2 is connecting, 1 and 0 are connected, 4 is scanning.
    // The rows must stay in order, as the ReadyFailure row expects the state of the row before it.
    const Case cases[] = {{Mbn::ReadyOff, 1, 1, 3, DEVICE_STATE_Absent},
        {Mbn::ReadySimNotInserted, 1, 1, 3, DEVICE_STATE_SimAbsent},
        {Mbn::ReadyBadSim, 1, 1, 3, DEVICE_STATE_CardUnlockCodeRequired},
        {Mbn::ReadyNotActivated, 1, 1, 3, DEVICE_STATE_Absent},
        {Mbn::ReadyDeviceLocked, 1, 1, 3, DEVICE_STATE_PasswordRequired},
        // A failure keeps what was stored.
        {Mbn::ReadyFailure, 1, 1, 3, DEVICE_STATE_PasswordRequired},
        {Mbn::ReadyDeviceBlocked, 1, 1, 3, DEVICE_STATE_PasswordResetRequired},
        {Mbn::ReadyInitialized, 0, 1, 3, DEVICE_STATE_HardwareOff},
        {Mbn::ReadyInitialized, 1, 0, 3, DEVICE_STATE_SoftwareOff},
        {Mbn::ReadyInitialized, 1, 1, 2, DEVICE_STATE_Connecting},
        {Mbn::ReadyInitialized, 1, 1, 1, DEVICE_STATE_Connected},
        {Mbn::ReadyInitialized, 1, 1, 0, DEVICE_STATE_Connected},
        {Mbn::ReadyInitialized, 1, 1, 4, DEVICE_STATE_Scanning}};
    Attach();
    // The arrival must be through before the states are changed by hand, or its refresh could
    // overwrite one of them.
    ASSERT_TRUE(WaitFor(QStringLiteral("State 8")));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ready << " " << c.hardware << c.software << " " << c.activation);
        Mbn::Simulated::Update(kId, [&c](Mbn::Simulated::InterfaceState& s) {
            s.readyState = c.ready;
            s.hardwareRadio = c.hardware;
            s.softwareRadio = c.software;
            s.activation = c.activation;
        });
        device_->RefreshDeviceState();
        EXPECT_EQ(device_->GetDeviceState(), c.expected);
    }
}

TEST_F(MbnDeviceTest, ConnectsWithTheTemporaryProfileAndDisconnects)
{
    Attach();
    ASSERT_TRUE(WaitFor(QStringLiteral("State 8")));
    NetworkProfile profile;
    profile.SetApn(QStringLiteral("internet"));
    profile.SetUserName(QStringLiteral("u"));
    device_->SetNetworkProfile(profile);
    journal_.Clear();
    device_->StartConnecting(QString());
    ASSERT_TRUE(WaitFor(QStringLiteral("State 10")));
    ASSERT_TRUE(WaitFor(QStringLiteral("State 12")));
    // The device must have built the profile from the modem's own subscriber id and the APN and
    // user name set above, and handed it to the stack unchanged.
    EXPECT_EQ(Mbn::Simulated::LastProfile(kId),
        MbnApiDevice::BuildProfile(
            QStringLiteral("001010123456789"), QStringLiteral("internet"), QStringLiteral("u"), QString()));

    journal_.Clear();
    EXPECT_TRUE(device_->StartDisconnecting());
    ASSERT_TRUE(WaitFor(QStringLiteral("State 8")));

    // Needed for the wait for State 8 after TurnOn, which the entry left by the disconnect would
    // satisfy at once.
    journal_.Clear();
    EXPECT_TRUE(device_->TurnOff());
    ASSERT_TRUE(WaitFor(QStringLiteral("State 6")));
    EXPECT_TRUE(device_->TurnOn());
    ASSERT_TRUE(WaitFor(QStringLiteral("State 8")));

    // The stack refuses the call itself, so the device has to report the failure on its own, here
    // with an empty reason.
    Mbn::Simulated::FailCall(QStringLiteral("Connect"), Mbn::Fail);
    device_->StartConnecting(QString());
    EXPECT_TRUE(WaitFor(QStringLiteral("ConnectionFailed ''")));
}

TEST_F(MbnDeviceTest, RemovalAndReplacementOfTheInterface)
{
    Attach();
    ASSERT_TRUE(WaitFor(QStringLiteral("State 8")));
    journal_.Clear();
    Mbn::Simulated::RemoveInterface(kId);
    ASSERT_TRUE(WaitFor(QStringLiteral("State 0")));
    EXPECT_TRUE(device_->GetDeviceInfo().GetImsi().isEmpty());
    EXPECT_FALSE(device_->TurnOn());

    // A new modem while the old one is gone: the last listed one becomes current.
    const QString second = QStringLiteral("{0F1E2D3C-0000-4000-8000-00000000A002}");
    Mbn::Simulated::AddInterface(Modem());
    ASSERT_TRUE(WaitFor(QStringLiteral("State 8")));
    journal_.Clear();
    auto other = Modem(second);
    // This one has no SIM, so State 1 can come from the second modem but not from the first, which
    // is ready and gives State 8.
    other.readyState = Mbn::ReadySimNotInserted;
    Mbn::Simulated::RemoveInterface(kId);
    Mbn::Simulated::AddInterface(other);
    ASSERT_TRUE(WaitFor(QStringLiteral("State 1")));
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_SimAbsent);
}

TEST_F(MbnDeviceTest, TheRootsModemFilesDriveTheStack)
{
    // Ends the simulation chosen in SetUp, so the checks below can show that the folder is what
    // turns it on.
    Platform::Testing::Reset();
    Platform::Paths::SetRoot(root_.Path());
    EXPECT_FALSE(Mbn::IsSimulated());
    // The folder alone switches the stack to simulation, before it holds a file.
    ASSERT_TRUE(QDir().mkpath(Mbn::Simulated::Folder()));
    EXPECT_TRUE(Mbn::IsSimulated());
    const QString file = Mbn::Simulated::Folder() + QStringLiteral("/first.modem");
    auto write = [&file](const QByteArray& text) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write("id=" + kId.toUtf8() + "\nsignal=10\nproviderName=Demo\nactivation=3\n");
    Create();
    device_->Initialize();
    ASSERT_TRUE(device_->IsInitialized());
    device_->Start();
    // The modem was listed before the device started, so the refresh is asked for instead of
    // waiting for an arrival. A signal of 10 gives -113 + 2 * 10 = -93.
    device_->Refresh(true);
    ASSERT_TRUE(WaitFor(QStringLiteral("Found Demo AAA -93")));

    write("id=" + kId.toUtf8() + "\nready=2\n");
    // A changed file takes effect at Reload, and the device then follows without being asked:
    // ready=2 gives State 1, and deleting the file removes the modem and gives State 0.
    EXPECT_TRUE(Mbn::Simulated::Reload());
    ASSERT_TRUE(WaitFor(QStringLiteral("State 1")));
    QFile::remove(file);
    EXPECT_TRUE(Mbn::Simulated::Reload());
    ASSERT_TRUE(WaitFor(QStringLiteral("State 0")));
}

TEST_F(MbnDeviceTest, WithoutAStackEverythingAnswersNeutrally)
{
    Mbn::UseMachine();
    Create();
    device_->Initialize();
    // With no stack Initialize leaves the device uninitialised. The calls that follow are made
    // anyway, as they must come back with a plain refusal.
    EXPECT_FALSE(device_->IsInitialized());
    device_->Start();
    device_->Refresh(true);
    EXPECT_FALSE(device_->TryClose());
    EXPECT_FALSE(device_->TurnOn());
    EXPECT_FALSE(device_->StartDisconnecting());
    // The refusal arrives as the ConnectionFailed event instead of a return value, just as when
    // the stack turns the call down.
    device_->StartConnecting(QString());
    EXPECT_TRUE(WaitFor(QStringLiteral("ConnectionFailed ''")));
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_EQ(statistics.GetNetworkId(), 0u);
}

}
