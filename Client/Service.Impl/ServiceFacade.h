#pragma once

#include "Network/DeviceKind.h"
#include "Network/SignalThresholds.h"
#include "ServiceComponent.h"
#include "System/Event.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>

namespace Tovik {

namespace Network {
class DeviceManager;
class MessageManager;
}
namespace Facilities {
class BaseStationStatusManager;
class BoostOfferManager;
class ServiceMeterManager;
class SignalThresholdManager;
}
namespace Security {
class SecurityConfiguration;
}
namespace Statistics {
class ServiceStatisticsManager;
}

// The service's shared objects, created in a fixed order by the start and destroyed by the stop.
// Every getter hands out a shared pointer: an object the stop removes is destroyed only once the
// last caller has let go of it, on the stopping thread, in the stop's order.
class ServiceFacade
{
public:
    using StatisticsEventSignature = void(const QString&, const QMap<QString, QVariant>&);

    static void Initialize();
    static void CreateManagers();
    static void Dispose();

    static bool IsStopping();
    // Stays set after the stop; a process that starts a service again clears it.
    static void SetStopping(bool stopping = true);

    static std::shared_ptr<Network::MessageManager> GetMessageManager();
    static std::shared_ptr<Network::DeviceManager> GetDeviceManager();
    static std::shared_ptr<Facilities::BaseStationStatusManager> GetBaseStationStatusManager();
    static std::shared_ptr<Facilities::ServiceMeterManager> GetServiceMeterManager();
    static std::shared_ptr<Statistics::ServiceStatisticsManager> GetStatisticsManager();
    static std::shared_ptr<Facilities::SignalThresholdManager> GetSignalThresholdManager();
    static std::shared_ptr<Facilities::BoostOfferManager> GetBoostOfferManager();
    // The parts built elsewhere that registered for a role; null when none did.
    static std::shared_ptr<ServiceComponent> GetComponent(ServiceComponent::ROLE role);
    // Registered in the interface provider by Initialize.
    static Security::SecurityConfiguration* GetSecurityConfiguration();
    static QSet<Network::DEVICE_MODEL> GetEnabledDeviceModels();

    // The device manager's threshold callback.
    static Network::SignalThresholds GetSignalThresholds(Network::DEVICE_MODEL model);

    // The update subsystem's statistics events: the statistics manager's handler is subscribed
    // from Initialize to Dispose.
    static System::Event<StatisticsEventSignature>& StatisticsEvent();

    static const char* const DeviceEmulatorPipeName;

private:
    ServiceFacade() = delete;

    static void CreateSecurityConfiguration();
    static void CreateDeviceManager();
};

}
