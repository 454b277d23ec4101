#pragma once

#include "GuiUnits/GuiCollectionUnit.h"
#include "Localization/Localizable.h"

namespace Tovik {
namespace GuiUnits {

// A collection that makes its objects on demand, each under a new key, and announces each key
// through the node's "Events.ItemCreated".
class GuiCollectionFactoryUnit : public GuiCollectionUnit, public Localization::Localizable
{
public:
    explicit GuiCollectionFactoryUnit(const QString& id);

    // The new item's key, or empty when no object was made (or the unit is not placed).
    QString CreateItem();
    // Localizes every living item, in key order.
    void updateLocalization() override;

protected:
    virtual QObject* CreateItemObject(const QString& key) = 0;
    virtual void InitItem(const QString& key) = 0;
    virtual void LocalizeItem(const QString& key) = 0;
};

}
}
