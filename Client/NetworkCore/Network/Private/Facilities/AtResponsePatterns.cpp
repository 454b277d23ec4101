#include "Network/Private/Facilities/AtResponsePatterns.h"

#include <QHash>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

const char* const PatternTexts[] = {
    // port
    "^\\s*OK\\s*$|^\\s*ERROR\\s*$|^\\+CME ERROR:\\s*|^\\+CMS ERROR:\\s*|^\\s*COMMAND NOT SUPPORT"
    "|^\\s*TOO MANY PARAMETERS",
    "^\\s*OK\\s*$",
    "^\\s*ERROR\\s*$",
    "^\\+CME ERROR:\\s*",
    "^\\+CMS ERROR:\\s*",
    // generic
    "\\d+",
    "^OK$",
    // unsolicited reports
    "^\\+CBM:",
    "^\\+CDS:",
    "^\\+CMTI:",
    "^\\+CMT:",
    "^\\+CDSI:",
    "^\\+CBMI:",
    "^\\+CEREG:",
    "^\\+CRING:",
    "^RING$",
    // SIM and PIN
    "^\\+CPIN:\\s*",
    "^\\+CPINR:\\s*",
    "^\\+CRSM:\\s*",
    "^\\+CLCK:\\s*",
    "^ICCID:\\s*",
    // network and registration
    "^\\+COPS:\\s*",
    "^\\+CREG:\\s*",
    "^\\+CGREG:\\s*",
    "^\\+CSQ:\\s*",
    // message storage
    "^\\+CPMS:\\s*",
    // dialect-specific state
    "^\\+XSNT:\\s*",
    "^\\+XPAS:\\s*",
    "^\\+SSND:\\s*",
    // USSD
    "^\\+CUSD:",
    "^\\+CUSD:\\s*",
    "\"\\s*,\\s*\\d+\\s*$",
    "^\\+CUSD:|^ERROR$",
    // SMS sending and reading
    "^\\+CMGS:\\s*",
    "^>\\s*$",
    "^>\\s*$|^\\+CMS ERROR:\\s*",
    "^OK$|^\\+CMS ERROR:\\s*",
    "^\\+CMGR:\\s*",
    "^\\+CSMS:",
    // LTE signal
    "^\\^LTERSRP:",
    "^\\^HCSQ:",
    "^\\+LTERSRP:\\s*",
    "^\\*QRFINFO:\\s*",
    "^\\^LTESCINFO:\\s*",
    // vendor SIM lock
    "^\\^CARDLOCK:\\s*",
    // radio technology and preference
    "^\\^SYSCFG:\\s*",
    "^\\^SYSCFGEX:\\s*",
    "^\\^SYSINFO:\\s*",
    "^\\^SYSINFOEX:\\s*",
    "^\\%IPSYS:\\s*",
    "^\\%NWSTATE:\\s*",
    // vendor PIN counters
    "^\\^CPIN:\\s*",
    // data connection and configuration
    "^\\*QRMNET:\\s*",
    "^\\^QCNCFG:\\s*",
    "^\\^QCNST:\\s*",
    "^\\+PNNM:\\s*",
    "^\\+SYSSEL:\\s*",
    "^\\+ECM:\\s*",
    "^\\^DIALMODE:\\s*",
    // SIM states of the +CPIN reply; the other locks are rare, their patterns are built when a reply names one
    "^READY\\s*$",
    "^SIM PIN\\s*$",
    "^SIM PUK\\s*$",
};

QHash<QString, QRegExp> buildTable()
{
    QHash<QString, QRegExp> table;
    for (const char* text : PatternTexts) {
        const QString pattern = QString::fromLatin1(text);
        table.insert(pattern, QRegExp(pattern, Qt::CaseInsensitive));
    }
    return table;
}

const QHash<QString, QRegExp> Table = buildTable();

}

QRegExp AtResponsePatterns::Get(const QString& text)
{
    const auto it = Table.constFind(text);
    if (it != Table.constEnd())
        return *it;
    // A pattern built on the spot.
    return QRegExp(text, Qt::CaseInsensitive);
}

bool AtResponsePatterns::Contains(const QString& text) { return Table.contains(text); }

bool AtResponsePatterns::Matches(const QString& patternText, const QString& line)
{
    return Get(patternText).indexIn(line) >= 0;
}

QString AtResponsePatterns::RemoveMatch(const QString& patternText, const QString& line)
{
    QRegExp pattern = Get(patternText);
    const int at = pattern.indexIn(line);
    if (at < 0)
        return line;
    QString rest = line;
    rest.remove(at, pattern.matchedLength());
    return rest;
}

}
}
}
}
