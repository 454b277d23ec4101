/*
 * Routes requests by URL scheme and answers a refused one with a failing reply object instead of
 * null, so callers can handle a refusal like a failed transfer. Local files are read through
 * SecureFile and replayed from memory, https is narrowed to configured hosts and their CA
 * certificates, and the other permitted schemes go to the base class. The two reply classes do
 * their work in the constructor and queue their signals, so these need a running event loop.
 * Errors are logged here as well, except for data and qrc requests.
 */
#include "Security/SecureNetworkAccessManager.h"

#include "Plugin/InterfaceProvider.h"
#include "Security/SecureFile.h"
#include "Security/SecurityConfiguration.h"
#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Type.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSslConfiguration>

#include <cstring>

namespace Tovik {
namespace Security {

namespace {

bool IsScheme(const QString& scheme, const char* name)
{
    return scheme.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The path Qt's own file reply reads for the URL.
QString LocalPath(const QUrl& url)
{
    const QString path = url.toLocalFile();
    if (!path.isEmpty())
        return path;
    // Reached when the URL has no file scheme, since toLocalFile then returns an empty string. A
    // URL "dir/a.html?x=1#top" gives the path "dir/a.html".
    return url.toString(QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::RemoveQuery);
}

}

SecureNetworkAccessManager::BadNetworkReply::BadNetworkReply(
    QObject* parent, QNetworkAccessManager::Operation operation, const QNetworkRequest& request)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // An open device lets a caller's read reach readData and end there; reading a closed one would
    // make Qt print a warning.
    open(QIODevice::ReadOnly);
    // Queued connections copy their arguments through the meta-type system, so a receiver
    // connected that way needs the type registered.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    const NetworkError code = QNetworkReply::ContentOperationNotPermittedError;
    // This sets the error without emitting a signal, so error() and errorString() already answer
    // when the constructor returns.
    setError(code, QStringLiteral("Non-trusted resource ") + request.url().toString());
    // Both arrive after the request call returned, so a caller connecting afterwards sees them.
    QMetaObject::invokeMethod(
        this, [this, code] { emit errorOccurred(code); }, Qt::QueuedConnection);
    // Queued calls to one object run in the order they were posted, so the error arrives before
    // finished. Deleting the reply first drops both calls.
    QMetaObject::invokeMethod(
        this,
        [this] {
            setFinished(true);
            emit finished();
        },
        Qt::QueuedConnection);
}

SecureNetworkAccessManager::BadNetworkReply::~BadNetworkReply() = default;

// QNetworkReply requires an override, but no transfer is running that could be stopped; the queued
// signals still arrive.
void SecureNetworkAccessManager::BadNetworkReply::abort() { }

qint64 SecureNetworkAccessManager::BadNetworkReply::readData(char* data, qint64 maxSize)
{
    Q_UNUSED(data);
    Q_UNUSED(maxSize);
    // For a sequential device -1 says that no data will ever follow, whereas 0 would only mean
    // none at present.
    return -1;
}

SecureNetworkAccessManager::TrustedFileReply::TrustedFileReply(QObject* parent,
    QNetworkAccessManager::Operation operation, const QNetworkRequest& request, const QByteArray& content,
    const QDateTime& lastModified)
    : QNetworkReply(parent)
    , content_(operation == QNetworkAccessManager::HeadOperation ? QByteArray() : content)
    , offset_(0)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Uses the size of the full content, not of content_, which is empty for HEAD. A HEAD request
    // on a 1200-byte file thus reports a length of 1200 but delivers no data and no readyRead.
    setHeader(QNetworkRequest::ContentLengthHeader, QVariant(static_cast<qint64>(content.size())));
    if (lastModified.isValid())
        setHeader(QNetworkRequest::LastModifiedHeader, lastModified);
    // Unbuffered reads go straight to readData, without a second copy in QIODevice's own buffer.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const qint64 total = content_.size();
    QMetaObject::invokeMethod(
        this,
        [this, total] {
            emit metaDataChanged();
            emit downloadProgress(total, total);
            if (total > 0)
                emit readyRead();
            // Set before the signal, so that isFinished() is already true in the slots connected
            // to finished.
            setFinished(true);
            emit finished();
        },
        Qt::QueuedConnection);
}

SecureNetworkAccessManager::TrustedFileReply::~TrustedFileReply() = default;

void SecureNetworkAccessManager::TrustedFileReply::abort() { }

qint64 SecureNetworkAccessManager::TrustedFileReply::bytesAvailable() const
{
    // The base class counts bytes QIODevice itself holds, such as those put back with ungetChar.
    // The rest is what readData has not yet handed out: 10 bytes with 4 read leaves 6.
    return QNetworkReply::bytesAvailable() + (content_.size() - offset_);
}

// Hands out the content in pieces and moves offset_ along. With 5000 bytes and a maxSize of 4096,
// the calls return 4096, then 904, then -1; empty content gives -1 at once.
qint64 SecureNetworkAccessManager::TrustedFileReply::readData(char* data, qint64 maxSize)
{
    const qint64 left = content_.size() - offset_;
    if (left <= 0)
        return -1;
    const qint64 count = qMin(left, maxSize);
    memcpy(data, content_.constData() + offset_, static_cast<size_t>(count));
    offset_ += count;
    return count;
}

SecureNetworkAccessManager::SecureNetworkAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
    , localFacadePort_(0)
{
    // Qt sets no transfer time-out by default, so a stalled server could otherwise keep a reply
    // open indefinitely. The value is 30 seconds.
    setTransferTimeout(kDefaultTransferTimeoutMs);
}

SecureNetworkAccessManager::~SecureNetworkAccessManager() = default;

// get, head, post, put and custom requests all arrive at this virtual. A scheme without a branch
// here falls through to the refusal, so supporting a new one takes an explicit branch.
QNetworkReply* SecureNetworkAccessManager::createRequest(
    Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    const QString scheme = request.url().scheme();
    // A URL without a scheme is treated as a file path and meets the same trust check.
    if (scheme.isEmpty() || IsScheme(scheme, "file"))
        return createFileRequest(op, request, outgoingData);
    if (IsScheme(scheme, "https"))
        return createHttpsRequest(op, request, outgoingData);
    // Content built into the program or carried in the URL itself reaches no one outside.
    if (IsScheme(scheme, "data") || IsScheme(scheme, "qrc"))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    if (IsLocalFacade(request.url())) {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        connect(reply, &QNetworkReply::errorOccurred, this, &SecureNetworkAccessManager::reply_error);
        return reply;
    }
    return createRefusedRequest(op, request);
}

bool SecureNetworkAccessManager::IsLocalFacade(const QUrl& url) const
{
    if (localFacadePort_ == 0 || !IsScheme(url.scheme(), "http") || url.port(80) != localFacadePort_)
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

QNetworkReply* SecureNetworkAccessManager::createFileRequest(
    Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    // Local files are only read: a write would let content create or replace files.
    if (op != GetOperation && op != HeadOperation)
        return createRefusedRequest(op, request);
    const QString path = LocalPath(request.url());
    const QFileInfo info(path);
    QNetworkReply* reply = nullptr;
    // exists() follows links and is false for a broken one. The second test sends such a link to
    // SecureFile's decision instead of treating it as a missing file.
    if (!info.exists() && !info.isSymLink()) {
        // Qt reports the missing file itself.
        if (System::Assert::IsEnabled()) {
            System::StringBuilder text;
            text << TOVIK_SOURCE_FILE_NAME << "(" << __LINE__ << "):";
            text.WriteLine();
            text << "File doesn't exist: " << QDir::toNativeSeparators(path);
            System::Assert::ShowAssertMessage(text.ToString());
        }
        // Rebuilding the URL from the path gives the base class a file URL even when the request
        // had no scheme.
        QNetworkRequest local(request);
        local.setUrl(QUrl::fromLocalFile(path));
        reply = QNetworkAccessManager::createRequest(op, local, outgoingData);
    } else {
        // The secure file decides on the bytes it read, and those are the bytes served.
        SecureFile file(path);
        if (file.open(QIODevice::ReadOnly))
            reply = new TrustedFileReply(this, op, request, file.readAll(), info.lastModified());
        else
            reply = new BadNetworkReply(this, op, request);
    }
    connect(reply, &QNetworkReply::errorOccurred, this, &SecureNetworkAccessManager::reply_error);
    return reply;
}

QNetworkReply* SecureNetworkAccessManager::createHttpsRequest(
    Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    QNetworkRequest copy(request);
    SecurityConfiguration* configuration = Plugin::InterfaceProvider::GetInterface<SecurityConfiguration>();
    // Without a registered configuration no host is named, so every https request is refused.
    if (configuration == nullptr)
        return createRefusedRequest(op, request);
    QList<QSslCertificate> caCertificates;
    {
        // The lock covers only reading the settings; the certificates are copied out, and the
        // request starts after it is released.
        System::Lock lock(*configuration);
        const QString host = request.url().host().toLower();
        const HttpsConfiguration& https = configuration->GetHttpsConfiguration();
        // Only the hosts the configuration names are reached.
        if (!https.GetHostConfigurations().contains(host))
            return createRefusedRequest(op, request);
        const HttpsHostConfiguration hostConfiguration = https.GetHostConfiguration(host);
        // System certificates come in when security is off or the host asks for them, and the
        // host's own are added to them, not replaced by them.
        if (!configuration->IsSecurityEnabled() || hostConfiguration.UseSystemCertificates())
            caCertificates.append(QSslConfiguration::defaultConfiguration().caCertificates());
        caCertificates.append(hostConfiguration.GetCaCertificates());
    }
    if (!caCertificates.isEmpty()) {
        QSslConfiguration ssl = copy.sslConfiguration();
        // This replaces the CA list instead of extending it, so a server whose chain ends at some
        // other authority fails the handshake. The change is made on a copy because the caller's
        // request is const.
        ssl.setCaCertificates(caCertificates);
        copy.setSslConfiguration(ssl);
    }
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, copy, outgoingData);
    connect(reply, &QNetworkReply::errorOccurred, this, &SecureNetworkAccessManager::reply_error);
    connect(reply, &QNetworkReply::sslErrors, this, &SecureNetworkAccessManager::reply_sslErrors);
    return reply;
}

QNetworkReply* SecureNetworkAccessManager::createRefusedRequest(Operation op, const QNetworkRequest& request)
{
    QNetworkReply* reply = new BadNetworkReply(this, op, request);
    connect(reply, &QNetworkReply::errorOccurred, this, &SecureNetworkAccessManager::reply_error);
    return reply;
}

// sender() is set only while a signal is being delivered; called directly, this would log an empty
// text.
void SecureNetworkAccessManager::reply_error(QNetworkReply::NetworkError code)
{
    if (code == QNetworkReply::NoError)
        return;
    const auto* reply = qobject_cast<QNetworkReply*>(sender());
    TOVIK_LOG_WARN(System::Type::GetShortName(*this) << ": " << (reply ? reply->errorString() : QString()));
}

// Only logs: ignoreSslErrors is not called, so Qt goes on to fail the connection.
void SecureNetworkAccessManager::reply_sslErrors(const QList<QSslError>& errors)
{
    const auto* reply = qobject_cast<QNetworkReply*>(sender());
    const QString url = reply ? reply->url().toString() : QString();
    for (const QSslError& error : errors)
        TOVIK_LOG_WARN(System::Type::GetShortName(*this) << ": " << error.errorString() << " (" << url << ")");
}

}
}
