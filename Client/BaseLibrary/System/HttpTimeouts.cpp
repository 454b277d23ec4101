#include "System/HttpTimeouts.h"

namespace Tovik {
namespace System {

const HttpTimeouts HttpTimeouts::Default(10000, 10000, 10000, 10000);

HttpTimeouts::HttpTimeouts(int resolveTimeout, int connectTimeout, int sendTimeout, int receiveTimeout)
    : resolveTimeout(resolveTimeout), connectTimeout(connectTimeout), sendTimeout(sendTimeout),
      receiveTimeout(receiveTimeout)
{
}

}
}
