// What a page or any local program posts to the client's HTTP facade once a request has been cut
// out of its connection: the "/action" JSON, the request proxy's form (and the answer built from
// what the target sent back) and the path of a static-file request. The first byte chooses.
#include "Facade/FacadeRequests.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace Tovik::Facade;

namespace {

void Action(const QByteArray& body)
{
    const PageAction action = PageAction::Parse(body);
    if (action.kind == PageAction::Message && action.data.isEmpty())
        __builtin_trap();
    if ((action.kind == PageAction::StorageSet || action.kind == PageAction::StorageRemove) && action.key.isEmpty())
        __builtin_trap();
    if (action.kind == PageAction::StorageRemove && !action.value.isNull())
        __builtin_trap();
}

void Proxy(const QByteArray& body)
{
    const ProxyForm form = ProxyForm::Parse(body);
    form.HasKnownMethod();
    const QUrl target = form.Target();
    if (target.isValid()) {
        const QString scheme = target.scheme().toLower();
        if (target.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            __builtin_trap();
    }
    // The answer carries the target's reply (here: the form's data) whole, under the address
    // (one that is whole text; the decoded form may hold halves of characters).
    const QByteArray address = form.address.toUtf8();
    if (form.address != QString::fromUtf8(address.constData(), address.size()))
        return;
    const QByteArray answer = ProxyReply(form.address, true, form.postData, 200);
    if (!answer.startsWith(kProxyReplyPrefix))
        __builtin_trap();
    const QJsonObject outer =
        QJsonDocument::fromJson(answer.mid(int(std::strlen(kProxyReplyPrefix)))).object();
    const QJsonObject entry = outer.value(form.address).toObject();
    if (entry.value(QStringLiteral("rc")).toInt() != 200
        || entry.value(QStringLiteral("body")).toString()
            != QString::fromUtf8(form.postData.constData(), form.postData.size()))
        __builtin_trap();
}

void Path(const QByteArray& target)
{
    const QString path = StaticFilePath(target);
    if (path.isEmpty())
        return;
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)) || path.contains(QLatin1Char('\\')))
        __builtin_trap();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), int(size - 1));
    switch (data[0] % 3) {
    case 0:
        Action(rest);
        break;
    case 1:
        Proxy(rest);
        break;
    default:
        Path(rest);
        break;
    }
    return 0;
}
