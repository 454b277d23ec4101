#pragma once

#include "Network/Private/Facilities/Connector.h"
#include "System/CriticalSection.h"

#include <QString>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// A connector that brings the connection up itself from the access point and credentials it is
// given, and keeps whether it is ready and connected; it counts no traffic of its own.
class ProfileConnector : public Connector
{
public:
    bool IsInitialized() override;
    bool IsConnected() override;
    bool TryGetConnectionStatistics(unsigned int& receivedBytes, unsigned int& sentBytes) override;
    void SetPdpContextParameters(const QString& pdpType, const QString& apn) override;
    void SetDialParams(const QString& number, const QString& userName, const QString& password) override;

protected:
    ProfileConnector();

    // Guards the members below and whatever else of the connector's state the subclass keeps.
    System::CriticalSection syncRoot_;
    bool initialized_ = false;
    bool connected_ = false;
    QString apn_;
    QString userName_;
    QString password_;
};

}
}
}
}
