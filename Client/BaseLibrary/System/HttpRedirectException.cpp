#include "System/HttpRedirectException.h"

namespace Tovik {
namespace System {

HttpRedirectException::HttpRedirectException(const QString& message, int code, const QString& locationUrl)
    : HttpException(message, code)
    , locationUrl_(locationUrl)
{
}

}
}
