#include "Network/Private/Facilities/AtLineFraming.h"

#include "Network/Private/Facilities/AtPortText.h"
#include "Network/Private/Facilities/AtResponsePatterns.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

bool isUssdLine(const QString& line) { return line.startsWith(QLatin1String("+CUSD:"), Qt::CaseInsensitive); }

bool isNetworkListLine(const QString& line) { return line.startsWith(QLatin1String("+COPS:"), Qt::CaseInsensitive); }

}

bool IsOpenAtLine(const QString& line)
{
    const bool ussd = isUssdLine(line);
    if (!ussd && !isNetworkListLine(line))
        return false;
    bool quoted = false;
    int depth = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('('))
            ++depth;
        else if (!quoted && c == QLatin1Char(')'))
            --depth;
    }
    // A modem that answers in text writes a quote inside the text as it stands, so a USSD text is
    // closed where the line ends as its answer does: at a quote followed by the coding scheme, or
    // at a quote that closes the last one opened.
    if (ussd && line.contains(QLatin1Char('"'))) {
        if (AtResponsePatterns::Matches(QStringLiteral("\"\\s*,\\s*\\d+\\s*$"), line))
            return false;
        return quoted || !line.endsWith(QLatin1Char('"'));
    }
    if (quoted)
        return true;
    return !ussd && (depth > 0 || line.endsWith(QLatin1Char(',')));
}

QStringList AtLineJoiner::Add(const QString& line)
{
    QStringList done;
    if (open_.isEmpty()) {
        if (line.isEmpty())
            return done;
        if (!IsOpenAtLine(line)) {
            done.append(line);
            return done;
        }
        open_ = line;
        lines_ = 1;
        return done;
    }
    // A final result or an unsolicited result inside an open text means the text was broken (or
    // held a quote of its own), not that it goes on: the text goes as it stands and the line
    // starts afresh.
    if (IsAtFinalResult(line) || IsUnsolicitedResultLine(line)) {
        done = Flush();
        done += Add(line);
        return done;
    }
    // The text keeps its line breaks; a network list is one line cut anywhere.
    if (isUssdLine(open_))
        open_ += QLatin1Char('\n');
    open_ += line;
    ++lines_;
    if (!IsOpenAtLine(open_) || lines_ >= MaxJoinedLines || open_.size() >= MaxJoinedLength)
        done = Flush();
    return done;
}

QStringList AtLineJoiner::Flush()
{
    QStringList done;
    if (!open_.isEmpty()) {
        // Line breaks the modem ended the text with are no part of it.
        while (open_.endsWith(QLatin1Char('\n')))
            open_.chop(1);
        done.append(open_);
    }
    open_.clear();
    lines_ = 0;
    return done;
}

bool IsWholeAtLine(const QByteArray& bytes)
{
    if (bytes.endsWith('\n') || bytes.endsWith('\r'))
        return true;
    return bytes.trimmed() == ">";
}

QStringList SplitAtLines(const QByteArray& bytes)
{
    QStringList lines;
    int from = 0;
    while (from < bytes.size()) {
        int end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size() - 1;
        lines.append(QString::fromLatin1(bytes.mid(from, end - from + 1)).trimmed());
        from = end + 1;
    }
    return lines;
}

namespace {

// What a modem sends unasked: the reports the engine handles, then those it leaves to the polls
// (TS 27.005 3.4.1 message and report indications, TS 27.007 registration and ring).
const struct
{
    const char* test;
    const char* prefix; // removed from the line for the payload
    AtUnsolicitedKind kind;
} UnsolicitedKinds[] = {
    {"^\\+CUSD:", "^\\+CUSD:\\s*", AtUnsolicitedKind::Ussd},
    {"^\\+CBM:", "^\\+CBM:", AtUnsolicitedKind::CellBroadcast},
    {"^\\+CDS:", "^\\+CDS:", AtUnsolicitedKind::StatusReport},
    {"^\\^LTERSRP:", "^\\^LTERSRP:", AtUnsolicitedKind::LteRsrp},
    {"^\\^HCSQ:", "^\\^HCSQ:", AtUnsolicitedKind::Hcsq},
    {"^\\%NWSTATE:\\s*", "^\\%NWSTATE:\\s*", AtUnsolicitedKind::NwState},
    {"^\\*QRMNET:\\s*", "^\\*QRMNET:\\s*", AtUnsolicitedKind::Qrmnet},
    {"^\\+CMTI:", nullptr, AtUnsolicitedKind::Other},
    {"^\\+CMT:", nullptr, AtUnsolicitedKind::Other},
    {"^\\+CDSI:", nullptr, AtUnsolicitedKind::Other},
    {"^\\+CBMI:", nullptr, AtUnsolicitedKind::Other},
    {"^\\+CREG:\\s*", nullptr, AtUnsolicitedKind::Other},
    {"^\\+CGREG:\\s*", nullptr, AtUnsolicitedKind::Other},
    {"^\\+CEREG:", nullptr, AtUnsolicitedKind::Other},
    {"^\\+CRING:", nullptr, AtUnsolicitedKind::Other},
    {"^RING$", nullptr, AtUnsolicitedKind::Other},
};

}

AtUnsolicitedKind ClassifyUnsolicitedLine(const QString& line, QString* payload)
{
    for (const auto& k : UnsolicitedKinds) {
        if (k.prefix && AtResponsePatterns::Matches(QString::fromLatin1(k.test), line)) {
            *payload = AtResponsePatterns::RemoveMatch(QString::fromLatin1(k.prefix), line);
            return k.kind;
        }
    }
    *payload = line;
    return AtUnsolicitedKind::Other;
}

bool IsUnsolicitedResultLine(const QString& line)
{
    for (const auto& k : UnsolicitedKinds) {
        if (AtResponsePatterns::Matches(QString::fromLatin1(k.test), line))
            return true;
    }
    return false;
}

}
}
}
}
