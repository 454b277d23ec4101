#include "Network/Private/Facilities/AtSimReplies.h"

#include "Network/Private/Facilities/AtResponsePatterns.h"
#include "Network/Private/Facilities/GsmUtils.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

const char* const OtherLocks[] = {
    "^PH-SIM PIN\\s*$",
    "^PH-FSIM PIN\\s*$",
    "^PH-FSIM PUK\\s*$",
    "^SIM PIN2\\s*$",
    "^SIM PUK2\\s*$",
    "^PH-NET PIN\\s*$",
    "^PH-NET PUK\\s*$",
    "^PH-NETSUB PIN\\s*$",
    "^PH-NETSUB PUK\\s*$",
    "^PH-SP PIN\\s*$",
    "^PH-SP PUK\\s*$",
    "^PH-CORP PIN\\s*$",
    "^PH-CORP PUK\\s*$",
};

int numberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

bool isDigits(const QString& text, int minLength, int maxLength)
{
    if (text.size() < minLength || text.size() > maxLength)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

}

AtSimLock ParseCpinAnswer(const QString& quotedAnswer)
{
    // Some modems quote the answer: +CPIN: "SIM PIN".
    QString answer = quotedAnswer.trimmed();
    if (answer.size() >= 2 && answer.startsWith(QLatin1Char('"')) && answer.endsWith(QLatin1Char('"')))
        answer = answer.mid(1, answer.size() - 2);
    if (AtResponsePatterns::Matches("^READY\\s*$", answer))
        return AtSimLock::Ready;
    if (AtResponsePatterns::Matches("^SIM PIN\\s*$", answer))
        return AtSimLock::SimPin;
    if (AtResponsePatterns::Matches("^SIM PUK\\s*$", answer))
        return AtSimLock::SimPuk;
    for (const char* pattern : OtherLocks) {
        if (AtResponsePatterns::Matches(QString::fromLatin1(pattern), answer))
            return AtSimLock::OtherLock;
    }
    return AtSimLock::Unknown;
}

AtCardLockReply ParseCardLockReply(const QString& text)
{
    AtCardLockReply reply;
    reply.fields = text.split(QLatin1Char(','));
    if (reply.fields.size() < 3) {
        reply.kind = AtCardLockReply::TooFewFields;
        return reply;
    }
    bool ok = false;
    reply.status = reply.fields[0].trimmed().toInt(&ok, 10);
    if (!ok) {
        reply.kind = AtCardLockReply::NotANumber;
        return reply;
    }
    switch (reply.status) {
    case 1:
        reply.kind = AtCardLockReply::Locked;
        reply.tries = numberOr(reply.fields[1], -1);
        break;
    case 2:
        reply.kind = AtCardLockReply::Unlocked;
        break;
    case 3:
        reply.kind = AtCardLockReply::NoTriesLeft;
        reply.tries = 0;
        break;
    default:
        reply.kind = AtCardLockReply::UnknownStatus;
        break;
    }
    return reply;
}

bool ParseHuaweiCpinTries(const QString& text, int* pinTries, int* pukTries)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() <= 3)
        return false;
    *pukTries = numberOr(fields[2], -1);
    *pinTries = numberOr(fields[3], -1);
    return true;
}

bool ParsePnnmTries(const QString& text, int* pinTries, int* pukTries)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() <= 1)
        return false;
    *pinTries = numberOr(fields[0], -1);
    *pukTries = numberOr(fields[1], -1);
    return true;
}

void ParseCpinrTries(const QStringList& lines, int* pinTries, int* pukTries)
{
    *pinTries = -1;
    *pukTries = -1;
    const auto take = [&](const QRegExp& pattern, int* tries) {
        for (const QString& line : lines) {
            if (!pattern.exactMatch(line))
                continue;
            const QStringList fields = line.split(QLatin1Char(','));
            bool ok = false;
            const int value = fields.size() >= 2 ? fields[1].trimmed().toInt(&ok, 10) : 0;
            if (ok)
                *tries = value;
            return;
        }
    };
    take(QRegExp(QStringLiteral(".*SIM PIN,.*"), Qt::CaseSensitive), pinTries);
    take(QRegExp(QStringLiteral(".*SIM PUK,.*"), Qt::CaseSensitive), pukTries);
}

PASSWORD_PROTECTION_MODE ParseClckMode(const QString& text)
{
    if (text.startsWith(QLatin1Char('0')))
        return PASSWORD_PROTECTION_MODE_Disabled;
    if (text.startsWith(QLatin1Char('1')))
        return PASSWORD_PROTECTION_MODE_Enabled;
    return PASSWORD_PROTECTION_MODE_Unknown;
}

QString ParseCrsmIccid(const QString& text, QStringList* fields)
{
    *fields = text.split(QLatin1Char(','));
    if (fields->size() < 3 || fields->at(0) != QLatin1String("144") || fields->at(1) != QLatin1String("0"))
        return QString();
    QString digits = GsmUtils::UnquoteAtString(fields->at(2));
    if (digits.size() % 2 != 0)
        digits.insert(digits.size() - 1, QLatin1Char('0'));
    for (int i = 0; i + 1 < digits.size(); i += 2) {
        const QChar first = digits[i];
        digits[i] = digits[i + 1];
        digits[i + 1] = first;
    }
    digits.remove(QLatin1Char('F'), Qt::CaseInsensitive);
    return digits;
}

bool IsValidPin(const QString& pin) { return isDigits(pin, 4, 8); }

bool IsValidPuk(const QString& puk) { return isDigits(puk, 8, 8); }

bool IsValidUnlockCode(const QString& code) { return isDigits(code, 1, 16); }

}
}
}
}
