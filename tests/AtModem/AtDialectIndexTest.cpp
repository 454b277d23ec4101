#include "AtModem.h"
#include "ModemPort.h"
#include "lunetra_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

using namespace AtModemSimulator;

// Every command the AT engine sends and every unsolicited line it handles, by the dialects that use
// them: each dialect's modem answers its own commands in its own way and refuses the other
// dialects' ones.

namespace {

enum DialectBit : unsigned
{
    HuaweiBit = 1u << 0,
    DravoBit = 1u << 1,
    DravoIceraBit = 1u << 2,
    WqKavoBit = 1u << 3,
    ArvelleBits = 1u << 4 | 1u << 5,
    AllDialects = 0x3Fu,
};

unsigned bitOf(Profile profile)
{
    switch (profile) {
    case Profile::Huawei:
        return HuaweiBit;
    case Profile::Dravo:
        return DravoBit;
    case Profile::DravoIcera:
        return DravoIceraBit;
    case Profile::WqKavo:
        return WqKavoBit;
    case Profile::ArvelleLteBrisk:
        return 1u << 4;
    case Profile::ArvelleBrisk:
        return 1u << 5;
    }
    return 0;
}

const char* const Pin = "1234";
const char* const Puk = "12345678";

struct IndexEntry
{
    const char* command;
    unsigned dialects;
    const char* reply; // what the answer must hold: an information line's start, or the final result
    std::function<void(AtModem&)> arrange = {};
    const char* after = nullptr; // a line that follows the final result, as the network's answer
};

// In the order of a first initialisation, the poll, then the requests.
const IndexEntry Commands[] = {
    {"ATZ", AllDialects, "OK"},
    {"AT+CMEE=1", AllDialects, "OK"},
    {"AT+CMGF=0", AllDialects, "OK"},
    {"AT+CREG=2", AllDialects, "OK"},
    {"AT+CGREG=2", AllDialects, "OK"},
    {"AT+CNMI=1,0,0,1,0", AllDialects, "OK"},
    {"AT+GMI", AllDialects, "OK"},
    {"AT+GMM", AllDialects, "OK"},
    {"AT+CIMI", AllDialects, "OK"},
    {"AT+CGSN", AllDialects, "OK"},
    {"AT+GMR", AllDialects, "OK"},
    {"AT+CRSM=176,12258,0,0,10", AllDialects, "+CRSM: 144,0,"},
    {"AT+CPIN?", AllDialects, "+CPIN: READY"},
    {"AT+CLCK=\"SC\",2", AllDialects, "+CLCK: 1"},
    {"AT+CPMS?", AllDialects, "+CPMS: \"SM\",1,"},
    {"AT+CMGL=1", AllDialects, "+CMGL: "},
    {"AT+CMGD=0,1", AllDialects, "OK"},
    {"AT+CSQ", AllDialects, "+CSQ: "},
    {"AT+CGREG?", AllDialects, "+CGREG: 2,1"},
    {"AT+CREG?", AllDialects, "+CREG: 2,1"},
    {"AT+COPS=3,2", AllDialects, "OK"},
    {"AT+COPS?", AllDialects, "+COPS: 0,2,\"25099\""},
    {"AT+COPS=3,0", AllDialects, "OK"},
    {"AT+COPS=3,1", AllDialects, "OK"},
    {"AT+CUSD=1,\"*100#\",15", AllDialects, "OK", {}, "+CUSD: 4"},
    {"AT+CUSD=2", AllDialects, "OK"},
    {"AT+COPS=?", AllDialects, "+COPS: ("},
    {"AT+COPS=1,2,\"25099\"", AllDialects, "OK"},
    {"AT+COPS=0", AllDialects, "OK"},
    {"AT+CGDCONT=1,\"IP\",\"internet\"", AllDialects, "OK"},
    {"AT+CPIN=\"1234\"", AllDialects, "OK", [](AtModem& m) { m.SetSimState(AtModem::SimState::PinRequired); }},
    {"AT+CPIN=\"12345678\",\"1234\"", AllDialects, "OK",
        [](AtModem& m) { m.SetSimState(AtModem::SimState::PukRequired); }},
    {"AT^CARDLOCK=\"12345678\"", AllDialects, "OK", [](AtModem& m) { m.SetCardLock(1, 5); }},
    {"AT+CPWD=\"SC\",\"1234\",\"1234\"", AllDialects, "OK"},
    {"AT+CLCK=\"SC\",1,\"1234\"", AllDialects, "OK"},

    {"AT^DIALMODE?", HuaweiBit, "^DIALMODE: "},
    {"AT^CARDLOCK?", HuaweiBit, "^CARDLOCK: 2,"},
    {"AT^CPIN?", HuaweiBit, "^CPIN: READY"},
    {"AT^LTESCINFO?", HuaweiBit, "^LTESCINFO: ", [](AtModem& m) { m.SetTechnology(Technology::Lte); }},
    {"AT^HCSQ?", HuaweiBit, "^HCSQ: \"LTE\""},
    {"AT^SYSINFOEX", HuaweiBit, "^SYSINFOEX: "},
    {"AT^SYSINFO", HuaweiBit, "^SYSINFO: "},
    {"AT^SYSCFGEX=\"03\",3fffffff,1,2,7fffffffffffffff,\"\",\"\"", HuaweiBit, "OK"},
    {"AT^SYSCFGEX?", HuaweiBit, "^SYSCFGEX: \"03\""},
    {"AT^SYSCFG=2,1,3fffffff,2,4", HuaweiBit, "OK"},
    {"AT^SYSCFG?", HuaweiBit, "^SYSCFG: "},
    {"AT+XSNT=0,0,1", DravoBit, "OK"},
    {"AT+XSNT?", DravoBit, "+XSNT: 0,0,1"},
    {"AT+XPAS?", DravoBit, "+XPAS: "},
    {"AT%NWSTATE=1", DravoIceraBit, "%NWSTATE: 0,25099,"},
    {"AT%IPSYS=2", DravoIceraBit, "OK"},
    {"AT%IPSYS?", DravoIceraBit, "%IPSYS: 2"},
    {"AT+CPINR", WqKavoBit, "+CPINR: SIM PIN,"},
    {"AT+LTERSRP?", WqKavoBit, "+LTERSRP: "},
    {"AT*QRFINFO?", WqKavoBit, "*QRFINFO: "},
    {"AT^QCNST?", WqKavoBit, "^QCNST: "},
    {"AT^QCNCFG=\"010302\"", WqKavoBit, "OK"},
    {"AT^QCNCFG?", WqKavoBit, "^QCNCFG: \"010302\""},
    {"AT*QRMNET?", WqKavoBit, "*QRMNET: 0"},
    {"AT*QRMNET=1", WqKavoBit, "OK", {}, "*QRMNET: CONNECTED"},
    {"AT*QRMNET=0", WqKavoBit, "OK", {}, "*QRMNET: DISCONNECTED"},
    {"AT+ICCID", ArvelleBits, "ICCID: "},
    {"AT+PNNM?", ArvelleBits, "+PNNM: 3,10"},
    {"AT+SSND?", ArvelleBits, "+SSND: "},
    {"AT+SYSSEL=,0,2,0", ArvelleBits, "OK"},
    {"AT+SYSSEL?", ArvelleBits, "+SYSSEL: 0,0,2,0"},
    {"AT+ECM=0,1,\"internet\",0,0,\"\",\"\"", ArvelleBits, "OK"},
    {"AT+ECM=0,?", ArvelleBits, "+ECM: 1"},
    {"AT+ECM=0,0", ArvelleBits, "OK"},
};

// Unsolicited lines, each with what makes the modem send it.
struct UnsolicitedEntry
{
    const char* prefix;
    unsigned dialects;
    std::function<void(AtModem&, ModemPort&)> trigger;
};

const UnsolicitedEntry Unsolicited[] = {
    {"+CUSD: ", AllDialects,
        [](AtModem& m, ModemPort& p) {
            m.SetUssdReply("*100#", {0, "Balance", 15});
            p.Write("AT+CUSD=1,\"*100#\",15\r");
        }},
    {"+CBM: ", AllDialects,
        [](AtModem& m, ModemPort&) {
            m.SendCellBroadcast("400000320F13"
                                "C8329BFD06");
        }},
    {"+CDS: ", AllDialects,
        [](AtModem& m, ModemPort&) { m.SendStatusReport("00062A0B919799214365F7622170318503216221703195032100"); }},
    {"^HCSQ: ", HuaweiBit, [](AtModem& m, ModemPort&) { m.SetTechnology(Technology::Umts); }},
    {"%NWSTATE: ", DravoIceraBit, [](AtModem& m, ModemPort&) { m.SetTechnology(Technology::Gsm); }},
    {"^LTERSRP: ", WqKavoBit,
        [](AtModem& m, ModemPort&) {
            m.SetTechnology(Technology::Umts);
            m.SetTechnology(Technology::Lte);
        }},
    {"*QRMNET: CONNECTED", WqKavoBit, [](AtModem&, ModemPort& p) { p.Write("AT*QRMNET=1\r"); }},
};

class AtDialectIndexTest : public ::testing::TestWithParam<Profile>
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        lunetra_set_root(root_.path().toLocal8Bit().constData());
        modem_ = std::make_unique<AtModem>(GetParam());
        modem_->SetPin(Pin, Puk);
        modem_->SetCardLockCode(Puk);
        modem_->SetEcho(false);
        modem_->SetTechnology(Technology::Lte);
        modem_->StoreSms("0004"
                         "0B919799214365F7"
                         "0000"
                         "62217031850321"
                         "0361F118",
            1);
        std::string error;
        ASSERT_TRUE(modem_->Start(&error)) << error;
        ASSERT_TRUE(port_.Open(modem_->PortPath()));
    }

    void TearDown() override
    {
        modem_.reset();
        lunetra_set_root(nullptr);
    }

    // The reply up to and including its final result line.
    QByteArray Exchange(const char* command)
    {
        port_.Write(QByteArray(command) + "\r");
        QByteArray reply;
        for (int line = 0; line < 50; ++line) {
            const QByteArray text = port_.ReadUntil("\r\n");
            reply += text;
            const QByteArray trimmed = text.trimmed();
            if (text.startsWith("<timed out") || trimmed == "OK" || trimmed == "ERROR"
                || trimmed.startsWith("+CME ERROR:") || trimmed.startsWith("+CMS ERROR:"))
                break;
        }
        return reply;
    }

    QTemporaryDir root_;
    std::unique_ptr<AtModem> modem_;
    ModemPort port_;
};

} // namespace

TEST_P(AtDialectIndexTest, AnswersItsOwnCommandsOnly)
{
    const unsigned self = bitOf(GetParam());
    for (const IndexEntry& entry : Commands) {
        SCOPED_TRACE(entry.command);
        if (entry.arrange)
            entry.arrange(*modem_);
        const QByteArray reply = Exchange(entry.command);
        if (entry.dialects & self) {
            EXPECT_TRUE(reply.contains("\r\n" + QByteArray(entry.reply))) << reply.toStdString();
            EXPECT_TRUE(reply.endsWith("\r\nOK\r\n")) << reply.toStdString();
            if (entry.after) {
                const QByteArray line = port_.ReadUntil("\r\n" + QByteArray(entry.after));
                EXPECT_EQ(line, "\r\n" + QByteArray(entry.after));
                port_.ReadUntil("\r\n");
            }
        } else {
            EXPECT_EQ(reply, QByteArray("\r\nERROR\r\n"));
        }
    }

    // The message length of AT+CMGS is answered with the prompt; ESC leaves it unsent.
    port_.Write("AT+CMGS=3\r");
    EXPECT_TRUE(port_.ReadUntil("> ").endsWith("\r\n> "));
    port_.Write("\x1b");
    EXPECT_EQ(port_.ReadUntil("\r\nOK\r\n"), QByteArray("\r\nOK\r\n"));
}

TEST_P(AtDialectIndexTest, SendsTheUnsolicitedLinesOfItsDialect)
{
    const unsigned self = bitOf(GetParam());
    for (const UnsolicitedEntry& entry : Unsolicited) {
        if (!(entry.dialects & self))
            continue;
        SCOPED_TRACE(entry.prefix);
        entry.trigger(*modem_, port_);
        const QByteArray text = port_.ReadUntil("\r\n" + QByteArray(entry.prefix));
        EXPECT_FALSE(text.startsWith("<timed out")) << text.toStdString();
        // The rest of that line, and for +CBM and +CDS the PDU line after it.
        port_.ReadUntil("\r\n");
        if (QByteArray(entry.prefix) == "+CBM: " || QByteArray(entry.prefix) == "+CDS: ") {
            EXPECT_TRUE(QByteArray::fromHex(port_.ReadUntil("\r\n").trimmed()).size() > 4);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, AtDialectIndexTest,
    ::testing::Values(Profile::Huawei, Profile::Dravo, Profile::DravoIcera, Profile::WqKavo, Profile::ArvelleLteBrisk,
        Profile::ArvelleBrisk),
    [](const ::testing::TestParamInfo<Profile>& param) { return std::string(GetProfileInfo(param.param).name); });
