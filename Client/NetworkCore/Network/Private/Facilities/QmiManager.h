#pragma once

#include "Network/Private/Facilities/ProfileConnector.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class QLocalSocket;

namespace Tovik {
namespace System {
class SingleThreadSynchronizeInvoke;
}
namespace Network {
namespace Private {
namespace Facilities {

// The connector of modems whose network-adapter driver offers QMI through a control device: it
// asks the device for a wireless-data client, starts and stops the network interface and follows
// the packet-service status. All its work runs on its own worker.
class QmiManager : public ProfileConnector
{
public:
    static const int QMUX_MAX_DATA_LEN = 2048;

    explicit QmiManager(const QString& adapterId);
    ~QmiManager() override;

    bool Connect() override;
    bool Disconnect() override;
    void CheckExternalConnection() override;

    void CloseDevice();

    // Where the control device and the service files of a control file name are served.
    static QString DeviceFolder();
    static QString RetrieveControlFilePath(const QString& adapterId);

private:
    void Dispose();
    void Invoker_InitDevice(QString adapterId);
    void Invoker_SendMessage(QByteArray data);
    void Invoker_PollingTimerRoutine();
    void Invoker_ProcessReceivedMessage(QByteArray data);
    void Invoker_ProcessConnectionStatus(int status);
    void Invoker_Connect();
    void Invoker_Disconnect();
    void Invoker_RequestForConnectionStatus();
    void Invoker_CloseDevice(bool reopen);
    void HandleResponse(uint16_t messageId, const QByteArray& body);
    void HandleIndication(const QByteArray& body);
    uint16_t NextTransactionId();
    bool IsOpen();

    std::unique_ptr<System::SingleThreadSynchronizeInvoke> invoker_;
    unsigned int timerId_ = 0;
    QString adapterId_;
    QLocalSocket* serviceFile_ = nullptr; // lives on the worker
    uint8_t clientId_ = 0;
    QByteArray pending_; // received bytes not yet a whole frame
    uint32_t packetDataHandle_ = 0;
    uint16_t transactionId_ = 0;
    bool disposed_ = false;
};

}
}
}
}
