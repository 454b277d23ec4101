#include "Tabs/LntTabSupport.h"

#include "Forms/LntFormSupport.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Assert.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace Tovik {
namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

void AddLntTabNodes(GuiUnitBase& tab, const QString& nameKey)
{
    GuiUnitsTreeNode& node = tab.GetNode();
    node.AddChildUnit(new GuiLocalizationUnit(QStringLiteral("TabName"), nameKey));
    node.AddChildUnit(new GuiPropertiesUnit(QStringLiteral("Properties")));
}

void SetLntTabIcons(
    GuiUnitBase& tab, const QString& normal, const QString& hover, const QString& pressed, const QString& disabled)
{
    auto* properties = tab.GetNode()[QStringLiteral("Properties")].GetUnitAs<GuiPropertiesUnit>();
    if (properties == nullptr)
        return;
    const std::pair<const char*, const QString*> icons[] = {{"IconUrlNormal", &normal}, {"IconUrlHover", &hover},
        {"IconUrlPressed", &pressed}, {"IconUrlDisabled", &disabled}};
    for (const auto& icon : icons) {
        const QString name = QLatin1String(icon.first);
        if (properties->GetPropertyVariant(name).toString() != *icon.second || !properties->HasProperty(name))
            properties->SetPropertyVariant(name, *icon.second);
    }
}

void RunLntAction(const QString& path, const QList<QVariant>& args) { Executable::ExecuteVariant(path, args); }

void AdjustLntComboBoxPopup(QComboBox* comboBox, const QString& source, int line)
{
    if (System::Assert::AlarmIfHelperFunction(comboBox == nullptr, QStringLiteral("comboBox == NULL"), source, line))
        return;
    QAbstractItemView* view = comboBox->view();
    view->setTextElideMode(Qt::ElideNone);
    view->setMinimumWidth(view->sizeHintForColumn(0) + 3);
}

bool LntDevicePresent()
{
    const int mainState = Network::GuiUnits::LntProperty(QStringLiteral("MainState")).toInt();
    return Network::GuiUnits::LntProperty(QStringLiteral("AppState")).toInt() == 3 && mainState != 0 && mainState != 19;
}

int LntSupportedTechnologies()
{
    const QVariant value = Network::GuiUnits::LntProperty(QStringLiteral("SupportedNetworkTechnologies"));
    // The client core stores the device's flag set itself; its storage is the 32-bit mask.
    if (QByteArray(value.typeName()).startsWith("QFlags<") && QMetaType::sizeOf(value.userType()) == sizeof(int))
        return *static_cast<const int*>(value.constData());
    return value.toInt();
}

}
}
}
}
