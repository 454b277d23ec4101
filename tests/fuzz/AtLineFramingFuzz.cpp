// Bytes from the AT port: split into lines, joined where a modem broke a text or a list, and each
// logical line handled as an unsolicited report or a USSD answer would be.
#include "Network/Private/Facilities/AtLineFraming.h"
#include "Network/Private/Facilities/AtNetworkReplies.h"
#include "Network/Private/Facilities/AtPortText.h"
#include "Network/Private/Facilities/AtUssdReplies.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private::Facilities;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QStringList physical = SplitAtLines(bytes);
    int physicalLength = 0;
    for (const QString& line : physical)
        physicalLength += line.size();

    AtLineJoiner joiner;
    QStringList logical;
    for (const QString& line : physical) {
        logical += joiner.Add(line);
        if (joiner.IsOpen() && IsAtFinalResult(line))
            __builtin_trap(); // a final result never stays inside a text
    }
    logical += joiner.Flush();
    if (joiner.IsOpen())
        __builtin_trap();
    int logicalLength = 0;
    for (const QString& line : logical) {
        // Joining adds at most one line break per line and never makes a line out of nothing.
        if (line.isEmpty() || line.size() > physicalLength + physical.size())
            __builtin_trap();
        logicalLength += line.size();
        // A final or unsolicited result never ends up inside a text.
        const QStringList joined = line.split(QLatin1Char('\n'));
        for (int i = 1; i < joined.size(); ++i) {
            if (IsAtFinalResult(joined[i]) || IsUnsolicitedResultLine(joined[i]))
                __builtin_trap();
        }
        QString payload;
        switch (ClassifyUnsolicitedLine(line, &payload)) {
        case AtUnsolicitedKind::Ussd: {
            const AtUssdReply reply = ParseUssdReply(payload);
            if (!reply.readable && reply.status != AT_USSD_STATUS_Unreadable)
                __builtin_trap();
            break;
        }
        case AtUnsolicitedKind::Hcsq: {
            int rsrp = 0;
            int sinr = 0;
            double rsrq = 0;
            ParseHcsq(payload, &rsrp, &sinr, &rsrq);
            break;
        }
        case AtUnsolicitedKind::Other:
            if (payload != line)
                __builtin_trap();
            break;
        default:
            if (payload.size() > line.size())
                __builtin_trap();
            break;
        }
    }
    if (logicalLength > physicalLength + physical.size())
        __builtin_trap();
    const int answer = PickUssdAnswer(logical);
    if (answer >= logical.size() || answer < -1)
        __builtin_trap();
    QMap<unsigned int, QString> networks;
    ParseCopsList(logical, &networks);
    return 0;
}
