#pragma once

#include "System/Environment.h"
#include "System/Logger.h"

#include <QString>

namespace Tovik {
namespace Network {
namespace Private {

// Logs a call into a vendor or platform library when the scope ends: who called, the call, its
// result as `describe` names it, and how long it took.
template <typename Result> class CallTrace
{
public:
    using Describe = QString (*)(Result);

    CallTrace(const QString& caller, const QString& call, const Result& result, Describe describe)
        : caller_(caller)
        , call_(call)
        , result_(result)
        , describe_(describe)
        , start_(System::Environment::GetTickCount())
    {
    }

    ~CallTrace()
    {
        try {
            TOVIK_LOG_INFO(caller_ << ": " << call_ << " returned " << describe_(result_)
                                   << ", invocation time: " << (System::Environment::GetTickCount() - start_) << " ms");
        } catch (...) {
        }
    }

    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

private:
    QString caller_;
    QString call_;
    const Result& result_;
    Describe describe_;
    quint32 start_;
};

}
}
}
