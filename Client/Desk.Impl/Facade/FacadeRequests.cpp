/*
 * Turns what a page sends to the facade into plain values and back: posted JSON into an action, a
 * posted form into a proxy call with a checked target, the call's outcome into a reply, and a
 * request target into a file path. The functions share no state. Bad input raises no error but
 * gives a None action, an invalid URL or an empty path, which the caller has to test for.
 */
#include "Facade/FacadeRequests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrlQuery>

namespace Tovik {
namespace Facade {

const char kProxyReplyPrefix[] = "throw 1; < don't be evil' >";

namespace {

// A null or absent member gives a null text, an object or array an empty one that is not null;
// PageAction::Parse relies on the difference.
QString MemberText(const QJsonObject& object, const QString& name)
{
    const QJsonValue value = object.value(name);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // 17 digits keep every double distinct: 5 gives "5", 0.1 gives "0.10000000000000001".
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
    case QJsonValue::Array:
        return QLatin1String("");
    default:
        return QString();
    }
}

}

PageAction PageAction::Parse(const QByteArray& body)
{
    // A body that is no JSON object yields an empty object here, hence no id and the kind None.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString id = MemberText(object, QStringLiteral("id"));
    PageAction action;
    if (id == QLatin1String("message")) {
        action.data = MemberText(object, QStringLiteral("data"));
        if (!action.data.isEmpty())
            action.kind = Message;
    } else if (id == QLatin1String("storage")) {
        action.key = MemberText(object, QStringLiteral("key"));
        action.value = MemberText(object, QStringLiteral("value"));
        // isNull decides, not isEmpty: a value of "" stores an empty item, while null removes it.
        if (!action.key.isEmpty())
            action.kind = action.value.isNull() ? StorageRemove : StorageSet;
    }
    return action;
}

ProxyForm ProxyForm::Parse(const QByteArray& body)
{
    const QUrlQuery form(QString::fromUtf8(body));
    ProxyForm result;
    result.address = form.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    result.method = form.queryItemValue(QStringLiteral("httpMethod"), QUrl::FullyDecoded);
    result.postData = form.queryItemValue(QStringLiteral("postData"), QUrl::FullyDecoded).toUtf8();
    return result;
}

bool ProxyForm::HasKnownMethod() const
{
    static const QStringList kMethods = {
        QStringLiteral("GET"), QStringLiteral("HEAD"), QStringLiteral("POST"), QStringLiteral("PUT")};
    // The comparison is case-sensitive, so "get" is not known.
    return kMethods.contains(method);
}

QUrl ProxyForm::Target() const
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

QByteArray ProxyReply(const QString& address, bool succeeded, const QByteArray& body, int status)
{
    QJsonObject entry;
    // Whole: the array overload would stop at a NUL in the body.
    if (succeeded)
        entry.insert(QStringLiteral("body"), QString::fromUtf8(body.constData(), body.size()));
    entry.insert(QStringLiteral("rc"), status);
    QJsonObject outer;
    outer.insert(address, entry);
    return kProxyReplyPrefix + QJsonDocument(outer).toJson(QJsonDocument::Compact);
}

QString StaticFilePath(const QByteArray& target)
{
    QByteArray raw = target;
    // Cut before decoding, so an encoded question mark stays in the name: "/a%3Fb?x=1" gives
    // "/a?b".
    const int cut = raw.indexOf('?');
    if (cut >= 0)
        raw.truncate(cut);
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
    if (path.contains(QChar(0)) || path.contains(QLatin1Char('\\')) || !path.startsWith(QLatin1Char('/')))
        return QString();
    return path;
}

}
}
