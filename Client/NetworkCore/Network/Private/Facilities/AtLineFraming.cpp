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
    // A final result inside an open text means the text was broken, not that it goes on.
    if (IsAtFinalResult(line)) {
        done = Flush();
        done.append(line);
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

AtUnsolicitedKind ClassifyUnsolicitedLine(const QString& line, QString* payload)
{
    static const struct
    {
        const char* test;
        const char* prefix; // removed from the line for the payload
        AtUnsolicitedKind kind;
    } kinds[] = {
        {"^\\+CUSD:", "^\\+CUSD:\\s*", AtUnsolicitedKind::Ussd},
        {"^\\+CBM:", "^\\+CBM:", AtUnsolicitedKind::CellBroadcast},
        {"^\\+CDS:", "^\\+CDS:", AtUnsolicitedKind::StatusReport},
        {"^\\^LTERSRP:", "^\\^LTERSRP:", AtUnsolicitedKind::LteRsrp},
        {"^\\^HCSQ:", "^\\^HCSQ:", AtUnsolicitedKind::Hcsq},
        {"^\\%NWSTATE:\\s*", "^\\%NWSTATE:\\s*", AtUnsolicitedKind::NwState},
        {"^\\*QRMNET:\\s*", "^\\*QRMNET:\\s*", AtUnsolicitedKind::Qrmnet},
    };
    for (const auto& k : kinds) {
        if (AtResponsePatterns::Matches(QString::fromLatin1(k.test), line)) {
            *payload = AtResponsePatterns::RemoveMatch(QString::fromLatin1(k.prefix), line);
            return k.kind;
        }
    }
    *payload = line;
    return AtUnsolicitedKind::Other;
}

}
}
}
}
