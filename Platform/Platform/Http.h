#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {

// One HTTP request on the calling thread, in the order a caller drives it: open, send the head,
// write the body block by block, receive the answer's head, then read the body. Redirects are never
// followed and TLS peers are always verified. Failures give a transport error code (non-zero).
// Idle time-outs count on Platform::Clock, so a test with the manual clock decides when they fire.
// The overall deadline ends the request when either Platform::Clock or the machine's own clock
// passes it, so a request never outlives it, whatever a test does with the clock.
class HttpRequest
{
public:
    struct Timeouts
    {
        int resolve = 10000;
        int connect = 10000;
        int send = 10000;
        int receive = 10000;
        // The whole request, from Open to the last body byte, whatever the peer's pace; 0: none.
        int total = 0;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // The code given when no byte moved for longer than the send or receive time-out.
    static const int TimedOutError = 28;
    // The code given when the overall deadline passed.
    static const int DeadlineError = 10001;
    // The code given when the answer's head is longer than a head may be.
    static const int HeadTooLargeError = 10002;
    static const int MaxHeadBytes = 64 * 1024;

    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Only http and https URLs are accepted.
    bool Open(
        const QString& method, const QString& url, const QByteArray& userAgent, const Timeouts& timeouts, int* error);
    // Starts the request; with a body of bodyLength bytes, returns once the transport asks for it.
    bool Send(const Headers& headers, int64_t bodyLength, int* error);
    // Blocks until the transport took the block.
    bool Write(const char* data, int size, int* error);
    bool ReceiveResponse(int* error);
    int StatusCode() const;
    // The first value of the answer's header, trimmed; empty when absent.
    QByteArray Header(const QByteArray& name) const;
    bool HasHeader(const QByteArray& name) const;
    // Bytes ready to read; 0 at the end of the body.
    bool QueryDataAvailable(int64_t& available, int* error);
    // At most maxBytes; 0 at the end of the body, -1 on failure.
    int Read(char* buffer, int maxBytes, int* error);
    void Close();

    // The CA certificates (a PEM file) that https requests to the host are checked against, in
    // place of the system's; an empty file restores the system's.
    static void SetHostCaFile(const QString& host, const QString& caFile);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}
