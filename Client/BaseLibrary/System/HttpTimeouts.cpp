#include "System/HttpTimeouts.h"

#include <algorithm>
#include <climits>

namespace Tovik {
namespace System {

const HttpTimeouts HttpTimeouts::Default(10000, 10000, 10000, 10000);

HttpTimeouts::HttpTimeouts(int resolve, int connect, int send, int receive)
    : resolveTimeout(resolve)
    , connectTimeout(connect)
    , sendTimeout(send)
    , receiveTimeout(receive)
{
}

HttpTimeouts HttpTimeouts::WithMaxBodySize(qint64 bytes) const
{
    HttpTimeouts copy(*this);
    copy.maxBodySize = bytes;
    return copy;
}

HttpTimeouts HttpTimeouts::WithTotalTimeout(int milliseconds) const
{
    HttpTimeouts copy(*this);
    copy.totalTimeout = milliseconds;
    return copy;
}

int HttpTimeouts::GetTotalTimeout() const
{
    if (totalTimeout > 0)
        return totalTimeout;
    const long long sum = static_cast<long long>(std::max(resolveTimeout, 0)) + std::max(connectTimeout, 0)
        + std::max(sendTimeout, 0) + std::max(receiveTimeout, 0);
    return static_cast<int>(std::min<long long>(sum, INT_MAX));
}

}
}
