// What the modem answers: the stateful handlers and the dialect commands.
#include "AtModem.h"
#include "AtScenario.h"

#include <algorithm>
#include <cctype>

namespace AtModemSimulator {

namespace {

// Handlers match against the upper-cased copy, which keeps the length, so an offset found there
// also fits the original command. PINs, APNs and USSD requests are cut from the original to keep
// their case. The unsigned char parameter matters because toupper is undefined for negative
// values.
std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // The count is cut to the text's length, so a text shorter than the prefix compares unequal
    // instead of throwing: "AT" does not start with "AT+CMGF".
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Arguments of a command, split at commas outside quotes, quotes removed.
std::vector<std::string> splitArgs(const std::string& text)
{
    // The result holds at least one element, since the last piece is added even when empty: ""
    // gives one empty string. Callers rely on this when they take element 0 unchecked. As an
    // example, 1,"a,b",2 gives 1 then a,b then 2.
    std::vector<std::string> args;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted) {
            args.push_back(current);
            current.clear();
        } else
            current += c;
    }
    args.push_back(current);
    return args;
}

// Accepts plain digits only, so a sign, a blank or an empty text gives no value and callers need
// to check just the upper bound. Nine digits at most keep std::stoi within a 32-bit int, as
// 999999999 still fits.
std::optional<int> toInt(const std::string& text)
{
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return std::nullopt;
    return std::stoi(text);
}

// An empty text passes, so a caller that needs digits has to check the size itself, as tpduLength
// does.
bool isHex(const std::string& text) { return std::all_of(text.begin(), text.end(), ::isxdigit); }

// The length a +CMGS or +CMGR line gives: octets after the service-centre part.
std::optional<int> tpduLength(const std::string& pdu)
{
    if (pdu.size() < 2 || pdu.size() % 2 != 0 || !isHex(pdu))
        return std::nullopt;
    // The first octet counts the service-centre octets after it. A PDU of 28 octets starting with
    // 07 has 28 - 1 - 7 = 20 octets of TPDU; one starting with 00 loses only that first octet. A
    // count larger than the PDU makes the length negative and gives no value.
    const int sca = std::stoi(pdu.substr(0, 2), nullptr, 16);
    const int length = int(pdu.size() / 2) - 1 - sca;
    return length >= 0 ? std::optional<int>(length) : std::nullopt;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The SIM stores the ICCID nibble-swapped, padded with F.
std::string swappedIccid(std::string iccid)
{
    // The padding must come before the swap, so that F ends up as the high nibble of the last
    // octet: 8970199 becomes 8970199F and then 980791F9.
    if (iccid.size() % 2)
        iccid += 'F';
    for (size_t i = 0; i + 1 < iccid.size(); i += 2)
        std::swap(iccid[i], iccid[i + 1]);
    return iccid;
}

// How the replies that report a technology name and number it.
struct TechnologyNames
{
    Technology technology;
    const char* text;      // +XPAS, +SSND
    const char* iceraText; // %NWSTATE
    int sysinfoExSubMode;  // ^SYSINFOEX
    int sysinfoSubMode;    // ^SYSINFO
};

// Rows are found by their technology and not by position, so their order is free. A new Technology
// value needs a row here, or it is reported with an empty name and zero sub-modes.
const TechnologyNames kTechnologyNames[] = {
    {Technology::NoService, "No Service", "None", 0, 0},
    {Technology::Gsm, "GSM", "2g", 1, 1},
    {Technology::Gprs, "GPRS", "2G-GPRS", 2, 2},
    {Technology::Edge, "EDGE", "2G-EDGE", 3, 3},
    {Technology::Umts, "UMTS", "3G", 41, 4},
    {Technology::Hsdpa, "HSDPA", "3G-HSDPA", 42, 5},
    {Technology::Hsupa, "HSUPA", "3G-HSUPA", 43, 6},
    {Technology::Hspa, "HSPA", "3G-HSDPA-HSUPA", 44, 7},
    {Technology::HspaPlus, "HSPA+", "HSPA+", 45, 9},
    {Technology::Lte, "LTE", "None", 101, 0},
};

const TechnologyNames& namesOf(Technology t)
{
    // Static because the function returns a reference, which has to outlive the call just as the
    // table rows do.
    static const TechnologyNames unknown = {Technology::NoService, "", "None", 0, 0};
    for (const TechnologyNames& names : kTechnologyNames)
        if (names.technology == t)
            return names;
    return unknown;
}

std::string technologyText(Technology t) { return namesOf(t).text; }
std::string iceraTechnologyText(Technology t) { return namesOf(t).iceraText; }
int sysinfoExSubMode(Technology t) { return namesOf(t).sysinfoExSubMode; }
int sysinfoSubMode(Technology t) { return namesOf(t).sysinfoSubMode; }

// The <AcT> number of +COPS in TS 27.007: 7 for LTE, 2 for UTRAN, 0 for GSM. LTE is tested first
// so that the range test below cannot claim it. That test depends on the order of the Technology
// enumerators: the 3G ones must not come before Umts.
int accessTechnology(Technology t)
{
    if (t == Technology::Lte)
        return 7;
    if (t >= Technology::Umts)
        return 2;
    return 0;
}

// The second network of the AT+COPS=? list, marked there as forbidden. Choosing it by hand gives
// error 32 instead of the 30 for an unknown network, so list and selection must use the same
// number.
const char* const RivalNumeric = "25098";

} // namespace

// With AT+CMEE=0 the client gets a bare ERROR, and the code is kept in the reply but not printed.
// Modes 1 and 2 both print the number, as in +CME ERROR: 16.
AtModem::Reply AtModem::CmeError(int code) const
{
    Reply reply;
    reply.final = cmee_ == 0 ? Reply::Final::Error : Reply::Final::Cme;
    reply.code = code;
    return reply;
}

AtModem::Reply AtModem::UnlockNetwork(const std::string& code)
{
    // A code is taken only in state 1. Unlocked (2) and out of tries (3) both answer 3, operation
    // not allowed, and use up no try.
    if (cardLockStatus_ != 1)
        return CmeError(3);
    if (code == cardLockCode_) {
        cardLockStatus_ = 2;
        return Reply{};
    }
    // The wrong code that uses the last try still answers 16, incorrect password; the move to
    // state 3 shows from the next command on. The count is set back to 0 in case it started at 0
    // or below.
    if (--cardLockTries_ <= 0) {
        cardLockTries_ = 0;
        cardLockStatus_ = 3;
    }
    return CmeError(16);
}

AtModem::Reply AtModem::SimError(bool messageService) const
{
    // The starting values mean "SIM not inserted" and serve the Absent state, which has no case of
    // its own. Callers come here only when the SIM state rules out the command.
    int cme = 10;
    int cms = 310;
    switch (sim_) {
    case SimState::PinRequired:
        cme = 11;
        cms = 311;
        break;
    case SimState::PukRequired:
        cme = 12;
        cms = 316;
        break;
    case SimState::Busy:
        cme = 14;
        cms = 314;
        break;
    case SimState::Blocked:
        cme = 13;
        cms = 313;
        break;
    default:
        break;
    }
    // Errors of the message service do not depend on AT+CMEE. With a PIN wanted and mode 0,
    // AT+CIMI answers ERROR while AT+CPMS? answers +CMS ERROR: 311.
    if (!messageService)
        return CmeError(cme);
    Reply reply;
    reply.final = Reply::Final::Cms;
    reply.code = cms;
    return reply;
}

// V.250 5.7.1: verbose result codes are <cr><lf>text<cr><lf>, numeric ones the number and <cr>;
// extended ones (+CME ERROR, +CMS ERROR) stay text. Q1 shows none of them.
std::string AtModem::FinalText(const Reply& reply, const Framing& framing) const
{
    // Braces make a string of these two characters; with parentheses the first would be taken as a
    // repeat count. S3 and S4 come from the framing passed in, so a reply keeps the line ends that
    // were in force when it was made.
    const std::string eol{framing.s3, framing.s4};
    // With the default registers OK is sent as CR LF OK CR LF in verbose form, and as 0 CR in
    // numeric form.
    const auto basic = [&](const char* text, const char* number) {
        if (framing.quiet)
            return std::string();
        return framing.verbose ? eol + text + eol : std::string(number) + framing.s3;
    };
    // In numeric form only the leading line end is dropped: the text stays and is still closed by
    // both S3 and S4.
    const auto extended = [&](const std::string& text) {
        if (framing.quiet)
            return std::string();
        return (framing.verbose ? eol : std::string()) + text + eol;
    };
    switch (reply.final) {
    case Reply::Final::Ok:
        return basic("OK", "0");
    case Reply::Final::Error:
        return basic("ERROR", "4");
    case Reply::Final::Cme:
        return extended("+CME ERROR: " + std::to_string(reply.code));
    case Reply::Final::Cms:
        return extended("+CMS ERROR: " + std::to_string(reply.code));
    case Reply::Final::Prompt:
        // Neither Q1 nor V0 affects the prompt, because the client waits for it before it sends
        // the PDU.
        return eol + "> ";
    case Reply::Final::Connect:
        return basic("CONNECT", "1");
    case Reply::Final::NoCarrier:
        return basic("NO CARRIER", "3");
    case Reply::Final::None:
        // Used for scenario replies, whose lines already hold whatever final result the scenario
        // wants.
        return "";
    }
    return "";
}

// The V.250 basics every modem answers: echo, result-code form and display, the line-end and
// editing registers, and the factory profile.
std::optional<AtModem::Reply> AtModem::BasicCommand(const std::string& command)
{
    const std::string u = upper(command);
    if (u == "ATE" || u == "ATE0" || u == "ATE1") {
        // A bare ATE counts as ATE0, so only the explicit 1 switches on. ATV and ATQ below follow
        // the same rule.
        echo_ = u == "ATE1";
        return Reply{};
    }
    if (u == "ATV" || u == "ATV0" || u == "ATV1") {
        framing_.verbose = u == "ATV1";
        return Reply{};
    }
    if (u == "ATQ" || u == "ATQ0" || u == "ATQ1") {
        framing_.quiet = u == "ATQ1";
        return Reply{};
    }
    if (u == "AT&F" || u == "AT&F0") {
        // Only the way of talking goes back to its defaults. SIM, registration, stored messages,
        // +CNMI routing and a data call keep their state.
        echo_ = true;
        framing_ = Framing{};
        cmee_ = 0;
        textMode_ = false;
        return Reply{};
    }
    if (u.size() >= 5 && startsWith(u, "ATS") && (u[3] == '3' || u[3] == '4' || u[3] == '5')) {
        // A reference, so that the query and the assignment below work on whichever of the three
        // registers was named.
        char& value = u[3] == '3' ? framing_.s3 : u[3] == '4' ? framing_.s4 : framing_.s5;
        const std::string rest = u.substr(4);
        if (rest == "?") {
            const std::string digits = std::to_string(int(static_cast<unsigned char>(value)));
            // Register values are shown with three digits, so the default S3 reads 013. The
            // subtraction cannot go below zero because a byte has at most three digits.
            return Reply{{std::string(3 - digits.size(), '0') + digits}};
        }
        // ATS3=10 sets 10. ATS3= without a number, a signed number and a value above 127 all leave
        // the register as it was and answer ERROR.
        const auto set = rest.size() > 1 && rest[0] == '=' ? toInt(rest.substr(1)) : std::nullopt;
        if (!set || *set > 127) {
            Reply error;
            error.final = Reply::Final::Error;
            return error;
        }
        value = char(*set);
        return Reply{};
    }
    return std::nullopt;
}

AtModem::Reply AtModem::Dispatch(const std::string& command)
{
    // The first matching error knob wins. It comes before any handler runs, so a forced error
    // changes no state: a PIN sent under it costs no try.
    for (const Knob& k : knobs_) {
        if (k.type != Knob::Type::Error || !CommandMatches(k.pattern, command))
            continue;
        Reply reply;
        reply.final = k.kind == ErrorKind::Plain ? Reply::Final::Error
            : k.kind == ErrorKind::Cme           ? Reply::Final::Cme
                                                 : Reply::Final::Cms;
        reply.code = k.code;
        return reply;
    }
    // Searched from the newest entry back, so a later pattern also overrides an older one that
    // merely overlaps it, such as AT+C* set after AT+CSQ.
    for (auto it = scenario_.rbegin(); it != scenario_.rend(); ++it) {
        if (CommandMatches(it->first, command)) {
            Reply reply;
            reply.lines = it->second;
            reply.separateLines = true;
            // Nothing is added after the scenario's lines, so an entry has to bring its own OK or
            // error line; without one the client sees no final result.
            reply.final = Reply::Final::None;
            return reply;
        }
    }

    const std::string u = upper(command);
    if (u == "AT" || u == "ATZ") {
        // ATZ resets error reporting only; echo, framing and text mode are left to AT&F.
        if (u == "ATZ")
            cmee_ = 0;
        return {};
    }
    if (auto reply = BasicCommand(command))
        return *reply;
    if (u == "ATI")
        return {{info_.manufacturer, info_.model, "Revision: " + info_.firmware}};
    if (startsWith(u, "AT+CMEE=")) {
        const auto mode = toInt(u.substr(8));
        // The refusal is itself reported in the mode still in force: after AT+CMEE=0, AT+CMEE=5
        // answers ERROR, and after AT+CMEE=1 it answers +CME ERROR: 50.
        if (!mode || *mode > 2)
            return CmeError(50);
        cmee_ = *mode;
        return {};
    }
    if (u == "AT+GMI" || u == "AT+CGMI")
        return {{info_.manufacturer}};
    if (u == "AT+GMM" || u == "AT+CGMM")
        return {{info_.model}};
    if (u == "AT+GMR" || u == "AT+CGMR")
        return {{info_.firmware}};
    if (u == "AT+CGSN" || u == "AT+GSN")
        return {{info_.imei}};

    // A handler returns no value for a command it does not know, which passes it to the next one.
    // The first to answer wins, so a prefix claimed by an earlier handler, such as AT+CUSD, never
    // reaches the dialect commands.
    for (auto handler : {&AtModem::SimCommand, &AtModem::NetworkCommand, &AtModem::SmsCommand, &AtModem::UssdCommand,
             &AtModem::DataCommand, &AtModem::DialectCommand}) {
        if (auto reply = (this->*handler)(command))
            return *reply;
    }
    Reply error;
    error.final = Reply::Final::Error;
    return error;
}

std::optional<AtModem::Reply> AtModem::SimCommand(const std::string& command)
{
    const std::string u = upper(command);
    if (u == "AT+CPIN?") {
        switch (sim_) {
        case SimState::Ready:
            // The network lock is looked at only when the SIM is ready, so a client is asked for
            // the SIM PIN first and for the network code after it.
            if (info_.profile != Profile::Huawei && cardLockStatus_ == 1)
                return Reply{{"+CPIN: PH-NET PIN"}};
            if (info_.profile != Profile::Huawei && cardLockStatus_ == 3)
                return Reply{{"+CPIN: PH-NET PUK"}};
            return Reply{{"+CPIN: READY"}};
        case SimState::PinRequired:
            return Reply{{"+CPIN: SIM PIN"}};
        case SimState::PukRequired:
            return Reply{{"+CPIN: SIM PUK"}};
        default:
            return SimError(false);
        }
    }
    // The code is cut from the command as it was sent, because UnlockNetwork compares it with
    // case. Element 0 exists even when nothing follows the equals sign; that counts as an empty
    // code.
    if (startsWith(u, "AT^CARDLOCK="))
        return UnlockNetwork(splitArgs(command.substr(12))[0]);
    if (startsWith(u, "AT+CPIN=")) {
        const auto args = splitArgs(command.substr(8));
        // Once the SIM is ready no PIN is wanted, so on these dialects a single argument is taken
        // as the network code. This has to come before the refusal at the end of the branch, which
        // answers 3 for a ready SIM.
        if (sim_ == SimState::Ready && cardLockStatus_ != 2 && info_.profile != Profile::Huawei && args.size() == 1)
            return UnlockNetwork(args[0]);
        if (sim_ == SimState::PinRequired && args.size() == 1) {
            if (args[0] == pin_) {
                sim_ = SimState::Ready;
                pinTries_ = 3;
                return Reply{};
            }
            // With 3 tries the third wrong PIN in a row brings the count to 0 and asks for the
            // PUK. That command still answers 16; the next query shows SIM PUK. A correct PIN
            // restores all 3.
            if (--pinTries_ <= 0)
                sim_ = SimState::PukRequired;
            return CmeError(16);
        }
        // AT+CPIN=<puk>,<new pin>: success sets the new PIN and restores both counters. When the
        // PUK tries run out the SIM is blocked, and no branch of this command leads out of that
        // state.
        if (sim_ == SimState::PukRequired && args.size() == 2) {
            if (args[0] == puk_ && !args[1].empty()) {
                pin_ = args[1];
                sim_ = SimState::Ready;
                pinTries_ = 3;
                pukTries_ = 10;
                return Reply{};
            }
            if (--pukTries_ <= 0)
                sim_ = SimState::Blocked;
            return CmeError(16);
        }
        // Reached when the state wants no code or the number of arguments does not fit. A ready
        // SIM answers 3, the others answer their own state, so a PUK sent without a new PIN gives
        // 12 and costs no try.
        return sim_ == SimState::Ready ? CmeError(3) : SimError(false);
    }
    // The query must be tested before the general AT+CLCK="SC", branch, which would find two
    // arguments instead of three and answer 50.
    if (u == "AT+CLCK=\"SC\",2") {
        if (sim_ != SimState::Ready)
            return SimError(false);
        return Reply{{pinEnabled_ ? "+CLCK: 1" : "+CLCK: 0"}};
    }
    // Shared by AT+CLCK and AT+CPWD, and it uses the same counter as AT+CPIN. Three wrong PINs
    // here put a SIM that was ready into the PUK state.
    const auto checkPin = [&](const std::string& pin) {
        if (pin == pin_) {
            pinTries_ = 3;
            return true;
        }
        if (--pinTries_ <= 0)
            sim_ = SimState::PukRequired;
        return false;
    };
    if (startsWith(u, "AT+CLCK=\"SC\",")) {
        if (sim_ != SimState::Ready)
            return SimError(false);
        // The cut at 8 keeps the facility as the first argument: AT+CLCK="SC",1,"1234" gives SC, 1
        // and 1234.
        const auto args = splitArgs(command.substr(8));
        if (args.size() != 3 || (args[1] != "0" && args[1] != "1"))
            return CmeError(50);
        if (!checkPin(args[2]))
            return CmeError(16);
        pinEnabled_ = args[1] == "1";
        return Reply{};
    }
    if (startsWith(u, "AT+CPWD=\"SC\",")) {
        if (sim_ != SimState::Ready)
            return SimError(false);
        const auto args = splitArgs(command.substr(8));
        // The form is checked before the PIN, so a malformed request costs no try. The arguments
        // are SC, the old PIN and the new one.
        if (args.size() != 3 || args[2].empty())
            return CmeError(50);
        if (!checkPin(args[1]))
            return CmeError(16);
        pin_ = args[2];
        return Reply{};
    }
    if (u == "AT+CIMI")
        return sim_ == SimState::Ready ? Reply{{info_.imsi}} : SimError(false);
    // Reads the ten octets of the SIM's ICCID file: 176 is READ BINARY and 12258 is file 2FE2.
    // Only this exact form is answered. The 144,0 in the reply is the SIM's success status 90 00.
    if (u == "AT+CRSM=176,12258,0,0,10") {
        if (sim_ != SimState::Ready)
            return SimError(false);
        return Reply{{"+CRSM: 144,0," + quoted(swappedIccid(info_.iccid))}};
    }
    return std::nullopt;
}

std::optional<AtModem::Reply> AtModem::NetworkCommand(const std::string& command)
{
    const std::string u = upper(command);
    // States 1 and 5 are registered at home and roaming. Without a ready SIM the modem counts as
    // not registered, whatever SetRegistration has set.
    const bool registered = sim_ == SimState::Ready && (regStat_ == 1 || regStat_ == 5);
    const auto registration = [&](const std::string& name, int mode) {
        const int stat = sim_ == SimState::Ready ? regStat_ : 0;
        std::string line = name + ": " + std::to_string(mode) + "," + std::to_string(stat);
        // Area and cell are added only in mode 2 and only while registered: +CREG:
        // 2,1,"1A2B","00C0FFE" as against +CREG: 1,1 or +CREG: 2,0.
        if (mode == 2 && registered)
            line += "," + quoted(lac_) + "," + quoted(cell_);
        return Reply{{line}};
    };
    if (startsWith(u, "AT+CREG=") || startsWith(u, "AT+CGREG=")) {
        // Cut at the equals sign and not at a fixed offset, because the two command names differ
        // in length.
        const auto mode = toInt(u.substr(u.find('=') + 1));
        if (!mode || *mode > 2)
            return CmeError(50);
        (startsWith(u, "AT+CREG=") ? cregMode_ : cgregMode_) = *mode;
        return Reply{};
    }
    if (u == "AT+CREG?")
        return registration("+CREG", cregMode_);
    if (u == "AT+CGREG?")
        return registration("+CGREG", cgregMode_);
    if (u == "AT+CSQ")
        return Reply{{"+CSQ: " + std::to_string(csq_) + ",99"}};
    if (startsWith(u, "AT+COPS=3,")) {
        const auto format = toInt(u.substr(10));
        if (!format || *format > 2)
            return CmeError(50);
        copsFormat_ = *format;
        return Reply{};
    }
    if (u == "AT+COPS?") {
        const std::string mode = automaticSelection_ ? "0" : "1";
        // Without registration only the selection mode is shown; name, format and access
        // technology are left out.
        if (!registered)
            return Reply{{"+COPS: " + mode}};
        const std::string name = copsFormat_ == 0 ? operatorLong_
            : copsFormat_ == 1                    ? operatorShort_
                                                  : operatorNumeric_;
        // The format number tells the client how to read the name: with format 2 on LTE the line
        // is +COPS: 0,2,"25099",7.
        return Reply{{"+COPS: " + mode + "," + std::to_string(copsFormat_) + "," + quoted(name) + ","
            + std::to_string(accessTechnology(technology_))}};
    }
    if (u == "AT+COPS=?") {
        if (sim_ != SimState::Ready)
            return SimError(false);
        return Reply{{"+COPS: (2," + quoted(operatorLong_) + "," + quoted(operatorShort_) + ","
            + quoted(operatorNumeric_) + "," + std::to_string(accessTechnology(technology_))
            + "),(3,\"Rival Mobile\",\"RIVAL\"," + quoted(RivalNumeric) + ",2),,(0,1,2,3,4),(0,1,2)"}};
    }
    if (u == "AT+COPS=0") {
        automaticSelection_ = true;
        return Reply{};
    }
    if (startsWith(u, "AT+COPS=1,2,")) {
        const auto args = splitArgs(command.substr(8));
        // Only the current operator's number is accepted. A refused choice leaves the selection
        // mode as it was, so automatic selection stays on.
        if (args.size() < 3 || args[2] != operatorNumeric_)
            return CmeError(args.size() >= 3 && args[2] == RivalNumeric ? 32 : 30);
        automaticSelection_ = false;
        return Reply{};
    }
    if (startsWith(u, "AT+CGDCONT=")) {
        const auto args = splitArgs(command.substr(11));
        // Only context 1 exists. The PDP type is not kept, so AT+CGDCONT? shows IP whatever was
        // set; the APN keeps its case.
        if (args.size() < 3 || args[0] != "1")
            return CmeError(50);
        apn_ = args[2];
        return Reply{};
    }
    if (u == "AT+CGDCONT?")
        return Reply{{"+CGDCONT: 1,\"IP\"," + quoted(apn_)}};
    return std::nullopt;
}

std::optional<AtModem::Reply> AtModem::SmsCommand(const std::string& command)
{
    const std::string u = upper(command);
    const bool smsCommand = startsWith(u, "AT+CMGF") || startsWith(u, "AT+CPMS") || startsWith(u, "AT+CMGR=")
        || startsWith(u, "AT+CMGL") || startsWith(u, "AT+CMGD=") || startsWith(u, "AT+CMGS=")
        || startsWith(u, "AT+CNMI") || startsWith(u, "AT+CSMS") || startsWith(u, "AT+CNMA");
    // From here on the command gets a reply from this handler and is not passed on. A new SMS
    // command has to be added to the test above, or its branch below is never reached.
    if (!smsCommand)
        return std::nullopt;
    Reply cmsError;
    cmsError.final = Reply::Final::Cms;
    if (startsWith(u, "AT+CNMI=")) {
        const auto args = splitArgs(u.substr(8));
        // A field that is left out or is no number counts as 0. AT+CNMI=2,1,0,1 sets both values
        // to 1, while AT+CNMI=2 clears both, so new messages are then stored without a notice and
        // status reports are dropped.
        cnmiMt_ = args.size() > 1 ? toInt(args[1]).value_or(0) : 0;
        cnmiDs_ = args.size() > 3 ? toInt(args[3]).value_or(0) : 0;
        return Reply{};
    }
    // TS 27.005 3.2.1: service 0 (phase 2) or 1 (phase 2+); each supports every message kind.
    if (u == "AT+CSMS?")
        return Reply{{"+CSMS: " + std::to_string(messageService_) + ",1,1,1"}};
    if (u == "AT+CSMS=?")
        return Reply{{"+CSMS: (0,1)"}};
    if (startsWith(u, "AT+CSMS=")) {
        const auto service = toInt(u.substr(8));
        if (!service || *service < 0 || *service > 1) {
            cmsError.code = 303;
            return cmsError;
        }
        messageService_ = *service;
        Reply reply{{"+CSMS: 1,1,1"}};
        if (messageService_ == 0) {
            // Phase 2 acknowledges by itself: what waited goes out.
            reply.after.insert(reply.after.end(), heldRouted_.begin(), heldRouted_.end());
            // The held texts and the pending mark go together: with both cleared, a later AT+CNMA
            // answers 340 and nothing is sent twice.
            heldRouted_.clear();
            ackPending_ = false;
        }
        return reply;
    }
    // TS 27.005 3.4.4: in PDU mode without arguments or with <n> 0 it acknowledges as RP-ACK.
    if (u == "AT+CNMA" || u == "AT+CNMA=0") {
        if (!ackPending_) {
            cmsError.code = 340; // no +CNMA acknowledgement expected
            return cmsError;
        }
        Reply reply;
        // Each acknowledgement releases one held text, which then waits for its own. With two
        // held, the first and second AT+CNMA send one each, the third clears the wait and the
        // fourth answers 340.
        ackPending_ = !heldRouted_.empty();
        if (ackPending_) {
            reply.after.push_back(heldRouted_.front());
            heldRouted_.erase(heldRouted_.begin());
        }
        return reply;
    }
    if (u == "AT+CMGF=0" || u == "AT+CMGF=1") {
        textMode_ = u.back() == '1';
        return Reply{};
    }
    if (u == "AT+CMGF?")
        return Reply{{"+CMGF: " + std::string(textMode_ ? "1" : "0")}};
    if (u == "AT+CMGF=?")
        return Reply{{"+CMGF: (0,1)"}};
    if (u == "AT+CNMI?")
        return Reply{{"+CNMI: 1," + std::to_string(cnmiMt_) + ",0," + std::to_string(cnmiDs_) + ",0"}};
    // The settings above are the modem's own and are answered without a SIM. What follows needs
    // the SIM's message store or the network, so it stops here unless the SIM is ready.
    if (sim_ != SimState::Ready)
        return SimError(true);
    const std::string used = std::to_string(store_.size());
    const std::string total = std::to_string(storeTotal_);
    if (u == "AT+CPMS?") {
        const std::string memory = "\"SM\"," + used + "," + total;
        return Reply{{"+CPMS: " + memory + "," + memory + "," + memory}};
    }
    // TS 27.005 3.2.2: the test command lists the memories; this modem has the SIM's only.
    if (u == "AT+CPMS=?")
        return Reply{{"+CPMS: (\"SM\"),(\"SM\"),(\"SM\")"}};
    if (startsWith(u, "AT+CPMS=")) {
        // AT+CPMS may name up to three memories, and one that is not SM refuses the whole command.
        // Quotes are already gone here, so "SM" and SM are the same.
        for (const std::string& memory : splitArgs(u.substr(8))) {
            if (memory != "SM") {
                cmsError.code = 302;
                return cmsError;
            }
        }
        const std::string counts = used + "," + total;
        return Reply{{"+CPMS: " + counts + "," + counts + "," + counts}};
    }
    // The part shared by +CMGR and +CMGL: status, an empty name field and the TPDU length, as in
    // 0,,20. A stored text that is not a valid PDU is shown with length 0.
    const auto header = [](const StoredSms& sms) {
        return std::to_string(sms.status) + ",," + std::to_string(tpduLength(sms.pdu).value_or(0));
    };
    if (startsWith(u, "AT+CMGR=")) {
        const auto index = toInt(u.substr(8));
        for (StoredSms& sms : store_) {
            if (index && sms.index == *index) {
                // The reply is built before the status changes, so the first read still reports 0
                // (unread) and the second reports 1.
                Reply reply{{"+CMGR: " + header(sms), sms.pdu}};
                if (sms.status == 0)
                    sms.status = 1;
                return reply;
            }
        }
        cmsError.code = 321;
        return cmsError;
    }
    if (u == "AT+CMGL=?")
        return Reply{{"+CMGL: (0-4)"}};
    if (startsWith(u, "AT+CMGL")) {
        // A bare AT+CMGL lists the unread messages, as filter 0 does. Filter 4 stands for all of
        // them and is no status, hence the separate test in the loop.
        const auto filter = u.size() > 8 ? toInt(u.substr(8)) : std::optional<int>(0);
        if (!filter || *filter > 4) {
            cmsError.code = 302;
            return cmsError;
        }
        Reply reply;
        for (StoredSms& sms : store_) {
            if (*filter != 4 && sms.status != *filter)
                continue;
            reply.lines.push_back("+CMGL: " + std::to_string(sms.index) + "," + header(sms));
            reply.lines.push_back(sms.pdu);
            // Listing also marks messages as read, after their line was built. A second AT+CMGL=0
            // therefore returns nothing until a new message arrives.
            if (sms.status == 0)
                sms.status = 1;
        }
        return reply;
    }
    if (startsWith(u, "AT+CMGD="))
        return DeleteSms(u.substr(8));
    // In text mode the argument is an address, not a length; this modem sends PDUs only.
    if (textMode_) {
        cmsError.code = 302;
        return cmsError;
    }
    // AT+CMGS=<length>: the PDU follows the prompt.
    const auto length = toInt(u.substr(8));
    if (!length || *length < 1 || *length > 176) {
        cmsError.code = 304;
        return cmsError;
    }
    // The announced length is kept for AcceptSubmittedPdu to check the PDU against. Only the port
    // the command came from changes to PDU input; the other one goes on taking commands.
    pendingSubmitLength_ = *length;
    ports_[current_].mode = InputMode::Pdu;
    Reply prompt;
    prompt.final = Reply::Final::Prompt;
    return prompt;
}

// TS 27.005 3.5.4: AT+CMGD=<index>[,<delflag>]. A flag other than 0 ignores the index and deletes
// by status: 1 the read messages, 2 those and the sent ones, 3 every stored one as well, 4 all.
// The test command lists the occupied indexes and the flags.
std::optional<AtModem::Reply> AtModem::DeleteSms(const std::string& arguments)
{
    Reply cmsError;
    cmsError.final = Reply::Final::Cms;
    if (arguments == "?") {
        // With messages 1 and 3 stored the answer is +CMGD: (1,3),(0-4); an empty store gives an
        // empty pair of brackets.
        std::string indexes;
        for (const StoredSms& sms : store_)
            indexes += (indexes.empty() ? "" : ",") + std::to_string(sms.index);
        return Reply{{"+CMGD: (" + indexes + "),(0-4)"}};
    }
    const auto args = splitArgs(arguments);
    const auto flag = args.size() > 1 ? toInt(args[1]) : std::optional<int>(0);
    if (args.size() > 2 || !flag || *flag > 4) {
        cmsError.code = 302;
        return cmsError;
    }
    if (*flag != 0) {
        // With one message of each status 0 to 3, flag 1 removes status 1, flag 2 removes 1 and 3,
        // flag 3 leaves only the unread one and flag 4 leaves none.
        const auto goes = [&](const StoredSms& sms) {
            switch (*flag) {
            case 1:
                return sms.status == 1;
            case 2:
                return sms.status == 1 || sms.status == 3;
            case 3:
                return sms.status != 0;
            default:
                return true;
            }
        };
        store_.erase(std::remove_if(store_.begin(), store_.end(), goes), store_.end());
        // Deleting by flag answers OK even when no message matched, unlike deleting by index.
        return Reply{};
    }
    const auto index = toInt(args[0]);
    // An index that is no number matches nothing and gives 321, the same as an unoccupied one. The
    // remaining messages keep their indexes, and StoreSms may hand out the freed one again.
    const auto it =
        std::find_if(store_.begin(), store_.end(), [&](const StoredSms& s) { return index && s.index == *index; });
    if (it == store_.end()) {
        cmsError.code = 321;
        return cmsError;
    }
    store_.erase(it);
    return Reply{};
}

AtModem::Reply AtModem::AcceptSubmittedPdu(const std::string& pdu)
{
    // A malformed PDU has no length, and an empty optional differs from every number, so this one
    // test covers both bad hex and a wrong length. It comes first so that a refused PDU is not
    // recorded and uses up no reference.
    if (tpduLength(pdu) != pendingSubmitLength_) {
        Reply error;
        error.final = Reply::Final::Cms;
        error.code = 304;
        return error;
    }
    sentPdus_.push_back(pdu);
    const int reference = nextReference_;
    // The message reference is one octet in the SMS protocol, so 255 is followed by 0.
    nextReference_ = (nextReference_ + 1) % 256;
    return Reply{{"+CMGS: " + std::to_string(reference)}};
}

std::optional<AtModem::Reply> AtModem::UssdCommand(const std::string& command)
{
    const std::string u = upper(command);
    if (!startsWith(u, "AT+CUSD"))
        return std::nullopt;
    if (u == "AT+CUSD?")
        return Reply{{"+CUSD: 1"}};
    if (u == "AT+CUSD=1" || u == "AT+CUSD=0")
        return Reply{};
    if (sim_ != SimState::Ready)
        return SimError(false);
    if (u == "AT+CUSD=2") {
        ussdOpen_ = false;
        return Reply{};
    }
    if (!startsWith(u, "AT+CUSD=1,"))
        return CmeError(50);
    // The prefix test above includes the comma, so element 1 exists. AT+CUSD=1,"*100#",15 gives
    // the request *100#, which must equal a key set with SetUssdReply; the client's coding scheme
    // is not looked at.
    const auto args = splitArgs(command.substr(8));
    if (regStat_ != 1 && regStat_ != 5)
        return CmeError(30);
    Reply reply;
    const auto it = ussdReplies_.find(args[1]);
    if (it == ussdReplies_.end()) {
        ussdOpen_ = false;
        // The command itself succeeds with OK, and the network's answer follows as an unsolicited
        // line. An unknown request ends the session with status 4, operation not supported.
        reply.after.push_back("+CUSD: 4");
        return reply;
    }
    // Status 1 means that the network expects a further answer, so the session stays open until a
    // reply with another status, an unknown request or AT+CUSD=2.
    ussdOpen_ = it->second.status == 1;
    // Some modems leave the coding scheme out; a text may hold line breaks, written as they stand.
    const int dcs = it->second.dataCodingScheme;
    reply.after.push_back("+CUSD: " + std::to_string(it->second.status) + "," + quoted(it->second.text)
        + (dcs < 0 ? std::string() : "," + std::to_string(dcs)));
    return reply;
}

std::optional<AtModem::Reply> AtModem::DataCommand(const std::string& command)
{
    const std::string u = upper(command);
    Reply reply;
    if (startsWith(u, "ATD")) {
        // The dialled number is not looked at: a ready SIM and registration at home or roaming
        // decide alone. Otherwise the answer is NO CARRIER and the port stays in command mode.
        if (sim_ != SimState::Ready || (regStat_ != 1 && regStat_ != 5)) {
            reply.final = Reply::Final::NoCarrier;
            return reply;
        }
        dataCall_ = true;
        // The call belongs to the port that dialled. Its input mode changes together with the call
        // state, so what arrives there next is taken as data and not as commands.
        dataPort_ = current_;
        ports_[current_].mode = InputMode::Data;
        reply.final = Reply::Final::Connect;
        return reply;
    }
    if (u == "ATO") {
        if (!dataCall_) {
            reply.final = Reply::Final::NoCarrier;
            return reply;
        }
        // ATO returns to a call that is still up. It takes the call over to the port it was sent
        // on, which need not be the one that dialled.
        dataPort_ = current_;
        ports_[current_].mode = InputMode::Data;
        reply.final = Reply::Final::Connect;
        return reply;
    }
    if (u == "ATH" || u == "ATH0") {
        dataCall_ = false;
        return reply;
    }
    return std::nullopt;
}

std::optional<AtModem::Reply> AtModem::DialectCommand(const std::string& command)
{
    const std::string u = upper(command);
    const Profile profile = info_.profile;
    // AT^QCNST? reports the enumerator's own value, so renumbering Technology would change that
    // reply.
    const std::string tech = std::to_string(int(technology_));
    const auto simCode = [&]() {
        return sim_ == SimState::PinRequired ? "SIM PIN" : sim_ == SimState::PukRequired ? "SIM PUK" : "READY";
    };
    // A SIM that is busy or blocked does not count as present here, so the queries for remaining
    // tries answer with the SIM error in those states.
    const bool simPresent = sim_ == SimState::Ready || sim_ == SimState::PinRequired || sim_ == SimState::PukRequired;

    if (profile == Profile::Huawei) {
        if (u == "AT^DIALMODE?")
            return Reply{{"^DIALMODE: 0"}};
        if (u == "AT^CARDLOCK?") {
            if (sim_ != SimState::Ready)
                return SimError(false);
            return Reply{
                {"^CARDLOCK: " + std::to_string(cardLockStatus_) + "," + std::to_string(cardLockTries_) + ",0"}};
        }
        if (u == "AT^CPIN?") {
            if (!simPresent)
                return SimError(false);
            // The PUK count comes before the PIN count, and the closing 10,3 are fixed. A fresh
            // SIM waiting for its PIN gives ^CPIN: SIM PIN,,10,3,10,3.
            return Reply{{std::string("^CPIN: ") + simCode() + ",," + std::to_string(pukTries_) + ","
                + std::to_string(pinTries_) + ",10,3"}};
        }
        if (u == "AT^SYSINFOEX") {
            const bool service = technology_ != Technology::NoService;
            // LTE is tested ahead of the range test, which relies on the enumerator order as
            // accessTechnology does. On LTE the whole line is ^SYSINFOEX: 2,3,0,1,,6,"LTE",101,"".
            const std::string sysMode = technology_ == Technology::Lte ? "6,\"LTE\""
                : technology_ >= Technology::Umts                      ? "3,\"WCDMA\""
                : service                                              ? "1,\"GSM\""
                                                                       : "0,\"NO SERVICE\"";
            return Reply{{"^SYSINFOEX: " + std::string(service ? "2,3" : "0,0") + ",0,1,," + sysMode + ","
                + std::to_string(sysinfoExSubMode(technology_)) + ",\"\""}};
        }
        if (u == "AT^SYSINFO")
            return Reply{{"^SYSINFO: 2,3,0,5,1,," + std::to_string(sysinfoSubMode(technology_))}};
        if (u == "AT^SYSCFGEX?")
            return Reply{{"^SYSCFGEX: " + preference_}};
        if (startsWith(u, "AT^SYSCFGEX=")) {
            // Kept as the client wrote it and returned unchanged by the query; it has no effect on
            // the reported technology, which only SetTechnology changes.
            preference_ = command.substr(12);
            return Reply{};
        }
        if (u == "AT^SYSCFG?")
            return Reply{{"^SYSCFG: 2,2,3fffffff,1,2"}};
        if (startsWith(u, "AT^SYSCFG="))
            return Reply{};
        if (u == "AT^LTESCINFO?")
            return technology_ == Technology::Lte ? Reply{{"^LTESCINFO: 0,15,-85,-9"}} : CmeError(3);
        if (u == "AT^HCSQ?")
            return Reply{
                {technology_ == Technology::Lte ? "^HCSQ: \"LTE\",50,60,120,20" : "^HCSQ: \"WCDMA\",50,40,30"}};
    }
    if (profile == Profile::Dravo) {
        if (u == "AT+XPAS?")
            return Reply{{"+XPAS: " + technologyText(technology_)}};
        if (u == "AT+XSNT?")
            return Reply{{"+XSNT: " + preference_}};
        if (startsWith(u, "AT+XSNT=")) {
            preference_ = u.substr(8);
            return Reply{};
        }
    }
    if (profile == Profile::DravoIcera) {
        if (startsWith(u, "AT%NWSTATE=")) {
            if (u == "AT%NWSTATE=0")
                return Reply{};
            // Any argument but 0 is answered with the current state, for example %NWSTATE:
            // 0,25099,3G-HSDPA,-,Off.
            return Reply{{"%NWSTATE: 0," + operatorNumeric_ + "," + iceraTechnologyText(technology_) + ",-,Off"}};
        }
        if (u == "AT%IPSYS?")
            return Reply{{"%IPSYS: " + preference_}};
        if (startsWith(u, "AT%IPSYS=")) {
            // The query shows one field more than the command sets: after AT%IPSYS=1 it answers
            // %IPSYS: 1,2.
            preference_ = u.substr(9) + ",2";
            return Reply{};
        }
    }
    if (profile == Profile::WqKavo) {
        if (u == "AT+CPINR") {
            if (!simPresent)
                return SimError(false);
            return Reply{{"+CPINR: SIM PIN," + std::to_string(pinTries_) + ",3",
                "+CPINR: SIM PUK," + std::to_string(pukTries_) + ",10"}};
        }
        if (u == "AT+LTERSRP?")
            return Reply{{"+LTERSRP: -85,-9"}};
        if (u == "AT*QRFINFO?")
            return Reply{{"*QRFINFO: 1,1300,3,-85,-9,-60,20,12.5"}};
        if (u == "AT^QCNST?")
            return Reply{{"^QCNST: " + tech}};
        if (u == "AT^QCNCFG?")
            return Reply{{"^QCNCFG: " + preference_}};
        if (startsWith(u, "AT^QCNCFG=")) {
            preference_ = command.substr(10);
            return Reply{};
        }
        if (u == "AT*QRMNET?")
            return Reply{{std::string("*QRMNET: ") + (rmnetUp_ ? "1" : "0")}};
        if (u == "AT*QRMNET=1" || u == "AT*QRMNET=0") {
            Reply reply;
            const bool up = u.back() == '1';
            // The final result is OK either way; a client learns of the failure only from the line
            // after it. Going down needs neither SIM nor registration, and a refused start leaves
            // the state as it was.
            if (up && (sim_ != SimState::Ready || (regStat_ != 1 && regStat_ != 5))) {
                reply.after.push_back("*QRMNET: ERROR");
                return reply;
            }
            rmnetUp_ = up;
            reply.after.push_back(up ? "*QRMNET: CONNECTED" : "*QRMNET: DISCONNECTED");
            return reply;
        }
    }
    if (profile == Profile::ArvelleLteBrisk || profile == Profile::ArvelleBrisk) {
        if (u == "AT+ICCID")
            return sim_ == SimState::Ready ? Reply{{"ICCID: " + info_.iccid}} : SimError(false);
        if (u == "AT+PNNM?") {
            if (!simPresent)
                return SimError(false);
            return Reply{{"+PNNM: " + std::to_string(pinTries_) + "," + std::to_string(pukTries_)}};
        }
        if (u == "AT+SSND?")
            return Reply{{"+SSND: " + technologyText(technology_)}};
        if (u == "AT+SYSSEL?")
            return Reply{{"+SYSSEL: " + preference_}};
        if (startsWith(u, "AT+SYSSEL=")) {
            const auto args = splitArgs(u.substr(10));
            if (args.size() != 4 || !toInt(args[1]) || !toInt(args[2]))
                return CmeError(50);
            // Only the two middle fields are kept and the outer ones are written as 0, so
            // AT+SYSSEL=9,1,2,9 reads back as 0,1,2,0.
            preference_ = "0," + args[1] + "," + args[2] + ",0";
            return Reply{};
        }
        if (u == "AT+ECM=0,?")
            return Reply{{std::string("+ECM: ") + (rmnetUp_ ? "1" : "0")}};
        if (startsWith(u, "AT+ECM=0,1,") || u == "AT+ECM=0,0") {
            // The same flag as for AT*QRMNET; a modem has one profile, so only one of the two
            // command sets ever uses it. Arguments after AT+ECM=0,1, are not looked at.
            rmnetUp_ = u != "AT+ECM=0,0";
            return Reply{};
        }
    }
    return std::nullopt;
}

// State knobs

void AtModem::SetSimState(SimState state) { WriteLocked(sim_, state); }

AtModem::SimState AtModem::GetSimState() const { return ReadLocked(sim_); }

void AtModem::SetPin(const std::string& pin, const std::string& puk)
{
    // Both codes change under one lock, so whoever holds mutex_ never sees a new PIN with the old
    // PUK. The try counters stay as they are.
    std::lock_guard<std::mutex> lock(mutex_);
    pin_ = pin;
    puk_ = puk;
}

void AtModem::SetPinEnabled(bool enabled) { WriteLocked(pinEnabled_, enabled); }

int AtModem::PinTries() const { return ReadLocked(pinTries_); }

int AtModem::PukTries() const { return ReadLocked(pukTries_); }

void AtModem::SetPukTries(int tries) { WriteLocked(pukTries_, tries); }

void AtModem::SetCardLock(int status, int tries)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cardLockStatus_ = status;
    cardLockTries_ = tries;
}

void AtModem::SetCardLockCode(const std::string& code) { WriteLocked(cardLockCode_, code); }

int AtModem::CardLockStatus() const { return ReadLocked(cardLockStatus_); }

int AtModem::CardLockTries() const { return ReadLocked(cardLockTries_); }

void AtModem::SetRegistration(int stat, const std::string& lac, const std::string& cell)
{
    {
        // The inner block releases the lock before the reports are sent: SendRegistrationReports
        // takes mutex_ itself, and locking a std::mutex twice in one thread is undefined and
        // usually hangs.
        std::lock_guard<std::mutex> lock(mutex_);
        regStat_ = stat;
        lac_ = lac;
        cell_ = cell;
    }
    SendRegistrationReports();
}

// +CREG / +CGREG reports of a change, as the modes set by AT+CREG= and AT+CGREG= ask for them.
void AtModem::SendRegistrationReports()
{
    // The lines are built under the lock and sent after it is released, because a send can wait
    // out pauses and would keep the state locked meanwhile.
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool registered = sim_ == SimState::Ready && (regStat_ == 1 || regStat_ == 5);
        for (const auto& report :
            {std::make_pair(std::string("+CREG: "), cregMode_), std::make_pair(std::string("+CGREG: "), cgregMode_)}) {
            if (report.second == 0)
                continue;
            // A report carries no mode number, unlike the answer to a query: +CREG: 1 here, +CREG:
            // 1,1 there.
            std::string line = report.first + std::to_string(sim_ == SimState::Ready ? regStat_ : 0);
            if (report.second == 2 && registered)
                line += "," + quoted(lac_) + "," + quoted(cell_);
            lines.push_back(line);
        }
    }
    for (const std::string& line : lines)
        SendUnsolicited(line);
}

void AtModem::SetOperator(const std::string& numeric, const std::string& longName, const std::string& shortName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    operatorNumeric_ = numeric;
    operatorLong_ = longName;
    operatorShort_ = shortName;
}

void AtModem::SetSignal(int csqRssi) { WriteLocked(csq_, csqRssi); }

void AtModem::SetTechnology(Technology technology)
{
    std::string report;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting the technology already in use is no change, so nothing is reported.
        if (technology_ == technology)
            return;
        technology_ = technology;
        // The vendor's own report of the change, as each dialect's modem sends it unasked.
        const bool lte = technology == Technology::Lte;
        // Still under the lock because the text may include the operator number. Profiles without
        // a case leave the text empty, and an empty text is not sent.
        switch (info_.profile) {
        case Profile::Huawei:
            report = lte ? "^HCSQ: \"LTE\",50,60,120,20" : "^HCSQ: \"WCDMA\",50,40,30";
            break;
        case Profile::DravoIcera:
            report = "%NWSTATE: 0," + operatorNumeric_ + "," + iceraTechnologyText(technology) + ",-,Off";
            break;
        case Profile::WqKavo:
            report = lte ? "^LTERSRP: -85,-9" : "";
            break;
        default:
            break;
        }
    }
    if (!report.empty())
        SendUnsolicited(report);
}

bool AtModem::IsAutomaticSelection() const { return ReadLocked(automaticSelection_); }

// Lowering the capacity below the current count removes nothing; StoreSms just refuses new
// messages until enough are deleted.
void AtModem::SetStoreCapacity(int total) { WriteLocked(storeTotal_, total); }

void AtModem::SetStoreFirstIndex(int first) { WriteLocked(storeFirst_, first); }

void AtModem::SetSubmitOutcome(SubmitOutcome outcome, int cmsCode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    submitOutcome_ = outcome;
    submitErrorCode_ = cmsCode;
}

int AtModem::StoreSms(const std::string& pdu, int status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (int(store_.size()) >= storeTotal_)
        return -1;
    // The lowest free index is taken, as a SIM fills its gaps: with first index 1 and messages 1,
    // 2 and 4 stored, the new one becomes 3. The sort below keeps the order in which AT+CMGL lists
    // them.
    int index = storeFirst_;
    while (std::any_of(store_.begin(), store_.end(), [&](const StoredSms& s) { return s.index == index; }))
        ++index;
    store_.push_back({index, status, pdu});
    std::sort(store_.begin(), store_.end(), [](const StoredSms& a, const StoredSms& b) { return a.index < b.index; });
    return index;
}

// The caller holds mutex_. True means the text was queued and must not be written. False means the
// caller has to write it now; with service 1 the wait for its acknowledgement has then already
// begun.
bool AtModem::HoldRoutedLocked(const std::string& text)
{
    if (messageService_ == 0)
        return false;
    // Phase 2+: nothing more is routed before the last one is acknowledged (TS 27.005 3.4.4).
    if (ackPending_) {
        heldRouted_.push_back(text);
        return true;
    }
    ackPending_ = true;
    return false;
}

int AtModem::DeliverSms(const std::string& pdu)
{
    // TS 27.005 3.4.1: +CMT: [<alpha>],<length><CR><LF><pdu>, the length counting the TPDU only.
    const std::string routed = "+CMT: ," + std::to_string(tpduLength(pdu).value_or(0)) + "\r\n" + pdu;
    int mt;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mt = cnmiMt_;
        // The order of the two tests matters: HoldRoutedLocked marks an acknowledgement as
        // pending, so it may be asked only when the message really is routed.
        if (mt == 2 && HoldRoutedLocked(routed))
            return 0;
    }
    if (mt == 2) {
        // The routed text has no outer line ends of its own, because a held one goes out later as
        // a line of a reply. Written directly, it needs them added here.
        WriteUnsolicited("\r\n" + routed + "\r\n");
        return 0;
    }
    // StoreSms takes mutex_ itself, so the block above must have ended. The copied mt keeps the
    // choice made there even if the client sends AT+CNMI in between.
    const int index = StoreSms(pdu, 0);
    const bool announce = mt == 1;
    // With a full store nothing is announced and the caller gets -1; with any routing value other
    // than 1 or 2 the message is stored silently.
    if (index >= 0 && announce)
        SendUnsolicited("+CMTI: \"SM\"," + std::to_string(index));
    return index;
}

void AtModem::SendStatusReport(const std::string& pdu)
{
    const std::string routed = "+CDS: " + std::to_string(tpduLength(pdu).value_or(0)) + "\r\n" + pdu;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An unwanted report is dropped before HoldRoutedLocked runs, so it leaves no
        // acknowledgement pending that the client could not know about.
        if (cnmiDs_ != 1 || HoldRoutedLocked(routed))
            return;
    }
    WriteUnsolicited("\r\n" + routed + "\r\n");
}

void AtModem::SendCellBroadcast(const std::string& pdu)
{
    // A cell broadcast has no service-centre part, so the length counts the whole PDU: 176 hex
    // digits give 88. It is sent whatever AT+CNMI says and waits for no acknowledgement.
    WriteUnsolicited("\r\n+CBM: " + std::to_string(pdu.size() / 2) + "\r\n" + pdu + "\r\n");
}

// A copy made under the lock, so the caller can go through it while the modem keeps running; later
// changes do not show in it.
std::vector<AtModem::StoredSms> AtModem::StoredMessages() const { return ReadLocked(store_); }

std::vector<std::string> AtModem::SentPdus() const { return ReadLocked(sentPdus_); }

void AtModem::SetNextMessageReference(int reference)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Brought into the same one-octet range that AcceptSubmittedPdu counts in: 256 becomes 0 and
    // 300 becomes 44.
    nextReference_ = reference % 256;
}

void AtModem::SetUssdReply(const std::string& request, const UssdReply& reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A second reply for the same request replaces the first. The key is compared exactly,
    // including case, with the request as it stands in the command without its quotes.
    ussdReplies_[request] = reply;
}

bool AtModem::IsUssdSessionOpen() const { return ReadLocked(ussdOpen_); }

bool AtModem::IsDataCallUp() const { return ReadLocked(dataCall_); }

std::string AtModem::Apn() const { return ReadLocked(apn_); }

} // namespace AtModemSimulator
