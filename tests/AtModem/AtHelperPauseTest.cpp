#include "AtModem.h"
#include "ModemPort.h"

#include "Network/Private/Facilities/AtHelper.h"
#include "Network/Private/Facilities/AtLineFraming.h"
#include "Platform/Clock.h"
#include "System/Delegate.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using AtModemSimulator::AtModem;
using AtModemSimulator::Profile;
using Tovik::Network::Private::Facilities::AtHelper;

namespace {

// The serial read time-out, lowered so that a pause well past it stays short; the pause falls
// inside the line and lasts several read time-outs.
const int ReadTimeoutMs = 10;
const int PauseMs = 40;

// A delivered-status report of message 42 (TS 23.040 9.2.2.3; no service-centre address).
const std::string ReportPdu = "00062A0B919799214365F7622170318503216221703195032100";
// "hello" from +79991234567 through service centre +79168999100 (TS 23.040 9.2.2.1).
const std::string DeliverPdu = "07919761989901F0040B919799214365F7000062218231500321"
                               "05E8329BFD06";
const std::string PushUssd = "+CUSD: 0,\"Push: your balance is 42.00\",15";

struct UnsolicitedCase
{
    const char* name;
    // Sends it unasked, as the modem does while the port is idle.
    std::function<void(AtModem&)> send;
    // The bytes on the line (TS 27.005 3.4.1, TS 27.007 7.15, V.250 framing) and the lines they are.
    std::string bytes;
    QStringList lines;
};

const UnsolicitedCase Cases[] = {
    {"+CDS", [](AtModem& m) { m.SendStatusReport(ReportPdu); }, "\r\n+CDS: 25\r\n" + ReportPdu + "\r\n",
        {QStringLiteral("+CDS: 25"), QString::fromStdString(ReportPdu)}},
    {"+CMT", [](AtModem& m) { m.DeliverSms(DeliverPdu); }, "\r\n+CMT: ,24\r\n" + DeliverPdu + "\r\n",
        {QStringLiteral("+CMT: ,24"), QString::fromStdString(DeliverPdu)}},
    {"+CUSD", [](AtModem& m) { m.SendUnsolicited(PushUssd); }, "\r\n" + PushUssd + "\r\n",
        {QString::fromStdString(PushUssd)}},
};

// The modem's whole answer to "AT" before anything that follows it.
const std::string OkReply = "\r\nOK\r\n";

// The unsolicited lines, without the modem's echo of the commands.
struct Sink
{
    QStringList lines;
    void Add(QString line)
    {
        if (!line.startsWith(QLatin1String("AT")))
            lines.append(line);
    }
};

// One unsolicited result against its own modem and port, with a pause after each of its bytes in
// turn: right after a final result, or sent while the port is idle. Every position whose lines
// come out other than whole is listed.
struct Lane
{
    const UnsolicitedCase* c;
    bool afterFinal;
    std::string error;
    std::vector<std::string> faults;

    void Run()
    {
        EnsureApplication();
        AtModem modem(Profile::Huawei);
        modem.SetRegistersDevices(false);
        if (!modem.Start(&error))
            return;
        Sink sink;
        AtHelper helper(QString::fromStdString(modem.PortPath()), {}, {});
        helper.SetReadTimeout(ReadTimeoutMs);
        helper.UnsolicitedStringRead += Tovik::System::Delegate<void(QString)>(&sink, &Sink::Add);
        // Received messages routed as +CMT, delivery reports as +CDS.
        if (!helper.IsPortOpen() || !helper.DoSimpleCmd(QStringLiteral("AT+CNMI=2,2,0,1,0"), 3, 0)) {
            error = "the modem did not answer";
            return;
        }
        const std::string text = c->bytes.substr(2, c->bytes.size() - 4);
        for (size_t k = 1; k < c->bytes.size(); ++k) {
            sink.lines.clear();
            bool answered = true;
            if (afterFinal) {
                modem.InjectUnsolicited("AT", text, AtModem::Placement::After);
                modem.SetReplyPause("AT", OkReply.size() + k, PauseMs);
                answered = helper.DoSimpleCmd(QStringLiteral("AT"), 3, 0);
                modem.SetReplyPause("AT", OkReply.size() + k, 0);
                // The rest comes before the next command's answer.
                answered = helper.DoSimpleCmd(QStringLiteral("AT"), 3, 0) && answered;
            } else {
                modem.SetUnsolicitedPause(k, PauseMs);
                std::atomic<bool> sent{false};
                std::thread writer([&] {
                    c->send(modem);
                    sent = true;
                });
                // The idle reads between two commands, while the modem is inside its line.
                while (!sent)
                    helper.ReadPortData();
                writer.join();
                modem.SetUnsolicitedPause(k, 0);
                QDeadlineTimer deadline(5000);
                while (sink.lines.size() < c->lines.size() && !deadline.hasExpired())
                    helper.ReadPortData();
            }
            if (!answered || sink.lines != c->lines)
                faults.push_back(std::to_string(k) + (answered ? ": " : " (a command failed): ")
                    + sink.lines.join(QStringLiteral(" | ")).toStdString());
        }
    }
};

} // namespace

// A modem may stop inside an unsolicited line, or between the header and the PDU of a two-line
// one, for longer than a read lasts: the line is handed on whole all the same, once, wherever the
// pause falls, and no command's answer is lost to it.
TEST(AtHelperPauseTest, UnsolicitedLineIsWholeWhereverItPauses)
{
    std::vector<Lane> lanes;
    for (const UnsolicitedCase& c : Cases) {
        lanes.push_back({&c, true, {}, {}});
        lanes.push_back({&c, false, {}, {}});
    }
    std::vector<std::thread> threads;
    for (Lane& lane : lanes)
        threads.emplace_back(&Lane::Run, &lane);
    for (std::thread& thread : threads)
        thread.join();
    for (const Lane& lane : lanes) {
        SCOPED_TRACE(std::string(lane.c->name) + (lane.afterFinal ? " after a final result" : " while idle"));
        EXPECT_EQ(lane.error, "");
        std::string faults;
        for (const std::string& fault : lane.faults)
            faults += "\n  pause after byte " + fault;
        EXPECT_TRUE(lane.faults.empty()) << lane.faults.size() << " of " << lane.c->bytes.size() - 1
                                         << " positions:" << faults;
    }
}

// A modem that stays silent inside a line for longer than a piece is kept has its piece taken as
// it stands, as an unsolicited line: it is not glued to whatever the line brings next.
TEST(AtHelperPauseTest, PieceIsTakenAsItStandsOnceItsLifeIsOver)
{
    EnsureApplication();
    struct SimulatedClock
    {
        SimulatedClock() { Platform::Clock::UseSimulated(1000); }
        ~SimulatedClock() { Platform::Clock::UseMachine(); }
    } clock;
    AtModem modem(Profile::Huawei);
    modem.SetRegistersDevices(false);
    std::string error;
    ASSERT_TRUE(modem.Start(&error)) << error;
    Sink sink;
    AtHelper helper(QString::fromStdString(modem.PortPath()), {}, {});
    helper.SetReadTimeout(ReadTimeoutMs);
    helper.UnsolicitedStringRead += Tovik::System::Delegate<void(QString)>(&sink, &Sink::Add);
    ASSERT_TRUE(helper.IsPortOpen());

    const size_t cut = std::string("\r\n+CUSD: 0,\"Pus").size();
    modem.InjectUnsolicited("AT", PushUssd, AtModem::Placement::After);
    modem.SetReplyPause("AT", OkReply.size() + cut, 300);
    EXPECT_TRUE(helper.DoSimpleCmd(QStringLiteral("AT"), 3, 0));
    modem.SetReplyPause("AT", OkReply.size() + cut, 0);
    EXPECT_EQ(sink.lines.join(QLatin1Char('|')).toStdString(), "");
    Platform::Clock::Advance(AtHelper::PieceLifeMs);
    EXPECT_TRUE(helper.DoSimpleCmd(QStringLiteral("AT"), 3, 0));
    EXPECT_EQ(sink.lines.join(QLatin1Char('|')).toStdString(), "+CUSD: 0,\"Pus|h: your balance is 42.00\",15");
}

namespace {

// A USSD answer the modem breaks over two lines, and the whole text the engine should see.
const std::string TextHead = "+CUSD: 0,\"Balance 42.00";
const std::string TextTail = "1. Top up\",15";

// One modem and port whose reads the test drives.
struct TextLane
{
    AtModem modem{Profile::Huawei};
    std::unique_ptr<AtHelper> helper;
    Sink sink;
    std::string error;

    bool Open()
    {
        modem.SetRegistersDevices(false);
        if (!modem.Start(&error))
            return false;
        helper = std::make_unique<AtHelper>(QString::fromStdString(modem.PortPath()),
            Tovik::System::Delegate<bool()>(), Tovik::System::Delegate<void(QString)>());
        helper->SetReadTimeout(ReadTimeoutMs);
        helper->UnsolicitedStringRead += Tovik::System::Delegate<void(QString)>(&sink, &Sink::Add);
        return helper->IsPortOpen();
    }
    std::string Lines() const { return sink.lines.join(QLatin1Char('|')).toStdString(); }
};

struct SimulatedClock
{
    SimulatedClock() { Platform::Clock::UseSimulated(1000); }
    ~SimulatedClock() { Platform::Clock::UseMachine(); }
};

} // namespace

// The modem pauses between the lines of a text for longer than a read waits for them: the text
// waits across reads as long as the engine waits for a USSD answer, and is handed on whole; after
// that its first line goes as it stands and the rest as a line of its own.
TEST(AtHelperPauseTest, OpenTextWaitsAcrossReadsForTheAnswersTimeOut)
{
    EnsureApplication();
    SimulatedClock clock;
    // The modem's line end before the rest is a blank line of the text.
    const std::string whole = TextHead + "\n\n" + TextTail;
    const struct
    {
        int pauseMs;
        std::string lines;
    } cases[] = {
        {3200, whole},
        {6000, whole},
        {AtHelper::OpenTextLifeMs - 100, whole},
        {AtHelper::OpenTextLifeMs + 100, TextHead + "|" + TextTail},
    };
    std::vector<std::unique_ptr<TextLane>> lanes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        lanes.push_back(std::make_unique<TextLane>());
        ASSERT_TRUE(lanes.back()->Open()) << lanes.back()->error;
    }
    // Every lane's first line is read at the same moment of the manual clock; each read waits
    // its real while for more and ends with the text open.
    std::vector<std::thread> readers;
    for (auto& lane : lanes) {
        lane->modem.SendUnsolicited(TextHead);
        readers.emplace_back([&lane] { lane->helper->ReadPortData(); });
    }
    for (std::thread& reader : readers)
        reader.join();
    int advanced = 0;
    for (size_t i = 0; i < lanes.size(); ++i) {
        SCOPED_TRACE("pause of " + std::to_string(cases[i].pauseMs) + " ms");
        EXPECT_EQ(lanes[i]->Lines(), "");
        Platform::Clock::Advance(uint64_t(cases[i].pauseMs - advanced));
        advanced = cases[i].pauseMs;
        lanes[i]->modem.SendUnsolicited(TextTail);
        lanes[i]->helper->ReadPortData();
        EXPECT_EQ(lanes[i]->Lines(), cases[i].lines);
        EXPECT_FALSE(lanes[i]->helper->HasOpenText());
    }
}

// The same with the modem's own pause inside one write, on the machine's clock: a pause the read
// waits out, and one it does not.
TEST(AtHelperPauseTest, TextPausedBetweenItsLinesArrivesWhole)
{
    EnsureApplication();
    const std::string text = TextHead + "\r\n" + TextTail;
    const int pauses[] = {AtHelper::OpenTextWaitMs - 100, AtHelper::OpenTextWaitMs + 200};
    std::vector<std::string> results(std::size(pauses));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(pauses); ++i) {
        threads.emplace_back([&, i] {
            TextLane lane;
            if (!lane.Open()) {
                results[i] = "no modem: " + lane.error;
                return;
            }
            lane.modem.SetUnsolicitedPause(std::string("\r\n").size() + TextHead.size() + 2, pauses[i]);
            std::atomic<bool> sent{false};
            std::thread writer([&] {
                lane.modem.SendUnsolicited(text);
                sent = true;
            });
            while (!sent)
                lane.helper->ReadPortData();
            writer.join();
            QDeadlineTimer deadline(5000);
            while (lane.sink.lines.isEmpty() && !deadline.hasExpired())
                lane.helper->ReadPortData();
            results[i] = lane.Lines();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < std::size(pauses); ++i)
        EXPECT_EQ(results[i], TextHead + "\n" + TextTail) << "pause of " << pauses[i] << " ms";
}

// A text that never closes (an odd quote in it) does not swallow the next command's answer,
// whether an idle read took it or it came unasked as the command reached the modem, in the same
// read: the echo of the command, or with no echo the answer itself, shows that the modem has
// moved on, and the text goes as it stands.
TEST(AtHelperPauseTest, TextLeftOpenGivesWayToTheNextAnswer)
{
    EnsureApplication();
    TextLane lane;
    ASSERT_TRUE(lane.Open()) << lane.error;
    const std::string broken = "+CUSD: 0,\"Tariff \"Smart\"";
    for (const bool echo : {true, false}) {
        lane.modem.SetEcho(echo);
        for (const bool idleRead : {true, false}) {
            SCOPED_TRACE(std::string(echo ? "echo" : "no echo") + (idleRead ? ", read while idle" : ", in the command's read"));
            lane.sink.lines.clear();
            if (idleRead) {
                lane.modem.SendUnsolicited(broken);
                lane.helper->ReadPortData();
            } else {
                lane.modem.InjectUnsolicited("AT+CSQ", broken, AtModem::Placement::BeforeEcho);
            }
            EXPECT_EQ(lane.helper->RetrieveSingleString(QStringLiteral("AT+CSQ"), QStringLiteral("^\\+CSQ:"), 3, 0)
                          .toStdString(),
                "+CSQ: 20,99");
            EXPECT_EQ(lane.Lines(), broken);
            EXPECT_FALSE(lane.helper->HasOpenText());
        }
    }
}

// A modem that keeps a text open, a line at a time, or closes it and opens another in the same
// write, holds no command past its time-out: the wait for the text's next line is part of the
// read's own time. The modem never answers the command, and the text opens after its echo, so
// nothing shows that the modem has moved on.
TEST(AtHelperPauseTest, TextKeptOpenHoldsNoCommandPastItsTimeOut)
{
    EnsureApplication();
    const int timeoutSeconds = 2;
    const int lineEveryMs = 1000;
    // Far longer than the read's bound, and under the joiner's own bound, which alone would end the text.
    constexpr int lines = 30;
    static_assert(lines < Tovik::Network::Private::Facilities::AtLineJoiner::MaxJoinedLines);
    const struct
    {
        const char* name;
        int reopenEvery; // 0: never
    } cases[] = {
        {"kept open", 0},
        {"closed and reopened in one write", 2},
    };
    struct Result
    {
        std::string error;
        bool answered = true;
        bool openAfter = false;
        qint64 tookMs = 0;
    };
    std::vector<Result> results(std::size(cases));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(cases); ++i) {
        threads.emplace_back([&, i] {
            TextLane lane;
            if (!lane.Open()) {
                results[i].error = lane.error;
                return;
            }
            lane.modem.SetSilent("AT", true);
            std::atomic<bool> stop{false};
            std::thread writer([&] {
                if (!lane.modem.WaitForCommand("AT", 5000))
                    return;
                for (int n = 0; n <= lines && !stop; ++n) {
                    for (int slept = 0; slept < lineEveryMs && !stop; slept += 50)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    const int every = cases[i].reopenEvery;
                    if (n == 0)
                        lane.modem.SendUnsolicited("+CUSD: 1,\"Menu");
                    else if (every > 0 && n % every == 0)
                        lane.modem.SendUnsolicited("end\",15\r\n+CUSD: 1,\"Menu " + std::to_string(n));
                    else
                        lane.modem.SendUnsolicited(std::to_string(n) + ". item");
                }
            });
            QElapsedTimer took;
            took.start();
            results[i].answered = lane.helper->DoSimpleCmd(QStringLiteral("AT"), timeoutSeconds, 0);
            results[i].tookMs = took.elapsed();
            results[i].openAfter = lane.helper->HasOpenText();
            stop = true;
            writer.join();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Generous for a busy machine.
    const qint64 bound = 2 * (timeoutSeconds * 1000 + AtHelper::OpenTextWaitMs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(results[i].error, "");
        EXPECT_FALSE(results[i].answered);
        EXPECT_TRUE(results[i].openAfter);
        EXPECT_LT(results[i].tookMs, bound);
    }
}
