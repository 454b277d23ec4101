/*
 * Turns QMI requests into bytes and received bytes back into messages, TLVs and plain values. On
 * the way out, a request builder fills a Message, EncodeMessage lays it out and WrapQmux puts the
 * control-device header in front. On the way in, TakeQmuxFrame cuts one frame from the receive
 * buffer, DecodeMessages splits its content into messages and TLVs, and the Interpret functions
 * read values out of a TLV body. Multi-byte numbers are little-endian. The functions keep no
 * state, so transaction ids, the client id and unfinished bytes stay with the caller.
 */
#include "Network/Private/Facilities/QmiMessages.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {
namespace Qmi {

namespace {

// Low byte first: 0x0022 becomes 22 00, whatever the byte order of the machine.
void put16(QByteArray& out, uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void put32(QByteArray& out, uint32_t value)
{
    put16(out, uint16_t(value & 0xFFFF));
    put16(out, uint16_t(value >> 16));
}

// Reads at and at + 1 without a check, so the caller must have made sure that both bytes are
// there. The uint8_t casts stop a byte such as 0x80 from being sign-extended where char is signed.
uint16_t get16(const QByteArray& in, int at) { return uint16_t(uint8_t(in[at]) | (uint8_t(in[at + 1]) << 8)); }

uint32_t get32(const QByteArray& in, int at) { return uint32_t(get16(in, at)) | (uint32_t(get16(in, at + 2)) << 16); }

}

WdsResponse InterpretResponse(uint16_t messageId, const QByteArray& body)
{
    QList<Tlv> tlvs;
    // The outcome is not looked at: TLVs read before a cut-off one still count, and values that
    // did not arrive keep their defaults.
    DecodeTlvs(body, &tlvs);
    WdsResponse response;
    for (const Tlv& tlv : tlvs) {
        // Two 16-bit numbers: 01 00 0E 00 gives result 1 and error 14, which ErrorName turns into
        // QMI_ERR_CALL_FAILED.
        if (tlv.type == 0x02 && tlv.value.size() >= 4) {
            response.result = get16(tlv.value, 0);
            response.error = get16(tlv.value, 2);
        } else if (tlv.type == 0x01 && messageId == StartNetworkInterface && tlv.value.size() >= 4) {
            // Type 0x01 is a handle only in the answer to a start request; in a status answer the
            // same type carries the status. So messageId has to be that of the response being
            // read.
            response.packetDataHandle = get32(tlv.value, 0);
            response.hasHandle = true;
        } else if (tlv.type == 0x01 && messageId == GetPktSrvcStatus && tlv.value.size() >= 1) {
            response.status = uint8_t(tlv.value[0]);
        }
    }
    return response;
}

QList<WdsStatus> InterpretStatusIndication(const QByteArray& body)
{
    QList<Tlv> tlvs;
    DecodeTlvs(body, &tlvs);
    QList<WdsStatus> statuses;
    for (const Tlv& tlv : tlvs) {
        // A TLV too short for both bytes is passed over; the pairs keep the order of the body.
        if (tlv.type == 0x01 && tlv.value.size() >= 2)
            statuses.append(WdsStatus{uint8_t(tlv.value[0]), uint8_t(tlv.value[1])});
    }
    return statuses;
}

uint16_t NextTransactionId(uint16_t current) { return current == 0xFFFF ? 1 : uint16_t(current + 1); }

QByteArray EncodeMessage(const Message& message)
{
    // The TLVs are put together first because their total size goes into the header before them.
    QByteArray tlvs;
    for (const Tlv& tlv : message.tlvs) {
        tlvs.append(char(tlv.type));
        put16(tlvs, uint16_t(tlv.value.size()));
        tlvs.append(tlv.value);
    }
    QByteArray out;
    out.append(char(message.flags));
    put16(out, message.transactionId);
    put16(out, message.messageId);
    put16(out, uint16_t(tlvs.size()));
    return out + tlvs;
}

QByteArray StartNetworkInterfaceRequest(
    uint16_t transactionId, const QString& apn, const QString& userName, const QString& password)
{
    Message message;
    message.transactionId = transactionId;
    message.messageId = StartNetworkInterface;
    const std::pair<uint8_t, const QString*> fields[] = {
        {TlvApn, &apn}, {TlvUserName, &userName}, {TlvPassword, &password}};
    for (const auto& field : fields) {
        // An empty field is left out altogether rather than sent as a TLV of length 0.
        if (!field.second->isEmpty())
            message.tlvs.append(Tlv{field.first, field.second->toLatin1()});
    }
    return EncodeMessage(message);
}

QByteArray StopNetworkInterfaceRequest(uint16_t transactionId, uint32_t packetDataHandle)
{
    Message message;
    message.transactionId = transactionId;
    message.messageId = StopNetworkInterface;
    QByteArray handle;
    // The handle goes out as four bytes: 0x01020304 becomes 04 03 02 01.
    put32(handle, packetDataHandle);
    message.tlvs.append(Tlv{0x01, handle});
    return EncodeMessage(message);
}

QByteArray GetPktSrvcStatusRequest(uint16_t transactionId)
{
    // No TLVs are added: with transaction id 5 the whole message is 00 05 00 22 00 00 00.
    Message message;
    message.transactionId = transactionId;
    message.messageId = GetPktSrvcStatus;
    return EncodeMessage(message);
}

bool DecodeTlvs(const QByteArray& body, QList<Tlv>* tlvs)
{
    int at = 0;
    // A TLV header is one type byte and two length bytes, so with fewer than 3 bytes left none can
    // be read.
    while (body.size() - at >= 3) {
        const uint8_t type = uint8_t(body[at]);
        const int length = get16(body, at + 1);
        at += 3;
        if (length > body.size() - at)
            return false;
        tlvs->append(Tlv{type, body.mid(at, length)});
        at += length;
    }
    // One or two stray bytes after the last TLV also make the body malformed; an empty body is
    // valid.
    return at == body.size();
}

Decode DecodeMessages(const QByteArray& data, QList<Message>* messages, int* leftover)
{
    int at = 0;
    Decode result = Decode::Complete;
    while (data.size() - at >= MessageHeaderSize) {
        Message message;
        message.flags = uint8_t(data[at]);
        message.transactionId = get16(data, at + 1);
        message.messageId = get16(data, at + 3);
        const int length = get16(data, at + 5);
        // Checked before mid(), which would quietly return a shorter piece instead of failing.
        if (length > data.size() - at - MessageHeaderSize) {
            result = Decode::Malformed;
            break;
        }
        if (!DecodeTlvs(data.mid(at + MessageHeaderSize, length), &message.tlvs)) {
            result = Decode::Malformed;
            break;
        }
        messages->append(message);
        at += MessageHeaderSize + length;
    }
    // On Malformed this counts from the start of the message that failed, since at moves only past
    // decoded ones. A tail shorter than a header leaves the result Complete, so it shows only
    // here.
    if (leftover)
        *leftover = data.size() - at;
    return result;
}

// The first match wins. The pointer goes into message.tlvs, so it must not outlive the message or
// a change of that list.
const Tlv* FindTlv(const Message& message, uint8_t type)
{
    for (const Tlv& tlv : message.tlvs) {
        if (tlv.type == type)
            return &tlv;
    }
    return nullptr;
}

QString LogText(const QByteArray& data)
{
    // The copy keeps its length throughout, so a position in it is the same position in data.
    QByteArray masked = data;
    QList<Message> messages;
    int at = 0;
    // Walk the messages as far as they can be read and blank the password values in place.
    while (masked.size() - at >= MessageHeaderSize) {
        const int length = get16(masked, at + 5);
        // A message announced longer than the data is walked to the end of the data, so a password
        // in a truncated request is blanked too.
        const int end = qMin(masked.size(), at + MessageHeaderSize + length);
        const bool request = uint8_t(masked[at]) == FlagRequest && get16(masked, at + 3) == StartNetworkInterface;
        int tlv = at + MessageHeaderSize;
        while (request && end - tlv >= 3) {
            const int valueLength = qMin(int(get16(masked, tlv + 1)), end - tlv - 3);
            if (uint8_t(masked[tlv]) == TlvPassword)
                masked.replace(tlv + 3, valueLength, QByteArray(valueLength, '\0'));
            tlv += 3 + valueLength;
        }
        at = end;
    }
    QString text = QString::fromLatin1(masked.toHex());
    // The blanked bytes show as asterisks rather than as zeros a reader could take for data.
    if (masked != data) {
        // A byte is two hex digits, so byte 20 stands at characters 40 and 41; two asterisks leave
        // the later positions unchanged.
        for (int i = 0; i < data.size(); ++i) {
            if (masked[i] != data[i])
                text.replace(i * 2, 2, QStringLiteral("**"));
        }
    }
    return text;
}

QByteArray WrapQmux(uint8_t service, uint8_t clientId, const QByteArray& message, uint8_t flags)
{
    QByteArray out;
    out.append(char(0x01));
    // The marker byte is not counted: a 7-byte message gives 7 + 6 - 1 = 12 in a frame of 13
    // bytes.
    put16(out, uint16_t(message.size() + QmuxHeaderSize - 1));
    out.append(char(flags));
    out.append(char(service));
    out.append(char(clientId));
    return out + message;
}

// The buffer is changed only when a whole frame is there, so after NeedMore the caller can append
// bytes and try again. Several frames may be waiting, so one call does not necessarily empty the
// buffer.
Take TakeQmuxFrame(QByteArray* buffer, QmuxFrame* frame)
{
    if (buffer->isEmpty())
        return Take::NeedMore;
    if (uint8_t((*buffer)[0]) != 0x01)
        return Take::Bad;
    if (buffer->size() < 3)
        return Take::NeedMore;
    const int length = get16(*buffer, 1);
    // 5 is the length of a frame with an empty message; anything less could not cover the header.
    if (length < QmuxHeaderSize - 1)
        return Take::Bad;
    if (buffer->size() < length + 1)
        return Take::NeedMore;
    if (buffer->size() < QmuxHeaderSize)
        return Take::NeedMore;
    frame->flags = uint8_t((*buffer)[3]);
    frame->service = uint8_t((*buffer)[4]);
    frame->clientId = uint8_t((*buffer)[5]);
    frame->message = buffer->mid(QmuxHeaderSize, length + 1 - QmuxHeaderSize);
    buffer->remove(0, length + 1);
    return Take::Frame;
}

uint8_t ClientIdOfServiceFile(const QString& name)
{
    const int dash = name.lastIndexOf('-');
    bool ok = false;
    // Reads the text after the last dash: a name ending in -7 gives 7. An ending of -300 gives 0
    // rather than being cut down to 44.
    const uint value = dash < 0 ? 0 : name.mid(dash + 1).toUInt(&ok);
    return ok && value <= 0xFF ? uint8_t(value) : 0;
}

QString ErrorName(uint16_t code)
{
    // Indexed by the code itself, so a null holds the place of a number without a name, such as
    // 18. Removing one would shift the names after it.
    static const char* const names[] = {"QMI_ERR_NONE", "QMI_ERR_MALFORMED_MSG", "QMI_ERR_NO_MEMORY",
        "QMI_ERR_INTERNAL", "QMI_ERR_ABORTED", "QMI_ERR_CLIENT_IDS_EXHAUSTED", "QMI_ERR_UNABORTABLE_TRANSACTION",
        "QMI_ERR_INVALID_CLIENT_ID", "QMI_ERR_NO_THRESHOLDS", "QMI_ERR_INVALID_HANDLE", "QMI_ERR_INVALID_PROFILE",
        "QMI_ERR_INVALID_PINID", "QMI_ERR_INCORRECT_PIN", "QMI_ERR_NO_NETWORK_FOUND", "QMI_ERR_CALL_FAILED",
        "QMI_ERR_OUT_OF_CALL", "QMI_ERR_NOT_PROVISIONED", "QMI_ERR_MISSING_ARG", nullptr, "QMI_ERR_ARG_TOO_LONG",
        nullptr, nullptr, "QMI_ERR_INVALID_TX_ID", "QMI_ERR_DEVICE_IN_USE", "QMI_ERR_OP_NETWORK_UNSUPPORTED",
        "QMI_ERR_OP_DEVICE_UNSUPPORTED", "QMI_ERR_NO_EFFECT", "QMI_ERR_NO_FREE_PROFILE", "QMI_ERR_INVALID_PDP_TYPE",
        "QMI_ERR_INVALID_TECH_PREF", "QMI_ERR_INVALID_PROFILE_TYPE", "QMI_ERR_INVALID_SERVICE_TYPE",
        "QMI_ERR_INVALID_REGISTER_ACTION", "QMI_ERR_INVALID_PS_ATTACH_ACTION", "QMI_ERR_AUTHENTICATION_FAILED",
        "QMI_ERR_PIN_BLOCKED", "QMI_ERR_PIN_PERM_BLOCKED", "QMI_ERR_SIM_NOT_INITIALIZED",
        "QMI_ERR_MAX_QOS_REQUESTS_IN_USE", "QMI_ERR_INCORRECT_FLOW_FILTER", "QMI_ERR_NETWORK_QOS_UNAWARE",
        "QMI_ERR_INVALID_QOS_ID", "QMI_ERR_NUM_QOS_IDS", "QMI_ERR_QOS_UNAVAILABLE", "QMI_ERR_FLOW_SUSPENDED",
        "QMI_ERR_INVALID_DATA_FORMAT"};
    if (code >= sizeof names / sizeof names[0] || !names[code])
        return QStringLiteral("unknown");
    return QString::fromLatin1(names[code]);
}

}
}
}
}
}
