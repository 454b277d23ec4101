#include "System/HttpUnauthorizedException.h"

namespace Tovik {
namespace System {

HttpUnauthorizedException::HttpUnauthorizedException(const QString& message, int retryInterval)
    : HttpException(message, 401)
    , retryInterval_(retryInterval)
{
}

}
}
