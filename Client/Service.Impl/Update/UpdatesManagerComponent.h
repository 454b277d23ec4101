#pragma once

#include "ServiceComponent.h"

#include <memory>

namespace Tovik {
namespace Update {

class UpdatesManager;

// The update manager in the service's start and stop: the pending installations and the targeting
// before it starts, the device-manager events while it runs.
class UpdatesManagerComponent : public ServiceComponent
{
public:
    UpdatesManagerComponent();
    ~UpdatesManagerComponent() override;

    void Start() override;
    void Stop() override;

    // The running service's manager; null outside a service run.
    static std::shared_ptr<UpdatesManager> GetManager();
    static void Register();

private:
    void SubscribeToDevices(bool subscribe);

    std::shared_ptr<UpdatesManager> manager_;
};

}
}
