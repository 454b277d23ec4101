#pragma once

#include "System/HttpException.h"

namespace Tovik {
namespace System {

// A 401 answer, with the seconds the server asked the client to wait before asking again.
class HttpUnauthorizedException : public HttpException
{
public:
    HttpUnauthorizedException(const QString& message, int retryInterval);

    int GetRetryInterval() const { return retryInterval_; }

private:
    int retryInterval_;
};

}
}
