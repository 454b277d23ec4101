/*
 * Gives both main windows their common access to the unit tree: reading and writing properties by
 * path, running actions, and subscribing to the application's events. Paths are looked up afresh
 * on each call and no unit is kept. Subscriptions are themselves units, added below the node of
 * the event they listen to.
 */
#include "GuiUnits/MainWindow/LntMainFormSupport.h"

#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiFormUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {

QString OperatorHomePage() { return QStringLiteral("https://www.lunetra.example/"); }

GuiPropertiesUnit* PropertiesAt(const QString& path)
{
    return GuiUnitsTree::Root()[path].GetUnitAs<GuiPropertiesUnit>();
}

QVariant ReadProperty(const QString& path, const QString& name)
{
    GuiPropertiesUnit* properties = PropertiesAt(path);
    return properties != nullptr ? properties->GetPropertyVariant(name) : QVariant();
}

void WriteProperty(const QString& path, const QString& name, const QVariant& value)
{
    GuiPropertiesUnit* properties = PropertiesAt(path);
    if (properties != nullptr && properties->GetPropertyVariant(name) != value)
        properties->SetPropertyVariant(name, value);
}

void RunAction(const QString& path, const QList<QVariant>& args) { Executable::TryExecuteVariant(path, args); }

void SubscribeMainForm(GuiFormUnit& window, const MainFormHandlers& handlers)
{
    // A dot separates the levels of a tree path, so the window's path is flattened before it
    // serves as an id: "App.DetailedForm" becomes "App_DetailedForm". The two windows thus get
    // different ids under the same event node.
    const QString unitId = window.GetNode().GetNodePath().replace(QLatin1Char('.'), QLatin1Char('_'));
    GuiUnitsTreeNode& root = GuiUnitsTree::Root();
    root[QStringLiteral("App.Events.LockRaised")].AddChildUnit(new GuiActionUnit(unitId, handlers.lockRaised));
    root[QStringLiteral("App.Events.HideAllFormsRaised")].AddChildUnit(new GuiActionUnit(unitId, handlers.hideAll));
    root[QStringLiteral("App.Events.Initialized")].AddChildUnit(new GuiActionUnit(unitId, handlers.initialized));
    // The six properties share one handler. The tries-remained counters are included because the
    // view on show is activated again on each change, even when the choice of view stays the same.
    for (const char* property :
        {"AppState", "MainState", "WifiState", "CardUnlockTriesRemained", "PinTriesRemained", "PukTriesRemained"}) {
        root[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(
            new GuiPropertyChangeUnit(unitId, QLatin1String(property), handlers.stateChanged));
    }
}

void SetMainFormTitle(QWidget* window)
{
    const QString title = QStringLiteral("Lunetra Internet");
    window->setWindowTitle(title);
    // A window that lacks one of the two labels is accepted; the other still gets the title.
    for (const char* name : {"TitleLabel", "TitleLabelBg"}) {
        if (auto* label = Child<GUI::Label>(window, name))
            label->setText(title);
    }
}

}
}
}
