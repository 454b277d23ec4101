#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {

// The power-event codes services are given (the Windows PBT codes).
namespace PowerEventType {
enum : uint32_t
{
    Suspend = 4,
    ResumeCritical = 6,
    ResumeSuspend = 7,
    ResumeAutomatic = 18
};
}

struct PowerMonitorState;

// Sleep and wake-up of the machine, as the login manager announces them on the system bus
// (PrepareForSleep). Only the login manager's own connection is listened to.
class PowerMonitor
{
public:
    using Callback = std::function<void(uint32_t eventType)>;

    PowerMonitor();
    ~PowerMonitor();
    PowerMonitor(const PowerMonitor&) = delete;
    PowerMonitor& operator=(const PowerMonitor&) = delete;

    // False when there is no system bus.
    bool Start();
    void Stop();
    // Readable while events wait for Dispatch.
    int Fd() const;
    // Calls back once per waiting event, in order, without blocking.
    void Dispatch(const Callback& callback);

private:
    std::unique_ptr<PowerMonitorState> state_;
};

}
