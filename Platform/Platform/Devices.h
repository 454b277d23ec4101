#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace Platform {

// One device interface (a serial port, a modem or a network adapter of a USB device), as the real
// hardware (udev) or the simulated device tree describes it.
struct DeviceInterface
{
    QString deviceClass; // "Ports", "Modem" or "Net"
    QString vid;         // 4 upper-case hex digits
    QString pid;
    QString mi;     // interface number, 2 hex digits; empty for a single-interface device
    QString serial; // instance suffix
    QString friendlyName;
    QString port;   // tty or pty path, or the network interface name
    QString source; // the simulated file or the udev sys path it came from

    bool operator==(const DeviceInterface& other) const;
    bool operator!=(const DeviceInterface& other) const { return !(*this == other); }
};

class Devices
{
public:
    // "USB\VID_12D1&PID_1506&MI_02\<serial>": the device-instance form the device tables match.
    static QString InstanceId(const DeviceInterface& device);
    // The interface class GUID in braces, upper case; empty for an unknown class.
    static QString ClassGuid(const QString& deviceClass);
    // "\\?\USB#VID_12D1&PID_1506&MI_02#<serial>#{class guid}": the name a device-interface
    // notification carries.
    static QString InterfaceName(const DeviceInterface& device);

    // Parses one simulated device file. False when a required key is missing or malformed.
    static bool ParseDeviceFile(const QByteArray& text, DeviceInterface* device);

    // Adds or replaces the simulated device <DevicesDir>/<name>.dev in one step; Remove takes it
    // away (true also when it was not there). The device's source is not written.
    static bool AddSimulated(const QString& name, const DeviceInterface& device);
    static bool RemoveSimulated(const QString& name);

    // The devices present now: the simulated tree, then (unless only the simulated tree is used)
    // the machine's USB serial ports and network adapters.
    static QList<DeviceInterface> Enumerate();
    // Whether a device's sysfs path lies below a USB bus ("/sys/devices/.../usb1/1-2/...").
    static bool IsBelowUsbBus(const QString& syspath);
    // Where an entry of a sysfs class folder ("/sys/class/tty/ttyS0") sits: its canonical path, as
    // long as what the entry links to holds no further link (sysfs's device tree holds none).
    static QString ClassEntryPath(const QString& entry);

    // Only the simulated tree, so that no real hardware shows up in tests; UseMachine adds the
    // machine's devices again (the default).
    static void UseSimulated();
    static void UseMachine();
    static bool IsSimulated();
};

struct DeviceMonitorState;

// Reports device interfaces that arrive or go away. Not a thread: the owner polls Fd() and calls
// Dispatch() when it is readable, so events reach whichever thread the owner chooses.
class DeviceMonitor
{
public:
    using Callback = std::function<void(bool arrived, const DeviceInterface& device)>;

    DeviceMonitor();
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // Devices already present count as known and give no arrival. stopRequested, when given, is
    // asked while the present devices are walked: once it says so the start ends, false.
    bool Start(const std::function<bool()>& stopRequested = nullptr);
    void Stop();
    int Fd() const;
    // Reads whatever is pending without blocking and calls back once per change.
    void Dispatch(const Callback& callback);

private:
    std::unique_ptr<DeviceMonitorState> state_;
};

// The devices present, enumerated once and then kept up to date from a monitor's events, so a
// caller that looks every second does not walk the whole device tree each time. Without a monitor
// (it could not start) each look enumerates afresh. Any thread may call it.
class DeviceList
{
public:
    DeviceList();
    ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    QList<DeviceInterface> Current();
    // Forgets the list: the next look enumerates again (a monitor's events may have been lost
    // while nobody looked).
    void Reset();

private:
    std::mutex lock_;
    std::unique_ptr<DeviceMonitor> monitor_;
    QList<DeviceInterface> devices_;
};

}
