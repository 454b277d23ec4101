/*
 * Builds the surroundings the LNT views need and gives tests short ways to reach and drive them.
 * SetUp puts a simulated clock, an invoker, the state properties and the loaded extension in
 * place, and TearDown takes them apart in an order that matters. A view is found by its path in
 * the units tree, and its widget is made when first asked for. Time passes only through Tick,
 * which moves the clock and then runs the invoker's timers.
 */
#include "LntViewFixture.h"

#include "Screenshot.h"

#include "GuiExtensionsManager.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MainWindow/Views/ViewUnit.h"
#include "Localization/ResourceManager.h"
#include "Platform/Clock.h"
#include "Plugin/InterfaceContainer.h"
#include "System/SynchronizeInvoke.h"

#include <QFontDatabase>

using namespace Tovik;
using namespace Tovik::GuiUnits;
using Tovik::GuiUnits::MainWindow::Views::ViewUnit;

void LntViewTest::SetUp()
{
    GuiTest::SetUp();
    Platform::Clock::UseSimulated(1000);
    gui_.reset(new System::SynchronizeInvoke());
    auto* container = new Plugin::InterfaceContainer();
    Plugin::InterfaceProvider::SetInstance(container);
    // The container gets a plain pointer while gui_ keeps ownership, so TearDown has to release
    // both.
    container->AddInterface<System::SynchronizeInvoke>(gui_.get());
    properties_ = new GuiPropertiesUnit(QStringLiteral("Properties"));
    GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(properties_);

    GuiExtensionsManager::CreateInstance();
    extension_ = GuiExtensionsManager::GetInstance();
    // A failed assertion leaves SetUp here, before the catalogues and the panel exist.
    ASSERT_TRUE(extension_->IsLoaded());
    Localization::ResourceManager::CreateInstance(Localization::LANGUAGE_English);
    Localization::LocalizationManager::ResetInstance(Localization::LANGUAGE_English);
    extension_->InitializeVozidExtension(storage_.path(), false);
    for (const char* font : {"skinnormal.ttf", "skinmedium.ttf", "skinbold.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/Resources/") + QLatin1String(font));
    panel_.reset(new QWidget());
    // Only the panel itself: a rule for every widget would paint over the buttons' pictures.
    panel_->setObjectName(QStringLiteral("Panel"));
    panel_->setStyleSheet(QStringLiteral("#Panel { background-color: #F3F3F3; }"));
    panel_->resize(330, 130);
}

void LntViewTest::TearDown()
{
    if (extension_ != nullptr)
        extension_->DeinitializeVozidExtension();
    // The units go first (their timers with them), then the widgets the panel holds, then the
    // invoker and, last, the library with the units' code.
    GuiTest::TearDown();
    panel_.reset();
    gui_.reset();
    Plugin::InterfaceProvider::instance_.reset();
    Platform::Clock::UseMachine();
    GuiExtensionsManager::DeleteInstance();
}

QString LntViewTest::Path(const char* window, const char* id)
{
    // The id alone picks the group: "WifiTurningOnView" in DetailedForm becomes
    // App.DetailedForm.WifiViews.WifiTurningOnView, while "ScanningView" goes under MainViews. The
    // prefix is case-sensitive.
    const bool wifi = qstrncmp(id, "Wifi", 4) == 0;
    return QStringLiteral("App.%1.%2.%3")
        .arg(
            QLatin1String(window), wifi ? QStringLiteral("WifiViews") : QStringLiteral("MainViews"), QLatin1String(id));
}

ViewUnit* LntViewTest::View(const char* window, const char* id)
{
    // Null when the path holds no unit or one that is not a view.
    return dynamic_cast<ViewUnit*>(GuiUnitsTree::Root()[Path(window, id)].GetUnit());
}

QWidget* LntViewTest::Widget(const char* window, const char* id)
{
    ViewUnit* view = View(window, id);
    return view != nullptr ? view->GetWidget() : nullptr;
}

void LntViewTest::Activate(const char* window, const char* id)
{
    ViewUnit* view = View(window, id);
    // The widget is made before the view is told of its activation. The id must name an existing
    // view, as the pointer is used unchecked.
    view->GetWidget();
    view->OnActivating();
    view->OnActivated();
}

void LntViewTest::Deactivate(const char* window, const char* id)
{
    ViewUnit* view = View(window, id);
    view->OnDeactivating();
    view->OnDeactivated();
}

void LntViewTest::Set(const char* name, const QVariant& value)
{
    properties_->SetPropertyVariant(QLatin1String(name), value);
}

void LntViewTest::SwitchLanguage(Localization::LANGUAGE language)
{
    // The new catalogue has to be in place before the tree is told to update, since the units take
    // their texts from it.
    Localization::LocalizationManager::ResetInstance(language);
    GuiUnitsTree::GetInstance()->updateLocalization();
}

void LntViewTest::Tick(int ms)
{
    // The clock moves first; otherwise the timers that fall due within this step would not run
    // until the next one.
    Platform::Clock::Advance(ms);
    gui_->RunDueTimers();
}

bool LntViewTest::Shot(const char* window, const char* id, const QString& name)
{
    QWidget* widget = Widget(window, id);
    if (widget == nullptr)
        return false;
    // Widgets from earlier shots are still children of the panel. Only direct children are hidden,
    // because hiding deeper ones would leave the labels inside this widget hidden when it is shown
    // again.
    for (QWidget* other : panel_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        other->hide();
    // The panel becomes the widget's owner. Changing the parent also hides a widget, so show()
    // must follow.
    widget->setParent(panel_.get());
    widget->move(0, 0);
    widget->show();
    // Views differ in width, 303 or 330 for instance, and the picture should end where the widget
    // does.
    panel_->resize(widget->size());
    return !SaveScreenshot(panel_.get(), name).isEmpty();
}
