#pragma once

namespace Tovik {
namespace Communication {

// Outcome of a synchronous remote call, copied from its asynchronous result after the wait.
template <typename T> class RemoteResult
{
public:
    bool sent = false;
    bool succeeded = false;
    T result = T();
};

template <> class RemoteResult<void>
{
public:
    bool sent = false;
    bool succeeded = false;
};

}
}
