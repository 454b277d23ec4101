#pragma once

#include "Communication/Protocol.h"
#include "Communication/RemoteInvoker.h"

#include <QSharedPointer>
#include <QString>

namespace DeviceEmulatorSimulator {

class DeviceEmulator;

// One linked NetworkCore: receives the devices' reports and carries the values pushed to them.
class EmulatorSession : public Tovik::Communication::RemoteInvoker
{
public:
    EmulatorSession(DeviceEmulator* emulator, QSharedPointer<Tovik::Communication::Protocol> protocol);
    ~EmulatorSession() override;

    void Start();
    // Closes the link; its receive thread then reports the end through the disposed delegate.
    void Close();

    using RemoteInvoker::InvokeAsync;

protected:
    void InitCallbacks() override;

private:
    void Disposed();
    void InitializeConnection(QString productVersion);
    void RefreshConfiguration(bool force);
    void SetMainState(QString value);
    void SetLedState(QString value);
    void SetPasswordProtectionEnabled(QString value);
    void SetPin(QString value);
    void SetPinTries(QString value);
    void SetPukTries(QString value);
    void SetCardUnlockTries(QString value);
    void MessagesLog(QString value);
    void MessagesRawLog(QString value);
    void SetWifiState(QString value);

    DeviceEmulator* emulator_;
    QSharedPointer<Tovik::Communication::Protocol> protocol_;
};

}
