#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// Joins the physical lines a modem writes into the logical lines of its replies. Modems break a
// USSD text (an operator menu) over several lines inside its quotes, and a long network list
// over several lines; each is handed on as one line. Any other line passes through as it came,
// and a final or unsolicited result never joins a text.
class AtLineJoiner
{
public:
    // A text is never held longer than this, so a quote the modem never closes cannot swallow
    // the replies that follow it.
    static constexpr int MaxJoinedLines = 32;
    static constexpr int MaxJoinedLength = 4096;

    // One physical line, trimmed (empty lines included); the logical lines it completes.
    QStringList Add(const QString& line);
    // The open text, as it stands, when the read ends.
    QStringList Flush();
    bool IsOpen() const { return !open_.isEmpty(); }

private:
    QString open_;
    int lines_ = 0;
};

// Whether a +CUSD or +COPS line goes on in the next line: a quote left open (a USSD text also
// while the line does not end as its answer does, at a closing quote and the coding scheme), and
// for the network list also an open parenthesis or a trailing comma.
bool IsOpenAtLine(const QString& line);

// Whether bytes the port gave end a line: with S3 or S4 (V.250 sends a line as <text><cr><lf>,
// the echo of a command with <cr> alone), or as the "> " prompt for a PDU (TS 27.005 4.3), the
// one text a modem leaves without a line end.
bool IsWholeAtLine(const QByteArray& bytes);

// The physical lines of a burst of bytes, as the port reads them: split at line feeds, taken as
// Latin-1 and trimmed; a last piece without its line feed is a line too. Empty lines are kept.
QStringList SplitAtLines(const QByteArray& bytes);

// The reports the engine handles when they come outside a reply.
enum class AtUnsolicitedKind
{
    Ussd,
    CellBroadcast,
    StatusReport,
    LteRsrp,
    Hcsq,
    NwState,
    Qrmnet,
    Other
};

// The kind of an unsolicited line and the text after its prefix (the whole line for Other).
AtUnsolicitedKind ClassifyUnsolicitedLine(const QString& line, QString* payload);

// Whether a line begins with the prefix of an unsolicited result a modem sends, handled or not.
bool IsUnsolicitedResultLine(const QString& line);

}
}
}
}
