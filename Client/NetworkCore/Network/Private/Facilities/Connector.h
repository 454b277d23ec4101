#pragma once

#include "System/Event.h"

#include <QString>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The data-connection driver of an AT-command modem. The device brings the data connection up
// and down through one connector and learns of changes from its four events; the events carry
// no arguments, the subscriber asks the connector for details.
class Connector
{
public:
    virtual ~Connector();

    virtual bool IsInitialized() = 0;
    virtual bool IsConnected() = 0;
    virtual bool Connect() = 0;
    virtual bool Disconnect() = 0;
    virtual void CheckExternalConnection() = 0;
    virtual QString GetAdapterId();
    virtual bool TryGetConnectionStatistics(unsigned int& receivedBytes, unsigned int& sentBytes) = 0;
    virtual void SetPdpContextParameters(const QString& pdpType, const QString& apn) = 0;
    virtual void SetDialParams(const QString& number, const QString& userName, const QString& password) = 0;

    System::Event<void()> Connected;
    System::Event<void()> ConnectionFailed;
    System::Event<void()> Disconnected;
    System::Event<void()> DisconnectionFailed;

protected:
    Connector();

    // Each raise tests for subscribers under the event's lock and calls them outside it.
    void OnConnected() { RaiseIfSubscribed(Connected); }
    void OnConnectionFailed() { RaiseIfSubscribed(ConnectionFailed); }
    void OnDisconnected() { RaiseIfSubscribed(Disconnected); }
    void OnDisconnectionFailed() { RaiseIfSubscribed(DisconnectionFailed); }

private:
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    static void RaiseIfSubscribed(System::Event<void()>& event);
};

}
}
}
}

// The members every connector implements, declared once for the connectors' classes.
#define TOVIK_CONNECTOR_OVERRIDES                                                                                      \
    bool IsInitialized() override;                                                                                     \
    bool IsConnected() override;                                                                                       \
    bool Connect() override;                                                                                           \
    bool Disconnect() override;                                                                                        \
    void CheckExternalConnection() override;                                                                           \
    bool TryGetConnectionStatistics(unsigned int& receivedBytes, unsigned int& sentBytes) override;                    \
    void SetPdpContextParameters(const QString& pdpType, const QString& apn) override;                                 \
    void SetDialParams(const QString& number, const QString& userName, const QString& password) override;
