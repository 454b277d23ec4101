#pragma once

#include "System/AsyncResult.h"

namespace Tovik {
namespace Communication {

// What the caller of a remote call with result holds: completes when the reply arrives or the call
// is abandoned.
template <typename T> class RemoteAsyncResult : public System::AsyncResult<T>
{
public:
    explicit RemoteAsyncResult(const System::EventHandle& completionEvent)
        : System::AsyncResult<T>(completionEvent)
        , sent(false)
        , succeeded(false)
    {
    }

    // The request was handed to the transport.
    bool sent;
    // The reply arrived (and its result, if any, was read).
    bool succeeded;
};

}
}
