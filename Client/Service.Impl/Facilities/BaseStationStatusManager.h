#pragma once

#include "Facilities/Private/BaseStationStatusRequestHandler.h"
#include "Network/BaseStationStatus.h"
#include "Network/DeviceInfo.h"
#include "Network/NetworkStatistics.h"
#include "System/CriticalSection.h"
#include "System/DateTime.h"
#include "System/Event.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>

namespace Tovik {
namespace Facilities {

// The last known status of the base stations the main device uses. Status requests to the
// operator's network status server are switched off: the cache stays empty and every lookup
// gives the default status.
class BaseStationStatusManager
{
public:
    BaseStationStatusManager();
    ~BaseStationStatusManager();
    BaseStationStatusManager(const BaseStationStatusManager&) = delete;
    BaseStationStatusManager& operator=(const BaseStationStatusManager&) = delete;

    // Nothing in the service switches the requests on.
    void SetStatusRequestsEnabled(bool enabled);
    // The per-tick step of the traffic routine; nothing while requests are off.
    void GetBaseStationStatus(const Network::NetworkStatistics& mainRecord, const Network::DeviceInfo& mainDevice);
    Network::BaseStationStatus FindBaseStationStatus(const QString& baseStationId);
    void ReloadServerSettings();

    // Raised with a status whose load is known.
    System::Event<void(Network::BaseStationStatus)> BaseStationStatusReceived;

    // The built-in server base addresses of the service.
    static QString GetDefaultBaseStationStatusServerUrl();
    static QString GetSignalThresholdServerUrl();

    // The status request for the record's base station; identity values are percent-encoded.
    // One status request with up to three attempts; runs on a thread of its own.
    void StatusRequestRoutine(
        const QString& url, const Network::DeviceInfo& device, const Network::NetworkStatistics& record);
    static QString BuildStatusRequestUrl(const QString& baseUrl, const Network::NetworkStatistics& record,
        const Network::DeviceInfo& device, unsigned int tableVersion);

private:
    struct CacheEntry
    {
        System::DateTime time;
        Network::BaseStationStatus status;
    };

    static Network::BaseStationStatus MakeStatus(
        const Network::NetworkStatistics& record, const Network::DeviceInfo& device);
    int IndexOf(const QString& baseStationId) const;
    void Store(const System::DateTime& time, const Network::BaseStationStatus& status);
    void RaiseReceived(const Network::BaseStationStatus& status);

    System::CriticalSection lock_;
    QList<CacheEntry> cache_;
    Private::BaseStationStatusRequestHandler handler_;
    bool statusRequestsEnabled_;
    // Running request threads; the destructor waits for them.
    std::mutex requestsLock_;
    std::condition_variable requestsDone_;
    int runningRequests_;
};

}
}
