#pragma once

namespace Tovik {
namespace System {

// Time-outs of one HTTP request, in milliseconds.
class HttpTimeouts
{
public:
    HttpTimeouts(int resolveTimeout, int connectTimeout, int sendTimeout, int receiveTimeout);

    static const HttpTimeouts Default;

    int resolveTimeout;
    int connectTimeout;
    int sendTimeout;
    int receiveTimeout;
};

}
}
