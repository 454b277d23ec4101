#include "System/Delegate.h"

#include <system_error>
#include <thread>

namespace Tovik {
namespace System {

bool StartDelegateThread(std::function<void()> routine)
{
    std::thread* threadHandle = nullptr;
    try {
        threadHandle = new std::thread(std::move(routine));
    } catch (const std::system_error&) {
        threadHandle = nullptr;
    }
    if (TOVIK_ALARM_IF(threadHandle == NULL))
        return false;
    threadHandle->detach();
    delete threadHandle;
    return true;
}

}
}
