/*
 * Checks GsmUtils, which turns SMS, USSD and cell-broadcast data into hexadecimal strings and
 * back, against fixed vectors and by round trips. The two directions are tied together by helpers:
 * the user data that EncodeSubmit produces is cut out of its PDU, wrapped into an incoming PDU by
 * deliverPdu and read back by DecodeSmsPdu. Later tests feed the decoder cut, corrupted and random
 * input and check the limits on whatever still decodes. The last ones go one level up, to
 * EncodeSms and DecodeSms, which work on message objects instead of hex fields. Apart from the log
 * test, which switches on the shared Logger and off again, the tests keep no state between them.
 */
#include "Network/Private/Facilities/GsmUtils.h"
#include "Network/Messages/IncomingPartialSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/IncomingSmsStatusReportMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/SmsAddress.h"
#include "System/DateTime.h"
#include "System/Logger.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <random>

using Tovik::Network::Private::Facilities::GsmUtils;

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to sit in the
// namespace of QString, which these macros open when Qt is built inside one. Without it a failed
// comparison would not show the strings as readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// An SMS-DELIVER put together from its fields; `userData` starts with the user-data length octet.
QString deliverPdu(const QString& firstOctet, const QString& originator, const QString& dcs, const QString& userData,
    const QString& timeStamp = "62217031850321")
{
    // The leading "00" is a service-centre address of length zero, and the "00" after the
    // originator is the protocol identifier. The default time stamp has its digits swapped in
    // pairs: 62 21 70 31 85 03 reads 26-12-07 13:58:30, and the zone octet 21 reads 12 quarter
    // hours, or +3 h.
    return "00" + firstOctet + originator + "00" + dcs + timeStamp + userData;
}

// 0B counts 11 digits, not octets; 91 marks an international number, which gives the "+". The
// digits are swapped in pairs and the odd last one is padded with F, so "97" reads 79 and "F7"
// reads 7.
const QString Sender = "0B919799214365F7"; // +79991234567

// SMS-SUBMIT PDUs of a request sent to "0123": the user data starts after 18 digits.
QString userDataOfSubmit(const QString& pdu) { return pdu.mid(18); }

// Takes the parts through the decoder in list order and does not sort by part number, so a wrong
// order from EncodeSubmit shows up as wrong text. First octet 40 sets the header flag, without
// which the concatenation header would be read as text; a single PDU has no header and gets 00.
QString joinParts(const QStringList& submitPdus, const QString& dcs)
{
    QString text;
    for (const QString& pdu : submitPdus) {
        const auto sms =
            GsmUtils::DecodeSmsPdu(deliverPdu(submitPdus.size() > 1 ? "40" : "00", Sender, dcs, userDataOfSubmit(pdu)));
        // EXPECT instead of ASSERT, because a fatal GoogleTest assertion can only be used in a
        // function returning void. The check for a value below is therefore needed before the
        // dereference.
        EXPECT_TRUE(sms.has_value()) << pdu.toStdString();
        if (sms)
            text += sms->text;
    }
    return text;
}

// The character is in neither 7-bit table, so a single one forces the whole text into UCS2. It
// takes one UTF-16 unit, which makes the argument equal to the encoded length in units.
QString ucs2Text(int characters)
{
    return QString(characters, QChar(0x0416)); // Ж
}

} // namespace

TEST(GsmUtils7Bit, PacksAndUnpacksKnownVectors)
{
    // Septets are packed from the low bit up: a=61, b=62, c=63 give 61, then 62>>1 plus the low
    // two bits of 63 on top = F1, then 63>>2 = 18. The second argument is the number of fill bits
    // in front of the first septet.
    EXPECT_EQ(GsmUtils::Encode7Bit("abc", 0), "61F118");
    EXPECT_EQ(GsmUtils::Decode7Bit("61F118", 0), "abc");
    // Ten septets are 70 bits and take nine octets; from the ninth character on, the packing
    // starts a new group of eight septets in seven octets.
    EXPECT_EQ(GsmUtils::Encode7Bit("hellohello", 0), "E8329BFD4697D9EC37");
    EXPECT_EQ(GsmUtils::Decode7Bit("E8329BFD4697D9EC37", 0), "hellohello");
    // € is the escape followed by 101.
    EXPECT_EQ(GsmUtils::Encode7Bit(QString(QChar(0x20AC)), 0), GsmUtils::Encode7Bit(QString(), 0) + "9B32");
    // The length is in septets, not characters: 1 for "a" and 2 each for the euro sign and the two
    // brackets, which need an escape in front.
    EXPECT_EQ(GsmUtils::GetTextLengthFor7Bit(QString("a") + QChar(0x20AC) + "[]"), 7);
}

// Round trip over the full repertoire. The characters are collected by asking IsGoodFor7Bit, so
// the size check below is what catches a table entry that went missing or was added.
TEST(GsmUtils7Bit, EveryTableCharacterSurvivesWithEachFill)
{
    QString all;
    // The range starts at the space, so line feed and carriage return are appended by hand; it
    // ends above 0x20AC so that the euro sign is included.
    for (ushort u = 32; u < 0x2100; ++u) {
        if (GsmUtils::IsGoodFor7Bit(QChar(u)))
            all.append(QChar(u));
    }
    all += "\n\r";
    ASSERT_EQ(all.size(), 127 + 9); // 128 positions less the escape, plus the nine extension characters
    for (int fill = 0; fill < 7; ++fill) {
        const QString decoded = GsmUtils::Decode7Bit(GsmUtils::Encode7Bit(all, fill), fill);
        // Only the front is compared, because the padding can make room for one more septet. The
        // text takes 127 + 2*9 = 145 septets, or 1015 bits; with fill 2 that is 1017 bits in 128
        // octets, leaving seven spare bits that look like a septet.
        EXPECT_EQ(decoded.left(all.size()), all) << "fill " << fill;
    }
}

TEST(GsmUtils7Bit, ClassifiesCharacters)
{
    // These three have codes 0, 1 and 2 in the default table, so a code of zero must not be taken
    // for "not found".
    EXPECT_TRUE(GsmUtils::IsGoodFor7Bit("@\u00A3$"));
    EXPECT_TRUE(GsmUtils::IsGoodFor7Bit(QString(QChar(0x03A9)))); // Ω
    EXPECT_TRUE(GsmUtils::IsGoodFor7Bit(QString(QChar(0x00E7)))); // ç sits at position 9
    // One character outside the tables is enough to make the whole string unfit, whatever comes
    // before it.
    EXPECT_FALSE(GsmUtils::IsGoodFor7Bit(QString("ab") + QChar(0x0416)));
    EXPECT_FALSE(GsmUtils::IsGoodFor7Bit(QString(QChar(0x000C)))); // form feed is left out of the extension table
    // No character fails, so the empty string counts as 7-bit text.
    EXPECT_TRUE(GsmUtils::IsGoodFor7Bit(QString()));
    // A character outside both tables is dropped, an unknown escape adds nothing.
    EXPECT_EQ(GsmUtils::Encode7Bit(QString("a") + QChar(0x0416) + "b", 0), GsmUtils::Encode7Bit("ab", 0));
    EXPECT_EQ(GsmUtils::Decode7Bit(GsmUtils::Encode7Bit("a", 0), 0), "a");
    EXPECT_EQ(GsmUtils::Decode7Bit("1B", 0), ""); // a lone escape at the end
}

TEST(GsmUtilsConversions, Ucs2And8Bit)
{
    // One code point, but two UTF-16 units, D83D and DE00; UCS2 data carries the pair as two
    // ordinary units.
    const QString smile = QString::fromUtf16(u"\U0001F600");
    EXPECT_EQ(GsmUtils::EncodeUcs2("A" + smile), "0041D83DDE00");
    EXPECT_EQ(GsmUtils::DecodeUcs2("0041D83DDE00"), "A" + smile);
    // A zero unit ends the text, and what follows it is dropped; the 8-bit decoder does the same
    // at a zero octet.
    EXPECT_EQ(GsmUtils::DecodeUcs2("004100000042"), "A");
    EXPECT_EQ(GsmUtils::Decode8Bit("41004200"), "A");
    // The literal is split because a \x escape takes in all hexadecimal digits that follow, so
    // "\xE9AB" would be read as one oversized character.
    EXPECT_EQ(GsmUtils::Decode8Bit("E94142"),
        QString::fromLatin1("\xE9"
                            "AB"));
    EXPECT_EQ(GsmUtils::Encode8Bit(QString::fromLatin1("A\xE9")), "41E9");
    EXPECT_EQ(GsmUtils::GetOctet(0x0B), "0B");
    // Digits are swapped in pairs and an odd last digit stays where it is; padding with F is a
    // separate matter.
    EXPECT_EQ(GsmUtils::ReverseOctets("12345"), "21435");
}

TEST(GsmUtilsSubmit, DestinationHeaders)
{
    struct Case
    {
        QString address;
        QString expectedAfterReference;
    };
    // The number of digits and the type come first: 91 with a leading "+", 81 without. Separators
    // are dropped before counting, so the first two rows give the same octets. "*" is coded as A
    // and "#" as B: "*100#" is five digits, A1 00 BF, swapped to 1A 00 FB.
    const Case cases[] = {
        {"+79991234567", "0B919799214365F7"},
        {"+7 999 123-45-67", "0B919799214365F7"},
        {"0123", "04811032"},
        {"*100#", "05811A00FB"},
    };
    for (const Case& c : cases) {
        // The fields are address, text, message reference and whether a status report is wanted.
        GsmUtils::SubmitRequest request{c.address, "Hi", 0x2A, false};
        const QStringList pdus = GsmUtils::EncodeSubmit(request);
        ASSERT_EQ(pdus.size(), 1);
        // 00 leaves the service centre to the default, 01 is a submit without extras and 2A the
        // reference. The closing 0000 is protocol identifier and coding scheme, the latter zero
        // because "Hi" fits 7 bits.
        EXPECT_TRUE(pdus[0].startsWith("00012A" + c.expectedAfterReference + "0000")) << pdus[0].toStdString();
    }
}

TEST(GsmUtilsSubmit, SinglePduEncodings)
{
    const QStringList sevenBit = GsmUtils::EncodeSubmit({"0123", "abc", 7, false});
    ASSERT_EQ(sevenBit.size(), 1);
    // The length octet 03 counts septets here; in the UCS2 case below it counts octets, 04 for two
    // characters.
    EXPECT_EQ(sevenBit[0],
        "00010704811032000003"
        "61F118");

    const QStringList ucs2 = GsmUtils::EncodeSubmit({"0123", QString(QChar(0x0416)) + "a", 7, true});
    ASSERT_EQ(ucs2.size(), 1);
    // First octet 21 is the submit type 01 plus 20 for the status report, and coding scheme 08
    // selects UCS2.
    EXPECT_EQ(ucs2[0],
        "00210704811032000804"
        "04160061");
}

// A PDU holds 140 octets of user data, that is 160 septets or 70 UCS2 units. Splitting costs a
// six-octet header in each part: 48 bits round up to 7 septets, which leaves 153, and 134 octets
// leave 67 units. Neither an escape pair nor a surrogate pair may be cut, so a part can end one
// short.
TEST(GsmUtilsSubmit, SplitsLongTexts)
{
    const QString euro(QChar(0x20AC));
    struct Case
    {
        const char* name;
        QString text;
        QVector<int> partLengths; // characters per part
    };
    // In the straddling row the euro sign would need septets 153 and 154, so it moves on and the
    // second part has 1 + 10 = 11 characters. One "a" fewer and it ends exactly at 153, giving 152
    // characters. In the surrogate row unit 67 would be the first half of the pair, so the parts
    // are 66 and 2 + 5 = 7.
    const Case cases[] = {
        {"160 septets fit one PDU", QString(160, 'a'), {160}},
        {"161 septets make two parts", QString(161, 'a'), {153, 8}},
        {"extension character straddling 152/153 opens the next part", QString(152, 'a') + euro + QString(10, 'b'),
            {152, 11}},
        {"extension character ending at 153 stays", QString(151, 'a') + euro + QString(10, 'b'), {152, 10}},
        {"70 UCS2 characters fit one PDU", ucs2Text(70), {70}},
        {"71 UCS2 characters make 67 and 4", ucs2Text(71), {67, 4}},
        {"surrogate pair is not split", ucs2Text(66) + QString::fromUtf16(u"\U0001F600") + ucs2Text(5), {66, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList pdus = GsmUtils::EncodeSubmit({"0123", c.text, 0x11, false});
        // Has to be fatal: the loop indexes partLengths by PDU and would run past its end if there
        // were too many.
        ASSERT_EQ(pdus.size(), c.partLengths.size());
        // The coding scheme for the wrapped PDU is worked out from the text with the same test
        // that tells 7-bit text apart; a mismatch with the encoder's choice would garble the
        // decoded parts.
        const bool ucs2 = !GsmUtils::IsGoodFor7Bit(c.text);
        QString joined;
        for (int i = 0; i < pdus.size(); ++i) {
            const auto sms = GsmUtils::DecodeSmsPdu(
                deliverPdu(pdus.size() > 1 ? "40" : "00", Sender, ucs2 ? "08" : "00", userDataOfSubmit(pdus[i])));
            ASSERT_TRUE(sms.has_value());
            EXPECT_EQ(sms->text.size(), c.partLengths[i]);
            if (pdus.size() > 1) {
                // 41 is the submit type 01 plus the header flag 40, without a status report
                // request.
                EXPECT_EQ(pdus[i].mid(2, 2), "41");
                EXPECT_EQ(sms->reference, 0x11);
                EXPECT_EQ(sms->partsCount, pdus.size());
                EXPECT_EQ(sms->partNumber, i + 1);
            }
            joined += sms->text;
        }
        EXPECT_EQ(joined, c.text);
    }
}

TEST(GsmUtilsSubmit, DropsTextBeyondFiftyOnePartsAndSaysSo)
{
    // 51 parts of 153 septets hold 7803 characters, so the four of "tail" would need a 52nd part.
    // They are cut off, and the optional second argument reports it.
    const QString text = QString(51 * 153, 'x') + "tail";
    // Starts at the opposite of the expected result, here and in the loop below, so the test
    // passes only if EncodeSubmit really writes the flag.
    bool whole = true;
    const QStringList pdus = GsmUtils::EncodeSubmit({"0123", text, 1, false}, &whole);
    ASSERT_EQ(pdus.size(), 51);
    EXPECT_EQ(joinParts(pdus, "00"), text.left(51 * 153));
    EXPECT_FALSE(whole);

    // Exactly 51 full parts, and a single part, are whole.
    for (const QString& fits : {QString(51 * 153, 'x'), QString(160, 'x'), QString(51 * 67, QChar(0x416))}) {
        whole = false;
        GsmUtils::EncodeSubmit({"0123", fits, 1, false}, &whole);
        EXPECT_TRUE(whole) << fits.size();
    }
}

TEST(GsmUtilsSubmit, StatusReportRequestMarksEveryPart)
{
    const QStringList pdus = GsmUtils::EncodeSubmit({"0123", QString(200, 'a'), 9, true});
    ASSERT_EQ(pdus.size(), 2);
    for (const QString& pdu : pdus) {
        // 61 is submit 01, status report 20 and header flag 40 together, followed by the reference
        // 09.
        EXPECT_EQ(pdu.mid(2, 4), "6109");
        // Digits 18 and 19 are the length octet, so the header starts at 20: length 05, element
        // 00, its length 03, reference 09, count 02. The part number after it differs between the
        // PDUs and is left out.
        EXPECT_EQ(pdu.mid(20, 10), "0500030902");
    }
}

// Covers address types, coding schemes and header layouts. The three numbers at the end of a row
// are zero when the message carries no concatenation element.
TEST(GsmUtilsDeliver, DecodesRealWorldShapes)
{
    const QString smile = QString::fromUtf16(u"\U0001F600");
    struct Case
    {
        const char* name;
        QString pdu;
        QString address;
        QString text;
        int reference, partsCount, partNumber;
    };
    // With a header, 7-bit text starts at the next septet boundary, and the length octet counts
    // the header's septets too. A six-octet header is 48 bits, so one fill bit and 7 septets, plus
    // 3 for "abc" = 0A. Seven octets are exactly 8 septets, so no fill and 0B. Ten octets are 80
    // bits, so four fill bits and 12 septets, giving 0F. An alphanumeric sender's length counts
    // half octets: "Info" is 28 bits, hence 07.
    const Case cases[] = {
        {"7-bit with service-centre address",
            "07919761989901F0"
            "04" + Sender
                + "0000"
                  "62217031850321"
                  "0AE8329BFD4697D9EC37",
            "+79991234567", "hellohello", 0, 0, 0},
        {"national sender",
            deliverPdu("04", "0A819021111111", "00",
                "03"
                "61F118"),
            "0912111111", "abc", 0, 0, 0},
        {"alphanumeric sender",
            deliverPdu("04", "07D0" + GsmUtils::Encode7Bit("Info", 0), "00",
                "03"
                "61F118"),
            "Info", "abc", 0, 0, 0},
        {"7-bit with 8-bit reference and fill bit",
            deliverPdu("44", Sender, "00",
                "0A"
                "050003A70201"
                "C2E231"),
            "+79991234567", "abc", 0xA7, 2, 1},
        {"7-bit with 16-bit reference",
            deliverPdu("40", Sender, "00",
                "0B"
                "06080412340302"
                "61F118"),
            "+79991234567", "abc", 0x1234, 3, 2},
        {"7-bit with unknown element before the reference",
            deliverPdu("40", Sender, "00",
                "0F"
                "090A02AB000003030101"
                    + GsmUtils::Encode7Bit("abc", 4)),
            "+79991234567", "abc", 3, 1, 1},
        {"UCS2 with surrogate pair",
            deliverPdu("04", Sender, "08",
                "06"
                "0041D83DDE00"),
            "+79991234567", "A" + smile, 0, 0, 0},
        {"UCS2 with reference",
            deliverPdu("44", Sender, "08",
                "08"
                "0500030501010416"),
            "+79991234567", QString(QChar(0x0416)), 5, 1, 1},
        {"8-bit with header keeps every character",
            deliverPdu("44", Sender, "04",
                "09"
                "0500030102024142FF"),
            "+79991234567", QString::fromLatin1("AB\xFF"), 1, 2, 2},
        {"message-waiting group is 7-bit",
            deliverPdu("04", Sender, "C8",
                "03"
                "61F118"),
            "+79991234567", "abc", 0, 0, 0},
        {"group F without bit 2 is 7-bit",
            deliverPdu("04", Sender, "F1",
                "03"
                "61F118"),
            "+79991234567", "abc", 0, 0, 0},
        {"group F with bit 2 is 8-bit",
            deliverPdu("04", Sender, "F4",
                "02"
                "4142"),
            "+79991234567", "AB", 0, 0, 0},
        {"reserved alphabet gives no text",
            deliverPdu("04", Sender, "0C",
                "02"
                "4142"),
            "+79991234567", "", 0, 0, 0},
        {"lower-case hex",
            deliverPdu("04", "0b919799214365f7", "00",
                "03"
                "61f118"),
            "+79991234567", "abc", 0, 0, 0},
        {"empty text", deliverPdu("04", Sender, "00", "00"), "+79991234567", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sms = GsmUtils::DecodeSmsPdu(c.pdu);
        ASSERT_TRUE(sms.has_value()) << c.pdu.toStdString();
        EXPECT_EQ(sms->type, GsmUtils::MESSAGE_TYPE_Deliver);
        EXPECT_EQ(sms->address, c.address);
        EXPECT_EQ(sms->text, c.text);
        EXPECT_EQ(sms->reference, c.reference);
        EXPECT_EQ(sms->partsCount, c.partsCount);
        EXPECT_EQ(sms->partNumber, c.partNumber);
    }
}

// Whole SMS-DELIVERs from +491701234567 (no service centre), octets as TS 23.038 and 23.040 lay
// them out; each was once lost, cut or sent back to a wrong number.
TEST(GsmUtilsDeliver, ReadsWhatTheStandardsAllow)
{
    struct Case
    {
        const char* name;
        QString pdu;
        QString address;
        QString text;
        int partsCount;
    };
    // The two single-shift rows differ only in the language octet. Their length 13 is 19 septets:
    // 5 for the four-octet header and 14 for 13 characters, as the "ş" takes an escape. For a
    // language without a table the escaped code falls back to the plain "s".
    const Case cases[] = {
        // 23.040 9.2.3.24.1: a concatenation element that cannot be right is ignored.
        {"part number zero", "00440C9194711032547600004230513154034017050003050300E061391DE4AEB7C56539485F96BF01",
            "+491701234567", "part number zero", 0},
        {"part number above the count",
            "00440C9194711032547600004230513154034017050003050304E061391DE4AEB7C56539C8FCAECB01", "+491701234567",
            "part number four", 0},
        {"no parts", "00440C919471103254760000423051315403400F050003050001DC6F103C2CA7CF01", "+491701234567",
            "no parts", 0},
        // 23.038 6.2.1.1: an escaped code with no extension character shows its default-table
        // character, ESC ESC a space; ESC 0x0A is a form feed.
        {"escape before A", "00040C9194711032547600004230513154034004E14D500C", "+491701234567", "aAb", 0},
        {"escape escape", "00040C9194711032547600004230513154034004E1CD460C", "+491701234567", "a b", 0},
        {"form feed", "00040C9194711032547600004230513154034004E18D420C", "+491701234567", "a\fb", 0},
        // 23.038 A.2.1: the Turkish single-shift table (element 0x24, language 1) holds the ş.
        {"Turkish single shift", "00440C9194711032547600004230513154034013032401016896E5E8B0380CDACCCBEBB21C",
            "+491701234567", QString::fromUtf8("Merhaba şeker"), 0},
        {"single shift of a language not known here",
            "00440C9194711032547600004230513154034013032401026896E5E8B0380CDACCCBEBB21C", "+491701234567",
            "Merhaba seker", 0},
        // 23.040 9.1.2.5: the type of number is bits 6-4; 001 is international with any plan.
        {"international, unknown plan", "00040C9094711032547600004230513154034002E834", "+491701234567", "hi", 0},
        {"international, national plan", "00040C9894711032547600004230513154034002E834", "+491701234567", "hi", 0},
        {"national number", "00040CA194711032547600004230513154034002E834", "491701234567", "hi", 0},
        {"unknown type", "00040C8194711032547600004230513154034002E834", "491701234567", "hi", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sms = GsmUtils::DecodeSmsPdu(c.pdu);
        EXPECT_TRUE(sms.has_value());
        // Goes on to the next row instead of ending the test, so one undecodable PDU does not hide
        // the results of the others.
        if (!sms)
            continue;
        EXPECT_EQ(sms->address, c.address);
        EXPECT_EQ(sms->text, c.text);
        EXPECT_EQ(sms->partsCount, c.partsCount);
        // Part number and reference are cleared along with the count, so a caller never sees half
        // of an ignored element.
        EXPECT_EQ(sms->partNumber, 0);
        EXPECT_EQ(sms->reference, 0);
    }
    // Delivered as a simple message, so the store shows it.
    const auto message =
        GsmUtils::DecodeSms("00440C9194711032547600004230513154034017050003050300E061391DE4AEB7C56539485F96BF01");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->GetKind(), Tovik::Network::MESSAGE_KIND_IncomingSimpleSms);
    EXPECT_EQ(message->GetContent(), "part number zero");
}

// The stamp carries local time and the zone apart; decoding must keep both, not convert one into
// the other.
TEST(GsmUtilsDeliver, TimeStampsKeepWallClockAndZone)
{
    struct Case
    {
        QString zoneOctet;
        int offsetMinutes;
    };
    // The zone octet is two swapped digits counting quarter hours, and bit 3 of the octet is the
    // minus sign. 0A: the low half A is the sign plus 2 tens, the high half 0 units, so -20
    // quarters = -300 minutes. 3A is -23 quarters = -345, and 22 is +22 quarters = 330.
    const Case cases[] = {{"21", 180}, {"0A", -300}, {"00", 0}, {"3A", -345}, {"22", 330}};
    for (const Case& c : cases) {
        const auto sms = GsmUtils::DecodeSmsPdu(deliverPdu("04", Sender, "00",
            "03"
            "61F118",
            "622112703185" + c.zoneOctet));
        ASSERT_TRUE(sms.has_value());
        EXPECT_EQ(sms->timeStamp.date(), QDate(2026, 12, 21));
        EXPECT_EQ(sms->timeStamp.time(), QTime(7, 13, 58));
        EXPECT_EQ(sms->timeStamp.offsetFromUtc(), c.offsetMinutes * 60) << c.zoneOctet.toStdString();
        // UTC is the local time less the offset, hence the negated seconds; a sign error would
        // pass the wall-clock checks above but not this one.
        EXPECT_EQ(sms->timeStamp.toUTC(),
            QDateTime(QDate(2026, 12, 21), QTime(7, 13, 58), Qt::UTC).addSecs(-c.offsetMinutes * 60));
    }
}

TEST(GsmUtilsDeliver, StatusReport)
{
    // After the service centre come first octet 06, reference 2A, recipient, the time the centre
    // took the message, the discharge time and the status. There is no text.
    const QString pdu = "07919761989901F0"
                        "06"
                        "2A"
                        "0B919799214365F7"
                        "62217031850321"
                        "62217031950321"
                        "00";
    EXPECT_EQ(GsmUtils::GetMessageType(pdu), GsmUtils::MESSAGE_TYPE_StatusReport);
    const auto sms = GsmUtils::DecodeSmsPdu(pdu);
    ASSERT_TRUE(sms.has_value());
    EXPECT_EQ(sms->type, GsmUtils::MESSAGE_TYPE_StatusReport);
    EXPECT_EQ(sms->reference, 0x2A);
    EXPECT_EQ(sms->address, "+79991234567");
    // QDateTime compares instants, so this covers clock time and zone at once.
    EXPECT_EQ(sms->timeStamp, QDateTime(QDate(2026, 12, 7), QTime(13, 58, 30), Qt::OffsetFromUTC, 3 * 3600));
    EXPECT_EQ(sms->dischargeTime.time(), QTime(13, 59, 30));
    EXPECT_EQ(sms->status, 0);
}

TEST(GsmUtilsDeliver, SubmitIsNotDecoded)
{
    // GetMessageType still recognises an outgoing PDU, while DecodeSmsPdu gives no value for it:
    // its fields lie in another order than those of incoming PDUs.
    const QString pdu = GsmUtils::EncodeSubmit({"0123", "abc", 7, false})[0];
    EXPECT_EQ(GsmUtils::GetMessageType(pdu), GsmUtils::MESSAGE_TYPE_Submit);
    EXPECT_FALSE(GsmUtils::DecodeSmsPdu(pdu).has_value());
}

TEST(GsmUtilsDeliver, RejectsMalformedPdus)
{
    struct Case
    {
        const char* name;
        QString pdu;
    };
    // A wrong structure loses the whole message, unlike a well-formed concatenation element with
    // impossible numbers, which is only ignored. The two over-long rows carry 141 octets of data,
    // enough for 161 septets as well as for 141 octets, so it is the limit that rejects them and
    // not missing data.
    const Case cases[] = {
        {"8-bit reference element of length 4",
            deliverPdu("44", Sender, "00",
                "0B"
                "060004A7020100"
                "61F118")},
        {"header longer than the user data",
            deliverPdu("44", Sender, "04",
                "03"
                "080102")},
        {"element longer than the header",
            deliverPdu("44", Sender, "04",
                "04"
                "03000901")},
        {"7-bit header longer than the septet count",
            deliverPdu("44", Sender, "00",
                "02"
                "050003A7")},
        {"user-data length above 160 septets", deliverPdu("04", Sender, "00", "A1" + QString(282, 'A'))},
        {"user-data length above 140 octets", deliverPdu("04", Sender, "04", "8D" + QString(282, 'A'))},
        {"not hexadecimal",
            deliverPdu("04", Sender, "00",
                "03"
                "61G118")},
        {"empty", ""},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(GsmUtils::DecodeSmsPdu(c.pdu).has_value()) << c.name;
}

TEST(GsmUtilsDeliver, TruncationAtEveryOffsetFails)
{
    // Each PDU ends with the last octet its own length fields call for, so any shorter prefix must
    // lack something. Append nothing to them, or the cut versions could still be complete.
    const QString pdus[] = {
        "07919761989901F0"
        "04" + Sender
            + "0000"
              "62217031850321"
              "0AE8329BFD4697D9EC37",
        deliverPdu("04", "07D0" + GsmUtils::Encode7Bit("Info", 0), "00",
            "03"
            "61F118"),
        deliverPdu("40", Sender, "00",
            "0B"
            "06080412340302"
            "61F118"),
        deliverPdu("44", Sender, "08",
            "08"
            "0500030501010416"),
        deliverPdu("44", Sender, "04",
            "09"
            "0500030102024142FF"),
        "07919761989901F0"
        "06"
        "2A"
        "0B919799214365F7"
        "62217031850321"
        "62217031950321"
        "00",
    };
    for (const QString& pdu : pdus) {
        // The full PDU has to decode first; otherwise the failures of its prefixes would prove
        // nothing.
        ASSERT_TRUE(GsmUtils::DecodeSmsPdu(pdu).has_value()) << pdu.toStdString();
        // Steps by single digits, so prefixes that end in half an octet are tried as well as the
        // empty one.
        for (int length = 0; length < pdu.size(); ++length)
            EXPECT_FALSE(GsmUtils::DecodeSmsPdu(pdu.left(length)).has_value()) << pdu.left(length).toStdString();
    }
}

// Overwrites one octet at a time, 30 octets with five values each. Decoding may succeed or fail;
// what counts is that a reported part number lies between 1 and the count, since code that
// assembles parts can index by it.
TEST(GsmUtilsDeliver, CorruptedOctetsNeverBreakTheRules)
{
    const QString pdu = deliverPdu("40", Sender, "00",
        "0B"
        "06080412340302"
        "61F118");
    for (const char* value : {"00", "FF", "7F", "80", "05"}) {
        for (int i = 0; i + 1 < pdu.size(); i += 2) {
            QString corrupted = pdu;
            // Two digits are replaced by two, so the PDU keeps its length and only its meaning
            // changes.
            corrupted.replace(i, 2, value);
            const auto sms = GsmUtils::DecodeSmsPdu(corrupted);
            if (sms && sms->partsCount != 0) {
                EXPECT_GE(sms->partNumber, 1);
                EXPECT_LE(sms->partNumber, sms->partsCount);
            }
        }
    }
}

TEST(GsmUtilsDeliver, RandomBytesNeverBreakTheRules)
{
    // The fixed seed makes each run see the same inputs, since the standard defines the sequence
    // of mt19937; a failure can be repeated.
    std::mt19937 random(12);
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes(int(random() % 60), '\0');
        for (char& b : bytes)
            b = char(random());
        if (round % 2 && !bytes.isEmpty())
            bytes[0] = 0; // no service-centre address, so the rest is read as a PDU
        const QString hex = QString::fromLatin1(bytes.toHex());
        const auto sms = GsmUtils::DecodeSmsPdu(hex);
        if (sms) {
            ++decoded;
            // 160 is the septet limit of one PDU. An escape pair gives one character, so the text
            // can be shorter than the septet count but not longer.
            EXPECT_LE(sms->text.size(), 160);
            if (sms->partsCount != 0) {
                EXPECT_GE(sms->partNumber, 1);
                EXPECT_LE(sms->partNumber, sms->partsCount);
            }
        }
        const auto page = GsmUtils::DecodeCbs(hex);
        // A page needs its six leading octets, 12 digits, and nothing more. The input here is
        // valid hexadecimal by construction, so length alone decides.
        EXPECT_EQ(page.has_value(), hex.size() >= 12);
    }
    EXPECT_GT(decoded, 100); // enough inputs get past the length checks to exercise the rest
}

TEST(GsmUtilsUssd, DecodesByCodingScheme)
{
    struct Case
    {
        int dcs;
        QString data;
        QString expected;
    };
    // 0x11 puts a language code in front of UCS2 text: "en" packed into the two octets 6537, which
    // are skipped. 0x10 does the same in 7 bits, with three septets "en" and CR. For schemes that
    // cannot be read, each digit becomes a question mark, so "4142" gives four. Under 0x0F, 0xF0
    // and 0x1F these rows expect the data back as it came.
    const Case cases[] = {
        {0x0F, "Balance 10", "Balance 10"},
        {0x11, "653700480069", "Hi"},
        {0x10, GsmUtils::Encode7Bit("en\rHello", 0), "Hello"},
        {0x48, "04170434", QString(QChar(0x0417)) + QChar(0x0434)},
        {0x44, "4142", "AB"},
        {0x60, "4142", "????"},
        {0x99, "0041", "A"},
        {0xD0, "41", "??"},
        {0xE0, "41", "??"},
        {0xF4, "41E9", QString::fromLatin1("A\xE9")},
        {0xF0, "41", "41"},
        {0x1F, "41", "41"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GsmUtils::DecodeUssd(c.data, c.dcs), c.expected) << std::hex << c.dcs;
}

// TS 23.038 6.1.2.3.1: seven spare bits at the end of a USSD string hold a CR, which the receiver
// drops; a wanted CR on an octet boundary is doubled.
TEST(GsmUtilsUssd, PacksLikeTheNetwork)
{
    struct Case
    {
        QString text;
        QString packed;
    };
    // Seven spare bits are left when the count of septets is 7 modulo 8. "*100*1#" is 49 bits in
    // seven octets, so the last one is the top bit of "#", 0, below CR shifted by one: 0D<<1 = 1A.
    // "Balance" ends in 1B because the top bit of "e" is 1. "*100#" leaves only five spare bits,
    // which stay zero.
    const Case cases[] = {
        {"*100#", "AA180C3602"},
        {"*100*1#", "AA180CA68A8D1A"},
        {"*100*1*2*3*4*5#", "AA180CA68AA964AA998AA6AA8D1A"},
        {"*111*222*333*444*555*6#", "AA582CA692C964AAD96CA6A2D168AA5AADA6B28D1A"},
        {"Balance", "C2303BEC1E971B"},
        {"Your balance: 5", "D9775D0E1287D961F7B8AC03D51A"},
        {"Balance: 12.50 EUR left", "C2303BEC1E9775A098CC5583818A5529885D36D31B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GsmUtils::EncodeUssd7Bit(c.text), c.packed) << c.text.toStdString();
        EXPECT_EQ(GsmUtils::DecodeUssd7Bit(c.packed), c.text) << c.packed.toStdString();
    }
    // Eight septets ending in a wanted CR: a second CR follows, and the receiver keeps both.
    EXPECT_EQ(GsmUtils::EncodeUssd7Bit("abcdefg\r"), "61F1985C369F1B0D");
    EXPECT_EQ(GsmUtils::DecodeUssd7Bit("61F1985C369F1B0D"), "abcdefg\r\r");
    // Zero padding is read as it stands: the "@" the network would have seen.
    EXPECT_EQ(GsmUtils::DecodeUssd7Bit("AA180CA68A8D00"), "*100*1#@");
}

TEST(GsmUtilsCbs, DecodesPages)
{
    // The text is 13 septets; three CRs bring it to 16, exactly 14 octets. All the trailing CRs
    // are padding and must go, not only the last one.
    const QString packed = GsmUtils::Encode7Bit("Storm warning\r\r\r", 0);
    // Four octets of page header are followed by the coding scheme and the page octet, then the
    // text. Scheme 0F means packed septets here, whereas DecodeUssd returned such data as it came.
    EXPECT_EQ(GsmUtils::DecodeCbs("40001032"
                                  "0F"
                                  "11"
                  + packed),
        "Storm warning");
    EXPECT_EQ(GsmUtils::DecodeCbs("40001032"
                                  "48"
                                  "11"
                                  "04170434"),
        QString(QChar(0x0417)) + QChar(0x0434));
    EXPECT_EQ(GsmUtils::DecodeCbs("40001032"
                                  "11"
                                  "11"
                                  "653700480069"),
        "Hi");
    EXPECT_FALSE(GsmUtils::DecodeCbs("40001032"
                                     "0F")
                     .has_value());
    // Long enough at 12 digits, so it is the "Z" that makes it fail.
    EXPECT_FALSE(GsmUtils::DecodeCbs("4000103Z0F11").has_value());
}

TEST(GsmUtilsAt, UnquotesFields)
{
    struct Case
    {
        QString field;
        QString expected;
    };
    // Blanks outside the quotes go, and reading stops at the closing quote, so a second field is
    // ignored. A backslash and two hexadecimal digits stand for one character: \41 is "A". An
    // escape cut off after one digit is dropped, while one with a bad second digit gives "@". Text
    // made only of digits is not taken for hexadecimal.
    const Case cases[] = {
        {" \"AB\\41C\" ", "ABAC"},
        {"\"first\",\"second\"", "first"},
        {"plain", "plain"},
        {"\"ab\\4", "ab"},
        {"\"\\4z\"", "@"},
        {"\"98101030\"", "98101030"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GsmUtils::UnquoteAtString(c.field), c.expected) << c.field.toStdString();
}

TEST(GsmUtilsAt, GeneratesMessageReferences)
{
    // The time is passed in instead of read from the clock, which makes the results repeatable.
    // Each of them fits the single reference octet of a PDU.
    EXPECT_EQ(GsmUtils::GenerateMessageReference(QTime(12, 25, 7)), 69);
    EXPECT_EQ(GsmUtils::GenerateMessageReference(QTime(0, 5, 0)), 180);
    EXPECT_EQ(GsmUtils::GenerateMessageReference(QTime(0, 59, 59)), 244);
    EXPECT_EQ(GsmUtils::GenerateMessageReference(QTime(0, 10, 3)), 4);
}

TEST(GsmUtilsAt, NormalizesAddresses)
{
    EXPECT_EQ(GsmUtils::NormalizePhoneNumber("+7 (999) 123-45-67 *#"), "+79991234567*#");
    // Only the last seven digits are compared, so the same number written with +7 and with 8 in
    // front matches. Shorter numbers and names stay whole.
    EXPECT_EQ(GsmUtils::NormalizeAddressForComparison("+7 999 123-45-67"), "1234567");
    EXPECT_EQ(GsmUtils::NormalizeAddressForComparison("8 999 123 45 67"), "1234567");
    EXPECT_EQ(GsmUtils::NormalizeAddressForComparison("900"), "900");
    EXPECT_EQ(GsmUtils::NormalizeAddressForComparison("Info"), "Info");
    // An empty string passes as a phone number although it cannot be sent to, so this check does
    // not replace IsSendableSmsAddress.
    EXPECT_TRUE(GsmUtils::IsPhoneNumber(""));
    EXPECT_FALSE(GsmUtils::IsPhoneNumber("MTS 1"));
}

// TS 23.040 9.1.2.5: an address value of at most 20 digits; no letters, a "+" only in front.
TEST(GsmUtilsAt, TellsAddressesAnSmsCanCarry)
{
    // The limit of 20 counts digits only: the "+" and separators are free.
    for (const char* good : {"+79991234567", "+7 (999) 123-45-67", "0123", "*100#", "12345678901234567890",
             "+12345678901234567890", "900/1,2.3"})
        EXPECT_TRUE(Tovik::Network::IsSendableSmsAddress(good)) << good;
    for (const char* bad : {"", " + ", "1-800-FLOWERS", "Info", "123456789012345678901", "+12345678901234567890123",
             "12+34", "++7999", "7999;1"})
        EXPECT_FALSE(Tovik::Network::IsSendableSmsAddress(QString::fromUtf8(bad))) << bad;
    // An address that cannot be coded gives an empty list instead of a PDU to some other number;
    // callers have to check for it before using the first element.
    EXPECT_TRUE(GsmUtils::EncodeSubmit({"1-800-FLOWERS", "Hi", 1, false}).isEmpty());
    EXPECT_TRUE(GsmUtils::EncodeSubmit({"Info", "Hi", 1, false}).isEmpty());
    // 20 digits fill the ten octets of the field.
    const QStringList pdus = GsmUtils::EncodeSubmit({"+12345678901234567890", "Hi", 1, false});
    // 14 is 20 in hexadecimal, the digit count; with an even count no F is added.
    ASSERT_EQ(pdus.size(), 1);
    EXPECT_TRUE(pdus[0].startsWith("000101"
                                   "1491"
                                   "21436587092143658709"
                                   "0000"))
        << pdus[0].toStdString();
}

TEST(GsmUtilsLog, ReportsWhatItCannotCode)
{
    QTemporaryDir folder;
    Tovik::System::Logger* logger = Tovik::System::Logger::GetInstance();
    logger->SetFilename(folder.filePath("gsm.log"));
    logger->SetLogEnabled(true);
    GsmUtils::Encode7Bit(QString("a") + QChar(0x0416), 0);
    // 9B00 unpacks to septets 1B and 01: the top bit of 9B becomes the lowest bit of the second
    // one. That is why the log names code 1.
    GsmUtils::Decode7Bit("9B00", 0); // escape followed by a septet with no extension character
    GsmUtils::DecodeUssd("4142", 0x60);
    // The Logger is shared, so it is switched off before other tests run, and Flush must report
    // success before the file is read, or lines could still be missing.
    logger->SetLogEnabled(false);
    ASSERT_TRUE(logger->Flush(10000));
    QFile file(folder.filePath("gsm.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(
        log.contains(QString("WARN  GsmUtils: could not encode a character to 7 bit encoding: ") + QChar(0x0416)))
        << log.toStdString();
    EXPECT_TRUE(log.contains("WARN  GsmUtils: unknown escaped 7-bit GSM character with code 1")) << log.toStdString();
    EXPECT_TRUE(log.contains("ERROR GsmUtils: cannot uncompress message: 4142")) << log.toStdString();
}

TEST(GsmUtilsRecords, EncodesAnOutgoingMessage)
{
    const auto message = QSharedPointer<Tovik::Network::Messages::OutgoingSmsMessage>::create();
    message->SetAddress("+7 999 123-45-67");
    message->SetContent(QString(200, 'a'));
    message->SetMessageReference(0x10A); // one octet goes on the wire
    message->SetStatusReportRequired(true);
    const QStringList pdus = GsmUtils::EncodeSms(message);
    // EncodeSms has to equal EncodeSubmit with the cleaned address and the low octet of the
    // reference: 0x10A becomes 0A.
    EXPECT_EQ(pdus, GsmUtils::EncodeSubmit({"+79991234567", QString(200, 'a'), 0x0A, true}));
    ASSERT_EQ(pdus.size(), 2);
    EXPECT_TRUE(pdus[1].startsWith("00610A0B919799214365F70000"));
    // A null message gives an empty list, the same answer as an address that cannot be coded.
    EXPECT_TRUE(GsmUtils::EncodeSms(nullptr).isEmpty());
}

TEST(GsmUtilsRecords, DecodesIntoMessageKinds)
{
    using namespace Tovik::Network;
    using Tovik::System::DateTime;
    // The expected value holds the local time of the stamp without its zone; message objects keep
    // only that.
    const DateTime stamp(true, 2026, 12, 7, 13, 58, 30);

    const auto simple = GsmUtils::DecodeSms(deliverPdu("04", Sender, "00",
        "03"
        "61F118"));
    ASSERT_TRUE(simple);
    // The kind is checked fatally before each staticCast, which does no check of its own and would
    // hand out a wrong type.
    ASSERT_EQ(simple->GetKind(), MESSAGE_KIND_IncomingSimpleSms);
    EXPECT_EQ(simple->GetAddress(), "+79991234567");
    EXPECT_EQ(simple->GetContent(), "abc");
    EXPECT_EQ(simple->GetTimeStamp().GetValue(), stamp.GetValue());
    const auto simpleSms = simple.staticCast<Messages::IncomingSimpleSmsMessage>();
    EXPECT_EQ(simpleSms->GetMessageReference(), 0);
    // A message without concatenation counts as one part here, although DecodeSmsPdu reports a
    // partsCount of 0 for it.
    ASSERT_EQ(simpleSms->GetPartsCount(), 1);
    EXPECT_EQ(simpleSms->GetPartTimeStamp(0).GetValue(), stamp.GetValue());

    // Only the zone differs: the same local time.
    const auto west = GsmUtils::DecodeSms(deliverPdu("04", Sender, "00",
        "03"
        "61F118",
        "6221703185038A"));
    ASSERT_TRUE(west);
    EXPECT_EQ(west->GetTimeStamp().GetValue(), stamp.GetValue());

    const auto partial = GsmUtils::DecodeSms(deliverPdu("40", Sender, "00",
        "0B"
        "06080412340302"
        "61F118"));
    ASSERT_TRUE(partial);
    ASSERT_EQ(partial->GetKind(), MESSAGE_KIND_IncomingPartialSms);
    const auto part = partial.staticCast<Messages::IncomingPartialSmsMessage>();
    // The 16-bit reference arrives whole and is not cut to one octet as on the sending side.
    EXPECT_EQ(part->GetMessageReference(), 0x1234);
    EXPECT_EQ(part->GetPartsCount(), 3);
    EXPECT_EQ(part->GetPartNumber(), 2);
    EXPECT_EQ(part->GetContent(), "abc");

    const auto report = GsmUtils::DecodeSms("0006"
                                            "2A"
                                            "0B919799214365F7"
                                            "62217031850321"
                                            "62217031950321"
                                            "46");
    ASSERT_TRUE(report);
    ASSERT_EQ(report->GetKind(), MESSAGE_KIND_IncomingSmsStatusReport);
    const auto status = report.staticCast<Messages::IncomingSmsStatusReportMessage>();
    EXPECT_EQ(status->GetMessageReference(), 0x2A);
    EXPECT_EQ(status->GetAddress(), "+79991234567");
    EXPECT_EQ(status->GetTimeStamp().GetValue(), stamp.GetValue());
    EXPECT_EQ(status->GetDischargeTime().GetValue(), DateTime(true, 2026, 12, 7, 13, 59, 30).GetValue());
    // The status octet is passed on as it came; 46 is a non-zero value, so a field left at its
    // default would be noticed.
    EXPECT_EQ(status->GetStatusCode(), 0x46);

    EXPECT_FALSE(GsmUtils::DecodeSms(GsmUtils::EncodeSubmit({"0123", "abc", 1, false})[0]));
    // Three septets need 21 bits, so three octets; with two the PDU is incomplete and the result
    // is a null pointer, just as for the submit above.
    EXPECT_FALSE(GsmUtils::DecodeSms(deliverPdu("04", Sender, "00",
        "03"
        "61F1")));
}
