#include "Facade/VozidApplicationHttpFacade.h"

#include "Facade/FacadeRequests.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Platform/Clock.h"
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

#include <algorithm>

namespace Tovik {

using Facade::HttpConnection;
using Facade::HttpRequest;
using Facade::HttpResponse;

namespace {

QString FileTime(const QFileInfo& info)
{
    QDateTime time = info.lastModified();
    const QDateTime created = info.birthTime();
    if (created.isValid() && created > time)
        time = created;
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

// The facades that listen, the latest last.
QList<VozidApplicationHttpFacade*> listening;

QString RandomHex(int words)
{
    QRandomGenerator* random = QRandomGenerator::system();
    QString text;
    for (int i = 0; i < words; ++i)
        text += QStringLiteral("%1").arg(random->generate(), 8, 16, QLatin1Char('0'));
    return text;
}

// Compared whole so the time taken does not tell how much of a guess was right.
bool SameSecret(const QString& given, const QString& secret)
{
    int difference = given.size() ^ secret.size();
    for (int i = 0; i < secret.size(); ++i)
        difference |= (i < given.size() ? given.at(i).unicode() : 0) ^ secret.at(i).unicode();
    return difference == 0 && !secret.isEmpty();
}

QString CookieValue(const QByteArray& header, const QByteArray& name)
{
    for (const QByteArray& part : header.split(';')) {
        const QByteArray pair = part.trimmed();
        const int equals = pair.indexOf('=');
        if (equals > 0 && pair.left(equals) == name)
            return QString::fromLatin1(pair.mid(equals + 1));
    }
    return QString();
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

    token_ = RandomHex(4);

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
            }
        }
        listening.append(this);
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
    listening.removeAll(this);
    if (host_ && Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>() == host_)
        host_->unregisterCommonMessageEventHandler(Scripting::ScriptingHost::CommonMessageEventHandler(
            this, &VozidApplicationHttpFacade::processMessageEvent));
    writeToStreams(keepAliveComment_ + FrameEvent("shutdownEvent", QString()));
    if (invoker_ && keepAliveTimer_ != 0) {
        invoker_->StopTimer(keepAliveTimer_);
        invoker_->DisposeTimer(keepAliveTimer_);
    }
}

VozidApplicationHttpFacade* VozidApplicationHttpFacade::Listening()
{
    return listening.isEmpty() ? nullptr : listening.last();
}

QByteArray VozidApplicationHttpFacade::cookieName() const
{
    // Cookies are not kept apart by port: each run's facade has its own name.
    return "LunetraFacade" + QByteArray::number(port_);
}

QString VozidApplicationHttpFacade::issueCode()
{
    const quint64 now = Platform::Clock::TickCount64();
    codes_.erase(std::remove_if(codes_.begin(), codes_.end(), [now](const PendingCode& c) { return c.expiresAtMs <= now; }),
        codes_.end());
    while (codes_.size() >= kMaxPendingCodes)
        codes_.removeFirst();
    const QString code = RandomHex(4);
    codes_.append({code, now + kCodeLifetimeMs});
    return code;
}

bool VozidApplicationHttpFacade::spendCode(const QString& code)
{
    const quint64 now = Platform::Clock::TickCount64();
    for (int i = 0; i < codes_.size(); ++i) {
        if (!SameSecret(code, codes_.at(i).code))
            continue;
        const bool fresh = codes_.at(i).expiresAtMs > now;
        codes_.removeAt(i);
        return fresh;
    }
    return false;
}

// The same address without the code; the token goes where scripts and other sites cannot read it.
void VozidApplicationHttpFacade::redirectWithCookie(HttpRequest* request, HttpResponse* response)
{
    QUrl target = request->url();
    QUrlQuery query(target);
    query.removeAllQueryItems(QStringLiteral("code"));
    target.setQuery(query.isEmpty() ? QString() : query.query(QUrl::FullyEncoded));
    QByteArray location = target.path(QUrl::FullyEncoded).toLatin1();
    if (!location.startsWith('/') || location.startsWith("//") || location.contains('\\'))
        location = "/";
    if (target.hasQuery())
        location += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    response->setHeader("Set-Cookie", cookieName() + '=' + token_.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict");
    response->setHeader("Cache-Control", "no-store");
    response->setHeader("Location", location);
    answerEmpty(response, 303);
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
        if (!SameSecret(given, token_) && !SameSecret(CookieValue(request->header("cookie"), cookieName()), token_))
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
    else if (get && QUrlQuery(request->url()).hasQueryItem(QStringLiteral("code"))
        && spendCode(QUrlQuery(request->url()).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)))
        redirectWithCookie(request, response);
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
    const QString path = Facade::StaticFilePath(request->target());
    if (path.isEmpty()) {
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
    const Facade::ProxyForm form = Facade::ProxyForm::Parse(body);
    // Taken with the first proxied request: the manager is made when first asked for.
    if (network_ == nullptr)
        network_ = Plugin::InterfaceProvider::GetInterface<QNetworkAccessManager>();
    if (!form.HasKnownMethod() || network_ == nullptr) {
        TOVIK_LOG_WARN("VozidApplicationHttpFacade: Requesting unknown proxy data: " << QString::fromUtf8(body));
        answerEmpty(response, 404);
        return;
    }
    const QUrl url = form.Target();
    if (!url.isValid()) {
        TOVIK_LOG_WARN("VozidApplicationHttpFacade: Refusing proxy target: " << form.address);
        answerEmpty(response, 403);
        return;
    }
    const ProxyCall call{url, form.method, form.postData};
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
        const bool succeeded = reply->error() == QNetworkReply::NoError;
        const QByteArray answer = Facade::ProxyReply(address, succeeded, succeeded ? reply->readAll() : QByteArray(),
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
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
    const Facade::PageAction action = Facade::PageAction::Parse(body);
    const bool taken = action.kind != Facade::PageAction::None;
    if (action.kind == Facade::PageAction::Message && host_) {
        host_->postMessage(action.data, QStringLiteral("*"));
    } else if (host_ && host_->getSessionStorage()) {
        if (action.kind == Facade::PageAction::StorageRemove)
            host_->getSessionStorage()->removeItem(action.key);
        else if (action.kind == Facade::PageAction::StorageSet)
            host_->getSessionStorage()->setItem(action.key, QScriptValue(action.value));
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
