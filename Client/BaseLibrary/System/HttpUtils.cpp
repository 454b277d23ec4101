#include "System/HttpUtils.h"

#include "System/StringUtils.h"

#include "System/Environment.h"
#include "System/HttpTransport.h"
#include "System/IO/Directory.h"
#include "System/IO/File.h"
#include "System/Logger.h"

#include "Platform/Network.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <climits>
#include <mutex>

namespace Tovik {
namespace System {

const HttpTimeouts HttpUtils::RetryTimeouts(5000, 5000, 15000, 15000);
const HttpUtils::Headers HttpUtils::EmptyHeaders;

namespace {

const int kUploadBlock = 4096;
const int kReadBlock = 8192;

std::mutex userAgentLock;
QString userAgent;

QString ObjectName(const QString& url)
{
    QUrl parsed(url);
    QString name = parsed.path(QUrl::FullyEncoded);
    if (parsed.hasQuery())
        name += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
    return name;
}

// File transfers may last this long per byte allowed on top of their time-outs (4 KiB/s).
const qint64 kFileBytesPerSecond = 4096;
// Without a size cap, one attempt of a file transfer ends after an hour.
const int kUncappedFileDeadlineMs = 3600 * 1000;

// An answer longer than the caller allows: never retried, the next answer would be as long.
class BodyTooLargeException : public HttpException
{
public:
    BodyTooLargeException(const QString& objectName, qint64 limit)
        : HttpException(QStringLiteral("Error when downloading \"") + objectName
                + QStringLiteral("\". The answer is longer than ") + QString::number(limit) + QStringLiteral(" bytes"),
            -1)
    {
    }
};

HttpException ConnectFailure(int error, const HttpTimeouts& timeouts)
{
    if (error == Platform::HttpRequest::DeadlineError)
        return HttpException(QStringLiteral("Cannot connect to the server. The request took longer than ")
                + QString::number(timeouts.GetTotalTimeout()) + QStringLiteral(" ms"),
            -1);
    return HttpException(QStringLiteral("Cannot connect to the server. Error code: ") + QString::number(error), -1);
}

HttpException FileFailure(const char* text, const QString& name)
{
    return HttpException(QLatin1String(text) + QStringLiteral(" \"") + name + QLatin1Char('"'), -1);
}

// The first position of "bytes FIRST-LAST/TOTAL"; -1 when the text is not such a range.
qint64 ContentRangeStart(const QByteArray& value)
{
    QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^bytes\\s+(\\d+)-\\d+/(\\d+|\\*)$")).match(QString::fromLatin1(value));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

}

void HttpUtils::SetUserAgentVersion(const QString& product, const QString& version)
{
    QString text = product + QLatin1Char('/') + version + QStringLiteral(" (Windows ")
        + Environment::GetOperatingSystemVersion().ToString() + QStringLiteral(" x")
        + (Environment::Is64BitOperatingSystem ? QStringLiteral("64") : QStringLiteral("32")) + QLatin1Char(')');
    std::lock_guard<std::mutex> guard(userAgentLock);
    userAgent = text;
}

QString HttpUtils::GetUserAgent()
{
    std::lock_guard<std::mutex> guard(userAgentLock);
    return userAgent;
}

std::unique_ptr<HttpTransport> HttpUtils::NewRequest()
{
    std::unique_ptr<HttpTransport> transport = HttpTransport::Create();
    if (transport == nullptr)
        throw HttpException(QStringLiteral("Cannot connect to the server. No HTTP transport"), -1);
    return transport;
}

void HttpUtils::SendRequest(HttpTransport& request, const HttpTimeouts& timeouts, const Headers& headers,
    const QString& url, const char* data, int size, const char* method, const ProgressDelegate& progress)
{
    Platform::HttpRequest::Timeouts limits;
    limits.resolve = timeouts.resolveTimeout;
    limits.connect = timeouts.connectTimeout;
    limits.send = timeouts.sendTimeout;
    limits.receive = timeouts.receiveTimeout;
    limits.total = timeouts.GetTotalTimeout();
    int error = 0;
    if (!request.Open(QLatin1String(method), url, GetUserAgent().toUtf8(), limits, &error))
        throw ConnectFailure(error, timeouts);

    Platform::HttpRequest::Headers lines;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        lines.append(qMakePair(it.key().toUtf8(), it.value().toUtf8()));
    const bool hasData = data != nullptr && size > 0;
    if (!request.Send(lines, hasData ? size : 0, &error))
        throw ConnectFailure(error, timeouts);

    if (hasData) {
        if (!progress.IsEmpty() && !progress(size, 0))
            throw HttpCanceledException();
        for (int written = 0; written < size;) {
            int block = qMin(kUploadBlock, size - written);
            if (!request.Write(data + written, block, &error))
                throw error == Platform::HttpRequest::DeadlineError
                    ? ConnectFailure(error, timeouts)
                    : HttpException(
                        QStringLiteral("Cannot send data to the server. Error code: ") + QString::number(error), -1);
            written += block;
            if (!progress.IsEmpty() && !progress(size, written))
                throw HttpCanceledException();
        }
    }

    if (!request.ReceiveResponse(&error))
        throw ConnectFailure(error, timeouts);
    int status = request.StatusCode();
    if (status == 200 || status == 206)
        return;
    if (status >= 301 && status <= 399) {
        QString location = QString::fromUtf8(request.Header("Location"));
        throw HttpRedirectException(QStringLiteral("Request must be redirected to another url. Response status code: ")
                + QString::number(status) + QStringLiteral(". New url: ") + location,
            status, location);
    }
    if (status == 401) {
        bool ok = false;
        int retry = request.Header("Retry-After").toInt(&ok);
        if (!ok)
            retry = 0;
        throw HttpUnauthorizedException(
            QStringLiteral("Server can not immediately authenticate the client. Retry request after ")
                + QString::number(retry) + QStringLiteral(" sec"),
            retry);
    }
    throw HttpException(
        QStringLiteral("Cannot connect to the server. Response status code: ") + QString::number(status), status);
}

void HttpUtils::ReadBody(HttpTransport& request, const QString& objectName, const Sink& sink,
    const ProgressDelegate& progress, qint64 start, qint64 total, qint64 maxBytes)
{
    // An answer that announces more than may be taken is refused before its first byte.
    if (maxBytes >= 0 && request.HasHeader("Content-Length")
        && request.Header("Content-Length").toLongLong() > maxBytes)
        throw BodyTooLargeException(objectName, maxBytes);
    qint64 done = start;
    if (!progress.IsEmpty() && !progress(total, done))
        throw HttpCanceledException();
    char buffer[kReadBlock];
    for (;;) {
        int error = 0;
        int64_t available = 0;
        int read = -1;
        if (request.QueryDataAvailable(available, &error))
            read = available == 0
                ? 0
                : request.Read(buffer, static_cast<int>(qMin<int64_t>(available, kReadBlock)), &error);
        if (read < 0 && error == Platform::HttpRequest::DeadlineError)
            throw HttpException(QStringLiteral("Error when downloading \"") + objectName
                    + QStringLiteral("\". The request took longer than its deadline"),
                -1);
        if (read < 0)
            throw HttpException(QStringLiteral("Error when downloading \"") + objectName
                    + QStringLiteral("\". Error code: ") + QString::number(error),
                -1);
        if (read == 0)
            return;
        if (maxBytes >= 0 && done - start + read > maxBytes)
            throw BodyTooLargeException(objectName, maxBytes);
        sink(buffer, read);
        done += read;
        if (!progress.IsEmpty() && !progress(total, done))
            throw HttpCanceledException();
    }
}

QString HttpUtils::ReadToString(HttpTransport& request, const QString& url, qint64 maxBytes)
{
    // Decoded once at the end, so a character split between two blocks stays whole.
    QByteArray bytes;
    ReadBody(
        request, ObjectName(url), [&bytes](const char* data, int size) { bytes.append(data, size); },
        ProgressDelegate(), 0, request.Header("Content-Length").toLongLong(), maxBytes);
    return StringUtils::FromUtf8AcceptingCesu8(bytes);
}

QString HttpUtils::DownloadToString(const QString& url, const HttpTimeouts& timeouts)
{
    const std::unique_ptr<HttpTransport> transport = NewRequest();
    HttpTransport& request = *transport;
    SendRequest(request, timeouts, EmptyHeaders, url, nullptr, 0, "GET", ProgressDelegate());
    return ReadToString(request, url, timeouts.maxBodySize);
}

QString HttpUtils::DownloadToString(const QString& url) { return DownloadToString(url, HttpTimeouts::Default); }

QString HttpUtils::UploadAndDownloadToString(const QString& url, const char* data, int size,
    const HttpTimeouts& timeouts, const Headers& headers, const ProgressDelegate& progress)
{
    const std::unique_ptr<HttpTransport> transport = NewRequest();
    HttpTransport& request = *transport;
    SendRequest(request, timeouts, headers, url, data, size, "POST", progress);
    return ReadToString(request, url, timeouts.maxBodySize);
}

QString HttpUtils::UploadAndDownloadToString(
    const QString& url, const char* data, int size, const Headers& headers, const ProgressDelegate& progress)
{
    return UploadAndDownloadToString(url, data, size, HttpTimeouts::Default, headers, progress);
}

QString HttpUtils::UploadAndDownloadToString(
    const QString& url, const char* data, int size, const HttpTimeouts& timeouts, const ProgressDelegate& progress)
{
    return UploadAndDownloadToString(url, data, size, timeouts, EmptyHeaders, progress);
}

QString HttpUtils::UploadAndDownloadToString(
    const QString& url, const char* data, int size, const ProgressDelegate& progress)
{
    return UploadAndDownloadToString(url, data, size, HttpTimeouts::Default, EmptyHeaders, progress);
}

void HttpUtils::UploadBytes(const QString& url, const char* data, int size, const HttpTimeouts& timeouts,
    const Headers& headers, const ProgressDelegate& progress)
{
    const std::unique_ptr<HttpTransport> transport = NewRequest();
    HttpTransport& request = *transport;
    SendRequest(request, timeouts, headers, url, data, size, "POST", progress);
}

void HttpUtils::UploadBytes(
    const QString& url, const char* data, int size, const Headers& headers, const ProgressDelegate& progress)
{
    UploadBytes(url, data, size, HttpTimeouts::Default, headers, progress);
}

void HttpUtils::UploadBytes(
    const QString& url, const char* data, int size, const HttpTimeouts& timeouts, const ProgressDelegate& progress)
{
    UploadBytes(url, data, size, timeouts, EmptyHeaders, progress);
}

void HttpUtils::UploadBytes(const QString& url, const char* data, int size, const ProgressDelegate& progress)
{
    UploadBytes(url, data, size, HttpTimeouts::Default, EmptyHeaders, progress);
}

qint64 HttpUtils::GetFileSize(const QString& url, const HttpTimeouts& timeouts)
{
    const std::unique_ptr<HttpTransport> transport = NewRequest();
    HttpTransport& request = *transport;
    SendRequest(request, timeouts, EmptyHeaders, url, nullptr, 0, "HEAD", ProgressDelegate());
    return request.Header("Content-Length").toLongLong();
}

qint64 HttpUtils::GetFileSize(const QString& url) { return GetFileSize(url, HttpTimeouts::Default); }

void HttpUtils::DownloadToFile(
    const QString& url, const QString& path, const ProgressDelegate& progress, bool makeWritable)
{
    DownloadFile(url, path, progress, makeWritable, false, -1);
}

void HttpUtils::DownloadToFile(
    const QString& url, const QString& path, const ProgressDelegate& progress, bool makeWritable, qint64 maxSize)
{
    DownloadFile(url, path, progress, makeWritable, false, maxSize);
}

bool HttpUtils::ResumeDownloadToFile(
    const QString& url, const QString& path, const ProgressDelegate& progress, bool makeWritable)
{
    return DownloadFile(url, path, progress, makeWritable, true, -1);
}

bool HttpUtils::ResumeDownloadToFile(
    const QString& url, const QString& path, const ProgressDelegate& progress, bool makeWritable, qint64 maxSize)
{
    return DownloadFile(url, path, progress, makeWritable, true, maxSize);
}

HttpTimeouts HttpUtils::FileTimeouts(const HttpTimeouts& timeouts, qint64 maxSize)
{
    const qint64 transfer = maxSize < 0 ? kUncappedFileDeadlineMs : maxSize / kFileBytesPerSecond * 1000;
    const qint64 total = timeouts.GetTotalTimeout() + qMin<qint64>(transfer, kUncappedFileDeadlineMs * 24ll);
    return timeouts.WithTotalTimeout(static_cast<int>(qMin<qint64>(total, INT_MAX)));
}

bool HttpUtils::DownloadFile(const QString& url, const QString& path, const ProgressDelegate& progress,
    bool makeWritable, bool resume, qint64 maxSize)
{
    QFileInfo info(path);
    try {
        if (resume && info.exists()) {
            qint64 remote = GetFileSize(url, HttpTimeouts::Default);
            qint64 local = IO::File::GetLength(path);
            const bool tooLarge = maxSize >= 0 && local > maxSize;
            if (remote == local && !tooLarge) {
                if (!progress.IsEmpty())
                    progress(local, local);
                return false;
            }
            if (local > remote || tooLarge)
                IO::File::Delete(path, false);
        }
        if (!IO::Directory::Exists(info.absolutePath()))
            IO::Directory::Create(info.absolutePath(), false);
    } catch (const IO::IOException& e) {
        throw HttpException(e.GetMessage(), -1);
    }

    QFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    mode |= resume ? QIODevice::Append : QIODevice::Truncate;
    if (!file.open(mode)) {
        // Owner and group only: a download target is never made writable for everyone.
        if (makeWritable)
            QFile::setPermissions(path,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                    | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
        throw FileFailure("Cannot open file", path);
    }

    const QString objectName = ObjectName(url);
    const QString fileName = info.fileName();
    for (int attempt = 1;; ++attempt) {
        const bool last = attempt >= TRIES_MAX_COUNT;
        try {
            qint64 size = file.size();
            Headers headers;
            if (size > 0)
                headers.insert(
                    QStringLiteral("Range"), QStringLiteral("bytes=") + QString::number(size) + QLatin1Char('-'));
            const std::unique_ptr<HttpTransport> transport = NewRequest();
            HttpTransport& request = *transport;
            SendRequest(request, FileTimeouts(attempt == 1 ? HttpTimeouts::Default : RetryTimeouts, maxSize), headers,
                url, nullptr, 0, "GET", ProgressDelegate());
            qint64 length = request.Header("Content-Length").toLongLong();
            qint64 start = size;
            qint64 total = length;
            if (request.StatusCode() == 206) {
                // Only a part that starts where the file ends may be appended.
                QByteArray range = request.Header("Content-Range");
                if (ContentRangeStart(range) != size)
                    throw HttpException(
                        QStringLiteral("Unexpected range in the answer: ") + QString::fromLatin1(range), -1);
                if (request.HasHeader("Content-Length"))
                    total = start + length;
            } else if (size > 0) {
                // The server sent the whole resource: start the file again.
                if (!file.resize(0))
                    throw FileFailure("Cannot write to file", fileName);
                start = 0;
            }
            ReadBody(
                request, objectName,
                [&file, &fileName](const char* data, int count) {
                    if (file.write(data, count) != count)
                        throw FileFailure("Cannot write to file", fileName);
                },
                progress, start, total, maxSize < 0 ? -1 : qMax<qint64>(0, maxSize - start));
            return true;
        } catch (const HttpRedirectException&) {
            throw;
        } catch (const BodyTooLargeException&) {
            throw;
        } catch (const HttpCanceledException&) {
            throw;
        } catch (const HttpException&) {
            // A 401 answer ends the attempt like any other failure; its retry time is the caller's to use.
            if (last)
                throw;
        }
    }
}

QStringList HttpUtils::QueryHost(const QString& hostName)
{
    if (!Platform::Network::IsValidHostName(hostName)) {
        TOVIK_LOG_ERROR("Error validating host name: " << hostName);
        return QStringList();
    }
    QStringList addresses;
    Platform::Network::QueryA(hostName, addresses, nullptr);
    return addresses;
}

QString HttpUtils::ResolveHost(const QString& hostName)
{
    QStringList addresses = QueryHost(hostName);
    return addresses.isEmpty() ? QString() : addresses.first();
}

bool HttpUtils::IsResolvableHost(const QString& hostName) { return !QueryHost(hostName).isEmpty(); }

}
}
