// The two command sets against the loopback modem simulator.
#include "HostileBodies.h"
#include "HttpSimFixture.h"
#include "LoopbackDns.h"
#include "LoopbackHttpServer.h"

#include "Network/Private/HttpBased/HttpBasedDevice.h"
#include "Platform/Network.h"

#include <QElapsedTimer>

using namespace Tovik::Network;
using namespace Tovik::Network::Private::Facilities;
using Tovik::Network::Private::HttpBasedDevice;
using Tovik::System::PlainTextProperties;

namespace {

const Tovik::System::HttpTimeouts& kTimeouts = HttpBasedDevice::NORMAL_HTTP_TIMEOUTS;

// An absent key comes back as a marker text that differs from an empty value, so one EXPECT_EQ can
// state either a value or its absence, and a failed check prints which of the two it found.
QString Get(const PlainTextProperties& p, const char* key)
{
    return p.GetString(QString::fromLatin1(key), QStringLiteral("<missing>"));
}

// Records what the command sets write to the polling log.
struct PollingRecords
{
    // Both lists grow under one lock, so contents[i] stays the body that belongs to titles[i]. The
    // tests read the lists without the lock, after the poll that filled them has returned.
    void Add(QString title, QString content)
    {
        std::lock_guard<std::mutex> guard(lock);
        titles << title;
        contents << content;
    }
    // The delegate holds this object's address, so the records must outlive the command set that
    // got it. That is why they are declared before the set, in the fixture and in the tests.
    HttpBasedCommandController::LogPollingDelegate Delegate() { return {this, &PollingRecords::Add}; }
    std::mutex lock;
    QStringList titles;
    QStringList contents;
};

class TovikCommandSetTest : public HttpSimTest
{
};

class HilinkCommandSetTest : public HttpSimTest
{
protected:
    void SetUp() override
    {
        HttpSimTest::SetUp();
        set_ = std::make_unique<HuaweiHilinkCommandController>(records_.Delegate());
        // With no pause between status reads, the sending test can run through its 100 reads at
        // once.
        set_->SetSendStatusInterval(0);
    }
    PollingRecords records_;
    std::unique_ptr<HuaweiHilinkCommandController> set_;
};

}

TEST_F(TovikCommandSetTest, StatusRequestsCountAndReplaceTheProperties)
{
    PollingRecords records;
    TovikHttpCommandController set(records.Delegate());
    PlainTextProperties p;
    // A key that the router does not send. It has to be gone after the poll, which shows that a
    // successful answer replaces the whole set rather than being merged into it.
    p.Merge(QStringLiteral("Stale"), QStringLiteral("1"));
    status_->set("InterfaceType", "lte");
    ASSERT_TRUE(set.TryFetchPolledProperties(p, kTimeouts, true));
    EXPECT_EQ(QStringLiteral("<missing>"), Get(p, "Stale"));
    // Follows from InterfaceType being lte: when that becomes wimax further down, the key is
    // absent rather than 0.
    EXPECT_EQ(QStringLiteral("1"), Get(p, "SupportsLte"));
    EXPECT_EQ(QStringLiteral("0"), Get(p, "NewSmsAvailable"));
    EXPECT_EQ(QStringLiteral("Ready"), Get(p, "State"));

    // A failed request still uses up its number.
    statusServer_.setDropConnections(true);
    EXPECT_FALSE(set.TryFetchPolledProperties(p, kTimeouts, true));
    statusServer_.setDropConnections(false);
    status_->set("InterfaceType", "wimax");
    status_->remove("State");
    ASSERT_TRUE(set.TryFetchPolledProperties(p, kTimeouts, true));
    EXPECT_EQ(QStringLiteral("<missing>"), Get(p, "State"));
    EXPECT_EQ(QStringLiteral("<missing>"), Get(p, "SupportsLte"));
    // The simulator saw numbers 0 and 2. Number 1 went to the dropped connection, so the counter
    // moves on with each attempt and not with each answer.
    EXPECT_EQ((std::vector<std::string>{"0", "2"}), status_->statusQueries());

    ASSERT_EQ(3, records.titles.size());
    EXPECT_EQ(QStringLiteral("http://%1/status?0 succeeded").arg(StatusAddress()), records.titles[0]);
    EXPECT_TRUE(records.contents[0].contains("InterfaceType=lte"));
    EXPECT_TRUE(
        records.titles[1].startsWith(QStringLiteral("http://%1/status?1 failed. Reason: ").arg(StatusAddress())))
        << records.titles[1].toStdString();
    EXPECT_EQ(QString(), records.contents[1]);
    EXPECT_TRUE(log_.Text().contains("WARN  TovikHttpCommandController: Status request failed. Reason: "));
}

TEST_F(TovikCommandSetTest, ASilentRouterCostsOnlyTheCallersTimeOut)
{
    TovikHttpCommandController set(HttpBasedCommandController::LogPollingDelegate{});
    // The answer would come after 4000 ms. Returning in under 3500 ms therefore proves that the
    // call gave up by its own time-outs, with room left for a slow test machine.
    statusServer_.setDelayMs(4000);
    PlainTextProperties p;
    QElapsedTimer timer;
    timer.start();
    // Detection asks with one-second time-outs and does not log the failure.
    EXPECT_FALSE(set.TryFetchPolledProperties(p, HttpBasedDevice::SHORT_HTTP_TIMEOUTS, false));
    EXPECT_LT(timer.elapsed(), 3500);
    EXPECT_FALSE(log_.Text().contains("Status request failed"));
    statusServer_.setDelayMs(0);
}

TEST_F(TovikCommandSetTest, CommandsSucceedOnlyOnAnAnswerStartingWithOk)
{
    TovikHttpCommandController set(HttpBasedCommandController::LogPollingDelegate{});
    // The three replies mark the edges of the check: lower-case ok is refused, so the case
    // matters; text after OK is accepted; ERROR is refused. The commands without a reply here
    // succeed on the simulator's own answer.
    status_->setActionReply("disable-connect", "ok");
    status_->setActionReply("start-update", "OK, started");
    status_->setActionReply("enable-relaxation", "ERROR");
    EXPECT_TRUE(set.TryStartConnecting(kTimeouts));
    EXPECT_TRUE(set.TryTurnOn(kTimeouts));
    EXPECT_FALSE(set.TryTurnOff(kTimeouts));
    EXPECT_TRUE(set.TryStartFirmwareUpdate(kTimeouts));
    EXPECT_FALSE(set.TryEnableRelaxation(kTimeouts));
    EXPECT_TRUE(set.TryDisableRelaxation(kTimeouts));
    // Refused commands are in the list as well: the request went out and the answer failed it. The
    // order also pins which action a call sends, for example TryTurnOn sends enable-connect.
    EXPECT_EQ((std::vector<std::string>{"connect", "enable-connect", "disable-connect", "start-update",
                  "enable-relaxation", "disable-relaxation"}),
        status_->actions());

    // What the routers cannot do is refused without a request.
    statusServer_.clearRequests();
    QList<NetworkInfo> networks;
    HttpBasedCommandController::IncomingSmsList sms;
    EXPECT_FALSE(set.TryStartDisconnecting(kTimeouts));
    EXPECT_FALSE(set.TryEnterPassword(kTimeouts, "1234"));
    EXPECT_FALSE(set.TrySendSms(kTimeouts, QSharedPointer<Messages::OutgoingSmsMessage>::create()));
    EXPECT_FALSE(set.TryReadSmses(kTimeouts, sms));
    EXPECT_FALSE(set.TryMarkSmsRead(kTimeouts, QStringLiteral("1")));
    EXPECT_FALSE(set.TryRetrieveNetworkList(kTimeouts, networks));
    EXPECT_FALSE(set.TrySetConnectionModePreference(kTimeouts, DEVICE_CONNECTION_MODE_PREFERENCE(1)));
    EXPECT_EQ(0u, statusServer_.requestCount());

    // With the server gone there is no answer to judge; the command must turn the connection error
    // into false and a log line.
    statusServer_.stop();
    EXPECT_FALSE(set.TryStartConnecting(kTimeouts));
    EXPECT_TRUE(log_.Text().contains("TovikHttpCommandController:  StartConnecting failed. Reason: "));
}

TEST_F(HilinkCommandSetTest, PollOfAReadyModemFillsTheStatus)
{
    PlainTextProperties p;
    ASSERT_TRUE(set_->TryFetchPolledProperties(p, kTimeouts, true));
    // ReceivedBytes is listed to show that a modem without a connection gets no traffic figures.
    // The RSSI of -81 is what the next test gets for a signal of 50.
    const struct
    {
        const char* key;
        const char* value;
    } expected[] = {
        {"InterfaceType", "lte"},
        {"SupportsReadyToConnect", "1"},
        {"Supports2g3g", "1"},
        {"SupportsLte", "0"},
        {"DeviceName", "Huawei E3372"},
        {"3GPP.IMEI", "866000000000001"},
        {"3GPP.UICC-ID", "8970199000000000001"},
        {"PinTries", "3"},
        {"PukTries", "10"},
        {"PinEnabled", "0"},
        {"3GPP.SPN", "Lunetra Mobile"},
        {"3GPP.PLMN", "25099"},
        {"3GPP.CGI", "250990000000"},
        {"ConnectionMode", "Umts"},
        {"IsAutoNetworkSelection", "1"},
        {"ConnectionModePreference", "LtePreferred"},
        {"NewSmsAvailable", "0"},
        {"3GPP.RSSI", "-81"},
        {"IP", "10.64.1.2"},
        {"State", "Ready"},
        {"ReceivedBytes", "<missing>"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(QString::fromLatin1(e.value), Get(p, e.key)) << e.key;
    EXPECT_FALSE(hilink_->loggedIn());
}

TEST_F(HilinkCommandSetTest, SignalConnectionAndSimStatesMapToStatus)
{
    // The SIM state is judged first: 255, 260 and 261 give a successful poll with no RSSI,
    // whatever the connection says, and 1 fails it. With a ready SIM (257) the signal is stored
    // before the connection status is judged, so status 5 fails the poll but leaves -81 behind.
    // Status 7 is a connection error that the poll itself reports with success.
    const struct
    {
        const char* simState;
        const char* connection;
        const char* signal;
        const char* plmnName;
        bool ok;
        const char* state;
        const char* rssi;
    } cases[] = {
        {"257", "901", "0", "Net", true, "Connected", "-113"},
        {"257", "903", "99", "Net", true, "Connected", "-51"},
        {"257", "902", "127", "", true, "NoNetwork", "127"},
        {"257", "900", "50", "Net", true, "Connecting", "-81"},
        {"257", "7", "50", "Net", true, "ConnectError", "-81"},
        {"257", "5", "50", "Net", false, "<missing>", "-81"},
        {"255", "901", "50", "Net", true, "SimMissing", "<missing>"},
        {"260", "901", "50", "Net", true, "PinRequired", "<missing>"},
        {"261", "901", "50", "Net", true, "PukRequired", "<missing>"},
        {"1", "901", "50", "Net", false, "<missing>", "<missing>"},
    };
    for (const auto& c : cases) {
        hilink_->set("SimState", c.simState);
        hilink_->set("ConnectionStatus", c.connection);
        // A signal of 0 gives -113, 50 gives -81 and 99 gives -51, while 127 lies outside that
        // scale and comes through unchanged.
        hilink_->set("SignalStrength", c.signal);
        hilink_->set("FullName", c.plmnName);
        hilink_->set("ShortName", "");
        // The row without an operator name also gets operator number 0, so neither names nor
        // number point to a network and status 902 ends as NoNetwork.
        hilink_->set("Numeric", c.plmnName[0] ? "25099" : "0");
        PlainTextProperties p;
        EXPECT_EQ(c.ok, set_->TryFetchPolledProperties(p, kTimeouts, true)) << c.simState << "/" << c.connection;
        EXPECT_EQ(QString::fromLatin1(c.state), Get(p, "State")) << c.simState << "/" << c.connection;
        EXPECT_EQ(QString::fromLatin1(c.rssi), Get(p, "3GPP.RSSI")) << c.simState << "/" << c.connection;
        // The traffic counter belongs to a connected modem: 1000 in the rows that end as
        // Connected, no key in the others, failed polls included.
        const bool connected = QByteArray(c.state) == "Connected";
        EXPECT_EQ(connected ? QStringLiteral("1000") : QStringLiteral("<missing>"), Get(p, "ReceivedBytes"));
    }
}

TEST_F(HilinkCommandSetTest, BadXmlFailsThePollAndTheTraceShowsTheBodies)
{
    PlainTextProperties p;
    ASSERT_TRUE(set_->TryFetchPolledProperties(p, kTimeouts, true));
    set_->TraceLastContent();
    const QString text = log_.Text();
    EXPECT_TRUE(text.contains("HuaweiHilinkCommandController: Pin Status:"));
    EXPECT_TRUE(text.contains("HuaweiHilinkCommandController: Device Info:"));
    EXPECT_TRUE(text.contains("<SimState>257</SimState>"));
    EXPECT_FALSE(text.contains("Traffic Statistics:"));

    hilink_->setBadXml(true);
    // A fresh object, so what it holds comes from the failing poll. InterfaceType is already set
    // when the bad body stops it and DeviceName is not, so callers have to go by the result and
    // not by the keys.
    PlainTextProperties q;
    EXPECT_FALSE(set_->TryFetchPolledProperties(q, kTimeouts, true));
    EXPECT_EQ(QStringLiteral("lte"), Get(q, "InterfaceType"));
    EXPECT_EQ(QStringLiteral("<missing>"), Get(q, "DeviceName"));
}

TEST_F(HilinkCommandSetTest, CommandsLogInWhenNeededAndAlwaysLogOut)
{
    hilink_->setLoginRequired(true);
    hilink_->setPin("1234");
    hilink_->set("SimState", "260");
    // The wrong PIN costs one try, 3 down to 2, and the session is still closed: one login, one
    // logout. The next command opens and closes a session of its own, which brings the logouts to
    // 2.
    EXPECT_FALSE(set_->TryEnterPassword(kTimeouts, "9999"));
    EXPECT_EQ(1, hilink_->logins());
    EXPECT_EQ(1, hilink_->logouts());
    EXPECT_EQ("2", hilink_->get("SimPinTimes"));
    EXPECT_TRUE(set_->TryEnterPassword(kTimeouts, "1234"));
    EXPECT_EQ(2, hilink_->logouts());
    EXPECT_EQ("257", hilink_->get("SimState"));
    EXPECT_TRUE(log_.Text().contains("HuaweiHilinkCommandController: EnterPin succeeded"));

    // A refused login sends no command.
    hilink_->setCredentials("admin", "other");
    hilinkServer_.clearRequests();
    EXPECT_FALSE(set_->TryStartConnecting(kTimeouts));
    // The login state is asked for, the login is tried and refused, and there it ends: neither the
    // dial request nor a logout follows.
    EXPECT_EQ((QStringList{"GET /api/user/state-login", "POST /api/user/login"}), Requests(hilinkServer_));
    EXPECT_TRUE(log_.Text().contains("ERROR HuaweiHilinkCommandController: Could not login"));

    // Without a login requirement nothing logs in, and markup in a PIN stays text.
    hilink_->setLoginRequired(false);
    hilink_->setPin("<&>");
    EXPECT_TRUE(set_->TryEnablePassword(kTimeouts, "<&>"));
    EXPECT_EQ("259", hilink_->get("PinOptState"));
    EXPECT_EQ(2, hilink_->logins());
}

TEST_F(HilinkCommandSetTest, PreferenceNetworkAndDialCommandsSendTheirBodies)
{
    // Preference 3 reaches the modem as NetworkMode 5, so the two number ranges differ and the
    // value has to be translated.
    ASSERT_TRUE(set_->TrySetConnectionModePreference(kTimeouts, DEVICE_CONNECTION_MODE_PREFERENCE(3)));
    EXPECT_EQ("5", hilink_->get("NetworkMode"));
    hilinkServer_.clearRequests();
    EXPECT_FALSE(set_->TrySetConnectionModePreference(kTimeouts, DEVICE_CONNECTION_MODE_PREFERENCE(0)));
    EXPECT_EQ(0u, hilinkServer_.requestCount());
    ASSERT_TRUE(set_->TrySelectNetwork(kTimeouts, 25001, 2));
    const auto requests = hilinkServer_.requests();
    EXPECT_NE(std::string::npos,
        requests.back().body.find("<request><Mode>1</Mode><Plmn>25001</Plmn><Rat>2</Rat></request>"));
    ASSERT_TRUE(set_->TryStartConnecting(kTimeouts));
    EXPECT_EQ("901", hilink_->get("ConnectionStatus"));
    ASSERT_TRUE(set_->TryStartDisconnecting(kTimeouts));
    EXPECT_EQ("902", hilink_->get("ConnectionStatus"));

    // The second network has its first name empty, so the other one, Two, has to be used.
    hilink_->setNetworks({{"25001", "One", "1", 2}, {"25002", "", "Two", 0}});
    QList<NetworkInfo> networks;
    ASSERT_TRUE(set_->TryRetrieveNetworkList(kTimeouts, networks));
    ASSERT_EQ(2, networks.size());
    EXPECT_EQ(QStringLiteral("Two"), networks[1].name);
}

// A message handed over stays unread on the modem until it is marked read (once it is kept); one
// of a type that is not handed over is marked read at once.
TEST_F(HilinkCommandSetTest, ReadsUnreadMessagesPageByPageAndMarksThemReadOnceKept)
{
    hilink_->setLoginRequired(true);
    // Message 3 is read from the start and message 4 has type 3; the other 43 are unread and of
    // type 1. The number 45 makes two pages of 20 and a last one of 5.
    for (int i = 0; i < 45; ++i) {
        Lunetra::Simulators::HiLinkDevice::Sms sms;
        sms.phone = "+100";
        sms.content = "m" + std::to_string(i);
        sms.unread = i != 3;
        sms.type = i == 4 ? 3 : 1;
        hilink_->addSms(sms);
    }
    HttpBasedCommandController::IncomingSmsList messages;
    ASSERT_TRUE(set_->TryReadSmses(kTimeouts, messages));
    // 45 messages: one read already, one of a type that is not delivered.
    ASSERT_EQ(43, messages.size());
    EXPECT_EQ(QStringLiteral("m0"), messages.first().message->GetContent());
    EXPECT_EQ(1, messages.first().message->GetPartsCount());
    // After the listing m3 and m4 are the read ones: m3 was so before, m4 became so during the
    // listing. The other 43 wait for TryMarkSmsRead.
    for (const auto& sms : hilink_->messages())
        EXPECT_EQ(sms.content != "m3" && sms.content != "m4", sms.unread) << sms.content;
    for (const auto& sms : messages)
        EXPECT_TRUE(set_->TryMarkSmsRead(kTimeouts, sms.index));
    for (const auto& sms : hilink_->messages())
        EXPECT_FALSE(sms.unread) << sms.index;
    // Counted over the whole test, so it also shows that marking messages read lists nothing
    // again. The third page is short and ends the reading.
    int pages = 0;
    for (const auto& r : hilinkServer_.requests())
        pages += r.path == "/api/sms/sms-list";
    EXPECT_EQ(3, pages);
    // One login for the listing; each mark-read logs in on its own while the session is closed.
    EXPECT_FALSE(hilink_->loggedIn());
    EXPECT_EQ(hilink_->logins(), hilink_->logouts());
}

// Some web interfaces write a character beyond 16 bits as its two surrogates, each encoded alone
// (CESU-8): a valid pair is the character; a lone or reversed surrogate stays unreadable.
TEST_F(HilinkCommandSetTest, MessagesInCesu8KeepTheirCharacters)
{
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits give the surrogate D83D and its lower ten
    // DE00. Encoded one at a time these are ED A0 BD and ED B8 80, the six bytes in the first row,
    // while proper UTF-8 takes the four of the second.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const struct
    {
        const char* name;
        std::string content;
        QString text; // empty: only that the pair is not joined
    } rows[] = {
        {"pair", "Hi \xED\xA0\xBD\xED\xB8\x80!", QStringLiteral("Hi ") + emoji + QStringLiteral("!")},
        {"UTF-8", "\xF0\x9F\x98\x80", emoji},
        {"reversed", "\xED\xB8\x80\xED\xA0\xBD", QString()},
        {"escaped", "Tom & Jerry <3", QStringLiteral("Tom & Jerry <3")},
    };
    for (const auto& row : rows) {
        Lunetra::Simulators::HiLinkDevice::Sms sms;
        sms.phone = "+100";
        sms.content = row.content;
        hilink_->addSms(sms);
    }
    HttpBasedCommandController::IncomingSmsList messages;
    ASSERT_TRUE(set_->TryReadSmses(kTimeouts, messages));
    ASSERT_EQ(4, messages.size());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].name);
        if (!rows[i].text.isEmpty())
            EXPECT_EQ(rows[i].text, messages[i].message->GetContent());
        else
            EXPECT_FALSE(messages[i].message->GetContent().contains(emoji));
    }
}

TEST_F(HilinkCommandSetTest, MessageReadingStopsAtThePageCap)
{
    // A modem that claims a full page forever.
    int lists = 0;
    std::mutex countLock;
    auto hilink = hilink_;
    hilinkServer_.setHandler([&, hilink](const HttpModem::Request& r) {
        if (r.path == "/api/sms/sms-list") {
            std::lock_guard<std::mutex> guard(countLock);
            ++lists;
            // Count says 20 but no message is inside: a page is taken as full by its Count, and 20
            // is a full page, so the reader goes on to the next.
            return std::string("<response><Count>20</Count><Messages></Messages></response>");
        }
        return hilink->answer(r);
    });
    HttpBasedCommandController::IncomingSmsList messages;
    // Reaching the cap is a success with the messages read so far, plus a line in the log; it is
    // not an error for the caller.
    EXPECT_TRUE(set_->TryReadSmses(kTimeouts, messages));
    EXPECT_EQ(HuaweiHilinkCommandController::MaxSmsPages, lists);
    EXPECT_TRUE(log_.Text().contains("stopped reading messages after 50 full pages"));
}

TEST_F(HilinkCommandSetTest, SendingWaitsForTheSendStatus)
{
    auto message = QSharedPointer<Messages::OutgoingSmsMessage>::create();
    message->SetAddress(QStringLiteral("+100"));
    message->SetContent(QStringLiteral("Grüße <&>"));
    message->SetTimeStamp(Tovik::System::DateTime(true, 2026, 5, 6, 7, 8, 9));
    ASSERT_TRUE(set_->TrySendSms(kTimeouts, message));
    std::string sent;
    for (const auto& r : hilinkServer_.requests())
        if (r.path == "/api/sms/send-sms")
            sent = r.body;
    // Length counts the characters of the text before escaping: five letters, the space and the
    // three markup signs make 9. The UTF-8 form has 11 bytes and the escaped one 19 characters, so
    // neither may be used.
    EXPECT_NE(std::string::npos, sent.find("<Content>Grüße &lt;&amp;&gt;</Content><Length>9</Length>")) << sent;
    EXPECT_NE(std::string::npos, sent.find("<Date>2026-05-06 07:08:09</Date>")) << sent;

    // The modem takes the message and reports the failure in send-status, so the result of sending
    // comes from there and not from the reply to send-sms.
    hilink_->setSendResult("fail");
    EXPECT_FALSE(set_->TrySendSms(kTimeouts, message));
    EXPECT_TRUE(log_.Text().contains("api/sms/send-status returned sending failure"));

    // No answer at all: the reads are bounded and the give-up is logged.
    hilink_->setSendResult("");
    hilinkServer_.clearRequests();
    EXPECT_FALSE(set_->TrySendSms(kTimeouts, message));
    int reads = 0;
    for (const auto& r : hilinkServer_.requests())
        reads += r.path == "/api/sms/send-status";
    EXPECT_EQ(HuaweiHilinkCommandController::MaxSendStatusReads, reads);
    EXPECT_TRUE(log_.Text().contains("api/sms/send-status gave no result after 100 reads"));
}

// ---- host resolution ----

namespace {

class HostResolutionTest : public HttpSimTest
{
protected:
    void SetUp() override
    {
        HttpSimTest::SetUp();
        Platform::SimulatedNetwork table;
        table.dnsPort = dns_.Port();
        Platform::NetworkAdapter adapter;
        adapter.id = QStringLiteral("usb0");
        adapter.up = true;
        adapter.ipv4Addresses << QStringLiteral("127.0.0.20");
        adapter.gateway = QStringLiteral("127.0.0.1");
        table.adapters.push_back(adapter);
        Platform::Network::UseSimulated(table);
        // Set after the base SetUp, which has cleared both names. The dot at the end makes the
        // name absolute in DNS, so no search domain is added to it.
        SetSetting(TovikHttpCommandController::HostNameSetting, QStringLiteral("router.test."));
        SetSetting(HuaweiHilinkCommandController::HostNameSetting, QStringLiteral("modem.test"));
    }
    void TearDown() override
    {
        Platform::Network::UseMachine();
        HttpSimTest::TearDown();
    }
    LoopbackDns dns_;
};

}

// The steps build on each other: the log is not cleared between them, so a check that a text is
// absent has to come before the step that writes it.
TEST_F(HostResolutionTest, MovesToAConfirmedAddressOnTheDeviceNetworkOnly)
{
    // The router was known at .7; it now answers at .6, the address the name resolves to.
    const QString port = QStringLiteral(":%1").arg(statusServer_.port());
    const QString before = QStringLiteral("127.0.0.7") + port;
    SetSetting(TovikHttpCommandController::DefaultAddressSetting, before);
    TovikHttpCommandController set(HttpBasedCommandController::LogPollingDelegate{});

    dns_.SetAnswer(LoopbackDns::kAnyName, {});
    set.PerformHostResolution(kTimeouts);
    EXPECT_EQ(before, set.GetHostAddress());
    EXPECT_FALSE(log_.Text().contains("trying to change host address"));

    // A public answer is refused before any request goes to it.
    dns_.SetAnswer(LoopbackDns::kAnyName, {QStringLiteral("93.184.216.34")});
    set.PerformHostResolution(kTimeouts);
    EXPECT_EQ(before, set.GetHostAddress());
    EXPECT_TRUE(log_.Text().contains("refused host address 93.184.216.34 outside the device's network"));

    // An address whose status lacks the identity keys is not taken.
    status_->remove("DeviceName");
    dns_.SetAnswer(LoopbackDns::kAnyName, {QStringLiteral("127.0.0.6")});
    // The address passes the network check and is asked for its status, yet without DeviceName the
    // answer does not identify the router: the attempt is logged, the change is not made.
    set.PerformHostResolution(kTimeouts);
    EXPECT_EQ(before, set.GetHostAddress());
    EXPECT_TRUE(log_.Text().contains("trying to change host address to 127.0.0.6" + port));
    EXPECT_FALSE(log_.Text().contains("changed host address to"));

    status_->set("DeviceName", "Router");
    set.PerformHostResolution(kTimeouts);
    EXPECT_EQ(StatusAddress(), set.GetHostAddress());
    EXPECT_TRUE(log_.Text().contains("TovikHttpCommandController: changed host address to 127.0.0.6" + port));

    // Resolving to the current address sends nothing.
    statusServer_.clearRequests();
    set.PerformHostResolution(kTimeouts);
    EXPECT_EQ(0u, statusServer_.requestCount());

    // The web-API modems never leave their configured address.
    HuaweiHilinkCommandController hilink(HttpBasedCommandController::LogPollingDelegate{});
    dns_.SetAnswer(LoopbackDns::kAnyName, {QStringLiteral("127.0.0.9")});
    hilink.PerformHostResolution(kTimeouts);
    EXPECT_EQ(HilinkAddress(), hilink.GetHostAddress());
}

// Whatever a modem's web server sends, a poll of either command set fails within the request's
// deadline (moved on by the manual clock) with memory bounded by the page cap, and its reason says
// what was wrong.
TEST_F(TovikCommandSetTest, HostileAnswersFailThePollWithinBounds)
{
    const Tovik::System::HttpTimeouts& timeouts = HttpBasedDevice::LONG_HTTP_TIMEOUTS;
    const ManualClockScope manualClock;
    for (const HostileBody& row : HostileBodies(1000)) {
        // Picks the reason by the way a body misbehaves: one that trickles in runs into the
        // deadline, one that is cut short ends in a network error, and any other is too long, the
        // cap being 524288 bytes or 512 KiB.
        const QString expected = row.trickles ? QStringLiteral("took longer")
            : row.response.cutAfter >= 0      ? QStringLiteral("Error code: ")
                                              : QStringLiteral("is longer than 524288 bytes");
        // Declared before the server because the server's handler refers to it; it has to be there
        // as long as requests can come in.
        HostileRun run;
        LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) {
            if (row.trickles)
                run.Trickling();
            return row.response;
        });
        const QString address = QStringLiteral("127.0.0.1:%1").arg(server.Port());
        SetSetting(TovikHttpCommandController::DefaultAddressSetting, address);
        SetSetting(HuaweiHilinkCommandController::DefaultAddressSetting, address);
        for (const bool hilink : {false, true}) {
            const std::string name =
                std::string(row.name) + (hilink ? " to the HiLink set" : " to the status-page set");
            PollingRecords records;
            std::unique_ptr<HttpBasedCommandController> set;
            if (hilink)
                set = std::make_unique<HuaweiHilinkCommandController>(records.Delegate());
            else
                set = std::make_unique<TovikHttpCommandController>(records.Delegate());
            // Starts as true, so a poll that does not get to its end cannot pass for one that
            // returned false.
            bool polled = true;
            const HostileRun::Outcome bounds = run.Run(
                [&] {
                    PlainTextProperties p;
                    polled = set->TryFetchPolledProperties(p, timeouts, true);
                },
                3600 * 1000, 20000);
            EXPECT_FALSE(polled) << name;
            EXPECT_TRUE(bounds.ended) << name;
            EXPECT_LT(bounds.elapsedMs, 20000) << name;
            if (bounds.memoryMeasured) {
                EXPECT_LT(bounds.memoryGrowthKb, 128 * 1024) << name;
            }
            ASSERT_FALSE(records.titles.isEmpty()) << name;
            EXPECT_TRUE(records.titles.last().contains(expected))
                << name << ": " << records.titles.last().toStdString();
        }
    }
}
