#pragma once

#include <QRegExp>
#include <QString>

namespace Tovik {
namespace Facilities {

// How to recognise one network reply to a balance or phone-number request, where its value
// stands, whether the value follows by SMS, and how the text shown to the user is built.
struct ResponseConfig
{
    QRegExp smsSender;
    QRegExp responseRegExp;
    int minusCap = -1;
    int valueCap = -1;
    // Kept from the file; no reply processing uses it.
    int currencyCap = -1;
    int smsReplyCap = -1;
    QString resultPattern;
};

}
}
