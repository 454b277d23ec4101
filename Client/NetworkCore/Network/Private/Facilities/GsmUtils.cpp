/*
 * Converts SMS, USSD and cell broadcast payloads between hex text and strings, and keeps a table
 * of network names. Sending runs from EncodeSms through EncodeSubmit, which picks an alphabet,
 * splits long text and packs each part; receiving runs from DecodeSms through DecodeSmsPdu, which
 * reads the octets with a PduReader and chooses a decoder by message type. Both directions share
 * the character tables, built once on first use, and the septet helpers. A whole PDU that cannot
 * be decoded yields an empty optional or a null pointer, while the field decoders read a bad hex
 * digit as 0. Network names must be loaded before a lookup can find them.
 */
#include "Network/Private/Facilities/GsmUtils.h"

#include "Network/Message.h"
#include "Network/Messages/IncomingPartialSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/IncomingSmsStatusReportMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Private/Facilities/XmlDocumentReader.h"
#include "Network/SmsAddress.h"
#include "Security/SecureFile.h"
#include "System/Assert.h"
#include "System/DateTime.h"
#include "System/Logger.h"

#include <QDomNodeList>
#include <QHash>
#include <QSet>
#include <QTime>
#include <QVector>

#include <array>
#include <vector>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

const quint8 EscapeSeptet = 27;
const int MaxConcatenatedParts = 51;
// One part holds 140 octets, 1120 bits. The 6-octet concatenation header takes 48 of them and one
// fill bit, 7 septets in all, so 160 - 7 = 153 remain.
const int SeptetsPerPart = 153;
// The same header leaves 134 octets, which is 67 two-octet units.
const int Ucs2UnitsPerPart = 67;

// Position 27 is the escape and holds no character.
const std::array<ushort, 128> DefaultAlphabet = {
    0x0040,
    0x00A3,
    0x0024,
    0x00A5,
    0x00E8,
    0x00E9,
    0x00F9,
    0x00EC,
    0x00F2,
    0x00E7,
    0x000A,
    0x00D8,
    0x00F8,
    0x000D,
    0x00C5,
    0x00E5,
    0x0394,
    0x005F,
    0x03A6,
    0x0393,
    0x039B,
    0x03A9,
    0x03A0,
    0x03A8,
    0x03A3,
    0x0398,
    0x039E,
    0x0000,
    0x00C6,
    0x00E6,
    0x00DF,
    0x00C9,
    0x0020,
    0x0021,
    0x0022,
    0x0023,
    0x00A4,
    0x0025,
    0x0026,
    0x0027,
    0x0028,
    0x0029,
    0x002A,
    0x002B,
    0x002C,
    0x002D,
    0x002E,
    0x002F,
    0x0030,
    0x0031,
    0x0032,
    0x0033,
    0x0034,
    0x0035,
    0x0036,
    0x0037,
    0x0038,
    0x0039,
    0x003A,
    0x003B,
    0x003C,
    0x003D,
    0x003E,
    0x003F,
    0x00A1,
    0x0041,
    0x0042,
    0x0043,
    0x0044,
    0x0045,
    0x0046,
    0x0047,
    0x0048,
    0x0049,
    0x004A,
    0x004B,
    0x004C,
    0x004D,
    0x004E,
    0x004F,
    0x0050,
    0x0051,
    0x0052,
    0x0053,
    0x0054,
    0x0055,
    0x0056,
    0x0057,
    0x0058,
    0x0059,
    0x005A,
    0x00C4,
    0x00D6,
    0x00D1,
    0x00DC,
    0x00A7,
    0x00BF,
    0x0061,
    0x0062,
    0x0063,
    0x0064,
    0x0065,
    0x0066,
    0x0067,
    0x0068,
    0x0069,
    0x006A,
    0x006B,
    0x006C,
    0x006D,
    0x006E,
    0x006F,
    0x0070,
    0x0071,
    0x0072,
    0x0073,
    0x0074,
    0x0075,
    0x0076,
    0x0077,
    0x0078,
    0x0079,
    0x007A,
    0x00E4,
    0x00F6,
    0x00F1,
    0x00FC,
    0x00E0,
};

struct ExtensionEntry
{
    ushort character;
    quint8 septet;
};

// Only these nine are sent: the standard's form feed, CR2 and SS2 entries are left out on purpose.
const std::array<ExtensionEntry, 9> ExtensionEntries = {{
    {0x005E, 0x14},
    {0x007B, 0x28},
    {0x007D, 0x29},
    {0x005C, 0x2F},
    {0x005B, 0x3C},
    {0x007E, 0x3D},
    {0x005D, 0x3E},
    {0x007C, 0x40},
    {0x20AC, 0x65},
}};

// Received, a form feed is read too; the other escaped codes fall back (see septetsToText).
const ExtensionEntry FormFeedEntry = {0x000C, 0x0A};

// The single-shift table of a national language (user-data header element 0x24) replaces the
// extension table for its message. Turkish (1) is the one known here: the extension table and its
// own letters. Any other language falls back to the extension table.
const quint8 TurkishLanguage = 1;
// Used for decoding only: nothing here enters septetOf, so a text with U+011E is sent as UCS-2.
const std::array<ExtensionEntry, 7> TurkishSingleShiftLetters = {{
    {0x011E, 0x47},
    {0x0130, 0x49},
    {0x015E, 0x53},
    {0x00E7, 0x63},
    {0x011F, 0x67},
    {0x0131, 0x69},
    {0x015F, 0x73},
}};

// Septet of every UTF-16 code unit: a default-alphabet septet, ExtensionFlag with the septet that
// follows the escape, or NoSeptet. A flat table: encoding looks up every character of a text.
const quint8 NoSeptet = 0xFF;
// Septets stay below 0x80, which leaves this bit free. An extension septet of 0x7F must not be
// added, since with the flag it would equal NoSeptet.
const quint8 ExtensionFlag = 0x80;

struct Tables
{
    std::array<quint8, 65536> septetOf;
    std::array<ushort, 128> extensionTable{};
    std::array<ushort, 128> turkishSingleShift{};

    Tables()
    {
        septetOf.fill(NoSeptet);
        for (int i = 0; i < 128; ++i) {
            // The escape position is skipped because its table value is 0; without the test U+0000
            // would be encoded as a bare escape.
            if (i != EscapeSeptet)
                septetOf[DefaultAlphabet[i]] = quint8(i);
        }
        for (const ExtensionEntry& e : ExtensionEntries) {
            // For example { (0x7B) is stored as 0x80 | 0x28 = 0xA8, which textToSeptets writes as
            // 27 followed by 0x28.
            septetOf[e.character] = quint8(ExtensionFlag | e.septet);
            extensionTable[e.septet] = e.character;
        }
        // Added to the decoding table after the loop, so a form feed can be read but stays
        // NoSeptet for encoding. The Turkish table is copied after this and gets it too.
        extensionTable[FormFeedEntry.septet] = FormFeedEntry.character;
        turkishSingleShift = extensionTable;
        for (const ExtensionEntry& e : TurkishSingleShiftLetters)
            turkishSingleShift[e.septet] = e.character;
    }
};

const Tables& tables()
{
    // Built on the first call, once even if several threads arrive together, and only read
    // afterwards.
    static const Tables t;
    return t;
}

// Digits of payloads and fields: 0-9 and A-F in either case; anything else is -1.
int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

int hexDigitOrZero(QChar c)
{
    const int v = hexDigit(c);
    return v < 0 ? 0 : v;
}

// One byte per pair of digits; an odd last digit is ignored, a digit that is not hex reads as 0.
QByteArray getBytes(const QString& hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (int i = 0; i + 1 < hex.size(); i += 2)
        bytes.append(char(hexDigitOrZero(hex[i]) * 16 + hexDigitOrZero(hex[i + 1])));
    return bytes;
}

// Strict form for whole PDUs: every digit must be hex; an odd last digit is ignored.
std::optional<QByteArray> getBytesStrict(const QString& hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        // One bad digit rejects the whole PDU, since a wrong length octet would shift the fields
        // after it.
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.append(char(hi * 16 + lo));
    }
    return bytes;
}

QString bytesToHex(const char* data, int size)
{
    static const char digits[] = "0123456789ABCDEF";
    QString hex(size * 2, Qt::Uninitialized);
    QChar* out = hex.data();
    for (int i = 0; i < size; ++i) {
        const quint8 b = quint8(data[i]);
        *out++ = QLatin1Char(digits[b >> 4]);
        *out++ = QLatin1Char(digits[b & 0xF]);
    }
    return hex;
}

QString bytesToHex(const QByteArray& bytes) { return bytesToHex(bytes.constData(), bytes.size()); }

// Septet `index` of a packed stream whose first septet starts `fillBits` bits into the data.
quint8 septetAt(const QByteArray& bytes, int fillBits, int index)
{
    // In the octets E8 32, septet 1 starts at bit 7: octet 0 gives 0xE8 >> 7 = 1, octet 1 gives
    // 0x32 << 1 = 0x64, together 0x65, the letter e. The caller must keep index within the data,
    // as the first octet is read without a check.
    const int bit = fillBits + index * 7;
    const int byte = bit / 8;
    const int shift = bit % 8;
    unsigned value = quint8(bytes[byte]) >> shift;
    // With a shift of 0 or 1 the octet holds all seven bits, so the next one is needed only from 2
    // on.
    if (shift > 1 && byte + 1 < bytes.size())
        value |= unsigned(quint8(bytes[byte + 1])) << (8 - shift);
    return quint8(value & 0x7F);
}

QVector<quint8> unpackSeptets(const QByteArray& bytes, int fillBits, int count)
{
    QVector<quint8> septets;
    septets.reserve(count);
    for (int i = 0; i < count; ++i)
        septets.append(septetAt(bytes, fillBits, i));
    return septets;
}

QString packSeptets(const std::vector<quint8>& septets, int fillBits)
{
    // The size is rounded up to whole octets: 5 septets are 35 bits and take 5 octets, while 153
    // septets after one fill bit are 1072 bits, exactly 134.
    const int bits = fillBits + int(septets.size()) * 7;
    std::vector<quint8> bytes(size_t(bits + 7) / 8, 0);
    for (size_t i = 0; i < septets.size(); ++i) {
        const int bit = fillBits + int(i) * 7;
        const unsigned value = unsigned(septets[i]) << (bit % 8);
        bytes[size_t(bit / 8)] |= quint8(value & 0xFF);
        // A septet that spills over always has a next octet, since the size was rounded up from
        // the same bit count; one that ends in this octet must not touch the next, which may not
        // exist.
        if ((value >> 8) != 0)
            bytes[size_t(bit / 8) + 1] |= quint8(value >> 8);
    }
    return bytesToHex(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

int availableSeptets(int byteCount, int fillBits)
{
    // Counts whole septets, so 7 octets give 8 even when only 7 were packed. Fill bits that exceed
    // the data give 0.
    const int bits = byteCount * 8 - fillBits;
    return bits > 0 ? bits / 7 : 0;
}

// An escaped code with no character of its own still shows: as its default-table character, and
// an escape after the escape (reserved for a further table) as a space.
QString septetsToText(const QVector<quint8>& septets, quint8 singleShiftLanguage = 0)
{
    const Tables& t = tables();
    const std::array<ushort, 128>& shifted =
        singleShiftLanguage == TurkishLanguage ? t.turkishSingleShift : t.extensionTable;
    QString text;
    text.reserve(septets.size());
    bool escape = false;
    for (quint8 s : septets) {
        // The septets 27 and 0x65 give the euro sign; 27 and 0x41 have no entry and give A with a
        // warning. An escape as the last septet has nothing to shift and leaves no character.
        if (escape) {
            if (shifted[s] != 0) {
                text.append(QChar(shifted[s]));
            } else {
                TOVIK_LOG_WARN("GsmUtils: unknown escaped 7-bit GSM character with code " << int(s));
                text.append(s == EscapeSeptet ? QChar(QLatin1Char(' ')) : QChar(DefaultAlphabet[s]));
            }
            escape = false;
        } else if (s == EscapeSeptet) {
            escape = true;
        } else {
            text.append(QChar(DefaultAlphabet[s]));
        }
    }
    return text;
}

std::vector<quint8> textToSeptets(const QString& text)
{
    const Tables& t = tables();
    std::vector<quint8> septets;
    septets.reserve(size_t(text.size()) * 2);
    for (QChar c : text) {
        const quint8 code = t.septetOf[c.unicode()];
        // A character outside the alphabet is logged and left out, so the result can be shorter
        // than GetTextLengthFor7Bit says; EncodeSubmit checks IsGoodFor7Bit first.
        if (code == NoSeptet) {
            TOVIK_LOG_WARN("GsmUtils: could not encode a character to 7 bit encoding: " << QString(c));
        } else if (code & ExtensionFlag) {
            septets.push_back(EscapeSeptet);
            septets.push_back(quint8(code & ~ExtensionFlag));
        } else {
            septets.push_back(code);
        }
    }
    return septets;
}

bool isExtensionCharacter(QChar c)
{
    const quint8 code = tables().septetOf[c.unicode()];
    // The test for NoSeptet is needed because 0xFF has the flag bit set as well.
    return code != NoSeptet && (code & ExtensionFlag);
}

const char UpperHexDigits[] = "0123456789ABCDEF";

enum class Coding
{
    SevenBit,
    EightBit,
    Ucs2,
    Unknown
};

// The alphabet of an SMS data coding scheme. Message-waiting groups carry indication bits where
// the general groups carry the alphabet, so they are told apart before bits 2-3 are read.
Coding smsCoding(quint8 dcs)
{
    switch (dcs >> 4) {
    case 0xC:
    case 0xD:
        return Coding::SevenBit;
    case 0xE:
        return Coding::Ucs2;
    case 0xF:
        return (dcs & 0x04) ? Coding::EightBit : Coding::SevenBit;
    default:
        break;
    }
    // In the remaining groups 0x00 gives 7-bit, 0x04 8-bit and 0x08 UCS-2; 0x0C leaves the
    // alphabet unknown.
    switch ((dcs >> 2) & 0x03) {
    case 0:
        return Coding::SevenBit;
    case 1:
        return Coding::EightBit;
    case 2:
        return Coding::Ucs2;
    default:
        return Coding::Unknown;
    }
}

// Reads a PDU octet by octet and remembers when a read ran past the end.
class PduReader
{
public:
    explicit PduReader(QByteArray bytes)
        : bytes_(std::move(bytes))
    {
    }

    quint8 Octet()
    {
        // Failure is remembered and reads as 0, so a decoder can take a run of fields and ask Ok
        // once at the end.
        if (pos_ >= bytes_.size()) {
            ok_ = false;
            return 0;
        }
        return quint8(bytes_[pos_++]);
    }

    QByteArray Take(int count)
    {
        // Compared with what is left rather than by adding to pos_. On failure the position moves
        // to the end, so that a later Octet fails as well instead of picking up a misplaced value.
        if (count < 0 || count > bytes_.size() - pos_) {
            ok_ = false;
            pos_ = bytes_.size();
            return {};
        }
        const QByteArray part = bytes_.mid(pos_, count);
        pos_ += count;
        return part;
    }

    bool Ok() const { return ok_; }

private:
    QByteArray bytes_;
    int pos_ = 0;
    bool ok_ = true;
};

// Semi-octets 10 and 11 are * and #, the reverse of the A and B that EncodeSubmit writes; 15 is
// the filler and gives a null character.
QChar semiOctetCharacter(int nibble)
{
    static const char digits[] = "0123456789*#abc";
    return nibble < 15 ? QChar(QLatin1Char(digits[nibble])) : QChar();
}

QString parseAddress(PduReader& reader)
{
    // The length counts digits, not octets: 11 digits occupy 6 octets, the last half being filler.
    const int length = reader.Octet();
    const quint8 type = reader.Octet();
    const QByteArray octets = reader.Take((length + 1) / 2);
    if (!reader.Ok())
        return {};
    if ((type & 0x50) == 0x50) {
        // A name is packed in septets while length counts half octets: 14 half octets are 56 bits,
        // so 8 characters.
        const int characters = length * 4 / 7;
        return septetsToText(unpackSeptets(octets, 0, qMin(characters, availableSeptets(octets.size(), 0))));
    }
    QString digits;
    for (int i = 0; i < length; ++i) {
        const quint8 o = quint8(octets[i / 2]);
        const QChar c = semiOctetCharacter((i % 2) ? (o >> 4) : (o & 0x0F));
        if (c.isNull())
            break;
        digits.append(c);
    }
    // The type of number is bits 6-4, whatever numbering plan the low bits name.
    const bool international = ((type >> 4) & 0x07) == 1;
    return international ? QLatin1Char('+') + digits : digits;
}

// The low half is the tens digit: 0x42 reads as 24. A half above 9 is no digit and gives -1.
int swappedBcd(quint8 octet)
{
    const int lo = octet & 0x0F;
    const int hi = octet >> 4;
    return (lo > 9 || hi > 9) ? -1 : lo * 10 + hi;
}

QDateTime parseTimestamp(PduReader& reader)
{
    const QByteArray o = reader.Take(7);
    if (!reader.Ok())
        return {};
    int f[6];
    for (int i = 0; i < 6; ++i)
        f[i] = swappedBcd(quint8(o[i]));
    const quint8 zone = quint8(o[6]);
    // The zone octet is swapped like the others, with bit 3 as the sign: 0x21 is 1 * 10 + 2 = 12
    // quarter hours, an offset of 10800 seconds.
    const int quarters = (zone & 0x07) * 10 + (zone >> 4);
    const int offsetSeconds = ((zone & 0x08) ? -quarters : quarters) * 15 * 60;
    const QDate date(2000 + f[0], f[1], f[2]);
    const QTime time(f[3], f[4], f[5]);
    // A month, day or time out of range gives a null stamp but does not fail the reader, so the
    // message is still delivered; toLocalDateTime turns the stamp into MinValue.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
}

// A concatenation element that cannot be right (no parts, or a part number outside them) is
// ignored and the message delivered as it stands.
bool decodeUserDataHeader(const QByteArray& header, GsmUtils::DecodedSms& sms, quint8* singleShiftLanguage)
{
    int i = 0;
    while (i < header.size()) {
        // An element is an id, a length and that many octets. Unknown ids are stepped over by
        // their length; an element that runs past the header fails the whole message.
        if (i + 2 > header.size())
            return false;
        const quint8 id = quint8(header[i]);
        const int length = quint8(header[i + 1]);
        i += 2;
        if (length > header.size() - i)
            return false;
        if (id == 0x00 || id == 0x08) {
            const int referenceLength = id == 0x00 ? 1 : 2;
            // This length must hold before the fields are read: a one-octet reference makes it 3,
            // a two-octet one 4.
            if (length != referenceLength + 2) {
                if (::Tovik::System::Assert::IsEnabled()) {
                    ::Tovik::System::Assert::ShowAssertMessage(
                        QStringLiteral("Unknown combination: IEID = %1, IELen = %2").arg(id).arg(length));
                }
                return false;
            }
            sms.reference = referenceLength == 1 ? quint16(quint8(header[i]))
                                                 : quint16(quint8(header[i]) << 8 | quint8(header[i + 1]));
            sms.partsCount = quint8(header[i + referenceLength]);
            sms.partNumber = quint8(header[i + referenceLength + 1]);
            if (sms.partsCount == 0 || sms.partNumber == 0 || sms.partNumber > sms.partsCount) {
                // With partsCount back at 0, DecodeSms treats the message as a complete one.
                sms.reference = 0;
                sms.partsCount = 0;
                sms.partNumber = 0;
            }
        } else if (id == 0x24 && length == 1) {
            *singleShiftLanguage = quint8(header[i]);
        }
        i += length;
    }
    return true;
}

std::optional<GsmUtils::DecodedSms> decodeDeliver(PduReader& reader, quint8 firstOctet)
{
    GsmUtils::DecodedSms sms;
    sms.type = GsmUtils::MESSAGE_TYPE_Deliver;
    sms.address = parseAddress(reader);
    reader.Octet(); // protocol identifier
    sms.dataCodingScheme = reader.Octet();
    sms.timeStamp = parseTimestamp(reader);
    const int udl = reader.Octet();
    if (!reader.Ok())
        return std::nullopt;

    const Coding coding = smsCoding(sms.dataCodingScheme);
    const bool septets = coding == Coding::SevenBit;
    // Both limits describe 140 octets, since the length counts septets for 7-bit text and octets
    // otherwise.
    if (udl > (septets ? 160 : 140))
        return std::nullopt;
    const QByteArray userData = reader.Take(septets ? (udl * 7 + 7) / 8 : udl);
    if (!reader.Ok())
        return std::nullopt;

    int headerOctets = 0;
    quint8 singleShiftLanguage = 0;
    // Bit 0x40 says that the user data opens with a header: one length octet, then that many
    // octets of elements.
    if (firstOctet & 0x40) {
        if (userData.isEmpty())
            return std::nullopt;
        const int udhl = quint8(userData[0]);
        headerOctets = udhl + 1;
        if (headerOctets > userData.size())
            return std::nullopt;
        if (!decodeUserDataHeader(userData.mid(1, udhl), sms, &singleShiftLanguage))
            return std::nullopt;
    }

    switch (coding) {
    case Coding::SevenBit: {
        // The header is rounded up to whole septets because the text starts at a septet boundary:
        // 6 octets are 48 bits, (48 + 6) / 7 = 7 septets, and the one bit between is fill.
        const int headerSeptets = (headerOctets * 8 + 6) / 7;
        if (headerSeptets > udl)
            return std::nullopt;
        // Unpacked from bit 0, header included, so no fill bits need working out; the header
        // septets are then cut off before any is read as text.
        const QVector<quint8> all = unpackSeptets(userData, 0, udl);
        sms.text = septetsToText(all.mid(headerSeptets), singleShiftLanguage);
        break;
    }
    case Coding::EightBit:
        sms.text = GsmUtils::Decode8Bit(bytesToHex(userData.mid(headerOctets)));
        break;
    case Coding::Ucs2:
        sms.text = GsmUtils::DecodeUcs2(bytesToHex(userData.mid(headerOctets)));
        break;
    // The message is still returned, with its address and time but an empty text.
    case Coding::Unknown:
        if (::Tovik::System::Assert::IsEnabled())
            ::Tovik::System::Assert::ShowAssertMessage(QStringLiteral("Unknown encoding: 12"));
        break;
    }
    return sms;
}

std::optional<GsmUtils::DecodedSms> decodeStatusReport(PduReader& reader)
{
    GsmUtils::DecodedSms sms;
    sms.type = GsmUtils::MESSAGE_TYPE_StatusReport;
    sms.reference = reader.Octet();
    sms.address = parseAddress(reader);
    sms.timeStamp = parseTimestamp(reader);
    sms.dischargeTime = parseTimestamp(reader);
    sms.status = reader.Octet();
    if (!reader.Ok())
        return std::nullopt;
    return sms;
}

// The zone the service centre gave is not applied: its wall-clock fields count as local time.
System::DateTime toLocalDateTime(const QDateTime& stamp)
{
    if (!stamp.isValid())
        return System::DateTime::MinValue;
    const QDate date = stamp.date();
    const QTime time = stamp.time();
    return System::DateTime(true, date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

} // namespace

// A null message gives an empty list with whole true; whole speaks only of cut text, so callers
// must also look for an empty list.
QStringList GsmUtils::EncodeSms(const QSharedPointer<Messages::OutgoingSmsMessage>& message, bool* whole)
{
    if (whole)
        *whole = true;
    if (!message)
        return {};
    return EncodeSubmit({message->GetAddress(), message->GetContent(), quint8(message->GetMessageReference()),
                            message->IsStatusReportRequired()},
        whole);
}

QSharedPointer<Message> GsmUtils::DecodeSms(const QString& pdu)
{
    const std::optional<DecodedSms> sms = DecodeSmsPdu(pdu);
    if (!sms)
        return {};
    const System::DateTime timeStamp = toLocalDateTime(sms->timeStamp);
    QSharedPointer<Message> result;
    // A status report is told by its type; for the rest partsCount decides, as it is nonzero only
    // after a usable concatenation element.
    if (sms->type == MESSAGE_TYPE_StatusReport) {
        const auto report = QSharedPointer<Messages::IncomingSmsStatusReportMessage>::create();
        report->SetMessageReference(sms->reference);
        report->SetDischargeTime(toLocalDateTime(sms->dischargeTime));
        report->SetStatusCode(sms->status);
        result = report;
    } else if (sms->partsCount != 0) {
        const auto part = QSharedPointer<Messages::IncomingPartialSmsMessage>::create();
        part->SetMessageReference(sms->reference);
        part->SetPartsCount(sms->partsCount);
        part->SetPartNumber(sms->partNumber);
        part->SetContent(sms->text);
        result = part;
    } else {
        const auto simple = QSharedPointer<Messages::IncomingSimpleSmsMessage>::create();
        simple->SetMessageReference(sms->reference);
        simple->SetPartsCount(1);
        simple->SetPartTimeStamp(0, timeStamp);
        simple->SetContent(sms->text);
        result = simple;
    }
    result->SetAddress(sms->address);
    result->SetTimeStamp(timeStamp);
    return result;
}

QStringList GsmUtils::EncodeSubmit(const SubmitRequest& request, bool* whole)
{
    if (whole)
        *whole = true;
    if (!IsSendableSmsAddress(request.address))
        return {};
    quint8 firstOctet = 0x01;
    const QString destination = NormalizePhoneNumber(request.address);
    const bool international = destination.startsWith(QLatin1Char('+'));
    QString digits;
    // A leading + only selects the type octet 91 instead of 81; * and # become the hex digits A
    // and B so that they fit a half octet.
    for (QChar c : destination) {
        if (c == QLatin1Char('*'))
            digits.append(QLatin1Char('A'));
        else if (c == QLatin1Char('#'))
            digits.append(QLatin1Char('B'));
        else if (c != QLatin1Char('+'))
            digits.append(c);
    }

    const QString& text = request.text;
    // A single character outside the 7-bit tables moves the whole text to UCS-2, which lowers the
    // room in one message from 160 septets to 70 units.
    const bool sevenBit = IsGoodFor7Bit(text);
    const int sizeBits = sevenBit ? GetTextLengthFor7Bit(text) * 7 : text.size() * 16;
    const bool concatenated = sizeBits > 1120;

    QStringList parts;
    if (concatenated) {
        firstOctet |= 0x40;
        int i = 0;
        while (i < text.size() && parts.size() < MaxConcatenatedParts) {
            QString part;
            if (sevenBit) {
                int septets = 0;
                while (i < text.size()) {
                    const bool extension = isExtensionCharacter(text[i]);
                    // An extension character takes two septets and must not be split: at 152 used
                    // it would need 154, so it opens the next part.
                    if (extension ? septets > SeptetsPerPart - 2 : septets >= SeptetsPerPart)
                        break;
                    septets += extension ? 2 : 1;
                    part.append(text[i++]);
                }
            } else {
                int take = qMin(Ucs2UnitsPerPart, text.size() - i);
                // A surrogate pair is never split between two parts.
                if (take == Ucs2UnitsPerPart && text[i + take - 1].isHighSurrogate())
                    --take;
                part = text.mid(i, take);
                i += take;
            }
            parts.append(part);
        }
        // False when the part limit stopped the loop; the list then holds only the beginning of
        // the text.
        if (whole)
            *whole = i >= text.size();
    } else if (whole) {
        *whole = true;
    }
    if (request.statusReportRequired)
        firstOctet |= 0x20;

    // The leading 00 is an empty service-centre address, and the digit count leaves out the
    // filler: 12345 has length 05 and is written 2143F5.
    const QString header = QStringLiteral("00") + GetOctet(firstOctet) + GetOctet(request.messageReference)
        + GetOctet(quint8(digits.size())) + (international ? QStringLiteral("91") : QStringLiteral("81"))
        + ReverseOctets(digits.size() % 2 ? digits + QLatin1Char('F') : digits) + QStringLiteral("00")
        + (sevenBit ? QStringLiteral("00") : QStringLiteral("08"));

    QStringList pdus;
    if (!concatenated) {
        if (sevenBit)
            pdus << header + GetOctet(quint8(GetTextLengthFor7Bit(text))) + Encode7Bit(text, 0);
        else
            pdus << header + GetOctet(quint8(text.size() * 2)) + EncodeUcs2(text);
        return pdus;
    }
    for (int n = 0; n < parts.size(); ++n) {
        const QString& part = parts[n];
        // 05 is the header length, 00 the concatenation element and 03 its length. Every part
        // carries the same reference, by which a receiver joins them; numbering starts at 1.
        const QString concatenation = QStringLiteral("050003") + GetOctet(request.messageReference)
            + GetOctet(quint8(parts.size())) + GetOctet(quint8(n + 1));
        // The 7 counts the header septets, and the fill bit passed to Encode7Bit puts the text on
        // bit 49, a septet boundary. For UCS-2 the length is in octets, so the header adds 6.
        if (sevenBit)
            pdus << header + GetOctet(quint8(GetTextLengthFor7Bit(part) + 7)) + concatenation + Encode7Bit(part, 1);
        else
            pdus << header + GetOctet(quint8(part.size() * 2 + 6)) + concatenation + EncodeUcs2(part);
    }
    return pdus;
}

std::optional<GsmUtils::DecodedSms> GsmUtils::DecodeSmsPdu(const QString& pdu)
{
    const std::optional<QByteArray> bytes = getBytesStrict(pdu.trimmed());
    if (!bytes)
        return std::nullopt;
    PduReader reader(*bytes);
    // The address opens with its own length; a length of 0 skips nothing more.
    reader.Take(reader.Octet()); // service-centre address
    const quint8 firstOctet = reader.Octet();
    if (!reader.Ok())
        return std::nullopt;
    switch (firstOctet & 0x03) {
    case MESSAGE_TYPE_Deliver:
        return decodeDeliver(reader, firstOctet);
    case MESSAGE_TYPE_Submit:
        return std::nullopt;
    case MESSAGE_TYPE_StatusReport:
        return decodeStatusReport(reader);
    default: // the reserved type is read as a status report
        TOVIK_UNEXPECTED_SWITCH_VALUE(firstOctet & 0x03);
        return decodeStatusReport(reader);
    }
}

// Stops after the first octet, so a type can be returned for a PDU that DecodeSmsPdu then rejects.
std::optional<GsmUtils::MESSAGE_TYPE> GsmUtils::GetMessageType(const QString& pdu)
{
    const std::optional<QByteArray> bytes = getBytesStrict(pdu.trimmed());
    if (!bytes)
        return std::nullopt;
    PduReader reader(*bytes);
    reader.Take(reader.Octet());
    const quint8 firstOctet = reader.Octet();
    if (!reader.Ok())
        return std::nullopt;
    return MESSAGE_TYPE(firstOctet & 0x03);
}

QString GsmUtils::DecodeUssd(const QString& text, int dataCodingScheme)
{
    const int dcs = dataCodingScheme & 0xFF;
    const auto unreadable = [&](const char* what) {
        TOVIK_LOG_ERROR("GsmUtils" << what << text);
        return QString(text.size(), QLatin1Char('?'));
    };
    const auto byAlphabetBits = [&]() {
        switch ((dcs >> 2) & 0x03) {
        case 1:
            return Decode8Bit(text);
        case 2:
            return DecodeUcs2(text);
        default:
            return text;
        }
    };
    switch (dcs >> 4) {
    case 0x1:
        if ((dcs & 0x0F) == 0) {
            // The text opens with a two-letter language code and a CR, three characters that are
            // not part of the message.
            const QString decoded = Decode7Bit(text, 0);
            TOVIK_LOG_INFO("GsmUtils: (7 bit) alphabet character: " << decoded.left(2));
            return decoded.mid(3);
        }
        if ((dcs & 0x0F) == 1) {
            // Here the language takes two septets in two octets, four hex digits, before the UCS-2
            // text starts.
            TOVIK_LOG_INFO("GsmUtils: (UCS2) alphabet character: " << Decode7Bit(text.left(4), 0));
            return DecodeUcs2(text.mid(4));
        }
        return text;
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
        // Bit 0x20 marks compressed text, for which there is no decoder here; the result is one
        // question mark per input character.
        if (dcs & 0x20)
            return unreadable(": cannot uncompress message: ");
        return byAlphabetBits();
    case 0x9:
        return byAlphabetBits();
    case 0xD:
        return unreadable(": cannot decode I1 protocol message: ");
    case 0xE:
        return unreadable(": cannot decode Defined by the WAP Forum message: ");
    case 0xF:
        return (dcs & 0x04) ? Decode8Bit(text) : text;
    default:
        return text;
    }
}

std::optional<QString> GsmUtils::DecodeCbs(const QString& page)
{
    const QString trimmed = page.trimmed();
    // Six header octets, 12 digits, come before the text; the fifth is the coding scheme. A page
    // of exactly 12 digits gives an empty text.
    if (trimmed.size() < 12 || !getBytesStrict(trimmed))
        return std::nullopt;
    const int dcs = hexDigit(trimmed[8]) * 16 + hexDigit(trimmed[9]);
    const QString content = trimmed.mid(12);
    // A page in the default alphabet arrives packed, unlike a USSD text that the modem already unpacked.
    const int group = dcs >> 4;
    // Groups 4 to 7 count only when uncompressed and with alphabet bits 0: 0x40 is unpacked here,
    // while 0x48 goes to DecodeUssd as UCS-2.
    const bool packedDefault = group == 0x0 || group == 0x2 || group == 0x3
        || ((group >= 0x4 && group <= 0x7) && !(dcs & 0x20) && ((dcs >> 2) & 0x03) == 0)
        || (group == 0x9 && ((dcs >> 2) & 0x03) == 0) || (group == 0xF && !(dcs & 0x04));
    QString text = packedDefault ? Decode7Bit(content, 0) : DecodeUssd(content, dcs);
    // A short page is padded with CR; the loop also removes a CR that belonged to the end of the
    // text.
    while (text.endsWith(QChar(0x0D)))
        text.chop(1);
    return text;
}

QString GsmUtils::Encode7Bit(const QString& text, int fillBits) { return packSeptets(textToSeptets(text), fillBits); }

QString GsmUtils::Decode7Bit(const QString& hex, int fillBits)
{
    const QByteArray bytes = getBytes(hex);
    return septetsToText(unpackSeptets(bytes, fillBits, availableSeptets(bytes.size(), fillBits)));
}

QString GsmUtils::EncodeUssd7Bit(const QString& text)
{
    const quint8 cr = 0x0D;
    // Seven septets use 49 of 56 bits, and the 7 zero bits left would be read as @, septet 0; a CR
    // takes their place.
    std::vector<quint8> septets = textToSeptets(text);
    // A wanted CR that ends on an octet boundary gets a second one, since the receiver drops one.
    if (septets.size() % 8 == 7 || (septets.size() % 8 == 0 && !septets.empty() && septets.back() == cr))
        septets.push_back(cr);
    return packSeptets(septets, 0);
}

QString GsmUtils::DecodeUssd7Bit(const QString& hex)
{
    const QByteArray bytes = getBytes(hex);
    // Only a CR that ends a multiple of eight septets is filler, such as the eighth septet of 7
    // octets; elsewhere a CR is text.
    QVector<quint8> septets = unpackSeptets(bytes, 0, availableSeptets(bytes.size(), 0));
    if (!septets.isEmpty() && septets.size() % 8 == 0 && septets.last() == 0x0D)
        septets.removeLast();
    return septetsToText(septets);
}

QString GsmUtils::EncodeUcs2(const QString& text)
{
    QString hex(text.size() * 4, Qt::Uninitialized);
    QChar* out = hex.data();
    for (QChar c : text) {
        const ushort u = c.unicode();
        *out++ = QLatin1Char(UpperHexDigits[u >> 12]);
        *out++ = QLatin1Char(UpperHexDigits[(u >> 8) & 0xF]);
        *out++ = QLatin1Char(UpperHexDigits[(u >> 4) & 0xF]);
        *out++ = QLatin1Char(UpperHexDigits[u & 0xF]);
    }
    return hex;
}

QString GsmUtils::DecodeUcs2(const QString& hex)
{
    QString text;
    for (int i = 0; i + 3 < hex.size(); i += 4) {
        const ushort unit = ushort(hexDigitOrZero(hex[i]) << 12 | hexDigitOrZero(hex[i + 1]) << 8
            | hexDigitOrZero(hex[i + 2]) << 4 | hexDigitOrZero(hex[i + 3]));
        // A zero unit ends the text, and up to three digits left over at the end are ignored.
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

QString GsmUtils::Encode8Bit(const QString& text) { return bytesToHex(text.toLatin1()); }

QString GsmUtils::Decode8Bit(const QString& hex)
{
    const QByteArray bytes = getBytes(hex);
    // Octets from the first zero on are taken as padding and dropped.
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

QString GsmUtils::GetOctet(quint8 value)
{
    const QChar digits[2] = {QLatin1Char(UpperHexDigits[value >> 4]), QLatin1Char(UpperHexDigits[value & 0xF])};
    return QString(digits, 2);
}

QString GsmUtils::ReverseOctets(const QString& text)
{
    QString result = text;
    for (int i = 0; i + 1 < result.size(); i += 2) {
        const QChar first = result[i];
        result[i] = result[i + 1];
        result[i + 1] = first;
    }
    return result;
}

int GsmUtils::GetTextLengthFor7Bit(const QString& text)
{
    const Tables& t = tables();
    int length = text.size();
    for (QChar c : text) {
        const quint8 code = t.septetOf[c.unicode()];
        // The escape counts as a septet of its own. The total matches the packed septets only if
        // IsGoodFor7Bit accepts the text, since a character without a septet is still counted as
        // one.
        if (code != NoSeptet && (code & ExtensionFlag))
            ++length;
    }
    return length;
}

bool GsmUtils::IsGoodFor7Bit(QChar character) { return tables().septetOf[character.unicode()] != NoSeptet; }

bool GsmUtils::IsGoodFor7Bit(const QString& text)
{
    const Tables& t = tables();
    for (QChar c : text) {
        if (t.septetOf[c.unicode()] == NoSeptet)
            return false;
    }
    return true;
}

quint8 GsmUtils::GenerateMessageReference() { return GenerateMessageReference(QTime::currentTime()); }

quint8 GsmUtils::GenerateMessageReference(const QTime& localTimeOfDay)
{
    static const int offsets[] = {180, 0, 60, 0, 120, 180};
    const int m = localTimeOfDay.minute();
    const int s = localTimeOfDay.second();
    return quint8((s + m / 10 + offsets[m / 10]) % 256);
}

QString GsmUtils::NormalizePhoneNumber(const QString& number)
{
    QString result;
    for (QChar c : number) {
        const ushort u = c.unicode();
        // Tested against ASCII, so digits of other scripts are dropped here although IsPhoneNumber
        // accepts them.
        if ((u >= '0' && u <= '9') || u == '+' || u == '*' || u == '#')
            result.append(c);
    }
    return result;
}

bool GsmUtils::IsPhoneNumber(const QString& address)
{
    // An empty address passes. One letter is enough to fail, which is how sender names are told
    // from numbers.
    for (QChar c : address) {
        if (!(c.isDigit() || c.isPunct() || c.isSpace() || c.isSymbol()))
            return false;
    }
    return true;
}

QString GsmUtils::NormalizeAddressForComparison(const QString& address)
{
    if (!IsPhoneNumber(address))
        return address;
    const QString normalized = NormalizePhoneNumber(address);
    // The last seven characters let the national and international form of a number match:
    // +491234567890 and 01234567890 both become 4567890. A name is compared whole.
    return normalized.size() > 7 ? normalized.right(7) : normalized;
}

QString GsmUtils::UnquoteAtString(const QString& field)
{
    const QString s = field.trimmed();
    QByteArray bytes;
    int quotes = 0;
    // Ends at the second quote; a field without quotes is read to its end. For example "A\22B"
    // gives A, a quote and B, because the escaped 22 is data and does not count as a quote.
    for (int i = 0; i < s.size() && quotes < 2; ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            ++quotes;
        } else if (c == QLatin1Char('\\')) {
            // An escape without both digits ends the text.
            if (i + 2 >= s.size())
                break;
            bytes.append(char(hexDigitOrZero(s[i + 1]) * 16 + hexDigitOrZero(s[i + 2])));
            i += 2;
        } else {
            bytes.append(c.toLatin1());
        }
    }
    return QString::fromLatin1(bytes);
}

namespace {

QMap<unsigned int, QString>& NetworkNames()
{
    static QMap<unsigned int, QString> names;
    return names;
}

}

void GsmUtils::ReadNetworkEntries(const QByteArray& xml, const QString& list, const QString& entry,
    const std::function<void(unsigned int id, const QString& name, const QDomElement& element)>& take)
{
    // If the XML does not parse or the list element is not found, take is never called; a caller
    // cannot tell this from an empty list.
    QDomDocument document;
    if (!XmlDocumentReader::Parse(xml, &document))
        return;
    const QDomElement root = XmlDocumentReader::FindSingleElement(document, list);
    if (root.isNull())
        return;
    QSet<unsigned int> taken;
    const QDomNodeList found = root.elementsByTagName(entry);
    for (int i = 0; i < found.size(); ++i) {
        const QDomElement element = found.at(i).toElement();
        bool ok = false;
        // Decimal only. A missing or malformed id fails the conversion, and 0 is refused as well.
        const unsigned int id = element.attribute(QStringLiteral("NetworkId")).toUInt(&ok, 10);
        const QString name = element.attribute(QStringLiteral("Name"));
        // The first usable entry of an id wins; a later duplicate is skipped, but an entry without
        // a name does not use up its id.
        if (!ok || id == 0 || name.isEmpty() || taken.contains(id))
            continue;
        taken.insert(id);
        take(id, name, element);
    }
}

QMap<unsigned int, QString> GsmUtils::ReadNetworkNames(const QByteArray& xml)
{
    QMap<unsigned int, QString> entries;
    ReadNetworkEntries(xml, QStringLiteral("Networks"), QStringLiteral("Network"),
        [&](unsigned int id, const QString& name, const QDomElement&) { entries.insert(id, name); });
    return entries;
}

void GsmUtils::LoadNetworkNames(const QString& path)
{
    Security::SecureFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QMap<unsigned int, QString> entries = ReadNetworkNames(file.readAll());
    QMap<unsigned int, QString>& names = NetworkNames();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        // Names already loaded stay, so with several files the order of loading decides: the first
        // one wins.
        if (!names.contains(it.key()))
            names.insert(it.key(), it.value());
    }
}

// An unknown id gives an empty string.
QString GsmUtils::GetNetworkNameByNetworkId(unsigned int id) { return NetworkNames().value(id); }

} // namespace Facilities
} // namespace Private
} // namespace Network
} // namespace Tovik
