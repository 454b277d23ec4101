#include "Facade/VozidApplicationHttpFacade.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Plugin/InterfaceProvider.h"
#include "Scripting/Private/JsStorage.h"
#include "Scripting/ScriptingHost.h"
#include "System/HttpUtils.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScriptValue>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>

namespace Tovik {

using Facade::HttpConnection;
using Facade::HttpRequest;
using Facade::HttpResponse;

namespace {

const char kProxyPrefix[] = "throw 1; < don't be evil' >";

QString FileTime(const QFileInfo& info)
{
    QDateTime time = info.lastModified();
    const QDateTime created = info.birthTime();
    if (created.isValid() && created > time)
        time = created;
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

// A JSON member read as text: numbers and booleans in their text form, objects and arrays empty,
// null or absent as a null text.
QString MemberText(const QJsonObject& object, const QString& name)
{
    const QJsonValue value = object.value(name);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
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

VozidApplicationHttpFacade::VozidApplicationHttpFacade(unsigned short basePort, QObject* parent)
    : QObject(parent)
    , keepAliveComment_(":" + QByteArray(kCommentBytes - 2, ' ') + "\n")
    , defaultMimeType_(QStringLiteral("text/plain; charset=\"utf-8\""))
    , httpServer_(new Facade::HttpServer(this))
{
    const QString utf8 = QStringLiteral("; charset=\"utf-8\"");
    mimeTypes_.insert(QStringLiteral("htm"), QStringLiteral("text/html") + utf8);
    mimeTypes_.insert(QStringLiteral("html"), QStringLiteral("text/html") + utf8);
    mimeTypes_.insert(QStringLiteral("js"), QStringLiteral("application/javascript") + utf8);
    mimeTypes_.insert(QStringLiteral("css"), QStringLiteral("text/css") + utf8);
    mimeTypes_.insert(QStringLiteral("png"), QStringLiteral("image/png"));
    mimeTypes_.insert(QStringLiteral("jpg"), QStringLiteral("image/jpeg"));
    mimeTypes_.insert(QStringLiteral("gif"), QStringLiteral("image/gif"));
    mimeTypes_.insert(QStringLiteral("xml"), QStringLiteral("application/xml") + utf8);
    mimeTypes_.insert(QStringLiteral("json"), QStringLiteral("application/json") + utf8);
    mimeTypes_.insert(QStringLiteral("ttf"), QStringLiteral("application/x-font-ttf"));
    mimeTypes_.insert(QStringLiteral("woff"), QStringLiteral("application/x-font-woff"));

    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 4; ++i)
        token_ += QStringLiteral("%1").arg(random->generate(), 8, 16, QLatin1Char('0'));

    host_ = Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>();
    invoker_ = Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>();
    if (host_)
        host_->registerCommonMessageEventHandler(Scripting::ScriptingHost::CommonMessageEventHandler(
            this, &VozidApplicationHttpFacade::processMessageEvent));

    connect(httpServer_, &Facade::HttpServer::newRequest, this, &VozidApplicationHttpFacade::newRequest);

    for (int offset = 0; offset < kPortRange; ++offset) {
        const auto candidate = static_cast<unsigned short>(basePort + offset);
        if (!httpServer_->listen(candidate))
            continue;
        port_ = candidate;
        if (GuiUnits::GuiUnitsTree::GetInstance() != nullptr) {
            if (auto* properties = GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")]
                                       .GetUnitAs<GuiUnits::GuiPropertiesUnit>()) {
                properties->SetPropertyVariant(QStringLiteral("HttpFacadePortNumber"), QVariant::fromValue(port_));
                // The openers of facade pages add it to the address they open.
                properties->SetPropertyVariant(QStringLiteral("HttpFacadeToken"), token_);
            }
        }
        if (invoker_) {
            keepAliveTimer_ = invoker_->CreateTimer();
            invoker_->StartTimer(keepAliveTimer_,
                System::Delegate<void()>(this, &VozidApplicationHttpFacade::keepAliveTimerRoutine), kKeepAliveMs,
                false);
        }
        return;
    }
    TOVIK_LOG_ERROR("VozidApplicationHttpFacade: Cannot start listening of port from " << basePort << " to "
                                                                                       << basePort + kPortRange - 1);
}

VozidApplicationHttpFacade::~VozidApplicationHttpFacade()
{
    if (host_ && Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>() == host_)
        host_->unregisterCommonMessageEventHandler(Scripting::ScriptingHost::CommonMessageEventHandler(
            this, &VozidApplicationHttpFacade::processMessageEvent));
    writeToStreams(keepAliveComment_ + FrameEvent("shutdownEvent", QString()));
    if (invoker_ && keepAliveTimer_ != 0) {
        invoker_->StopTimer(keepAliveTimer_);
        invoker_->DisposeTimer(keepAliveTimer_);
    }
}

void VozidApplicationHttpFacade::setWidgetFolder(const QString& folder) { widgetFolder_ = folder; }

void VozidApplicationHttpFacade::registerRedirect(const QString& target, const QRegExp& pattern)
{
    const QString text = target.startsWith(QLatin1String(":/")) ? QStringLiteral("qrc://") + target.mid(1) : target;
    QUrl url(text);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("file") && scheme != QLatin1String("qrc") && scheme != QLatin1String("http")
        && scheme != QLatin1String("https"))
        url = QUrl::fromLocalFile(target);
    redirects_.append(qMakePair(pattern, url.toString()));
}

void VozidApplicationHttpFacade::registerApplicationRedirects(const QString& contentDirectory)
{
    const QString widgets = contentDirectory + QStringLiteral("/JsPlugins.TovikWidgets/");
    setWidgetFolder(widgets);
    registerRedirect(widgets, QRegExp(QStringLiteral("^/")));
    registerRedirect(QStringLiteral(":/Resources/ApplicationIcon.LNT.ico"),
        QRegExp(QStringLiteral("^/favicon\\.ico$"), Qt::CaseInsensitive));
    const QList<QPair<QString, QString>> pages = {{QStringLiteral("status"), QStringLiteral("StatusForm.html")},
        {QStringLiteral("messages"), QStringLiteral("NewsForm.html")},
        {QStringLiteral("pin"), QStringLiteral("SimSettingsForm.html")},
        {QStringLiteral("diagnostic"), QStringLiteral("DiagnosticForm.html")}};
    for (const auto& page : pages)
        registerRedirect(widgets + page.second, QRegExp(QStringLiteral("^/%1$").arg(page.first), Qt::CaseInsensitive));
}

bool VozidApplicationHttpFacade::IsPublicAddress(const QHostAddress& address)
{
    if (address.isNull() || address.isLoopback() || address.isLinkLocal() || address.isMulticast()
        || address.isBroadcast() || address.isUniqueLocalUnicast() || address.isSiteLocal())
        return false;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (address.protocol() == QAbstractSocket::IPv6Protocol && !mapped)
        return !(address == QHostAddress::AnyIPv6);
    if (!mapped)
        return false;
    const auto in = [v4](quint32 network, int bits) { return (v4 >> (32 - bits)) == (network >> (32 - bits)); };
    return !(in(0x00000000, 8) || in(0x0A000000, 8) || in(0x7F000000, 8) || in(0xA9FE0000, 16) || in(0xAC100000, 12)
        || in(0xC0A80000, 16) || in(0x64400000, 10) || in(0xC0000000, 24) || in(0xE0000000, 3));
}

QByteArray VozidApplicationHttpFacade::FrameEvent(const QByteArray& event, const QString& data)
{
    QByteArray framed = "event: " + event + "\n";
    for (const QString& line : data.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        framed += "data: " + line.toUtf8() + "\n";
    return framed + "\n";
}

void VozidApplicationHttpFacade::answerEmpty(HttpResponse* response, int status)
{
    response->setHeader("Content-Length", "0");
    response->writeHead(status);
    response->end();
}

VozidApplicationHttpFacade::Refusal VozidApplicationHttpFacade::check(HttpRequest* request, bool needsToken) const
{
    const QByteArray host = request->header("host").toLower();
    const QByteArray port = QByteArray::number(port_);
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return Refusal::Host;
    if (needsToken) {
        const QString given = QUrlQuery(request->url()).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        // Compared whole so the time taken does not tell how much of a guess was right.
        int difference = given.size() ^ token_.size();
        for (int i = 0; i < token_.size(); ++i)
            difference |= (i < given.size() ? given.at(i).unicode() : 0) ^ token_.at(i).unicode();
        if (difference != 0)
            return Refusal::Token;
    }
    if (request->method() == HttpRequest::POST && !request->header("origin").isNull()) {
        const QByteArray origin = request->header("origin").toLower();
        if (origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port)
            return Refusal::Origin;
    }
    return Refusal::None;
}

void VozidApplicationHttpFacade::newRequest(HttpRequest* request, HttpResponse* response)
{
    const QString path = request->url().path().toLower();
    const bool events = path == QLatin1String("/events");
    const bool storage = path == QLatin1String("/sessionstorage");
    const bool action = path == QLatin1String("/action");
    const bool proxy = path == QLatin1String("/gadgets/makerequest");
    const bool get = request->method() == HttpRequest::GET;
    const bool post = request->method() == HttpRequest::POST;
    if (!get && !post) {
        answerEmpty(response, 405);
        return;
    }
    const bool service = (get && (events || storage)) || (post && (action || proxy));
    if (check(request, service) != Refusal::None) {
        answerEmpty(response, 403);
        return;
    }
    if (get && events)
        processEventsRequest(response, response->connection());
    else if (get && storage)
        processSessionStorageRequest(response);
    else if (get)
        processDefaultRequest(request, response);
    else if (action)
        processActionRequest(response, request->body());
    else if (proxy)
        processProxyRequest(response, request->body());
    else
        answerEmpty(response, 404);
}

void VozidApplicationHttpFacade::processDefaultRequest(HttpRequest* request, HttpResponse* response)
{
    QByteArray raw = request->target();
    const int cut = raw.indexOf('?');
    if (cut >= 0)
        raw.truncate(cut);
    // Decoded once, whole, so an encoded dot or slash cannot slip past the folder check.
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
    if (path.contains(QChar(0)) || path.contains(QLatin1Char('\\')) || !path.startsWith(QLatin1Char('/'))) {
        answerEmpty(response, 404);
        return;
    }
    int matched = -1;
    int at = -1;
    int length = 0;
    for (int i = redirects_.size() - 1; i >= 0 && matched < 0; --i) {
        QRegExp pattern = redirects_.at(i).first;
        at = pattern.indexIn(path);
        if (at >= 0) {
            matched = i;
            length = pattern.matchedLength();
        }
    }
    if (matched < 0) {
        TOVIK_LOG_WARN("VozidApplicationHttpFacade: Requesting unknown URL: " << path);
        answerEmpty(response, 404);
        return;
    }
    const QUrl target(redirects_.at(matched).second);
    const QString rest = path.mid(at + length);
    const QString scheme = target.scheme();
    QString local;
    if (scheme == QLatin1String("qrc")) {
        local = QLatin1Char(':') + target.path() + rest;
    } else if (scheme == QLatin1String("file")) {
        local = target.toLocalFile() + rest;
        const QString root = QFileInfo(widgetFolder_).canonicalFilePath();
        const QString canonical = QFileInfo(local).canonicalFilePath();
        if (root.isEmpty() || canonical.isEmpty() || !canonical.startsWith(root + QLatin1Char('/'))) {
            answerEmpty(response, 404);
            return;
        }
    } else {
        // A web page is reached by the browser itself, not fetched on its behalf.
        response->setHeader("Location", QUrl(target.toString() + rest).toEncoded());
        answerEmpty(response, 302);
        return;
    }
    const QFileInfo info(local);
    auto file = std::make_unique<QFile>(local);
    if (!info.isFile() || !file->open(QIODevice::ReadOnly)) {
        answerEmpty(response, info.isFile() ? 403 : 404);
        return;
    }
    if (scheme == QLatin1String("file")) {
        const QString time = FileTime(info);
        response->setHeader("Cache-Control", "public, max-age=0");
        if (request->header("if-modified-since") == time.toLatin1()) {
            answerEmpty(response, 304);
            return;
        }
        response->setHeader("Last-Modified", time.toLatin1());
    }
    const int dot = local.lastIndexOf(QLatin1Char('.'));
    const int slash = local.lastIndexOf(QLatin1Char('/'));
    const QString type =
        dot > slash ? mimeTypes_.value(local.mid(dot + 1).toLower(), defaultMimeType_) : defaultMimeType_;
    response->setHeader("Content-Type", type.toUtf8());
    response->setHeader("Content-Length", QByteArray::number(file->size()));
    response->writeHead(200);
    response->writeFrom(file.release());
}

void VozidApplicationHttpFacade::processProxyRequest(HttpResponse* response, const QByteArray& body)
{
    const QUrlQuery form(QString::fromUtf8(body));
    const QString address = form.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    const QString method = form.queryItemValue(QStringLiteral("httpMethod"), QUrl::FullyDecoded);
    const QByteArray postData = form.queryItemValue(QStringLiteral("postData"), QUrl::FullyDecoded).toUtf8();
    static const QStringList kMethods = {
        QStringLiteral("GET"), QStringLiteral("HEAD"), QStringLiteral("POST"), QStringLiteral("PUT")};
    // Taken with the first proxied request: the manager is made when first asked for.
    if (network_ == nullptr)
        network_ = Plugin::InterfaceProvider::GetInterface<QNetworkAccessManager>();
    if (!kMethods.contains(method) || network_ == nullptr) {
        TOVIK_LOG_WARN("VozidApplicationHttpFacade: Requesting unknown proxy data: " << QString::fromUtf8(body));
        answerEmpty(response, 404);
        return;
    }
    QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        TOVIK_LOG_WARN("VozidApplicationHttpFacade: Refusing proxy target: " << address);
        answerEmpty(response, 403);
        return;
    }
    const ProxyCall call{url, method, postData};
    const QHostAddress literal(url.host());
    if (!literal.isNull()) {
        sendProxyRequest(response, call, {literal});
        return;
    }
    // The name is looked up once: the request goes to the address that was checked, so a second
    // answer of the name server cannot lead it inside.
    QPointer<HttpResponse> guarded(response);
    auto* lookup = new QFutureWatcher<QList<QHostAddress>>(this);
    connect(lookup, &QFutureWatcherBase::finished, this, [this, lookup, guarded, call]() {
        lookup->deleteLater();
        if (guarded)
            sendProxyRequest(guarded, call, lookup->result());
    });
    QFutureInterface<QList<QHostAddress>> answer;
    answer.reportStarted();
    lookup->setFuture(answer.future());
    QThreadPool::globalInstance()->start(
        [answer, resolver = resolver_ ? resolver_ : HostResolver(&ResolveHost), host = url.host()]() mutable {
            answer.reportResult(resolver(host));
            answer.reportFinished();
        });
}

void VozidApplicationHttpFacade::setHostResolver(HostResolver resolver) { resolver_ = std::move(resolver); }

QList<QHostAddress> VozidApplicationHttpFacade::ResolveHost(const QString& hostName)
{
    const QHostAddress address(System::HttpUtils::ResolveHost(hostName));
    return address.isNull() ? QList<QHostAddress>() : QList<QHostAddress>{address};
}

void VozidApplicationHttpFacade::sendProxyRequest(
    HttpResponse* response, const ProxyCall& call, const QList<QHostAddress>& addresses)
{
    const QString address = call.url.toString();
    if (addresses.isEmpty() || !IsPublicAddress(addresses.first())) {
        TOVIK_LOG_WARN("VozidApplicationHttpFacade: Refusing proxy target: " << address);
        answerEmpty(response, 403);
        return;
    }
    QNetworkRequest request(call.url);
    if (QHostAddress(call.url.host()).isNull()) {
        QUrl target(call.url);
        target.setHost(addresses.first().toString());
        request.setUrl(target);
        // The site still sees, and its certificate is checked against, the name it was asked by.
        QByteArray host = call.url.host(QUrl::FullyEncoded).toLatin1();
        if (call.url.port() != -1)
            host += ':' + QByteArray::number(call.url.port());
        request.setRawHeader("Host", host);
        request.setPeerVerifyName(call.url.host());
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (call.method == QLatin1String("GET"))
        reply = network_->get(request);
    else if (call.method == QLatin1String("HEAD"))
        reply = network_->head(request);
    else if (call.method == QLatin1String("POST"))
        reply = network_->post(request, call.postData);
    else
        reply = network_->put(request, call.postData);
    QPointer<HttpResponse> guarded(response);
    connect(reply, &QNetworkReply::finished, this, [reply, guarded, address]() {
        QJsonObject entry;
        if (reply->error() == QNetworkReply::NoError)
            entry.insert(QStringLiteral("body"), QString::fromUtf8(reply->readAll()));
        entry.insert(QStringLiteral("rc"), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        QJsonObject outer;
        outer.insert(address, entry);
        const QByteArray answer = kProxyPrefix + QJsonDocument(outer).toJson(QJsonDocument::Compact);
        if (guarded) {
            guarded->setHeader("Content-Type", "application/json");
            guarded->setHeader("Content-Length", QByteArray::number(answer.size()));
            guarded->writeHead(200);
            guarded->write(answer);
            guarded->end();
        }
        reply->disconnect();
        reply->close();
        reply->deleteLater();
    });
}

QByteArray VozidApplicationHttpFacade::sessionStorageJson() const
{
    QVariantMap items;
    if (host_ && host_->getSessionStorage())
        items = host_->getSessionStorage()->toVariantMap();
    return QJsonDocument::fromVariant(items).toJson(QJsonDocument::Compact);
}

void VozidApplicationHttpFacade::processEventsRequest(HttpResponse* response, HttpConnection* connection)
{
    connect(connection, &QObject::destroyed, this, &VozidApplicationHttpFacade::compressEventConnections);
    eventConnections_.append(connection);
    response->setHeader("Content-Type", "text/event-stream");
    response->setHeader("Cache-Control", "no-cache");
    response->setHeader("Connection", "keep-alive");
    response->writeHead(200);
    const QByteArray snapshot = FrameEvent("storageInitEvent", QString::fromUtf8(sessionStorageJson()));
    if (snapshot.size() < kCommentBytes)
        connection->write(keepAliveComment_);
    connection->write(snapshot);
    connection->flush();
}

void VozidApplicationHttpFacade::processSessionStorageRequest(HttpResponse* response)
{
    const QByteArray body = sessionStorageJson();
    response->setHeader("Content-Type", "application/json");
    response->setHeader("Cache-Control", "no-cache");
    response->setHeader("Content-Length", QByteArray::number(body.size()));
    response->writeHead(200);
    response->write(body);
    response->end();
}

void VozidApplicationHttpFacade::processActionRequest(HttpResponse* response, const QByteArray& body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString id = MemberText(object, QStringLiteral("id"));
    bool taken = false;
    if (id == QLatin1String("message")) {
        const QString data = MemberText(object, QStringLiteral("data"));
        if (!data.isEmpty()) {
            if (host_)
                host_->postMessage(data, QStringLiteral("*"));
            taken = true;
        }
    } else if (id == QLatin1String("storage")) {
        const QString key = MemberText(object, QStringLiteral("key"));
        const QString value = MemberText(object, QStringLiteral("value"));
        if (!key.isEmpty()) {
            if (host_ && host_->getSessionStorage()) {
                if (value.isNull())
                    host_->getSessionStorage()->removeItem(key);
                else
                    host_->getSessionStorage()->setItem(key, QScriptValue(value));
            }
            taken = true;
        }
    }
    if (!taken) {
        answerEmpty(response, 404);
        return;
    }
    response->setHeader("Content-Type", "application/json");
    response->setHeader("Cache-Control", "no-cache");
    response->setHeader("Content-Length", "2");
    response->writeHead(200);
    response->write("{}");
    response->end();
}

void VozidApplicationHttpFacade::processMessageEvent(const QString& text)
{
    if (eventConnections_.isEmpty())
        return;
    messages_.append(text);
    if (!sendMessagesScheduled_) {
        sendMessagesScheduled_ = true;
        QTimer::singleShot(0, this, &VozidApplicationHttpFacade::sendMessages);
    }
}

void VozidApplicationHttpFacade::sendMessages()
{
    sendMessagesScheduled_ = false;
    QByteArray batch;
    for (int i = 0; i < messages_.size(); ++i) {
        batch += FrameEvent("messageEvent", messages_.at(i));
        if (i + 1 < messages_.size() && batch.size() < kBatchBytes)
            continue;
        writeToStreams(batch.size() < kCommentBytes ? keepAliveComment_ + batch : batch);
        batch.clear();
    }
    messages_.clear();
}

void VozidApplicationHttpFacade::writeToStreams(const QByteArray& data)
{
    for (const auto& connection : eventConnections_) {
        if (!connection)
            continue;
        connection->write(data);
        connection->flush();
    }
}

void VozidApplicationHttpFacade::compressEventConnections()
{
    QList<QPointer<HttpConnection>> live;
    for (const auto& connection : eventConnections_)
        if (connection)
            live.append(connection);
    eventConnections_ = live;
}

void VozidApplicationHttpFacade::keepAliveTimerRoutine() { writeToStreams(keepAliveComment_); }

}
