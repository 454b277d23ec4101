#include "System/LogRepeats.h"

namespace Tovik {
namespace System {

bool LogRepeats::First(const char* kind)
{
    const QByteArray key(kind);
    std::lock_guard<std::mutex> guard(lock_);
    if (seen_.contains(key)) {
        ++count_;
        return false;
    }
    seen_.insert(key);
    return true;
}

quint64 LogRepeats::TakeCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    const quint64 count = count_;
    count_ = 0;
    return count;
}

}
}
