#pragma once

#include "System/HttpException.h"

namespace Tovik {
namespace System {

// The progress callback asked to stop.
class HttpCanceledException : public HttpException
{
public:
    HttpCanceledException();
};

}
}
