/*
 * Turns one line of console text into a call on the modem and a one-line answer. The line is cut
 * into words, the first word picks a branch, and the branch checks its arguments before it touches
 * the modem, so a line with bad arguments changes nothing. Free text is taken from the line itself
 * rather than from the words, which keeps its inner blanks. Nothing is kept between calls.
 */
#include "AtModemControl.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <vector>

namespace AtModemSimulator {

namespace {

// At most eight digits are accepted, so the largest value, 99999999, fits an int and the std::stoi
// and std::stoul calls behind this check cannot throw. An empty string or a sign fails.
bool isNumber(const std::string& text)
{
    return !text.empty() && text.size() < 9 && std::all_of(text.begin(), text.end(), ::isdigit);
}

// Two digits make one byte, so the count must be even: "0791" passes, "079" and an empty string do
// not.
bool isHex(const std::string& text)
{
    return !text.empty() && text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), ::isxdigit);
}

// The rest of the line after the first `words` words.
std::string rest(const std::string& line, size_t words)
{
    // For "ussd *100# 0 Your balance" and three words, `at` stops at the blanks 4, 10 and 12, and
    // the text starts at 13. A line that ends within those words gives an empty string.
    size_t at = 0;
    for (size_t i = 0; i < words; ++i) {
        at = line.find_first_not_of(' ', at);
        at = line.find(' ', at);
        if (at == std::string::npos)
            return {};
    }
    at = line.find_first_not_of(' ', at);
    return at == std::string::npos ? std::string() : line.substr(at);
}

} // namespace

std::string RunControlCommand(AtModem& modem, const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty())
        return "error: empty command";
    const std::string& verb = words[0];
    // A missing word reads as an empty string, which isNumber and isHex reject, so a short line
    // ends in the usage error without a separate count check.
    const auto arg = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };

    if (verb == "sim") {
        static const std::map<std::string, AtModem::SimState> states = {{"ready", AtModem::SimState::Ready},
            {"pin", AtModem::SimState::PinRequired}, {"puk", AtModem::SimState::PukRequired},
            {"absent", AtModem::SimState::Absent}, {"busy", AtModem::SimState::Busy},
            {"blocked", AtModem::SimState::Blocked}};
        const auto it = states.find(arg(1));
        if (it == states.end())
            return "error: sim ready|pin|puk|absent|busy|blocked";
        modem.SetSimState(it->second);
        return "ok";
    }
    if (verb == "netlock") {
        // The digit checks come first because std::stoi throws on an empty string; || stops before
        // reaching it.
        if (!isNumber(arg(1)) || !isNumber(arg(2)) || std::stoi(arg(1)) < 1 || std::stoi(arg(1)) > 3)
            return "error: netlock <status 1|2|3> <tries>";
        modem.SetCardLock(std::stoi(arg(1)), std::stoi(arg(2)));
        return "ok";
    }
    if (verb == "registration") {
        if (!isNumber(arg(1)))
            return "error: registration <stat> [<lac> <cell>]";
        // Area and cell default separately: "registration 1 22B8" keeps the default cell.
        modem.SetRegistration(
            std::stoi(arg(1)), words.size() > 2 ? arg(2) : "1A2B", words.size() > 3 ? arg(3) : "00C0FFE");
        return "ok";
    }
    if (verb == "signal") {
        if (!isNumber(arg(1)))
            return "error: signal <csq>";
        modem.SetSignal(std::stoi(arg(1)));
        return "ok";
    }
    if (verb == "sms" || verb == "report" || verb == "cbm") {
        if (!isHex(arg(1)))
            return "error: " + verb + " <pdu in hex>";
        if (verb == "sms")
            return modem.DeliverSms(arg(1)) >= 0 ? "ok" : "error: the store is full";
        if (verb == "report")
            modem.SendStatusReport(arg(1));
        else
            modem.SendCellBroadcast(arg(1));
        return "ok";
    }
    if (verb == "ussd") {
        if (arg(1).empty() || !isNumber(arg(2)))
            return "error: ussd <request> <status> <text>";
        modem.SetUssdReply(arg(1), {std::stoi(arg(2)), rest(line, 3), 15});
        return "ok";
    }
    if (verb == "ussd-push") {
        if (!isNumber(arg(1)))
            return "error: ussd-push <status> <text>";
        modem.SendUnsolicited("+CUSD: " + arg(1) + ",\"" + rest(line, 2) + "\",15");
        return "ok";
    }
    if (verb == "unsolicited") {
        const std::string text = rest(line, 1);
        if (text.empty())
            return "error: unsolicited <line>";
        modem.SendUnsolicited(text);
        return "ok";
    }
    if (verb == "pause") {
        if (arg(1).empty() || !isNumber(arg(2)) || !isNumber(arg(3)))
            return "error: pause <command> <offset> <ms>";
        modem.SetReplyPause(arg(1), size_t(std::stoul(arg(2))), std::stoi(arg(3)));
        return "ok";
    }
    if (verb == "pause-unsolicited") {
        if (!isNumber(arg(1)) || !isNumber(arg(2)))
            return "error: pause-unsolicited <offset> <ms>";
        modem.SetUnsolicitedPause(size_t(std::stoul(arg(1))), std::stoi(arg(2)));
        return "ok";
    }
    if (verb == "hangup") {
        modem.HangUp();
        return "ok";
    }
    // The modem is not touched here; the console loop ends on "bye" and raises SIGTERM, which
    // leads to Stop().
    if (verb == "quit")
        return "bye";
    return "error: unknown command " + verb;
}

} // namespace AtModemSimulator
