#include "GuiUnits/GuiCollectionFactoryUnit.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Assert.h"

namespace Tovik {
namespace GuiUnits {

GuiCollectionFactoryUnit::GuiCollectionFactoryUnit(const QString& id)
    : GuiCollectionUnit(id)
{
}

QString GuiCollectionFactoryUnit::CreateItem()
{
    const QString key = GenerateName();
    QObject* obj = CreateItemObject(key);
    if (TOVIK_ALARM_IF(obj == NULL))
        return QString();
    AddItem(obj, key);
    InitItem(key);
    if (TOVIK_ALARM_IF(!HasNode()))
        return QString();
    Executable::ExecuteChildrenVariant(
        GetNode().GetNodePath() + QStringLiteral(".Events.ItemCreated"), QList<QVariant>{QVariant(key)});
    return key;
}

void GuiCollectionFactoryUnit::updateLocalization()
{
    for (const QString& key : GetKeys())
        LocalizeItem(key);
}

}
}
