#include "System/HttpTimeouts.h"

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

}
}
