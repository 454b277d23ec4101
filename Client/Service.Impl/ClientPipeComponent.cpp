#include "ClientPipeComponent.h"

#include "Communication/TroubleshooterProxy.h"
#include "Communication/VozidProxy.h"
#include "MainService.h"
#include "Network/DeviceManager.h"
#include "ServiceFacade.h"

#include <QStringList>

namespace Tovik {

void ClientPipeComponent::Start()
{
    if (role_ == ROLE_TroubleshooterPipe) {
        Communication::TroubleshooterProxy::SetContextFiller(
            [](QMap<QString, QString>& context) { MainService::GetInstance()->FillContext(context); });
        Communication::TroubleshooterProxy::StartListening();
        return;
    }
    Communication::VozidProxy::StartListening();
    const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager();
    Communication::VozidProxy::InvokeAsyncAll(&Communication::VozidProxy::InvokeAsync_SetSupportedDevicePaths,
        devices ? devices->GetSupportedDevicePaths() : QStringList());
}

void ClientPipeComponent::Stop()
{
    if (role_ == ROLE_TroubleshooterPipe) {
        Communication::TroubleshooterProxy::StopListening();
        Communication::TroubleshooterProxy::SetContextFiller(Communication::TroubleshooterProxy::ContextFiller());
        return;
    }
    Communication::VozidProxy::InvokeAsyncAll(
        &Communication::VozidProxy::InvokeAsync_SetSupportedDevicePaths, QStringList());
    Communication::VozidProxy::StopListening();
}

void ClientPipeComponent::Register()
{
    RegisterFactory(ROLE_VozidPipe, [] { return new ClientPipeComponent(ROLE_VozidPipe); });
    RegisterFactory(ROLE_TroubleshooterPipe, [] { return new ClientPipeComponent(ROLE_TroubleshooterPipe); });
}

namespace {
const bool registered = (ClientPipeComponent::Register(), true);
}

}
