#include "ServiceLink.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

namespace Tovik {

namespace {

// "AppState" of the GUI: 2 = the installation is corrupted.
const int kAppStateCorrupted = 2;

}

// The client's service proxy is built apart; until it is linked in, no link exists: attempts fail
// quietly and operations are dropped, as they are while the service is unreachable.
bool ServiceLink::TryConnect(bool) { return false; }

void ServiceLink::TryDisconnect() { }

void ServiceLink::SetApplicationCorrupted()
{
    if (GuiUnits::GuiUnitsTree::GetInstance() == nullptr)
        return;
    if (auto* properties =
            GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiUnits::GuiPropertiesUnit>())
        properties->SetPropertyVariant(QStringLiteral("AppState"), kAppStateCorrupted);
}

bool ServiceLink::InvokeAsync(const QString&) { return false; }

}
