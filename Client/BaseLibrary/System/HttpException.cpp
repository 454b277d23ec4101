#include "System/HttpException.h"

namespace Tovik {
namespace System {

HttpException::HttpException(const QString& message, int code)
    : message_(message)
    , code_(code)
{
}

}
}
