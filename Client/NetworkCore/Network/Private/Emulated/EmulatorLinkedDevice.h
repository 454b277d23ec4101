#pragma once

#include "Network/Device.h"

#include <QSet>
#include <QString>

namespace Tovik {
namespace Network {
namespace Private {

// What the two devices that exist only in the device emulator do alike over its link.
class EmulatorLinkedDevice : public Device
{
public:
    void Initialize() override;

protected:
    explicit EmulatorLinkedDevice(DeviceManager* manager);

    // The bodies of IsInitialized, Deinitialize and Refresh: the link is left, and a refresh runs
    // Invoker_Refresh on the worker, only once Initialize has run.
    bool ReadInitialized() const;
    void LeaveInitialized();
    void PostRefresh();
    virtual void Invoker_Refresh() = 0;
    // An available device becomes Absent without its information, under the lock; false when it
    // was not available.
    bool MarkGone(bool& available);
    // Announces the Absent state and ends the device's exclusivity.
    void AnnounceGone();

    // Closes the link and waits until no link-loss handling runs on another thread.
    static void LeaveEmulatorLink();
    // The name of a state as the emulator shows it.
    static QString StateText(DEVICE_STATE state);
    // Initialized, not switched off and past the SIM checks.
    static bool IsActive(DEVICE_STATE state);
    static bool IsAnyActive(const QSet<Device*>& devices);
    // Adds the traffic that the speeds (kbit/s) carried since lastTick, and moves lastTick on.
    static void AddTraffic(NetworkStatistics& statistics, quint32& lastTick, int downloadSpeed, int uploadSpeed);
    // Stores the emulator's address; a connected device reports a new one.
    void StoreIpAddress(QString& stored, const QString& address);

private:
    bool initialized_;
};

}
}
}
