#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QComboBox;

namespace Tovik {
namespace GuiUnits {
class GuiUnitBase;

namespace DetailedMainWindow {
namespace Tabs {

// "TabName" on the catalogue key and an empty "Properties" below the tab's own node.
void AddLntTabNodes(GuiUnitBase& tab, const QString& nameKey);
// The tab button's four icon paths in the tab's "Properties", each written only when it changed.
void SetLntTabIcons(
    GuiUnitBase& tab, const QString& normal, const QString& hover, const QString& pressed, const QString& disabled);
// Runs an action path with arguments; a missing unit is reported by the tree and changes nothing.
void RunLntAction(const QString& path, const QList<QVariant>& args = {});
// The popup of a combo box as wide as its widest item, nothing elided.
void AdjustLntComboBoxPopup(QComboBox* comboBox, const QString& source, int line);
// Device and connection values are shown only while the client is connected to the service and
// a device is there.
bool LntDevicePresent();
// "SupportedNetworkTechnologies" as its flag mask, whether stored as flags or as a number.
int LntSupportedTechnologies();

}
}
}
}
