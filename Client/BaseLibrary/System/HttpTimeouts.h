#pragma once

#include <QtGlobal>

namespace Tovik {
namespace System {

// Time-outs of one HTTP request, in milliseconds, and how much of an answer it may take.
class HttpTimeouts
{
public:
    HttpTimeouts(int resolveTimeout, int connectTimeout, int sendTimeout, int receiveTimeout);

    static const HttpTimeouts Default;
    // What an answer read into memory may hold unless a caller says otherwise.
    static const qint64 DefaultMaxBodySize = 16 * 1024 * 1024;

    // The same time-outs with a cap on the answer's body.
    HttpTimeouts WithMaxBodySize(qint64 bytes) const;
    // The same time-outs with an overall deadline in place of the default one.
    HttpTimeouts WithTotalTimeout(int milliseconds) const;
    // The overall deadline: the one given, else the four time-outs one after the other.
    int GetTotalTimeout() const;

    int resolveTimeout;
    int connectTimeout;
    int sendTimeout;
    int receiveTimeout;
    // 0: the sum of the four above.
    int totalTimeout = 0;
    // The most body bytes an answer read into memory may have; a longer answer fails the request.
    qint64 maxBodySize = DefaultMaxBodySize;
};

}
}
