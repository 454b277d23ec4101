/*
 * Builds the byte messages sent to the modem and decodes those that come back. The builders start
 * from a zeroed buffer with the type and subtype in front, then write their fields at fixed
 * little-endian offsets. Parse goes the other way: it reads the header, asks ReceivedLength how
 * long such a message must be, and only then reads the contents.
 */
#include "Network/Private/Wimax/BeceemMessages.h"

#include "Network/Private/Wimax/CommonApiRecords.h"

#include <QtEndian>

namespace Tovik {
namespace Network {
namespace Private {
namespace BeceemMessages {

namespace {

// The length counts the four header bytes and must be at least 4, as both fields are written
// unchecked. Head(4, 7, 1) gives the bytes 07 00 01 00.
QByteArray Head(int length, quint16 type, quint16 subtype)
{
    // Zero filling matters: bytes that a builder does not set go out as 0.
    QByteArray message(length, '\0');
    qToLittleEndian<quint16>(type, reinterpret_cast<uchar*>(message.data()));
    qToLittleEndian<quint16>(subtype, reinterpret_cast<uchar*>(message.data()) + 2);
    return message;
}

void Put32(QByteArray& message, int offset, quint32 value)
{
    // Nothing checks the range, so offset + 4 must not exceed the message size; LedValue writes at
    // 8 in a message of 12.
    qToLittleEndian<quint32>(value, reinterpret_cast<uchar*>(message.data()) + offset);
}

const int kDriverTextOffset = 16;
const int kMacOffset = 172;

}

QByteArray DeviceInformationRequest() { return Head(4, 7, 1); }

QByteArray SplitEapSupplicantModeOn()
{
    QByteArray message = Head(9, 29, 1);
    message[4] = 16;
    Put32(message, 5, 1);
    return message;
}

QByteArray CounterRequest(quint32 counter)
{
    // The request is as long as its answer, in which the 64-bit total fills the last eight bytes,
    // 30 to 37.
    QByteArray message = Head(38, 24, 2);
    Put32(message, 4, counter);
    return message;
}

QByteArray LedValue(quint32 led, quint32 value)
{
    QByteArray message = Head(12, 22, 1);
    Put32(message, 4, led);
    Put32(message, 8, value);
    return message;
}

QByteArray LedConfiguration(bool ledMode)
{
    static const unsigned char on[12] = {0x81, 0x04, 0x02, 0x7F, 0, 0, 0x7F, 0, 0, 0x7F, 0, 0};
    static const unsigned char off[12] = {0x81, 0, 0, 0x82, 0, 0, 0x83, 0, 0, 0x84, 0, 0};
    QByteArray message = Head(20, 22, 3);
    // Twelve bytes replace twelve, so the length stays 20; bytes 4 to 7 remain 0.
    message.replace(8, 12, QByteArray(reinterpret_cast<const char*>(ledMode ? on : off), 12));
    return message;
}

int ReceivedLength(quint16 type, quint16 subtype)
{
    if (type == 24 && subtype == 2)
        return 38;
    if (type == 29 && subtype == 1)
        return 9;
    // The address is the last field read, so the length is 172 + 6 = 178.
    if (type == 7 && subtype == 1)
        return kMacOffset + 6;
    if (type == 25 && subtype == 1)
        return 4;
    return 0;
}

Received Parse(const QByteArray& message)
{
    Received received;
    if (message.size() < 4)
        return received;
    const quint16 type = ReadU16(message, 0);
    const quint16 subtype = ReadU16(message, 2);
    const int length = ReceivedLength(type, subtype);
    // An unknown type and a truncated message both return with kind Ignored. Past this point the
    // fixed offsets below lie inside the message.
    if (length == 0 || message.size() < length)
        return received;
    if (type == 24) {
        received.counter = ReadU32(message, 4);
        received.value = ReadU64(message, 30);
        // For another counter number the fields are filled but kind stays Ignored, so callers must
        // test kind first.
        if (received.counter == CounterReceived || received.counter == CounterSent)
            received.kind = Received::Counter;
    } else if (type == 29) {
        received.kind = Received::SplitEapAnswer;
        received.status = ReadU32(message, 5);
    } else if (type == 7) {
        received.kind = Received::DeviceInformation;
        for (int i = 0; i < 3; ++i)
            received.firmware[i] = ReadU32(message, 4 + 4 * i);
        // The text may take bytes 16 to 171, 156 in all, and ends where the address begins.
        received.driverVersion = ReadBoundedLatin1(message, kDriverTextOffset, kMacOffset - kDriverTextOffset);
        for (int i = 0; i < 6; ++i)
            received.macAddress[i] = uchar(message[kMacOffset + i]);
    } else {
        received.kind = Received::IpRefresh;
    }
    return received;
}

}
}
}
}
