#pragma once

#include "System/Delegate.h"
#include "System/HttpCanceledException.h"
#include "System/HttpException.h"
#include "System/HttpRedirectException.h"
#include "System/HttpTimeouts.h"
#include "System/HttpUnauthorizedException.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace Tovik {
namespace System {

class HttpTransport;

// Synchronous HTTP client: every operation blocks the calling thread, makes its own connection and
// reports failures with the HttpException family.
class HttpUtils
{
public:
    // Called with (total, done) before the first byte and after every block; false cancels.
    using ProgressDelegate = Delegate<bool(qint64, qint64)>;
    using Headers = QMap<QString, QString>;

    static QString DownloadToString(const QString& url, const HttpTimeouts& timeouts);
    static QString DownloadToString(const QString& url);

    static QString UploadAndDownloadToString(const QString& url, const char* data, int size,
        const HttpTimeouts& timeouts, const Headers& headers, const ProgressDelegate& progress);
    static QString UploadAndDownloadToString(
        const QString& url, const char* data, int size, const Headers& headers, const ProgressDelegate& progress);
    static QString UploadAndDownloadToString(
        const QString& url, const char* data, int size, const HttpTimeouts& timeouts, const ProgressDelegate& progress);
    static QString UploadAndDownloadToString(
        const QString& url, const char* data, int size, const ProgressDelegate& progress);

    static void UploadBytes(const QString& url, const char* data, int size, const HttpTimeouts& timeouts,
        const Headers& headers, const ProgressDelegate& progress);
    static void UploadBytes(
        const QString& url, const char* data, int size, const Headers& headers, const ProgressDelegate& progress);
    static void UploadBytes(
        const QString& url, const char* data, int size, const HttpTimeouts& timeouts, const ProgressDelegate& progress);
    static void UploadBytes(const QString& url, const char* data, int size, const ProgressDelegate& progress);

    static qint64 GetFileSize(const QString& url, const HttpTimeouts& timeouts);
    static qint64 GetFileSize(const QString& url);

    static void DownloadToFile(
        const QString& url, const QString& path, const ProgressDelegate& progress, bool makeWritable);
    // False when the local file was already complete.
    static bool ResumeDownloadToFile(
        const QString& url, const QString& path, const ProgressDelegate& progress, bool makeWritable);
    // The same with a cap: a file that would grow beyond maxSize bytes fails at once, without a
    // further attempt, and each attempt's deadline grows with the cap.
    static void DownloadToFile(
        const QString& url, const QString& path, const ProgressDelegate& progress, bool makeWritable, qint64 maxSize);
    static bool ResumeDownloadToFile(
        const QString& url, const QString& path, const ProgressDelegate& progress, bool makeWritable, qint64 maxSize);

    static QString ResolveHost(const QString& hostName);
    static bool IsResolvableHost(const QString& hostName);

    static void SetUserAgentVersion(const QString& product, const QString& version);

private:
    static const HttpTimeouts RetryTimeouts;
    static const int TRIES_MAX_COUNT = 3;
    static const Headers EmptyHeaders;

    using Sink = std::function<void(const char*, int)>;

    // Throws when the transport library cannot be loaded.
    static std::unique_ptr<HttpTransport> NewRequest();

    static void SendRequest(HttpTransport& request, const HttpTimeouts& timeouts, const Headers& headers,
        const QString& url, const char* data, int size, const char* method, const ProgressDelegate& progress);
    // maxBytes: the most body bytes taken (-1: no cap).
    static void ReadBody(HttpTransport& request, const QString& objectName, const Sink& sink,
        const ProgressDelegate& progress, qint64 start, qint64 total, qint64 maxBytes);
    static QString ReadToString(HttpTransport& request, const QString& url, qint64 maxBytes);
    static bool DownloadFile(const QString& url, const QString& path, const ProgressDelegate& progress,
        bool makeWritable, bool resume, qint64 maxSize);
    static HttpTimeouts FileTimeouts(const HttpTimeouts& timeouts, qint64 maxSize);
    static QStringList QueryHost(const QString& hostName);
    static QString GetUserAgent();
};

}
}
