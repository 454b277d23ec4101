#include "MainService.h"

#include "Update/UpdatesManager.h"
#include "Update/UpdatesManagerComponent.h"

namespace Tovik {

void MainService::SetUpdatesWwanConnected(bool connected)
{
    if (const std::shared_ptr<Update::UpdatesManager> updates = Update::UpdatesManagerComponent::GetManager())
        updates->SetWwanConnected(connected);
}

}
