#pragma once

#include <QByteArray>
#include <QString>

namespace Tovik {
namespace Network {
namespace Private {

// The Beceem library's proprietary messages: a u16 type and a u16 subtype, then the contents.
namespace BeceemMessages {

const quint32 CounterReceived = 1669;
const quint32 CounterSent = 1670;
const quint32 LedConnection = 13;
const quint32 LedActivity = 15;

QByteArray DeviceInformationRequest();
QByteArray SplitEapSupplicantModeOn();
QByteArray CounterRequest(quint32 counter);
QByteArray LedValue(quint32 led, quint32 value);
QByteArray LedConfiguration(bool ledMode);

// The length a received message of that type and subtype has (the callback gives none); 0 for a
// message the device does not read.
int ReceivedLength(quint16 type, quint16 subtype);

struct Received
{
    enum Kind
    {
        Ignored,
        Counter,
        SplitEapAnswer,
        DeviceInformation,
        IpRefresh
    };
    Kind kind = Ignored;
    quint32 counter = 0;
    quint64 value = 0;
    quint32 status = 0;
    quint32 firmware[3] = {};
    QString driverVersion;
    unsigned char macAddress[6] = {};
};

// Reads a received message; one shorter than its type needs is ignored.
Received Parse(const QByteArray& message);

}

}
}
}
