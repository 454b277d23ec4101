#pragma once

#include "Network/NetworkTechnology.h"

#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// What a "+CPIN:" answer says about the SIM.
enum class AtSimLock
{
    Ready,
    SimPin,
    SimPuk,
    OtherLock,
    Unknown
};

AtSimLock ParseCpinAnswer(const QString& answer);

// A "^CARDLOCK:" reply (text after the prefix).
struct AtCardLockReply
{
    enum Kind
    {
        TooFewFields,
        NotANumber,
        Locked,
        Unlocked,
        NoTriesLeft,
        UnknownStatus
    };
    Kind kind = TooFewFields;
    int status = 0;
    int tries = -1; // Locked: the second field, -1 when it is not a number
    QStringList fields;
};

AtCardLockReply ParseCardLockReply(const QString& text);

// Tries remaining; -1 where a number is missing. The bool result is false when the reply has too
// few fields (the tries are then left as they were).
bool ParseHuaweiCpinTries(const QString& text, int* pinTries, int* pukTries);
bool ParsePnnmTries(const QString& text, int* pinTries, int* pukTries);
// "+CPINR:" reply lines: both tries start unknown, then the "SIM PIN," and "SIM PUK," lines fill them.
void ParseCpinrTries(const QStringList& lines, int* pinTries, int* pukTries);

// "+CLCK:" text after the prefix; Unknown when it begins with neither "0" nor "1".
PASSWORD_PROTECTION_MODE ParseClckMode(const QString& text);

// "+CRSM:" text after the prefix of the EF-ICCID read; empty unless the status words are 144, 0.
QString ParseCrsmIccid(const QString& text, QStringList* fields);

// PIN, PUK and unlock codes are digits only before they go into a command: PIN 4 to 8 digits,
// PUK 8 digits, unlock codes 1 to 16 digits.
bool IsValidPin(const QString& pin);
bool IsValidPuk(const QString& puk);
bool IsValidUnlockCode(const QString& code);

}
}
}
}
