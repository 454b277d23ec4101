#pragma once

#include "ServiceComponent.h"

#include <memory>

namespace Tovik {
namespace Facilities {

class BalanceManager;

// The service's balance manager: its command file loaded at the start, its subscriptions made at
// the start and undone at the stop.
class BalanceComponent : public ServiceComponent
{
public:
    BalanceComponent();
    ~BalanceComponent() override;

    void Load(const QString& contentFolder, const QString& installFolder) override;
    void Start() override;
    void Stop() override;

    // The running service's balance manager; null when none is registered.
    static std::shared_ptr<BalanceManager> GetManager();
    static void Register();

private:
    std::shared_ptr<BalanceManager> manager_;
};

}
}
