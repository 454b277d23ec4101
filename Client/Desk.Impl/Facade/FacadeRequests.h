#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace Tovik {
namespace Facade {

// What a page posts to the facade's "/action": {"id": "message", "data": text} posts the text to
// the scripting host; {"id": "storage", "key": k, "value": v} sets the session storage's item, or
// removes it when the value is null or absent. Numbers and booleans count in their text form,
// objects and arrays as empty text. Anything else is no action.
struct PageAction
{
    enum Kind
    {
        None,
        Message,
        StorageSet,
        StorageRemove
    };
    Kind kind = None;
    QString data;
    QString key;
    QString value;

    static PageAction Parse(const QByteArray& body);
};

// The form a page posts to the facade's request proxy: url, httpMethod and postData.
struct ProxyForm
{
    QString address;
    QString method;
    QByteArray postData;

    static ProxyForm Parse(const QByteArray& body);
    // GET, HEAD, POST or PUT, as written.
    bool HasKnownMethod() const;
    // The address when it is a strictly valid http or https URL with a host; an invalid URL
    // otherwise.
    QUrl Target() const;
};

// The proxy's answer: a prefix that keeps a page from running it as a script, then the JSON
// object {address: {"body": the reply's text (only when the call succeeded), "rc": status}}.
QByteArray ProxyReply(const QString& address, bool succeeded, const QByteArray& body, int status);
extern const char kProxyReplyPrefix[];

// The file path a request target names: the target without its query, percent-decoded once and
// whole, so that an encoded dot or slash cannot slip past the folder check. Empty when it names
// no file: a NUL or a backslash in it, or no leading "/".
QString StaticFilePath(const QByteArray& target);

}
}
