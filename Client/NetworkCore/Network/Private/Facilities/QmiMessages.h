#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// QMI messages of the wireless-data (WDS) service and the QMUX frames that carry them over the
// control device. Every decoder checks each announced length against what is there: a length
// that runs past the end ends the decoding, never a read beyond it.
namespace Qmi {

const uint8_t ServiceWds = 0x01;
const uint8_t FlagRequest = 0x00;
const uint8_t FlagResponse = 0x02;
const uint8_t FlagIndication = 0x04;
const uint16_t StartNetworkInterface = 0x0020;
const uint16_t StopNetworkInterface = 0x0021;
const uint16_t GetPktSrvcStatus = 0x0022; // also the status indication
const uint8_t TlvApn = 0x14;
const uint8_t TlvUserName = 0x17;
const uint8_t TlvPassword = 0x18;
const int MessageHeaderSize = 7;
const int QmuxHeaderSize = 6;

struct Tlv
{
    uint8_t type = 0;
    QByteArray value;
};

struct Message
{
    uint8_t flags = 0;
    uint16_t transactionId = 0;
    uint16_t messageId = 0;
    QList<Tlv> tlvs;
};

enum class Decode
{
    Complete,
    Malformed
};

// The id after current: 1 after 0xFFFF, so 0 is used only before the first request.
uint16_t NextTransactionId(uint16_t current);

QByteArray EncodeMessage(const Message& message);
QByteArray StartNetworkInterfaceRequest(
    uint16_t transactionId, const QString& apn, const QString& userName, const QString& password);
QByteArray StopNetworkInterfaceRequest(uint16_t transactionId, uint32_t packetDataHandle);
QByteArray GetPktSrvcStatusRequest(uint16_t transactionId);

// The messages of data in order. Malformed: a message or TLV announced longer than what follows;
// the messages before it are in *messages, *leftover is what was not decoded.
Decode DecodeMessages(const QByteArray& data, QList<Message>* messages, int* leftover = nullptr);
// The TLVs of one message body; false when one runs past the end (those before it are kept).
bool DecodeTlvs(const QByteArray& body, QList<Tlv>* tlvs);
const Tlv* FindTlv(const Message& message, uint8_t type);

// A message's bytes as lower-case hexadecimal for the log, the value of a password TLV of a
// request replaced by asterisks.
QString LogText(const QByteArray& data);

// QMUX: interface type 1, length (2, from itself to the end), control flags (0x00 sent by us,
// 0x80 by the device), service, client id, then the message.
struct QmuxFrame
{
    uint8_t flags = 0;
    uint8_t service = 0;
    uint8_t clientId = 0;
    QByteArray message;
};
enum class Take
{
    Frame,
    NeedMore,
    Bad
};
QByteArray WrapQmux(uint8_t service, uint8_t clientId, const QByteArray& message, uint8_t flags = 0x00);
// Takes the first whole frame off buffer. Bad: no interface marker or a length shorter than a header.
Take TakeQmuxFrame(QByteArray* buffer, QmuxFrame* frame);

// The client id the device gave with the service file ("...-<id>"); 0 when there is none.
uint8_t ClientIdOfServiceFile(const QString& name);

// The values of a WDS response body: the result TLV (0x02: result, error), and by message the
// packet-data handle of a started interface or the packet-service status. -1 where a value is
// missing or too short to read.
struct WdsResponse
{
    int result = -1;
    uint16_t error = 0;
    bool hasHandle = false;
    uint32_t packetDataHandle = 0;
    int status = -1;
};
WdsResponse InterpretResponse(uint16_t messageId, const QByteArray& body);

// The packet-service status indication: one (status, reconfiguration required) pair for each
// status TLV in the body.
struct WdsStatus
{
    int status = 0;
    int reconfigRequired = 0;
};
QList<WdsStatus> InterpretStatusIndication(const QByteArray& body);

// The name of a QMI error code for the failure logs; "unknown" for codes without one.
QString ErrorName(uint16_t code);

}

}
}
}
}
