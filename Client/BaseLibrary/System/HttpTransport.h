#pragma once

#include "Platform/Http.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Tovik {
namespace System {

// One HTTP request as Platform::HttpRequest drives it, reached through the transport library
// ("BaseLibrary.Http.dll" in the program's folder). The library links the HTTP client and its TLS
// and directory libraries, which a program then maps with its first request instead of at start.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;

    virtual bool Open(const QString& method, const QString& url, const QByteArray& userAgent,
        const Platform::HttpRequest::Timeouts& timeouts, int* error) = 0;
    virtual bool Send(const Platform::HttpRequest::Headers& headers, int64_t bodyLength, int* error) = 0;
    virtual bool Write(const char* data, int size, int* error) = 0;
    virtual bool ReceiveResponse(int* error) = 0;
    virtual int StatusCode() const = 0;
    virtual QByteArray Header(const QByteArray& name) const = 0;
    virtual bool HasHeader(const QByteArray& name) const = 0;
    virtual bool QueryDataAvailable(int64_t& available, int* error) = 0;
    virtual int Read(char* buffer, int maxBytes, int* error) = 0;

    // A new request, loading the library on the first call; null when it cannot be loaded, which
    // is logged once and stays so for the rest of the process.
    static std::unique_ptr<HttpTransport> Create();
};

}
}
