#pragma once

#include "AtModem.h"

#include <string>

namespace AtModemSimulator {

// One line of the running program's control console (standard input with --control), so process
// tests and the demo can drive the modem:
//   sim ready|pin|puk|absent|busy|blocked      netlock <status 1|2|3> <tries>
//   registration <stat> [<lac> <cell>]         signal <csq>
//   sms <pdu>   report <pdu>   cbm <pdu>       ussd <request> <status> <text...>
//   ussd-push <status> <text...>               unsolicited <line...>
//   pause <command> <offset> <ms>              pause-unsolicited <offset> <ms>
//   hangup      quit
// (pause: the reply to the command stops for <ms> after its first <offset> bytes; 0 ms removes it;
// pause-unsolicited: every unsolicited result does)
// Returns "ok", "bye" for quit, or "error: " and why.
std::string RunControlCommand(AtModem& modem, const std::string& line);

} // namespace AtModemSimulator
