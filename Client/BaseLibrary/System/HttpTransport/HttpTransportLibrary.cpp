// The transport library of System::HttpTransport: its requests over Platform::HttpRequest. Loaded
// by name with a program's first HTTP request, so that a program that makes none never maps the
// HTTP client and what it links.

#include "System/HttpTransport.h"

namespace {

class PlatformTransport : public Tovik::System::HttpTransport
{
public:
    bool Open(const QString& method, const QString& url, const QByteArray& userAgent,
        const Platform::HttpRequest::Timeouts& timeouts, int* error) override
    {
        return request_.Open(method, url, userAgent, timeouts, error);
    }
    bool Send(const Platform::HttpRequest::Headers& headers, int64_t bodyLength, int* error) override
    {
        return request_.Send(headers, bodyLength, error);
    }
    bool Write(const char* data, int size, int* error) override { return request_.Write(data, size, error); }
    bool ReceiveResponse(int* error) override { return request_.ReceiveResponse(error); }
    int StatusCode() const override { return request_.StatusCode(); }
    QByteArray Header(const QByteArray& name) const override { return request_.Header(name); }
    bool HasHeader(const QByteArray& name) const override { return request_.HasHeader(name); }
    bool QueryDataAvailable(int64_t& available, int* error) override
    {
        return request_.QueryDataAvailable(available, error);
    }
    int Read(char* buffer, int maxBytes, int* error) override { return request_.Read(buffer, maxBytes, error); }

private:
    Platform::HttpRequest request_;
};

}

extern "C" Q_DECL_EXPORT Tovik::System::HttpTransport* CreateHttpTransport() { return new PlatformTransport; }
