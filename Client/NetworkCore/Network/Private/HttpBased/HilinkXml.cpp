#include "Network/Private/HttpBased/HilinkXml.h"

#include "System/StringUtils.h"

#include <QDateTime>
#include <QXmlStreamReader>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

// Walks the document keeping the text of the current element: it starts empty at every start tag,
// so an empty element never inherits the text of the element before it.
template <typename OnEnd> bool Walk(const QString& body, OnEnd onEnd)
{
    QXmlStreamReader reader(body);
    QString name;
    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            name = reader.name().toString();
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            text = reader.text().toString().trimmed();
            break;
        case QXmlStreamReader::EndElement:
            onEnd(reader.name().toString(), name, text);
            text.clear();
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

bool ToInt(const QString& text, qint64& value)
{
    bool ok = false;
    value = text.toLongLong(&ok, 10);
    return ok;
}

}

bool FlattenHilinkXml(const QString& body, System::PlainTextProperties& properties)
{
    return Walk(body, [&properties](const QString&, const QString& name, const QString& text) {
        if (!text.isEmpty())
            properties.Merge(name, text);
    });
}

bool ParseHilinkNetworkList(const QString& body, QList<NetworkInfo>& networks)
{
    QString fullName;
    QString shortName;
    QString numeric;
    QString rat;
    return Walk(body, [&](const QString& end, const QString&, const QString& text) {
        if (end == QLatin1String("FullName"))
            fullName = text;
        else if (end == QLatin1String("ShortName"))
            shortName = text;
        else if (end == QLatin1String("Numeric"))
            numeric = text;
        else if (end == QLatin1String("Rat"))
            rat = text;
        else if (end == QLatin1String("Network")) {
            QString name = fullName;
            if (name.isEmpty() || name == numeric)
                name = shortName.isEmpty() ? numeric : shortName;
            qint64 id = 0;
            qint64 technology = 0;
            if (ToInt(numeric, id) && ToInt(rat, technology) && id >= 0 && id <= 0xFFFFFFFFLL && technology >= INT_MIN
                && technology <= INT_MAX && !name.isEmpty())
                networks.append(NetworkInfo{quint32(id), qint32(technology), name});
        }
    });
}

bool ParseHilinkSmsPage(const QString& body, const System::DateTime& now, HilinkSmsPage& page)
{
    HilinkSms current;
    current.timeStamp = now;
    return Walk(body, [&](const QString& end, const QString&, const QString& text) {
        if (end == QLatin1String("Content"))
            current.content = text;
        else if (end == QLatin1String("Date")) {
            QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            parsed.setTimeSpec(Qt::LocalTime);
            current.timeStamp = parsed.isValid() ? System::DateTime(parsed) : now;
        } else if (end == QLatin1String("Phone"))
            current.sender = text;
        else if (end == QLatin1String("Smstat"))
            current.unread = text.contains(QLatin1Char('0'));
        else if (end == QLatin1String("Index"))
            current.index = text;
        else if (end == QLatin1String("SmsType"))
            current.type = text.toInt();
        else if (end == QLatin1String("Count"))
            page.count = text.toInt();
        else if (end == QLatin1String("Message")) {
            page.messages.append(current);
            current.unread = false;
        }
    });
}

QString EscapeHilinkXmlText(const QString& text)
{
    return System::StringUtils::EscapeMarkup(text)
        .replace(QLatin1Char('"'), QLatin1String("&quot;"))
        .replace(QLatin1Char('\''), QLatin1String("&apos;"));
}

}
}
}
}
