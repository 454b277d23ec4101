/*
 * Checks how raw modem bytes become logical lines and how single lines are then classified. Join
 * stands in for the port: SplitAtLines cuts a burst into lines, and an AtLineJoiner passes each on
 * or holds it while a text or list is unfinished. The joiner keeps state between lines, so each
 * burst gets its own.
 */
#include "Network/Private/Facilities/AtLineFraming.h"

#include <gtest/gtest.h>

using namespace Tovik::Network::Private::Facilities;

namespace {

// The logical lines of a burst, as the port hands them on.
QStringList Join(const QByteArray& bytes)
{
    AtLineJoiner joiner;
    QStringList logical;
    // Add may return nothing while a text is open, or two lines at once: after "never closed", the
    // OK brings out the broken text and then itself.
    for (const QString& line : SplitAtLines(bytes))
        logical += joiner.Add(line);
    // Text still open when the bytes run out, such as "cut" followed by "short", comes out only
    // here.
    logical += joiner.Flush();
    return logical;
}

}

TEST(AtLineFramingTest, JoinsTextsModemsBreakOverLines)
{
    // Broken USSD texts are joined with a single LF and keep their blank lines, while network
    // lists are joined with nothing between the parts. A final result or a known unsolicited line
    // ends an open text, but a leading plus alone does not: "+7 999 123-45-67" stays part of the
    // menu.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"plain reply", "\r\nOK\r\n", {"OK"}},
        {"USSD menu", "\r\n+CUSD: 1,\"Bal:$100.00 *\r\n1. Top up\r\n\r\n2. Exit\",15\r\nOK\r\n",
            {"+CUSD: 1,\"Bal:$100.00 *\n1. Top up\n\n2. Exit\",15", "OK"}},
        {"USSD broken by LF alone", "+CUSD: 0,\"a\nb\"\n", {"+CUSD: 0,\"a\nb\""}},
        {"USSD whole on one line", "+CUSD: 0,\"a,b\",15\r\n+CREG: 1\r\n", {"+CUSD: 0,\"a,b\",15", "+CREG: 1"}},
        {"final result ends a broken text", "+CUSD: 1,\"never closed\r\nOK\r\n+CSQ: 1,2\r\n",
            {"+CUSD: 1,\"never closed", "OK", "+CSQ: 1,2"}},
        {"text open at the end", "+CUSD: 1,\"cut\r\nshort", {"+CUSD: 1,\"cut\nshort"}},
        {"network list after a comma", "+COPS: (2,\"A\",\"a\",\"1\",7),\r\n(1,\"B\",\"b\",\"2\",2),,(0-4)\r\nOK\r\n",
            {"+COPS: (2,\"A\",\"a\",\"1\",7),(1,\"B\",\"b\",\"2\",2),,(0-4)", "OK"}},
        {"network list inside an entry", "+COPS: (2,\"Long\r\nOp\",\"a\",\"1\",7)\r\n",
            {"+COPS: (2,\"LongOp\",\"a\",\"1\",7)"}},
        {"operator query is whole", "+COPS: 0,2,\"25001\",7\r\n(not a list)\r\n",
            {"+COPS: 0,2,\"25001\",7", "(not a list)"}},
        {"quote in another reply is left alone", "+CMGS: \"x\r\nOK\r\n", {"+CMGS: \"x", "OK"}},
        // A modem in text mode writes a quote inside a USSD text as it stands.
        {"quote inside a text closed before its scheme",
            "+CUSD: 0,\"Your 5\" screen offer: 9.99\",15\r\n+CDS: 25\r\n0006\r\n",
            {"+CUSD: 0,\"Your 5\" screen offer: 9.99\",15", "+CDS: 25", "0006"}},
        {"quote inside a text broken over lines", "+CUSD: 1,\"Your 5\" screen\r\n1. Buy\",15\r\nOK\r\n",
            {"+CUSD: 1,\"Your 5\" screen\n1. Buy\",15", "OK"}},
        {"unsolicited results end a text left open",
            "+CUSD: 0,\"Your 5\" offer\"\r\n+CDS: 25\r\n0006\r\n+CMTI: \"SM\",3\r\n+cmt: ,24\r\n0791\r\n",
            {"+CUSD: 0,\"Your 5\" offer\"", "+CDS: 25", "0006", "+CMTI: \"SM\",3", "+cmt: ,24", "0791"}},
        {"another text ends a text left open", "+CUSD: 0,\"a \"b\r\n+CUSD: 1,\"Menu\r\n1. x\",15\r\n",
            {"+CUSD: 0,\"a \"b", "+CUSD: 1,\"Menu\n1. x\",15"}},
        {"text lines that begin with a plus join", "+CUSD: 1,\"Call\r\n+7 999 123-45-67\r\n+100 MB: 1\",15\r\n",
            {"+CUSD: 1,\"Call\n+7 999 123-45-67\n+100 MB: 1\",15"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Join(c.bytes), c.lines) << c.name;
}

TEST(AtLineFramingTest, AnUnclosedTextIsHandedOnAtItsBound)
{
    AtLineJoiner joiner;
    EXPECT_TRUE(joiner.Add(QStringLiteral("+CUSD: 1,\"open")).isEmpty());
    QStringList out;
    // Starts at 1 because the opening line counts towards the bound. The limit of 1000 only stops
    // the loop should the joiner never let go.
    int added = 1;
    while (out.isEmpty() && added < 1000) {
        out = joiner.Add(QStringLiteral("more"));
        ++added;
    }
    EXPECT_EQ(added, AtLineJoiner::MaxJoinedLines);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out.first().startsWith(QLatin1String("+CUSD: 1,\"open\nmore")));
    // Reaching the bound must also close the text, or the next OK would be swallowed as part of
    // it.
    EXPECT_FALSE(joiner.IsOpen());
    EXPECT_EQ(joiner.Add(QStringLiteral("OK")), QStringList({QStringLiteral("OK")}));
}

TEST(AtLineFramingTest, UnsolicitedKinds)
{
    // Prefixes count only at the start of a line and in either case. The payload is what follows
    // the prefix, and some kinds keep the leading space: " 88" for +CBM, but "1,2,3g" for
    // %NWSTATE. An Other line is returned whole; +CMTI is one of them, although it does end an
    // open text in the joiner.
    const struct
    {
        const char* line;
        AtUnsolicitedKind kind;
        const char* payload;
    } cases[] = {
        {"+CUSD: 0,\"Pushed\",15", AtUnsolicitedKind::Ussd, "0,\"Pushed\",15"},
        {"+cusd:2", AtUnsolicitedKind::Ussd, "2"},
        {"+CBM: 88", AtUnsolicitedKind::CellBroadcast, " 88"},
        {"+CDS: 25", AtUnsolicitedKind::StatusReport, " 25"},
        {"^LTERSRP: -90,-11.5", AtUnsolicitedKind::LteRsrp, " -90,-11.5"},
        {"^HCSQ: \"LTE\",1,2,3,4", AtUnsolicitedKind::Hcsq, " \"LTE\",1,2,3,4"},
        {"%NWSTATE: 1,2,3g", AtUnsolicitedKind::NwState, "1,2,3g"},
        {"*QRMNET: CONNECTED", AtUnsolicitedKind::Qrmnet, "CONNECTED"},
        {"0791AB", AtUnsolicitedKind::Other, "0791AB"},
        {"+CMTI: \"SM\",3", AtUnsolicitedKind::Other, "+CMTI: \"SM\",3"},
        {"x+CUSD: 1", AtUnsolicitedKind::Other, "x+CUSD: 1"},
    };
    for (const auto& c : cases) {
        QString payload;
        EXPECT_EQ(ClassifyUnsolicitedLine(QString::fromLatin1(c.line), &payload), c.kind) << c.line;
        EXPECT_EQ(payload, QLatin1String(c.payload)) << c.line;
    }
}
