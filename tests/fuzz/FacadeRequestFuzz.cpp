// What a page or any local program sends the client's HTTP facade, split into requests as its
// connection does. Fed whole or in pieces of any size, the same requests come out in the same
// order, each within the size limits, and every round of parsing either uses bytes or ends.
#include "Facade/HttpRequestParser.h"

#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using Tovik::Facade::HttpRequestParser;

struct Outcome
{
    QList<QByteArray> requests;
    bool error = false;
};

QByteArray Describe(const HttpRequestParser::Request& request)
{
    int headerBytes = request.target.size();
    QByteArray text = QByteArray::number(request.method) + ' ' + request.target + '\n';
    for (auto it = request.headers.begin(); it != request.headers.end(); ++it) {
        if (it.key() != it.key().toLower())
            __builtin_trap();
        headerBytes += it.key().size() + it.value().size();
        text += it.key() + ": " + it.value() + '\n';
    }
    if (headerBytes > HttpRequestParser::kMaxHeaderBytes || request.body.size() > HttpRequestParser::kMaxBodyBytes)
        __builtin_trap();
    return text + (request.keepAlive ? "keep-alive\n" : "close\n") + request.body;
}

Outcome Run(const char* data, size_t size, size_t piece)
{
    HttpRequestParser parser;
    QByteArray pending;
    Outcome outcome;
    for (size_t at = 0; at < size && !outcome.error;) {
        const size_t length = std::min(piece, size - at);
        pending.append(data + at, static_cast<int>(length));
        at += length;
        for (size_t rounds = 0;; ++rounds) {
            // A request takes at least one byte: more rounds than bytes means it stopped moving.
            if (rounds > size + 1)
                __builtin_trap();
            const HttpRequestParser::Result result = parser.Parse(pending);
            if (result == HttpRequestParser::Result::Request) {
                outcome.requests << Describe(parser.TakeRequest());
                continue;
            }
            outcome.error = result == HttpRequestParser::Result::Error;
            break;
        }
    }
    return outcome;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 16;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const Outcome whole = Run(stream, size - 1, size);
    const Outcome pieces = Run(stream, size - 1, piece);
    if (whole.requests != pieces.requests || whole.error != pieces.error)
        __builtin_trap();
    return 0;
}
