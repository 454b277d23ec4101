#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace AtModemSimulator {

// A scenario file holds one "command -> reply" entry per line:
//     AT+CSQ -> +CSQ: 17,99 | OK
// The reply lines are separated by "|" ("\|" is a literal bar) and are sent exactly as written,
// final result included; an empty reply makes the modem stay silent. A command ending in "*"
// matches every command with that prefix; case is ignored. Blank lines and lines starting with
// "#" are skipped.
struct ScenarioEntry
{
    std::string command;
    std::vector<std::string> reply;
};

// The entries, or nullopt with the error text (line number and what is wrong).
std::optional<std::vector<ScenarioEntry>> ParseScenario(const std::string& text, std::string* error = nullptr);

bool CommandMatches(const std::string& pattern, const std::string& command);

} // namespace AtModemSimulator
