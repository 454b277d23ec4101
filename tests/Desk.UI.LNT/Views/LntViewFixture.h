#pragma once

#include "GuiTest.h"

#include "GuiExtensionsManager.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/MainWindow/Views/ViewUnit.h"
#include "Localization/LocalizationManager.h"
#include "System/SynchronizeInvoke.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// The operator library as the client loads it, with the state properties, a GUI invoker on the
// manual clock, the English catalogue and skin, and a light panel for screenshots.
class LntViewTest : public GuiTest
{
public:
    void SetUp() override;
    void TearDown() override;

    // "App.<window>.<group>.<id>", the unit's path.
    static QString Path(const char* window, const char* id);
    static Tovik::GuiUnits::MainWindow::Views::ViewUnit* View(const char* window, const char* id);
    // The view's widget, made on first use.
    static QWidget* Widget(const char* window, const char* id);
    template <typename T> static T* Child(const char* window, const char* id, const char* name)
    {
        QWidget* widget = Widget(window, id);
        return widget != nullptr ? widget->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // Activation as a main window does it.
    static void Activate(const char* window, const char* id);
    static void Deactivate(const char* window, const char* id);

protected:
    void Set(const char* name, const QVariant& value);
    void SwitchLanguage(Tovik::Localization::LANGUAGE language);
    // Moves the manual clock and runs the timers due.
    void Tick(int ms);
    // Shows the view's widget alone on the panel and saves it; false when nothing was saved.
    bool Shot(const char* window, const char* id, const QString& name);

    Tovik::GuiUnits::GuiPropertiesUnit* properties_ = nullptr;
    std::unique_ptr<Tovik::System::SynchronizeInvoke> gui_;
    Tovik::GuiExtensionsManager* extension_ = nullptr;
    QTemporaryDir storage_;
    std::unique_ptr<QWidget> panel_;
};

constexpr const char* kDetailed = "DetailedForm";
constexpr const char* kCompact = "CompactForm";
