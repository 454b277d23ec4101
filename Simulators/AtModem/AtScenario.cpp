/*
 * Reads scripted replies from text and tells whether a command fits an entry's pattern. Parsing
 * splits each line at its arrow and cuts the reply into lines; matching is a separate step that
 * keeps no state and works on the stored pattern.
 */
#include "AtScenario.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace AtModemSimulator {

namespace {

std::string trim(const std::string& s)
{
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// "+CSQ: 17,99 | OK" gives two lines. Blank text gives none, while a lone "|" gives two empty
// lines, because the last piece is kept once a bar has been seen.
std::vector<std::string> splitReply(const std::string& reply)
{
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < reply.size(); ++i) {
        if (reply[i] == '\\' && i + 1 < reply.size() && reply[i + 1] == '|') {
            current += '|';
            ++i;
        } else if (reply[i] == '|') {
            lines.push_back(trim(current));
            current.clear();
        } else {
            current += reply[i];
        }
    }
    const std::string last = trim(current);
    if (!last.empty() || !lines.empty())
        lines.push_back(last);
    return lines;
}

} // namespace

std::optional<std::vector<ScenarioEntry>> ParseScenario(const std::string& text, std::string* error)
{
    std::vector<ScenarioEntry> entries;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string content = trim(line);
        if (content.empty() || content[0] == '#')
            continue;
        // The first arrow splits, so a reply may contain "->" but a command cannot. One bad line
        // discards the entries read so far.
        const auto arrow = content.find("->");
        const std::string command = arrow == std::string::npos ? std::string() : trim(content.substr(0, arrow));
        if (command.empty()) {
            if (error)
                *error = "line " + std::to_string(number) + ": expected \"command -> reply\"";
            return std::nullopt;
        }
        entries.push_back({command, splitReply(content.substr(arrow + 2))});
    }
    return entries;
}

bool CommandMatches(const std::string& pattern, const std::string& command)
{
    const std::string p = upper(pattern);
    const std::string c = upper(command);
    // For "AT+C*" the first four characters are compared; a command shorter than the prefix does
    // not match, and a lone "*" matches everything.
    if (!p.empty() && p.back() == '*')
        return c.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
    return p == c;
}

} // namespace AtModemSimulator
