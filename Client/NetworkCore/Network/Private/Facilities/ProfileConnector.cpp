/*
 * Keeps the settings and state flags a connector subclass works with, each access under syncRoot_;
 * new settings wait for the subclass's next connect.
 */
#include "Network/Private/Facilities/ProfileConnector.h"

#include "Network/Private/SystemNames.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

ProfileConnector::ProfileConnector() = default;

bool ProfileConnector::IsInitialized()
{
    Lock lock(syncRoot_);
    return initialized_;
}

bool ProfileConnector::IsConnected()
{
    Lock lock(syncRoot_);
    return connected_;
}

// Leaves both outputs untouched, so callers must check the result before reading them.
bool ProfileConnector::TryGetConnectionStatistics(unsigned int&, unsigned int&) { return false; }

void ProfileConnector::SetPdpContextParameters(const QString&, const QString& apn)
{
    Lock lock(syncRoot_);
    apn_ = apn;
}

void ProfileConnector::SetDialParams(const QString&, const QString& userName, const QString& password)
{
    Lock lock(syncRoot_);
    userName_ = userName;
    password_ = password;
}

}
}
}
}
