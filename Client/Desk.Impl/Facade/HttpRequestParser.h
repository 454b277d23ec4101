#pragma once

#include <QByteArray>
#include <QMap>

#include <memory>

namespace Tovik {
namespace Facade {

// Splits the bytes a client sends on one connection into requests, one after another (keep-alive,
// pipelining). It knows no sockets: the connection feeds what it reads and takes each request.
class HttpRequestParser
{
public:
    // Requests beyond these sizes are refused rather than buffered.
    static const int kMaxHeaderBytes = 65536;
    static const int kMaxBodyBytes = 1048576;

    struct Request
    {
        int method = -1; // http_parser's method number
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case, values trimmed
        QByteArray body;
        bool keepAlive = false;
    };

    enum class Result
    {
        NeedMore,
        Request,
        Error
    };

    HttpRequestParser();
    ~HttpRequestParser();
    HttpRequestParser(const HttpRequestParser&) = delete;
    HttpRequestParser& operator=(const HttpRequestParser&) = delete;

    // Parses from the front of pending and removes what it used; stops after one whole request.
    // After an error, or after a request that switches protocols, nothing more is parsed.
    Result Parse(QByteArray& pending);
    Request TakeRequest();
    // Whether the error was a request over the size limits.
    bool TooLarge() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}
}
