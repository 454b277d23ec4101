#pragma once

#include "ServiceComponent.h"

#include <memory>

namespace Tovik {

namespace Network {
class NetworkProfileManager;
}

// The service's access-point profiles: loaded at the start, their events relayed by the service
// object while it runs, and the user store saved at the stop.
class NetworkProfileComponent : public ServiceComponent
{
public:
    NetworkProfileComponent();
    ~NetworkProfileComponent() override;

    void Load(const QString& contentFolder, const QString& installFolder) override;
    void Subscribe() override;
    void Unsubscribe() override;
    void Save(const QString& installFolder) override;

    // The running service's profile manager; null when none is registered.
    static std::shared_ptr<Network::NetworkProfileManager> GetManager();
    static QString StorePath(const QString& installFolder);
    static void Register();

private:
    std::shared_ptr<Network::NetworkProfileManager> manager_;
};

}
