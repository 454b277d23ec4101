/*
 * Runs emulated devices against a bare pipe server, so that each test decides which values arrive
 * and in what order. SetUp listens and builds the devices, LinkBare brings the link up, and the
 * tests then push values through Session() and wait for the outcome in the devices' event logs.
 * serverLog_ records what the devices call on the server, while Log() returns what the mobile
 * device raises. Sessions are added by the pipe's connection callback, so the list is touched only
 * under lock_.
 */
#include "EmulatedFixture.h"

#include "Communication/PipeProtocol.h"
#include "Communication/RemoteInvoker.h"
#include "Network/Private/Facilities/DeviceEmulatorProxy.h"

#include <QMutex>

using namespace Tovik::Network;
using Tovik::Communication::PipeProtocol;
using Tovik::Communication::Protocol;
using Tovik::Network::Private::Facilities::DeviceEmulatorProxy;
using Tovik::System::Delegate;

namespace {

const QString kPipe = QStringLiteral("BareEmulatorPipe");

// A server that takes every operation of the devices and pushes only what a test sends.
class BareSession : public Tovik::Communication::RemoteInvoker
{
public:
    // The protocol is attached before it is started, so the invoker is in place by the time
    // messages can arrive.
    explicit BareSession(QSharedPointer<Protocol> stream, LineLog* log)
        : protocol_(stream)
        , log_(log)
    {
        SetProtocol(protocol_);
        protocol_->Start();
    }
    // Detaching happens here because the callbacks are members of this class and use log_; by the
    // time the base destructor runs, this part of the object is gone.
    ~BareSession() override
    {
        SetProtocol(QSharedPointer<Protocol>());
        protocol_.reset();
    }
    using RemoteInvoker::InvokeAsync;

protected:
    void InitCallbacks() override
    {
        RegisterCallback(QStringLiteral("InitializeConnection"), nullptr, &BareSession::Text);
        RegisterCallback(QStringLiteral("RefreshConfiguration"), nullptr, &BareSession::Flag);
        // These callbacks share one handler that logs only the value, so the server log does not
        // tell which operation sent a line.
        for (const char* name : {"SetMainState", "SetLedState", "SetPasswordProtectionEnabled", "SetPin", "SetPinTries",
                 "SetPukTries", "SetCardUnlockTries", "MessagesLog", "MessagesRawLog", "SetWifiState"})
            RegisterCallback(QString::fromLatin1(name), nullptr, &BareSession::Text);
    }

private:
    void Text(QString value) { log_->Add(value); }
    // A true value logs the line that LinkBare waits for.
    void Flag(bool value) { log_->Add(value ? QStringLiteral("refresh") : QStringLiteral("refresh false")); }

    QSharedPointer<Protocol> protocol_;
    // Not owned. It points at the fixture's serverLog_, which is declared before sessions_ and
    // therefore outlives them.
    LineLog* log_;
};

class EmulatorLinkTest : public RootedTest
{
protected:
    void SetUp() override
    {
        // Listening starts before the devices exist, so the pipe is there at their first attempt
        // to connect.
        PipeProtocol::StartListening(
            kPipe, Delegate<void(QSharedPointer<Protocol>)>(this, &EmulatorLinkTest::Connected));
        devices_.reset(new EmulatedDevices(kPipe));
    }
    void TearDown() override
    {
        // The devices go before the listener they connect to. The lock is taken only after
        // StopListening, so a Connected call still running can get it and finish.
        devices_.reset();
        PipeProtocol::StopListening(kPipe);
        QMutexLocker guard(&lock_);
        sessions_.clear();
    }
    void Connected(QSharedPointer<Protocol> protocol)
    {
        QMutexLocker guard(&lock_);
        sessions_.append(QSharedPointer<BareSession>::create(protocol, &serverLog_));
    }
    // Returns the newest session, which after a reconnect is the new link, or null before the
    // first connection. Tests call LinkBare first because they use the result unchecked.
    QSharedPointer<BareSession> Session()
    {
        QMutexLocker guard(&lock_);
        return sessions_.isEmpty() ? QSharedPointer<BareSession>() : sessions_.last();
    }
    void LinkBare()
    {
        devices_->Advance(5000);
        ASSERT_TRUE(serverLog_.WaitFor(QStringLiteral("refresh")));
    }
    LineLog& Log() { return devices_->events->log; }

    LineLog serverLog_;
    QMutex lock_;
    QList<QSharedPointer<BareSession>> sessions_;
    std::unique_ptr<EmulatedDevices> devices_;
};

TEST_F(EmulatorLinkTest, DeviceThatBecomesPresentBeforeAnyBatteryValueReportsTheInitialOnes)
{
    LinkBare();
    // Availability is pushed as false first, so the later true is a real change. No battery value
    // is ever sent, yet "Battery false 0" must follow the Ready state.
    Session()->InvokeAsync(QStringLiteral("DeviceAvailable_ValueChanged"), false);
    Session()->InvokeAsync(QStringLiteral("HardwareOff_ValueChanged"), false);
    Session()->InvokeAsync(QStringLiteral("DeviceAvailable_ValueChanged"), true);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Battery false 0")));
    // Values of a Wi-Fi device are taken, and the mobile device's are left alone.
    Session()->InvokeAsync(QStringLiteral("SupportsExclusiveDevices_ValueChanged"), true);
    Session()->InvokeAsync(QStringLiteral("SupportedConnectingPhases_ValueChanged"), QStringList());
    Session()->InvokeAsync(QStringLiteral("WifiSignalStrength_ValueChanged"), qint32(-40));
    Session()->InvokeAsync(QStringLiteral("WifiDeviceAvailable_ValueChanged"), true);
    ASSERT_TRUE(devices_->wifiEvents->log.WaitFor(QStringLiteral("State Scanning")));
    EXPECT_TRUE(devices_->device->CheckExclusivity(QString(), QString()));
    EXPECT_TRUE(devices_->wifi->CheckExclusivity(QString(), QString()));
    NetworkStatistics statistics;
    devices_->wifi->UpdateNetworkStatisticsSignal(statistics);
    // A strength of -40 must give 120, as 2 * (-40 + 100) does, so the percentage is not capped at
    // 100.
    EXPECT_EQ(120, statistics.GetSignalQualityPercent());
}

TEST_F(EmulatorLinkTest, UnknownCallbackDropsTheLinkWhichIsThenRetried)
{
    LinkBare();
    Session()->InvokeAsync(QStringLiteral("HardwareOff_ValueChanged"), false);
    Session()->InvokeAsync(QStringLiteral("DeviceAvailable_ValueChanged"), true);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    // No callback is expected under this name on the devices' side; the call must cost the link,
    // not just be ignored.
    Session()->InvokeAsync(QStringLiteral("Unheard_ValueChanged"), true);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Absent")));
    EXPECT_FALSE(DeviceEmulatorProxy::GetInstance());
    LinkBare();
    EXPECT_TRUE(DeviceEmulatorProxy::GetInstance());
    // Linking again must not raise a second Absent, so the one from the drop stays the only one.
    EXPECT_EQ(1, Log().Count(QStringLiteral("State Absent")));
}

TEST_F(EmulatorLinkTest, DisconnectWithoutALinkDoesNothingAndAShortValueKeepsTheOldOne)
{
    DeviceEmulatorProxy::TryDisconnect();
    // A pipe that nobody serves makes TryConnect return false and must leave no instance behind.
    EXPECT_FALSE(DeviceEmulatorProxy::TryConnect(QStringLiteral("NobodyServesThis"), QString(), Delegate<void()>()));
    EXPECT_FALSE(DeviceEmulatorProxy::GetInstance());

    LinkBare();
    Session()->InvokeAsync(QStringLiteral("HardwareOff_ValueChanged"), false);
    Session()->InvokeAsync(QStringLiteral("SignalQuality_ValueChanged"), qint32(30));
    Session()->InvokeAsync(QStringLiteral("DeviceAvailable_ValueChanged"), true);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    // A value cut short is not stored; the link that sent it is dropped.
    Session()->InvokeAsync(QStringLiteral("SignalQuality_ValueChanged"), quint8(7));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Absent")));
    // Read after the link is gone: the 30 sent as four bytes is still there, and the one-byte 7
    // has not replaced it.
    NetworkStatistics statistics;
    devices_->device->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(30, statistics.GetSignalQuality());
}

}
