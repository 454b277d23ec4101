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

// A connection's parser as the facade holds it: one of the parser library ("Desk.Impl.Http.dll",
// which links http-parser), loaded by Create with the first connection instead of at start.
class RequestParser
{
public:
    virtual ~RequestParser() = default;
    virtual HttpRequestParser::Result Parse(QByteArray& pending) = 0;
    virtual HttpRequestParser::Request TakeRequest() = 0;
    virtual bool TooLarge() const = 0;

    // Null when the library cannot be loaded, which is logged once and stays so for the rest of
    // the process.
    static std::unique_ptr<RequestParser> Create();
};

}
}
