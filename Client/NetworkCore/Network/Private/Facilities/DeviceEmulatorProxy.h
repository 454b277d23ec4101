#pragma once

#include "Communication/RemoteAsyncResult.h"
#include "Communication/RemoteInvoker.h"
#include "Network/DeviceConnectionMode.h"
#include "Network/DeviceInfo.h"
#include "Network/Messages/UssdStatus.h"
#include "Network/NetworkStatistics.h"
#include "Network/Private/Emulated/EmulatorValues.h"
#include "System/CriticalSection.h"
#include "System/Delegate.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The client end of the pipe to the device emulator. At most one link exists at a time; the values
// it receives go straight into the two emulated devices on the pipe's receiving thread.
class DeviceEmulatorProxy : public Communication::RemoteInvoker
{
public:
    ~DeviceEmulatorProxy() override;

    static bool TryConnect(
        const QString& pipeName, const QString& productVersion, const System::Delegate<void()>& disposed);
    static void TryDisconnect();
    // A reference taken under the lock, so the link cannot go away while the caller uses it.
    static QSharedPointer<DeviceEmulatorProxy> GetInstance();

    QSharedPointer<Communication::RemoteAsyncResult<void>> BeginInvoke_InitializeConnection(
        const QString& productVersion);
    void InvokeAsync_RefreshConfiguration(bool force);
    void InvokeAsync_SetMainState(const QString& value);
    void InvokeAsync_SetLedState(const QString& value);
    void InvokeAsync_SetPasswordProtectionEnabled(const QString& value);
    void InvokeAsync_SetPin(const QString& value);
    void InvokeAsync_SetPinTries(const QString& value);
    void InvokeAsync_SetPukTries(const QString& value);
    void InvokeAsync_SetCardUnlockTries(const QString& value);
    void InvokeAsync_MessagesLog(const QString& value);
    void InvokeAsync_MessagesRawLog(const QString& value);
    void InvokeAsync_SetWifiState(const QString& value);

protected:
    void InitCallbacks() override;

private:
    // The link's fuzz target binds a proxy to a protocol of its own, without a pipe.
    friend struct EmulatorLinkAccess;

    explicit DeviceEmulatorProxy(const System::Delegate<void()>& disposed);

    void ProtocolDisposedRoutine();
    // Logs the end of the link and tells the subscriber; a null proxy had nothing to end.
    static void AnnounceDisconnected(const QSharedPointer<DeviceEmulatorProxy>& proxy);

#define DEVICE_EMULATOR_PROXY_HANDLER(Name, Type, Initial) void Name##_ValueChanged(Type value);
    EMULATED_DEVICE_PLAIN_VALUES(DEVICE_EMULATOR_PROXY_HANDLER)
    EMULATED_DEVICE_HANDLED_VALUES(DEVICE_EMULATOR_PROXY_HANDLER)
    EMULATED_WIFI_PLAIN_VALUES(DEVICE_EMULATOR_PROXY_HANDLER)
    EMULATED_WIFI_HANDLED_VALUES(DEVICE_EMULATOR_PROXY_HANDLER)
#undef DEVICE_EMULATOR_PROXY_HANDLER
    void SupportsExclusiveDevices_ValueChanged(bool value);
    void DoHardReset();
    void UssdReceived();
    void SmsReceived(QString address, QString content);
    void RawSmsPduReceived(QString pdu);

    static QSharedPointer<DeviceEmulatorProxy> instance_;
    static System::CriticalSection SyncRoot;

    System::Delegate<void()> disposed_;
    // Kept here as well, so that the destructor closes the pipe while this object is still whole.
    QSharedPointer<Communication::Protocol> protocol_;
};

}
}
}
}
