#pragma once

#include "System/DynamicDelegate.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace Tovik {
namespace GuiUnits {
class GuiFormUnit;
class GuiPropertiesUnit;
namespace MainWindow {

// What the two main windows share: the operator's home page (the logo's link and tooltip), reads
// and writes of tree properties, running actions, and the subscriptions both make.

QString OperatorHomePage();

GuiPropertiesUnit* PropertiesAt(const QString& path);
// A missing properties unit or property reads as an invalid variant.
QVariant ReadProperty(const QString& path, const QString& name);
// Writes only when the value differs, so no change event runs for nothing.
void WriteProperty(const QString& path, const QString& name, const QVariant& value);
void RunAction(const QString& path, const QList<QVariant>& args = {});

template <typename T> T* Child(QWidget* window, const char* name) { return window->findChild<T*>(QLatin1String(name)); }

struct MainFormHandlers
{
    System::DynamicDelegate lockRaised; // one bool argument
    System::DynamicDelegate hideAll;
    System::DynamicDelegate initialized;
    System::DynamicDelegate stateChanged; // property name and value
};
// The lock, hide-all and start-up events and the six state properties, named after the window.
void SubscribeMainForm(GuiFormUnit& window, const MainFormHandlers& handlers);

// The title every main window shows once built, in place of the design-time one.
void SetMainFormTitle(QWidget* window);

}
}
}
