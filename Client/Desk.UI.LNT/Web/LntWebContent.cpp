#include "Web/LntWebContent.h"

#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MainWindow/LntMainFormSupport.h"
#include "GuiUnits/Private/GuiScriptableUnitWidgetableData.h"
#include "Localization/ResourceManager.h"
#include "Plugin/InterfaceProvider.h"
#include "System/Assert.h"
#include "System/SynchronizeInvoke.h"
#include "Web/LntWebViews.h"

#include <QCoreApplication>

namespace Tovik {
namespace GuiUnits {
namespace Web {

using Private::GuiScriptableUnitWidgetableData;

QList<QUrl> LntAllowedOrigins()
{
    QList<QUrl> origins{QUrl(MainWindow::OperatorHomePage())};
    if (const Localization::ResourceManager* resources = Localization::ResourceManager::GetInstance())
        origins.append(QUrl(resources->SelfCareUrlValue()));
    QList<QUrl> allowed;
    for (const QUrl& origin : origins) {
        if (origin.scheme() == QLatin1String("https") && !origin.host().isEmpty())
            allowed.append(origin);
    }
    return allowed;
}

void RestrictWebContent(const QString& contentDirectory)
{
    if (!contentDirectory.isEmpty())
        GuiScriptableUnitWidgetableData::AddTrustedFolder(contentDirectory);
    for (const QUrl& origin : LntAllowedOrigins())
        GuiScriptableUnitWidgetableData::AddTrustedOrigin(origin);
    GuiScriptableUnitWidgetableData::SetTrustedNavigationOnly(true);
}

void PreloadWidgets(GuiUnitsTreeNode* node)
{
    if (TOVIK_ALARM_IF(node == NULL))
        return;
    auto* unit = dynamic_cast<GuiScriptableUnit*>(node->GetUnit());
    if (unit != nullptr && unit->GetWidget() == nullptr) {
        const bool isLazy = unit->GetProperty<bool>(QStringLiteral("isLazy"), true);
        const QString url = unit->GetProperty<QString>(QStringLiteral("url"), QString());
        if (!isLazy && !url.isEmpty()) {
            if (auto* invoker = Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>())
                invoker->InvokeAsync(System::Delegate<void(QString)>(&PreloadWidget), node->GetNodePath());
        }
    }
    for (const QSharedPointer<GuiUnitsTreeNode>& child : node->GetChildNodes())
        PreloadWidgets(child.data());
}

void PreloadWidget(QString path)
{
    auto* unit = GuiUnitsTree::Root()[path].GetUnitAs<GuiScriptableUnit>();
    if (unit == nullptr)
        return;
    if (unit->GetWidget() == nullptr)
        CreateWebView(unit);
    QCoreApplication::processEvents();
}

void RunVozidExtension()
{
    RestrictWebContent(
        MainWindow::ReadProperty(QStringLiteral("App.Properties"), QStringLiteral("ContentDirectory")).toString());
    PreloadWidgets(&GuiUnitsTree::Root());
}

}
}
}
