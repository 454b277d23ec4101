#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Tovik {

// A part of the service that is built in its own library folder and joins the service's start and
// stop by registering a factory for its role: the facade creates it in the role's place among the
// managers, and the service object calls its steps at fixed points of the start and the stop.
class ServiceComponent
{
public:
    // In the order the facade creates them.
    enum ROLE
    {
        ROLE_NetworkProfileManager,
        ROLE_UpdatesManager,
        ROLE_BalanceManager,
        ROLE_CoreJsPluginManager,
        ROLE_VozidPipe,
        ROLE_TroubleshooterPipe,
        ROLE_Count
    };
    using Factory = std::function<ServiceComponent*()>;

    virtual ~ServiceComponent();

    // The content files and stores, after the message store is loaded.
    virtual void Load(const QString& contentFolder, const QString& installFolder) { }
    // Event subscriptions, after the service object's own; undone before the stop's other steps.
    virtual void Subscribe() { }
    virtual void Unsubscribe() { }
    // Started after the update targeting is built (managers) or once the devices run (pipes).
    virtual void Start() { }
    virtual void Stop() { }
    // Before the devices are disconnected.
    virtual void Save(const QString& installFolder) { }

    // Replaces any factory of the role; an empty factory removes it.
    static void RegisterFactory(ROLE role, const Factory& factory);
    static Factory FindFactory(ROLE role);
    static const char* RoleName(ROLE role);
};

}
