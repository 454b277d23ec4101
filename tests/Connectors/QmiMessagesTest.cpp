/*
 * Checks the QMI message code on fixed byte strings: requests are built and compared as hex, while
 * replies and frames are given as hex and taken apart. The decoders also get input that ends too
 * early or states wrong lengths, where they must stop and say how much they left. The tests need
 * no device and share no state.
 */
#include "Network/Private/Facilities/QmiMessages.h"

#include <gtest/gtest.h>

namespace Qmi = Tovik::Network::Private::Facilities::Qmi;

namespace {

QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

TEST(QmiMessages, TransactionIdsSkipZeroAfterTheWrap)
{
    // Adding one to 0xFFFF wraps to 0 in 16 bits, and 0 is skipped, so the next id is 1, the same
    // as after 0.
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 1}, {1, 2}, {0xFFFE, 0xFFFF}, {0xFFFF, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Qmi::NextTransactionId(c.first)) << c.first;
}

TEST(QmiMessages, RequestsAreEncodedLittleEndian)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QByteArray expected;
    };
    // In "start, all set" the id 0x0102 is written as 0201 and the message id 0x0020 as 2000. The
    // length 0e00 is 14, the sum of three TLVs of 5, 4 and 5 bytes, each made of a type byte, a
    // two-byte length and the value. An empty argument adds no TLV, so "nothing set" has length 0.
    const Case cases[] = {
        {"start, nothing set", Qmi::StartNetworkInterfaceRequest(1, "", "", ""), Hex("00010020000000")},
        {"start, all set", Qmi::StartNetworkInterfaceRequest(0x0102, "ap", "u", "pw"),
            Hex("00020120000e00"
                "1402006170"
                "17010075"
                "1802007077")},
        {"start, password only", Qmi::StartNetworkInterfaceRequest(3, "", "", "x"), Hex("0003002000040018010078")},
        {"stop", Qmi::StopNetworkInterfaceRequest(0xFFFF, 0x11223344), Hex("00ffff2100070001040044332211")},
        {"status", Qmi::GetPktSrvcStatusRequest(9), Hex("00090022000000")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected.toHex(), c.bytes.toHex()) << c.name;
}

TEST(QmiMessages, DecodingStopsAtLengthsPastTheEnd)
{
    // The response is a 7-byte header and two TLVs of 7 bytes, 21 bytes in all; the indication is
    // a header and one TLV of 5 bytes, 12 in all.
    const QByteArray response = Hex("02010020000e0001040078563412"
                                    "02040000000000");
    const QByteArray indication = Hex("04000022000500"
                                      "0102000200");
    struct Case
    {
        const char* name;
        QByteArray data;
        Qmi::Decode result;
        int messages;
        // Bytes from the start of the message that could not be read up to the end of the data. A
        // header that states 64 bytes with 2 present leaves 7 + 2 = 9. A tail shorter than a
        // header is no error, since the rest may still come: 3 bytes are left and the result is
        // Complete.
        int leftover;
    };
    const Case cases[] = {
        {"two in one read", response + indication, Qmi::Decode::Complete, 2, 0},
        {"message longer than the data",
            response
                + Hex("04000022004000"
                      "0102"),
            Qmi::Decode::Malformed, 1, 9},
        {"TLV longer than its message",
            Hex("02010022000400"
                "01ff0001"),
            Qmi::Decode::Malformed, 0, 11},
        {"short tail", response + Hex("040000"), Qmi::Decode::Complete, 1, 3},
        {"empty", QByteArray(), Qmi::Decode::Complete, 0, 0},
        {"header length at its maximum",
            Hex("02010020"
                "00ffff"),
            Qmi::Decode::Malformed, 0, 7},
    };
    for (const Case& c : cases) {
        QList<Qmi::Message> messages;
        // Starts at -1 so that a written 0 can be told from a value never written.
        int leftover = -1;
        EXPECT_EQ(c.result, Qmi::DecodeMessages(c.data, &messages, &leftover)) << c.name;
        EXPECT_EQ(c.messages, messages.size()) << c.name;
        EXPECT_EQ(c.leftover, leftover) << c.name;
    }

    QList<Qmi::Message> both;
    ASSERT_EQ(Qmi::Decode::Complete, Qmi::DecodeMessages(response + indication, &both));
    EXPECT_EQ(Qmi::StartNetworkInterface, both[0].messageId);
    ASSERT_NE(nullptr, Qmi::FindTlv(both[0], 0x01));
    EXPECT_EQ(Hex("78563412"), Qmi::FindTlv(both[0], 0x01)->value);
    EXPECT_EQ(Qmi::FlagIndication, both[1].flags);
}

TEST(QmiMessages, LogTextHidesThePassword)
{
    // The password has 6 bytes, so its TLV ends in 12 stars, two for each byte; type and length
    // stay readable.
    const QByteArray request = Qmi::StartNetworkInterfaceRequest(1, "apn", "user", "secret");
    const QString text = Qmi::LogText(request);
    EXPECT_FALSE(text.contains(QString::fromLatin1(QByteArray("secret").toHex())));
    EXPECT_TRUE(text.contains(QString::fromLatin1(QByteArray("user").toHex())));
    EXPECT_TRUE(text.endsWith("180600************"));
    // Other messages and broken ones are shown as they are, without reading past their end.
    EXPECT_EQ("00090022000000", Qmi::LogText(Qmi::GetPktSrvcStatusRequest(9)));
    // This TLV claims 6 bytes but holds 1, so a single pair of stars is written.
    EXPECT_EQ("00010020000900180600**", Qmi::LogText(Hex("00010020000900180600ff")));
}

TEST(QmiMessages, QmuxFramesAreTakenWhole)
{
    const QByteArray message = Qmi::GetPktSrvcStatusRequest(1);
    const QByteArray frame = Qmi::WrapQmux(Qmi::ServiceWds, 7, message);
    // The length 0c00 is 12 and counts all but the first byte: 5 more header bytes and the 7-byte
    // message.
    EXPECT_EQ(Hex("010c00000107") + message, frame);

    // One whole frame and the first 4 bytes of the next. Taking the frame removes it from the
    // buffer; the 4 bytes stay until more data arrives.
    QByteArray buffer = frame + frame.left(4);
    Qmi::QmuxFrame taken;
    ASSERT_EQ(Qmi::Take::Frame, Qmi::TakeQmuxFrame(&buffer, &taken));
    EXPECT_EQ(7, taken.clientId);
    EXPECT_EQ(Qmi::ServiceWds, taken.service);
    EXPECT_EQ(message, taken.message);
    EXPECT_EQ(Qmi::Take::NeedMore, Qmi::TakeQmuxFrame(&buffer, &taken));
    EXPECT_EQ(4, buffer.size());

    QByteArray noMarker = Hex("550c00000107");
    EXPECT_EQ(Qmi::Take::Bad, Qmi::TakeQmuxFrame(&noMarker, &taken));
    // A length of 2 covers only the length field itself, less than the rest of the header, so no
    // amount of further data could complete the frame.
    QByteArray tooShort = Hex("0102008001");
    EXPECT_EQ(Qmi::Take::Bad, Qmi::TakeQmuxFrame(&tooShort, &taken));
}

TEST(QmiMessages, NamesOfErrorsAndClientIds)
{
    const std::pair<uint16_t, const char*> errors[] = {{0, "QMI_ERR_NONE"}, {14, "QMI_ERR_CALL_FAILED"},
        {17, "QMI_ERR_MISSING_ARG"}, {18, "unknown"}, {19, "QMI_ERR_ARG_TOO_LONG"}, {21, "unknown"},
        {22, "QMI_ERR_INVALID_TX_ID"}, {45, "QMI_ERR_INVALID_DATA_FORMAT"}, {46, "unknown"}, {0xFFFF, "unknown"}};
    for (const auto& e : errors)
        EXPECT_EQ(e.second, Qmi::ErrorName(e.first)) << e.first;

    // The number after the last dash is the client id. It must fit one byte, so 255 is taken,
    // while 256 gives 0, as does a name without a number.
    const std::pair<const char*, int> names[] = {
        {"qmi0-wds-3", 3}, {"qmi0-wds-255", 255}, {"qmi0-wds-256", 0}, {"qmi0", 0}, {"qmi0-wds-", 0}};
    for (const auto& n : names)
        EXPECT_EQ(n.second, Qmi::ClientIdOfServiceFile(n.first)) << n.first;
}

}
