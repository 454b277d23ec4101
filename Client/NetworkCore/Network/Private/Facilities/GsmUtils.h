#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDomElement;

namespace Tovik {
namespace Network {
class Message;
namespace Messages {
class OutgoingSmsMessage;
}
namespace Private {
namespace Facilities {

// GSM text codecs: 7-bit default alphabet, UCS2 and 8-bit payloads, SMS PDUs in hexadecimal
// (two digits an octet, upper case on output), USSD and cell-broadcast texts, and the phone-number
// helpers shared by the AT engine and the message manager. Static functions only; re-entrant.
//
// Failure convention: the decoders of whole PDUs and pages return std::nullopt when the input is
// malformed (a length that runs past the bytes present, a field that is not hexadecimal, a
// concatenation element of the wrong length). Text-level conversions never fail: digits that are
// not hexadecimal read as 0, characters with no table entry are dropped when encoding, and an
// escaped code with no extension character reads as its default-table character.
class GsmUtils
{
public:
    GsmUtils() = delete;

    enum MESSAGE_TYPE
    {
        MESSAGE_TYPE_Deliver = 0,
        MESSAGE_TYPE_Submit = 1,
        MESSAGE_TYPE_StatusReport = 2,
        MESSAGE_TYPE_Reserved = 3,
    };

    // What an SMS-SUBMIT is made from.
    struct SubmitRequest
    {
        QString address;
        QString text;
        quint8 messageReference = 0;
        bool statusReportRequired = false;
    };

    // A decoded SMS-DELIVER or SMS-STATUS-REPORT. Time stamps keep the wall-clock fields the
    // service centre wrote and carry its zone as the offset from UTC (Qt::OffsetFromUTC).
    struct DecodedSms
    {
        MESSAGE_TYPE type = MESSAGE_TYPE_Deliver;
        QString address;     // sender of a message, recipient of a status report
        QDateTime timeStamp; // service-centre time stamp
        // SMS-DELIVER
        QString text;
        quint8 dataCodingScheme = 0;
        quint8 partsCount = 0; // 0 without a concatenation element
        quint8 partNumber = 0; // 1-based when partsCount is not 0
        // concatenation reference of a message (0 without one); reported message's reference of a status report
        quint16 reference = 0;
        // SMS-STATUS-REPORT
        QDateTime dischargeTime;
        quint8 status = 0;
    };

    // SMS PDUs as message records. DecodeSms gives a null pointer for an SMS-SUBMIT and for a
    // malformed PDU; its time stamps are the service centre's wall-clock fields read as local time.
    // The encoders set whole to false when the text needs more parts than a message may have and
    // its tail was left out.
    static QStringList EncodeSms(const QSharedPointer<Messages::OutgoingSmsMessage>& message, bool* whole = nullptr);
    static QSharedPointer<Message> DecodeSms(const QString& pdu);

    // SMS PDUs as plain values; no PDU for an address that IsSendableSmsAddress refuses
    static QStringList EncodeSubmit(const SubmitRequest& request, bool* whole = nullptr);
    static std::optional<DecodedSms> DecodeSmsPdu(const QString& pdu); // nullopt also for SMS-SUBMIT
    static std::optional<MESSAGE_TYPE> GetMessageType(const QString& pdu);

    // USSD and cell broadcast
    static QString DecodeUssd(const QString& text, int dataCodingScheme);
    // Packed 7-bit USSD strings, for modems that take and give them packed: seven spare bits at the
    // end hold a CR, not zeros that would read as "@", and that CR is dropped on receipt.
    static QString EncodeUssd7Bit(const QString& text);
    static QString DecodeUssd7Bit(const QString& hex);
    static std::optional<QString> DecodeCbs(const QString& page);

    // Payload conversions
    static QString Encode7Bit(const QString& text, int fillBits);
    static QString Decode7Bit(const QString& hex, int fillBits);
    static QString EncodeUcs2(const QString& text);
    static QString DecodeUcs2(const QString& hex);
    static QString Encode8Bit(const QString& text);
    static QString Decode8Bit(const QString& hex);
    static QString GetOctet(quint8 value);
    static QString ReverseOctets(const QString& text);

    static int GetTextLengthFor7Bit(const QString& text);
    static bool IsGoodFor7Bit(QChar character);
    static bool IsGoodFor7Bit(const QString& text);

    // Message reference and addresses
    static quint8 GenerateMessageReference();
    static quint8 GenerateMessageReference(const QTime& localTimeOfDay);
    static QString NormalizePhoneNumber(const QString& number);
    static bool IsPhoneNumber(const QString& address);
    static QString NormalizeAddressForComparison(const QString& address);

    static QString UnquoteAtString(const QString& field);

    // The process-wide operator names by network id (country and network code read as one decimal
    // number). The service loads them once at start, before any device runs; afterwards the table
    // is only read, so it has no lock. A load adds only ids the table does not hold yet.
    static void LoadNetworkNames(const QString& path);
    static QString GetNetworkNameByNetworkId(unsigned int id);
    // The entries of a networks file: empty when it does not parse or has not exactly one
    // "Networks" element; the first entry of an id wins.
    static QMap<unsigned int, QString> ReadNetworkNames(const QByteArray& xml);
    // Hands over each `entry` element below the one `list` element that has a decimal NetworkId
    // other than 0 and a Name, the first of an id only; nothing when the text does not parse.
    static void ReadNetworkEntries(const QByteArray& xml, const QString& list, const QString& entry,
        const std::function<void(unsigned int id, const QString& name, const QDomElement& element)>& take);
};

} // namespace Facilities
} // namespace Private
} // namespace Network
} // namespace Tovik
