#pragma once

#include "System/HttpException.h"

namespace Tovik {
namespace System {

// The server asked for the resource at another URL; redirects are never followed by themselves.
class HttpRedirectException : public HttpException
{
public:
    HttpRedirectException(const QString& message, int code, const QString& locationUrl);

    const QString& GetLocationUrl() const { return locationUrl_; }

private:
    QString locationUrl_;
};

}
}
