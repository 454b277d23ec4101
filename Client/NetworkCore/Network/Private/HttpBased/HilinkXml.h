#pragma once

#include "Network/Private/HttpBased/NetworkInfo.h"
#include "System/DateTime.h"
#include "System/PlainTextProperties.h"

#include <QList>
#include <QString>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// Parsers of the XML documents of the modem web API: pure functions over the response text.

// Every leaf element becomes one property (element name -> trimmed text); empty elements set
// nothing. False when the document is not well-formed (properties read before the error stay).
bool FlattenHilinkXml(const QString& body, System::PlainTextProperties& properties);

// Appends one record per Network element that has a decimal Numeric and Rat and a name to show.
// False on malformed XML; records before the error stay appended.
bool ParseHilinkNetworkList(const QString& body, QList<NetworkInfo>& networks);

struct HilinkSms
{
    QString sender;
    QString content;
    QString index;
    int type = 0;
    System::DateTime timeStamp;
    bool unread = false;
};

struct HilinkSmsPage
{
    QList<HilinkSms> messages; // every Message element, read or not, in document order
    int count = 0;             // the page's Count; 0 when missing
};

// One page of the message list. A Date that does not parse gives `now`.
bool ParseHilinkSmsPage(const QString& body, const System::DateTime& now, HilinkSmsPage& page);

// The text escaped for an element of a request body.
QString EscapeHilinkXmlText(const QString& text);

}
}
}
}
