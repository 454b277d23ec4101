#include "MainService.h"

#include "ServiceSettings.h"
#include "Update/SecondsTillNowConstraint.h"
#include "Update/UpdatesManager.h"
#include "Update/UpdatesManagerComponent.h"

namespace Tovik {

void MainService::SetUpdatesWwanConnected(bool connected)
{
    if (const std::shared_ptr<Update::UpdatesManager> updates = Update::UpdatesManagerComponent::GetManager())
        updates->SetWwanConnected(connected);
}

void MainService::SetUpdatesDevicePlugged(Network::DEVICE_MODEL model)
{
    const QString id = Network::DeviceModelHelper::GetDeviceModelId(model);
    const System::DateTime now = System::DateTime::Now();
    ServiceSettings::SetDeviceLastPlugTime(id, now);
    if (const std::shared_ptr<Update::UpdatesManager> updates = Update::UpdatesManagerComponent::GetManager())
        updates->SetCurrentDeviceModelData(QStringLiteral("DEVICE_LAST_PLUG_") + id, QStringLiteral("SecondsSinceLastPlugged_") + id,
            QSharedPointer<Update::Constraint>(new Update::SecondsTillNowConstraint(now)));
}

}
