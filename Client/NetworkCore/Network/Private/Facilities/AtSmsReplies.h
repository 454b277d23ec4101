#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The message-store counts of a +CPMS? reply (text after the prefix): the first memory's fields.
struct AtSmsStoreCount
{
    int used = 0;
    int total = 0;
};

std::optional<AtSmsStoreCount> ParseSmsStoreCount(const QString& text);

// One stored message of an AT+CMGR reply: the +CMGR header line, the PDU line after it.
struct AtStoredSms
{
    QString pdu;
    bool isRead = false; // status 0 is a received, unread message
};

std::optional<AtStoredSms> ParseStoredSms(const QStringList& lines);

// What the modem answered to one stage of AT+CMGS: the prompt for the PDU, the +CMGS reference
// with OK, or a +CMS ERROR code (500 when the code is not a number), or the code of any other
// final error.
struct AtSmsSendReply
{
    bool prompt = false;
    bool ok = false;
    std::optional<int> reference;
    QString referenceText;
    std::optional<int> errorCode;
    QString errorText;
};

AtSmsSendReply ParseSmsSendReply(const QStringList& lines);

// A PDU goes to the modem as it stands, ended by Ctrl-Z: anything but hex octets could end it
// early or carry a command.
bool IsHexPdu(const QString& pdu);

// An access point name goes between double quotes in AT commands.
bool IsSafeAccessPointName(const QString& apn);

}
}
}
}
