#pragma once

#include "System/CriticalSection.h"

#include <QString>

#include <atomic>

namespace Tovik {
namespace Network {
namespace Private {

// Every line the AT engine traces, with the local time, appended to one file per device object
// while enabled. Nothing is written (and no file made) while it is off.
class PollingLog
{
public:
    // The file is "<prefix>_<local time of construction>.log" in the log folder; one of that name
    // left from before is deleted.
    explicit PollingLog(const QString& prefix);

    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    QString GetFileName() const;

    void Write(const QString& text);

private:
    PollingLog(const PollingLog&) = delete;
    PollingLog& operator=(const PollingLog&) = delete;

    std::atomic<bool> enabled_;
    QString fileName_;
    System::CriticalSection lock_;
};

}
}
}
