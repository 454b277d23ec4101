#include "System/HttpCanceledException.h"

namespace Tovik {
namespace System {

HttpCanceledException::HttpCanceledException()
    : HttpException(QStringLiteral("Request canceled"), -1)
{
}

}
}
