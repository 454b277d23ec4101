#pragma once

#include <QString>

#include <vector>

namespace Tovik {
namespace GuiUnits {

class GuiUnitBase;

// One unit the operator library puts into the tree: where, under which id, and how it is made.
// `detailedWindow` tells a view which main window it belongs to. A row whose unit is not built
// yet has no factory and is left out.
struct LntUnitRegistration
{
    QString parentPath;
    QString id;
    GuiUnitBase* (*create)(const QString& id, bool detailedWindow);
    bool detailedWindow;
};

// The 23 main views and the 7 Wi-Fi views of each main window, in registration order.
const std::vector<QString>& LntMainViewIds();
const std::vector<QString>& LntWifiViewIds();

// Every unit of the operator library, in registration order (75 rows).
const std::vector<LntUnitRegistration>& LntUnitRegistrations();

// Adds every row that has a factory to the tree, in order; each unit's Init runs as it is added.
void RegisterLntUnits();

}
}
