#include "GuiUnits/GuiCollectionUnit.h"

#include "System/Assert.h"
#include "System/Guid.h"

namespace Tovik {
namespace GuiUnits {

GuiCollectionUnit::GuiCollectionUnit(const QString& id)
    : GuiUnitBase(id)
{
}

GuiCollectionUnit::~GuiCollectionUnit() = default;

QObject* GuiCollectionUnit::FindItem(const QString& key) { return Find(key); }

const QObject* GuiCollectionUnit::FindItem(const QString& key) const { return Find(key); }

QObject* GuiCollectionUnit::Find(const QString& key) const { return items_.value(key).data(); }

QStringList GuiCollectionUnit::GetKeys()
{
    RemoveFreeItems();
    return items_.keys();
}

QString GuiCollectionUnit::AddItem(QObject* obj, const QString& key)
{
    if (TOVIK_ALARM_IF(obj == NULL))
        return QString();
    RemoveFreeItems();
    items_.insert(key, obj);
    return key;
}

void GuiCollectionUnit::RemoveFreeItems()
{
    for (auto it = items_.begin(); it != items_.end();) {
        if (it.value().isNull())
            it = items_.erase(it);
        else
            ++it;
    }
}

QString GuiCollectionUnit::GenerateName() { return System::Guid::Generate().ToString(); }

}
}
