/*
 * Runs one HTTP request at a time for a script and reports its progress through readystatechange
 * events. open stores the target, send starts the request, and the reply's signals then move the
 * state on to DONE, starting again for a redirect on the way. Each dispatch runs script code that
 * may call open or abort on the same object, so a slot goes on only while generation_ is
 * unchanged. reply_ is null when nothing is in flight, and scriptThis_ keeps the script object
 * from being collected until the request has ended.
 */
#include "Scripting/Private/JsXMLHttpRequest.h"

#include "Scripting/Private/JsDOMException.h"
#include "Scripting/Private/JsDocument.h"
#include "Scripting/Private/JsEvent.h"
#include "Scripting/ScriptingHost.h"

#include "System/Settings.h"

#include <QNetworkAccessManager>
#include <QScriptContext>
#include <QScriptEngine>

namespace Tovik {
namespace Scripting {
namespace Private {

namespace {

// Counts responses, not redirects: 14 redirects are followed, and the 15th response goes to the
// script even if it is one more redirect.
const int kMaxResponses = 15;

QString InvalidState() { return QStringLiteral("Invalid state"); }

// RFC 7230 token characters.
bool IsToken(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (char c : name) {
        // char may be signed; unsigned, a byte such as 0xC3 is 195 and fails the upper bound,
        // which also shuts out DEL (0x7F).
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F)
            return false;
        if (strchr("()<>@,;:\\\"/[]?={}", c) != nullptr)
            return false;
    }
    return true;
}

bool IsHeaderValue(const QByteArray& value)
{
    for (char c : value) {
        if (c == '\0' || c == '\r' || c == '\n')
            return false;
    }
    return true;
}

}

JsXMLHttpRequest::JsXMLHttpRequest(QNetworkAccessManager* networkAccessManager)
    : networkAccessManager_(networkAccessManager)
    , readyState_(UNSENT)
    , sendFlag_(false)
    , redirectCount_(0)
    , responseIsXml_(false)
    , status_(0)
    , reply_(nullptr)
    , generation_(0)
{
}

JsXMLHttpRequest::~JsXMLHttpRequest() { ReleaseReply(); }

bool JsXMLHttpRequest::InState(std::initializer_list<int> states) const
{
    for (int state : states) {
        if (readyState_ == state)
            return true;
    }
    return false;
}

int JsXMLHttpRequest::status()
{
    if (InState({UNSENT, OPENED}))
        JsDOMException::throwException(context(), JsDOMException::INVALID_STATE_ERR, InvalidState());
    return status_;
}

QString JsXMLHttpRequest::statusText()
{
    if (InState({UNSENT, OPENED})) {
        JsDOMException::throwException(context(), JsDOMException::INVALID_STATE_ERR, InvalidState());
        return QString();
    }
    return statusText_;
}

QString JsXMLHttpRequest::responseText() const
{
    if (!InState({LOADING, DONE}))
        return QString("");
    // The whole buffer is decoded anew at each read. In LOADING the bytes can end within a
    // character, whose place is taken by a replacement character until the rest has arrived.
    return QString::fromUtf8(responseData_);
}

QScriptValue JsXMLHttpRequest::responseXML()
{
    if (!InState({LOADING, DONE}) || !responseIsXml_ || engine() == nullptr)
        return QScriptValue(QScriptValue::NullValue);
    // Parsed again at each read, so a script that wants to work on one document should hold on to
    // it.
    return JsDocument::fromXml(engine(), responseData_);
}

void JsXMLHttpRequest::open(const QString& method, const QString& url, bool async)
{
    // Names are matched by case, so "get" is refused. Both checks come before any change, so a
    // refused open leaves a running request as it was.
    if (method != QLatin1String("GET") && method != QLatin1String("PUT") && method != QLatin1String("HEAD")
        && method != QLatin1String("POST")) {
        JsDOMException::throwException(
            context(), JsDOMException::SYNTAX_ERR, QStringLiteral("Unsupported HTTP method type"));
        return;
    }
    if (!async) {
        JsDOMException::throwException(context(), JsDOMException::NOT_SUPPORTED_ERR,
            QStringLiteral("Synchronous XMLHttpRequest calls are not supported"));
        return;
    }
    // From here on the earlier request is gone: its reply can signal no more, and the new
    // generation_ stops a slot further up the stack whose listener made this call.
    ReleaseReply();
    ++generation_;
    sendFlag_ = false;
    responseData_.clear();
    method_ = method;
    // The fragment is not sent: "a.xml#top" is kept as "a.xml". A relative URL stays relative
    // until StartRequest.
    url_ = QUrl::fromEncoded(url.toUtf8()).adjusted(QUrl::RemoveFragment);
    readyState_ = OPENED;
    // A native caller has no script context; without a script object no event is dispatched.
    if (context() != nullptr)
        scriptThis_ = context()->thisObject();
    DispatchReadyStateChange();
}

bool JsXMLHttpRequest::IsForbiddenHeader(const QByteArray& name, const QByteArray& value)
{
    static const char* const kForbidden[] = {"ACCEPT-CHARSET", "ACCEPT-ENCODING", "ACCESS-CONTROL-REQUEST-HEADERS",
        "ACCESS-CONTROL-REQUEST-METHOD", "CONNECTION", "CONTENT-LENGTH", "CONTENT-TRANSFER-ENCODING", "COOKIE",
        "COOKIE2", "DATE", "DNT", "EXPECT", "HOST", "KEEP-ALIVE", "ORIGIN", "REFERER", "SET-COOKIE", "TE", "TRAILER",
        "TRANSFER-ENCODING", "UPGRADE", "USER-AGENT", "VIA"};
    const QByteArray upper = name.toUpper();
    for (const char* forbidden : kForbidden) {
        if (upper == forbidden)
            return true;
    }
    if (upper.startsWith("PROXY-") || upper.startsWith("SEC-"))
        return true;
    // Method overrides may not smuggle in the methods the web forbids.
    if (upper == "X-HTTP-METHOD" || upper == "X-HTTP-METHOD-OVERRIDE" || upper == "X-METHOD-OVERRIDE") {
        // The value can be a list: "GET, trace" gives "GET" and "TRACE", and the second makes the
        // header forbidden.
        for (const QByteArray& method : value.split(',')) {
            const QByteArray m = method.trimmed().toUpper();
            if (m == "CONNECT" || m == "TRACE" || m == "TRACK")
                return true;
        }
    }
    return false;
}

void JsXMLHttpRequest::setRequestHeader(const QString& name, const QString& value)
{
    if (readyState_ != OPENED || sendFlag_) {
        JsDOMException::throwException(context(), JsDOMException::INVALID_STATE_ERR, InvalidState());
        return;
    }
    const QByteArray headerName = name.toUtf8();
    // Trimmed before the check, so a line break at either end is dropped and one inside is
    // refused.
    const QByteArray headerValue = value.toUtf8().trimmed();
    // A line break in a name or value would let the script write headers of its own choosing.
    if (!IsToken(headerName) || !IsHeaderValue(headerValue)) {
        JsDOMException::throwException(context(), JsDOMException::SYNTAX_ERR, QStringLiteral("Invalid HTTP header"));
        return;
    }
    // Dropped without an exception, so the script goes on as if the header had been set.
    if (IsForbiddenHeader(headerName, headerValue))
        return;
    // A repeated name builds a list: "a" and then "b" are sent as "a,b".
    if (request_.hasRawHeader(headerName))
        request_.setRawHeader(headerName, request_.rawHeader(headerName) + ',' + headerValue);
    else
        request_.setRawHeader(headerName, headerValue);
}

void JsXMLHttpRequest::send(const QScriptValue& data)
{
    if (readyState_ != OPENED || sendFlag_) {
        JsDOMException::throwException(context(), JsDOMException::INVALID_STATE_ERR, InvalidState());
        return;
    }
    // Marks OPENED as sent: headers and a second send are refused from now on, and abort knows
    // there is a request to end.
    sendFlag_ = true;
    redirectCount_ = 0;
    requestData_ = (data.isValid() && !data.isNull() && !data.isUndefined()) ? data.toString().toUtf8() : QByteArray();
    StartRequest(url_);
}

void JsXMLHttpRequest::abort()
{
    // The reply goes before the dispatch below, so no network signal can come in for the aborted
    // request.
    ReleaseReply();
    ++generation_;
    responseData_.clear();
    ResetRequest();
    // Listeners are told just when a request was running. After open without send, or when already
    // DONE, the object returns to UNSENT in silence.
    if (InState({HEADERS_RECEIVED, LOADING}) || (readyState_ == OPENED && sendFlag_)) {
        readyState_ = DONE;
        sendFlag_ = false;
        // A listener may open and send again here, so the state is tested once more before the
        // script object is let go.
        DispatchReadyStateChange();
        // Nothing is in flight any more: scripts alone decide how long the object lives.
        if (readyState_ == DONE && !sendFlag_)
            scriptThis_ = QScriptValue();
    } else {
        readyState_ = UNSENT;
    }
}

QString JsXMLHttpRequest::getResponseHeader(const QString& headerName)
{
    if (InState({UNSENT, OPENED})) {
        JsDOMException::throwException(context(), JsDOMException::INVALID_STATE_ERR, InvalidState());
        return QString();
    }
    // Stored names are in lower case, so the lookup ignores case. For a repeated name the first
    // value is returned, for an unknown one an empty string.
    const QByteArray name = headerName.toLower().toUtf8();
    for (const auto& header : responseHeaders_) {
        if (header.first == name)
            return QString::fromUtf8(header.second);
    }
    return QString("");
}

QString JsXMLHttpRequest::getAllResponseHeaders()
{
    if (InState({UNSENT, OPENED})) {
        JsDOMException::throwException(context(), JsDOMException::INVALID_STATE_ERR, InvalidState());
        return QString();
    }
    QStringList lines;
    for (const auto& header : responseHeaders_)
        lines.append(QString::fromUtf8(header.first) + QStringLiteral(": ") + QString::fromUtf8(header.second));
    return lines.join(QStringLiteral("\r\n"));
}

// Replaces what stands between "charset=" and the next ';' or the end:
// "text/xml;charset=ascii;a=b" becomes "text/xml;charset=UTF-8;a=b", and "text/xml" becomes
// "text/xml;charset=UTF-8". send encodes the body as UTF-8, so the header has to say the same.
QByteArray JsXMLHttpRequest::FixContentTypeCharset(const QByteArray& contentType)
{
    const QByteArray key("charset=");
    const int at = contentType.indexOf(key);
    if (at < 0) {
        QByteArray fixed = contentType;
        if (!fixed.isEmpty())
            fixed += ';';
        return fixed + key + "UTF-8";
    }
    const int valueStart = at + key.size();
    int valueEnd = contentType.indexOf(';', valueStart);
    if (valueEnd < 0)
        valueEnd = contentType.size();
    QByteArray fixed = contentType;
    fixed.replace(valueStart, valueEnd - valueStart, "UTF-8");
    return fixed;
}

void JsXMLHttpRequest::StartRequest(const QUrl& url)
{
    // A copy, so the URL, redirect policy and content type set below stay out of request_, which
    // is used again when a redirect restarts this method.
    QNetworkRequest request(request_);
    QUrl target = url;
    // Resolved against window.location.href: "data/a.xml" with an href ending in "/ui/main.js"
    // gives a target ending in "/ui/data/a.xml".
    if (target.isRelative()) {
        QScriptEngine* scriptEngine = scriptThis_.engine();
        if (scriptEngine != nullptr) {
            const QScriptValue location = scriptEngine->globalObject().property(QStringLiteral("location"));
            const QScriptValue href = location.isObject() ? location.property(QStringLiteral("href")) : QScriptValue();
            if (href.isValid() && !href.isUndefined() && !href.isNull())
                target = QUrl(href.toString()).resolved(target);
        }
    }
    request.setUrl(target);
    // Redirects are followed here, one response at a time.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const bool withBody = method_ == QLatin1String("POST") || method_ == QLatin1String("PUT");
    if (withBody) {
        const QByteArray contentTypeName("Content-Type");
        if (request.hasRawHeader(contentTypeName))
            request.setRawHeader(contentTypeName, FixContentTypeCharset(request.rawHeader(contentTypeName)));
        else
            request.setRawHeader(contentTypeName, "text/plain;charset=UTF-8");
    }
    // Without a manager the request ends as a network failure does. This code lies outside the
    // range networkReply_error tests, so listeners see DONE without LOADING.
    if (networkAccessManager_ == nullptr) {
        networkReply_error(QNetworkReply::ProtocolUnknownError);
        return;
    }
    if (method_ == QLatin1String("GET"))
        reply_ = networkAccessManager_->get(request);
    else if (method_ == QLatin1String("HEAD"))
        reply_ = networkAccessManager_->head(request);
    else if (method_ == QLatin1String("POST"))
        reply_ = networkAccessManager_->post(request, requestData_);
    else
        reply_ = networkAccessManager_->put(request, requestData_);
    connect(reply_, &QNetworkReply::downloadProgress, this, &JsXMLHttpRequest::networkReply_downloadProgress);
    // Progress signals are throttled: bytes that come soon after the start and are followed by a
    // pause would otherwise not be seen until the end.
    connect(reply_, &QNetworkReply::readyRead, this, [this] { networkReply_downloadProgress(0, 0); });
    // errorOccurred comes before finished. networkReply_error releases the reply, so
    // networkReply_finished does not run for a failed request.
    connect(reply_, &QNetworkReply::errorOccurred, this, &JsXMLHttpRequest::networkReply_error);
    connect(reply_, &QNetworkReply::finished, this, &JsXMLHttpRequest::networkReply_finished);
}

void JsXMLHttpRequest::ReadStatus()
{
    // Without a reply the values stay as they are; TakeResponseBytes counts on this when it sets
    // the status to 0 and then reports the error.
    if (reply_ == nullptr)
        return;
    status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    statusText_ = QString::fromUtf8(reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
}

void JsXMLHttpRequest::CollectResponseHeaders()
{
    responseHeaders_.clear();
    if (reply_ == nullptr)
        return;
    for (const auto& pair : reply_->rawHeaderPairs()) {
        // Lower case is what getResponseHeader and ReadContentType compare with. Cookie headers
        // are left out, so scripts cannot read them.
        const QByteArray name = pair.first.toLower();
        if (name == "set-cookie" || name == "set-cookie2")
            continue;
        responseHeaders_.append(qMakePair(name, pair.second));
    }
}

void JsXMLHttpRequest::ReadContentType()
{
    for (const auto& header : responseHeaders_) {
        if (header.first != "content-type")
            continue;
        // Cuts off the parameters: "Text/XML; charset=utf-8" gives "text/xml".
        const int end = header.second.indexOf(';');
        mimeType_ = (end < 0 ? header.second : header.second.left(end)).trimmed().toLower();
    }
    // A response without a type counts as XML too, and the suffix takes in types such as
    // "image/svg+xml".
    if (mimeType_.isEmpty() || mimeType_ == "text/xml" || mimeType_ == "application/xml" || mimeType_.endsWith("+xml"))
        responseIsXml_ = true;
}

void JsXMLHttpRequest::networkReply_downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    Q_UNUSED(bytesReceived);
    Q_UNUSED(bytesTotal);
    if (reply_ == nullptr)
        return;
    // A redirect that will be followed is not the response.
    if (redirectCount_ + 1 < kMaxResponses && reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return;
    ReadStatus();
    // The headers are collected before the dispatch, so a listener can read them in
    // HEADERS_RECEIVED.
    if (readyState_ < HEADERS_RECEIVED) {
        CollectResponseHeaders();
        if (!ChangeState(HEADERS_RECEIVED))
            return;
    }
    // LOADING is dispatched by the chunk that brings the first bytes: growing from 0 to 500 bytes
    // dispatches it, from 500 to 900 does not.
    const bool wasEmpty = responseData_.isEmpty();
    if (!TakeResponseBytes())
        return;
    if (wasEmpty && !responseData_.isEmpty())
        ChangeState(LOADING);
}

qint64 JsXMLHttpRequest::GetResponseMaxSize()
{
    return System::Settings::GetGlobalDword(QStringLiteral("ScriptResponseMaxSize"), DefaultResponseMaxSize);
}

bool JsXMLHttpRequest::TakeResponseBytes()
{
    if (reply_ == nullptr)
        return true;
    const qint64 cap = GetResponseMaxSize();
    // Both the announced length and the bytes in hand are tested, since a length can be absent.
    // With a cap of 4194304, 4194000 bytes held and 500 waiting make 4194500 and fail; exactly
    // 4194304 pass.
    const QVariant announced = reply_->header(QNetworkRequest::ContentLengthHeader);
    if ((announced.isValid() && announced.toLongLong() > cap)
        || responseData_.size() + reply_->bytesAvailable() > cap) {
        // Failed like a broken transfer, with no status a script could take for success.
        ReleaseReply();
        status_ = 0;
        statusText_.clear();
        networkReply_error(QNetworkReply::UnknownContentError);
        return false;
    }
    responseData_.append(reply_->readAll());
    return true;
}

void JsXMLHttpRequest::networkReply_error(QNetworkReply::NetworkError code)
{
    // Read while the reply is still held: a 404 keeps its status code, though its body is dropped.
    ReadStatus();
    responseData_.clear();
    ResetRequest();
    requestData_.clear();
    ReleaseReply();
    // Errors in this range, "not found" among them, come from a server that answered, so LOADING
    // is dispatched first. A refused connection goes straight to DONE.
    if (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::ContentReSendError) {
        if (!ChangeState(LOADING))
            return;
    }
    if (!ChangeState(DONE))
        return;
    scriptThis_ = QScriptValue();
}

void JsXMLHttpRequest::networkReply_finished()
{
    if (reply_ == nullptr)
        return;
    // Counted first, so the test below equals the one with + 1 in networkReply_downloadProgress.
    // The two must agree, or the body of a followed redirect would be taken for the response.
    ++redirectCount_;
    const QVariant redirect = reply_->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (redirectCount_ < kMaxResponses && redirect.isValid()) {
        // The target may be relative to the URL just answered, which has to be read before
        // ReleaseReply clears reply_.
        const QUrl next = reply_->url().resolved(redirect.toUrl());
        ReleaseReply();
        StartRequest(next);
        return;
    }
    ReadStatus();
    // A short or empty response may give no earlier progress signal, so the states it skipped are
    // dispatched here in order.
    if (readyState_ < HEADERS_RECEIVED) {
        CollectResponseHeaders();
        if (!ChangeState(HEADERS_RECEIVED))
            return;
    }
    if (!TakeResponseBytes())
        return;
    // Needs the collected headers, and has to come before DONE, where listeners read responseXML.
    ReadContentType();
    requestData_.clear();
    ReleaseReply();
    if (readyState_ < LOADING) {
        if (!ChangeState(LOADING))
            return;
    }
    if (!ChangeState(DONE))
        return;
    scriptThis_ = QScriptValue();
}

bool JsXMLHttpRequest::ChangeState(int state)
{
    // A listener that calls open or abort raises generation_, say from 4 to 5; the caller then
    // gets false and leaves the newer state alone.
    const quint64 generation = generation_;
    readyState_ = state;
    DispatchReadyStateChange();
    return generation == generation_;
}

void JsXMLHttpRequest::DispatchReadyStateChange()
{
    QScriptEngine* scriptEngine = scriptThis_.engine();
    if (scriptEngine == nullptr)
        return;
    auto* event = new JsEvent();
    event->setType(QStringLiteral("readystatechange"));
    const QScriptValue wrapped = scriptEngine->newQObject(event, QScriptEngine::ScriptOwnership);
    // Keep the object alive across the call: a listener may drop the last script reference.
    const QScriptValue self = scriptThis_;
    self.property(QStringLiteral("dispatchEvent")).call(self, QScriptValueList{wrapped});
    ReportListenerException();
}

void JsXMLHttpRequest::ReportListenerException()
{
    // Inside a script call the exception reaches the calling script; from a network signal no
    // script is running, so the host reports it instead of leaving it for the next evaluation.
    if (context() != nullptr)
        return;
    QScriptEngine* scriptEngine = scriptThis_.engine();
    if (scriptEngine == nullptr || !scriptEngine->hasUncaughtException())
        return;
    // makeEngine installs the host itself as the global object, so it can be found from here and
    // log the exception.
    if (auto* host = qobject_cast<ScriptingHost*>(scriptEngine->globalObject().toQObject()))
        host->tryProcessException(true);
    else
        scriptEngine->clearExceptions();
}

void JsXMLHttpRequest::ResetRequest() { request_ = QNetworkRequest(); }

void JsXMLHttpRequest::ReleaseReply()
{
    if (reply_ == nullptr)
        return;
    // reply_ is cleared and the signals are cut before close, so nothing it emits comes back into
    // the slots. This can run inside one of the reply's own signals, so the object is deleted
    // later, from the event loop.
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect();
    disconnect(reply, nullptr, this, nullptr);
    reply->close();
    reply->deleteLater();
}

}
}
}
