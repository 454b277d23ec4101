/*
 * Ties a BalanceManager to the service's life: a factory registered at static initialisation
 * creates the component, Load reads the command file, and Start and Stop pass straight on to the
 * manager.
 */
#include "Facilities/BalanceComponent.h"

#include "Facilities/BalanceManager.h"
#include "MainService.h"
#include "ServiceFacade.h"
#include "System/IO/Path.h"
#include "System/SingleThreadSynchronizeInvoke.h"

namespace Tovik {
namespace Facilities {

// MainService's instance is dereferenced here, so it has to exist before the factory runs.
BalanceComponent::BalanceComponent()
    : manager_(std::make_shared<BalanceManager>(ServiceFacade::GetDeviceManager(), ServiceFacade::GetMessageManager(),
        // The reply time-outs run on the service's thread.
        MainService::GetInstance()->GetBalanceTimerInvoker()))
{
}

BalanceComponent::~BalanceComponent() = default;

void BalanceComponent::Load(const QString& contentFolder, const QString&)
{
    manager_->LoadCommandConfigs(
        System::IO::Path::Combine(contentFolder, QStringLiteral("NetworkConfig/commandConfigs.xml")));
}

void BalanceComponent::Start() { manager_->Start(); }

void BalanceComponent::Stop() { manager_->Stop(); }

std::shared_ptr<BalanceManager> BalanceComponent::GetManager()
{
    const std::shared_ptr<ServiceComponent> component = ServiceFacade::GetComponent(ROLE_BalanceManager);
    // A missing component casts to null too, so callers get null in both cases.
    const auto* balance = dynamic_cast<BalanceComponent*>(component.get());
    return balance ? balance->manager_ : nullptr;
}

void BalanceComponent::Register()
{
    RegisterFactory(ROLE_BalanceManager, [] { return new BalanceComponent(); });
}

namespace {
const bool registered = (BalanceComponent::Register(), true);
}

}
}
