#include "AtEngineFixture.h"

using namespace Tovik::Network::Private::Facilities;
using AtModemSimulator::AtModem;
using AtModemSimulator::Profile;

namespace {

struct ConnectionEvents
{
    Recorder events;
    void Connected() { events.Add(QStringLiteral("Connected")); }
    void Disconnected() { events.Add(QStringLiteral("Disconnected")); }
};

class AtDataCallEngineTest : public AtEngineTest
{
};

} // namespace

// Every dialect stores the APN of context 1 with the modem; an APN that could break out of its
// quotes is refused and logged, and never reaches the modem.
TEST_F(AtDataCallEngineTest, PdpContextOfEveryDialect)
{
    int refusals = 0;
    for (Profile profile : {Profile::Huawei, Profile::Dravo, Profile::DravoIcera, Profile::WqKavo,
             Profile::ArvelleLteBrisk, Profile::ArvelleBrisk}) {
        SCOPED_TRACE(AtModemSimulator::GetProfileInfo(profile).name);
        events_.comLog.Clear();
        ASSERT_TRUE(Open(profile));
        engine_->SetPdpContextParameters(QStringLiteral("IP"), QStringLiteral("internet.lunetra-1"));
        // The modem has answered once the engine's exchange is over.
        ASSERT_TRUE(
            events_.comLog.WaitForItem(QStringLiteral("<<<DoSimpleCmd: AT+CGDCONT=1,\"IP\",\"internet.lunetra-1\"")));
        EXPECT_EQ(modem_->Apn(), "internet.lunetra-1");

        for (const char* apn : {"x\",\"\";+CFUN=0", "inter net", "apn\r\nAT+CFUN=0"}) {
            engine_->SetPdpContextParameters(QStringLiteral("IP"), QString::fromLatin1(apn));
            ++refusals;
        }
        const int sets = CommandCount("AT+CGDCONT=*");
        engine_->SetPdpContextParameters(QStringLiteral("IP"), QStringLiteral("second"));
        ASSERT_TRUE(modem_->WaitForCommand("AT+CGDCONT=1,\"IP\",\"second\"", 10000));
        EXPECT_EQ(CommandCount("AT+CGDCONT=*"), sets + 1);
        EXPECT_EQ(sets, 1);
        EXPECT_EQ(CommandCount("AT+CFUN=0"), 0);
        EXPECT_EQ(ProcessLog().count(QLatin1String("AtCommandController: PDP context refused")), refusals);
        engine_.reset();
        modem_.reset();
    }
}

// The WqKavo modem's own *QRMNET lines set the connection state; an error or an unknown text keeps
// it and repeats the event of the current state.
TEST_F(AtDataCallEngineTest, RmnetStatusLines)
{
    using Tovik::System::Delegate;
    ASSERT_TRUE(Open(Profile::WqKavo));
    ConnectionEvents connection;
    engine_->Connected += Delegate<void()>(&connection, &ConnectionEvents::Connected);
    engine_->Disconnected += Delegate<void()>(&connection, &ConnectionEvents::Disconnected);
    const struct
    {
        const char* line;
        const char* event;
        bool connected;
    } cases[] = {
        {"*QRMNET: CONNECTED", "Connected", true},
        {"*QRMNET: ERROR", "Connected", true},
        {"*QRMNET: disconnected", "Disconnected", false},
        {"*QRMNET: DIAL ERROR 3", "Disconnected", false},
        {"*QRMNET:   Connected  ", "Connected", true},
        {"*QRMNET: SUSPENDED", "Connected", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        connection.events.Clear();
        modem_->SendUnsolicited(c.line);
        Poll();
        ASSERT_TRUE(connection.events.WaitFor([](const QStringList& items) { return !items.isEmpty(); }));
        EXPECT_EQ(connection.events.Items(), QStringList{QString::fromLatin1(c.event)});
        EXPECT_EQ(engine_->IsConnected(), c.connected);
    }
}
