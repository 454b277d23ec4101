/*
 * Drives ModemDialer against a simulated Huawei modem, device tree and network adapter, and checks
 * what it dials, which events it raises and when it holds a connection handle. Each test builds
 * the dialer through MakeDialer, which also attaches the event log, and then connects it or lets
 * it fail. The outcome is read from three sides: the AT commands the modem recorded, the events
 * the dialer raised and the text of the process log. The platform state is shared by the whole
 * process, so the fixture resets it before and after each test.
 */
#include "AtModem.h"
#include "ConnectorEvents.h"
#include "LogCapture.h"
#include "TestRoot.h"

#include "Network/Private/Facilities/ModemDialer.h"
#include "Platform/Clock.h"
#include "Platform/Devices.h"
#include "Platform/Dialup.h"
#include "Platform/Network.h"
#include "Platform/Testing.h"
#include "System/Delegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

using AtModemSimulator::AtModem;
using AtModemSimulator::Profile;
using Platform::Dialup;
using Tovik::Network::Private::Facilities::ModemDialer;

namespace {

// The link's thread notices a drop on its own; the test waits for the link to say so.
bool WaitForLinkState(Dialup::State wanted)
{
    // Looks only at the first listed connection, so it fits a test with one call up. With no
    // connection listed it returns false at once instead of waiting.
    const auto connections = Dialup::Connections();
    return !connections.isEmpty() && Dialup::WaitForState(connections.first().handle, wanted, 10000);
}

// Searching backwards from position 0 can match only at the very start, so this is a prefix test:
// "ATD" counts both "ATD*99#" and "ATD*99***1#".
size_t CountCommands(const AtModem& modem, const std::string& prefix)
{
    const auto commands = modem.Commands();
    return size_t(
        std::count_if(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// A Huawei modem in the test's root, listed in the simulated device tree, and the network
// adapter the connection brings up.
class ModemDialerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::Testing::Reset();
        Platform::Paths::SetRoot(root_.Path());
        Platform::Devices::UseSimulated();
        Platform::SimulatedNetwork network;
        Platform::NetworkAdapter adapter;
        adapter.index = 7;
        // The id that GetAdapterId must give back once the dialer is connected.
        adapter.id = "{5A1D0C11-0000-4000-8000-00000000A001}";
        adapter.description = "Tovik";
        adapter.friendlyName = "Tovik";
        adapter.up = true;
        network.adapters.push_back(adapter);
        Platform::Network::UseSimulated(network);
        ASSERT_TRUE(modem_.Start());
    }
    void TearDown() override
    {
        // The dialer must go while the modem and the event log still exist. Left to the members'
        // own destruction, events_ would be gone before dialer_, because members are destroyed in
        // reverse order.
        dialer_.reset();
        modem_.Stop();
        Platform::Testing::Reset();
    }

    // May be called again within one test: the new dialer replaces the old one, while events_
    // stays, so its counts run on across dialers.
    void MakeDialer(const QString& pattern = "HUAWEI.*Modem")
    {
        dialer_ = std::make_unique<ModemDialer>(QRegularExpression(pattern));
        events_.Attach(*dialer_);
    }

    void ConnectAndWait()
    {
        ASSERT_TRUE(dialer_->Connect());
        ASSERT_TRUE(events_.WaitFor("Connected"));
        ASSERT_TRUE(dialer_->IsConnected());
    }

    TestRoot root_;
    AtModem modem_{Profile::Huawei};
    std::unique_ptr<ModemDialer> dialer_;
    EventLog events_;
    LogCapture log_{root_.File("process.log")};
};

TEST_F(ModemDialerTest, FindsTheModemByPatternIgnoringCase)
{
    // MakeDialer gives the expression no case option, so a match with this lower-case pattern
    // shows that the dialer ignores case by itself.
    MakeDialer("huawei mobile");
    EXPECT_TRUE(dialer_->IsInitialized());

    ModemDialer other(QRegularExpression("no such modem"));
    EXPECT_FALSE(other.IsInitialized());
    EXPECT_FALSE(other.Connect());
    EXPECT_FALSE(other.Disconnect());
    EXPECT_EQ(0u, CountCommands(modem_, "ATD"));
}

TEST_F(ModemDialerTest, DialsTheDefaultNumberAndConnectsOnce)
{
    MakeDialer();
    // The empty number leaves the choice to the dialer, which must then dial *99#, as the command
    // checked below shows.
    dialer_->SetDialParams("", "user", "s3cr3t-pass");
    ConnectAndWait();
    EXPECT_EQ("{5A1D0C11-0000-4000-8000-00000000A001}", dialer_->GetAdapterId());
    const auto commands = modem_.Commands();
    EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "ATD*99#"));

    // A second Connect while the handle is held dials nothing.
    EXPECT_TRUE(dialer_->Connect());
    EXPECT_EQ(1u, CountCommands(modem_, "ATD"));

    // The log never sees the password, in clear or in hex.
    const QString text = log_.Text();
    EXPECT_TRUE(text.contains("Connected handle"));
    EXPECT_FALSE(text.contains("s3cr3t-pass"));
    EXPECT_FALSE(text.contains(QByteArray("s3cr3t-pass").toHex()));
}

TEST_F(ModemDialerTest, DialsTheProfileNumberAndKeepsPhoneBookCredentialsWhenEmpty)
{
    MakeDialer();
    Dialup::Entry entry;
    // The entry and its credentials are stored under the dialer's own entry name before
    // SetDialParams runs, so that its empty user and password have something to leave in place.
    ASSERT_EQ(Dialup::Success, Dialup::SetEntryProperties(ModemDialer::EntryName, entry));
    Dialup::DialParams saved;
    saved.userName = "book-user";
    saved.password = "book-pass";
    ASSERT_EQ(Dialup::Success, Dialup::SetEntryDialParams(ModemDialer::EntryName, saved));

    dialer_->SetDialParams("*99***1#", "", "");
    ConnectAndWait();
    const auto commands = modem_.Commands();
    EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "ATD*99***1#"));
    Dialup::DialParams after;
    ASSERT_EQ(Dialup::Success, Dialup::GetEntryDialParams(ModemDialer::EntryName, &after));
    EXPECT_EQ("book-user", after.userName);
    EXPECT_EQ("book-pass", after.password);
}

TEST_F(ModemDialerTest, FailedDialIsReportedAsDisconnectedAndCanBeRetried)
{
    modem_.SetRegistration(0, "", "");
    MakeDialer();
    // Connect returns true although this dial fails: it tells only that the dial has begun, and
    // the failure follows as the Disconnected event.
    ASSERT_TRUE(dialer_->Connect());
    ASSERT_TRUE(events_.WaitFor("Disconnected"));
    EXPECT_FALSE(dialer_->IsConnected());
    EXPECT_FALSE(dialer_->Disconnect()); // the handle is gone

    modem_.SetRegistration(1, "", "");
    ConnectAndWait();
    // One ATD for the failed dial and one for the retry, so both attempts got as far as the modem.
    EXPECT_EQ(2u, CountCommands(modem_, "ATD"));
    EXPECT_FALSE(events_.Items().contains("ConnectionFailed"));
}

TEST_F(ModemDialerTest, DisconnectHangsUpTheCall)
{
    MakeDialer();
    ConnectAndWait();
    EXPECT_TRUE(dialer_->Disconnect());
    EXPECT_TRUE(events_.WaitFor("Disconnected"));
    EXPECT_FALSE(dialer_->IsConnected());
    EXPECT_TRUE(dialer_->GetAdapterId().isEmpty());
    EXPECT_FALSE(modem_.IsDataCallUp());
    EXPECT_TRUE(Dialup::Connections().isEmpty());
}

// A hang-up the modem refuses or never answers leaves the call up and the handle held.
TEST_F(ModemDialerTest, FailedHangUpKeepsTheHandle)
{
    struct Case
    {
        const char* name;
        bool silent;
    };
    int round = 0;
    for (const Case& c : {Case{"refused", false}, Case{"unanswered", true}}) {
        SCOPED_TRACE(c.name);
        ++round;
        MakeDialer();
        // On the simulated clock the wait for an unanswered hang-up runs out when the loop below
        // advances it, not after that much real time.
        Platform::Clock::UseSimulated(1000);
        ASSERT_TRUE(dialer_->Connect());
        // events_ still holds the first round's Connected, so the second round has to wait for the
        // second one.
        ASSERT_TRUE(events_.WaitFor("Connected", round));
        if (c.silent)
            modem_.SetSilent("ATH", true);
        else
            modem_.SetCommandError("ATH", AtModem::ErrorKind::Plain);

        // Disconnect blocks until the modem answers or the wait runs out, so it runs on another
        // thread while this one moves the clock by 1000 after each 20 ms of real waiting.
        auto disconnect = std::async(std::launch::async, [&] { return dialer_->Disconnect(); });
        while (disconnect.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            Platform::Clock::Advance(1000);
        EXPECT_FALSE(disconnect.get());
        EXPECT_TRUE(events_.WaitFor("DisconnectionFailed", round));
        EXPECT_TRUE(dialer_->IsConnected());
        EXPECT_TRUE(log_.Text().contains("RasHangUp failed, return code is"));

        // Once the modem obeys, the same handle is hung up.
        modem_.SetSilent("ATH", false);
        // Both settings are undone whatever the round, since each round set only one of them.
        modem_.ClearCommandError("ATH");
        EXPECT_TRUE(dialer_->Disconnect());
        EXPECT_FALSE(dialer_->IsConnected());
        dialer_.reset();
        Platform::Clock::UseMachine();
    }
}

TEST_F(ModemDialerTest, StatisticsOfALostCallEndTheConnection)
{
    MakeDialer();
    // Values other than zero show that a failed call writes zeros instead of leaving the arguments
    // alone.
    unsigned received = 5, sent = 5;
    EXPECT_FALSE(dialer_->TryGetConnectionStatistics(received, sent)); // no handle
    EXPECT_EQ(0u, received);
    EXPECT_EQ(0u, sent);

    ConnectAndWait();
    EXPECT_TRUE(dialer_->TryGetConnectionStatistics(received, sent));

    modem_.HangUp(); // NO CARRIER from the modem
    // The link has to be down before the statistics are asked for, or the call could still
    // succeed. The lost connection must also still be listed here, because WaitForLinkState finds
    // it through the list; the statistics call is what clears it away.
    ASSERT_TRUE(WaitForLinkState(Dialup::Disconnected));
    received = sent = 5;
    EXPECT_FALSE(dialer_->TryGetConnectionStatistics(received, sent));
    EXPECT_EQ(0u, received);
    EXPECT_EQ(0u, sent);
    EXPECT_TRUE(events_.WaitFor("Disconnected"));
    EXPECT_FALSE(dialer_->IsConnected());
    EXPECT_TRUE(log_.Text().contains("External disconnect handled"));
    EXPECT_TRUE(Dialup::Connections().isEmpty());
}

TEST_F(ModemDialerTest, AdoptsAndDropsAConnectionMadeOutside)
{
    MakeDialer();
    Dialup::Entry entry;
    entry.deviceName = Dialup::Devices().value(0);
    entry.phoneNumber = "*99#";
    ASSERT_EQ(Dialup::Success, Dialup::SetEntryProperties("Other", entry));
    std::promise<void> up;
    Dialup::DialParams params;
    params.entryName = "Other";
    Dialup::Handle handle = 0;
    ASSERT_EQ(Dialup::Success,
        Dialup::Dial(
            params,
            [&](uint64_t, Dialup::Handle, Dialup::State state, uint32_t) {
                if (state == Dialup::Connected)
                    up.set_value();
            },
            &handle));
    // The outside call must be up before the dialer is told to look for one.
    ASSERT_EQ(std::future_status::ready, up.get_future().wait_for(std::chrono::seconds(10)));

    dialer_->CheckExternalConnection();
    EXPECT_TRUE(dialer_->IsConnected());
    EXPECT_TRUE(log_.Text().contains("External connect handled"));

    // Hangs up past the dialer, which has to find the loss through the check that follows.
    ASSERT_EQ(Dialup::Success, Dialup::HangUp(handle));
    dialer_->CheckExternalConnection();
    EXPECT_FALSE(dialer_->IsConnected());
    EXPECT_TRUE(events_.Items().isEmpty()); // adoption raises no event
}

}
