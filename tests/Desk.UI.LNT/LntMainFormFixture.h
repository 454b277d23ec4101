#pragma once

#include "GuiTest.h"
#include "Screenshot.h"

#include "GuiExtensionsManager.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/LntUnitRegistration.h"
#include "GuiUnits/MainWindow/Views/LntViewFactories.h"
#include "GuiUnits/MainWindow/Views/ViewUnit.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "Platform/Clock.h"
#include "Plugin/InterfaceContainer.h"
#include "System/SynchronizeInvoke.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>

#include <memory>

// Views of states whose units are built elsewhere: a blank naming the view.
class StandInView : public Tovik::GuiUnits::MainWindow::Views::ViewUnit
{
public:
    using ViewUnit::ViewUnit;
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override
    {
        auto* label = new QLabel(GetId());
        label->setAlignment(Qt::AlignCenter);
        label->resize(303, 130); // the size of both windows' view areas
        return label;
    }
};

// A main window's surroundings: the skin's fonts and catalogues reached through the loader as in
// the client, "App.Properties", and the window's views (stand-ins where a view is not built).
class LntMainFormTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The client core's GUI invoker, which the animated views' timers run on.
        Platform::Clock::UseSimulated(1000);
        gui_.reset(new Tovik::System::SynchronizeInvoke());
        auto* container = new Tovik::Plugin::InterfaceContainer();
        Tovik::Plugin::InterfaceProvider::SetInstance(container);
        container->AddInterface<Tovik::System::SynchronizeInvoke>(gui_.get());
        for (const char* font : {"skinnormal.ttf", "skinmedium.ttf", "skinbold.ttf"})
            QFontDatabase::addApplicationFont(QStringLiteral(":/Resources/") + QLatin1String(font));
        Tovik::GuiExtensionsManager::CreateInstance();
        Tovik::Localization::LntResourceManager::CreateInstance(Tovik::Localization::LANGUAGE_English);
        Tovik::Localization::LntLocalizationManager::ResetInstance(Tovik::Localization::LANGUAGE_English);
        app_ = AddProperties(QStringLiteral("App"));
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        gui_.reset();
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        Platform::Clock::UseMachine();
        Tovik::Localization::LntResourceManager::DeleteInstance();
        Tovik::Localization::LntLocalizationManager::DeleteInstance();
        Tovik::GuiExtensionsManager::DeleteInstance();
    }

    static Tovik::GuiUnits::GuiUnitsTreeNode& Root(const QString& path)
    {
        return Tovik::GuiUnits::GuiUnitsTree::Root()[path];
    }
    static Tovik::GuiUnits::GuiPropertiesUnit* AddProperties(const QString& parent)
    {
        auto* properties = new Tovik::GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties"));
        Root(parent).AddChildUnit(properties);
        return properties;
    }
    static void AddViews(const QString& window, bool detailed)
    {
        for (const auto& [group, ids] : {std::make_pair("MainViews", Tovik::GuiUnits::LntMainViewIds()),
                 std::make_pair("WifiViews", Tovik::GuiUnits::LntWifiViewIds())}) {
            for (const QString& id : ids) {
                auto factory = Tovik::GuiUnits::MainWindow::Views::LntViewFactory(id);
                Root(window + QLatin1Char('.') + QLatin1String(group))
                    .AddChildUnit(factory != nullptr ? factory(id, detailed) : new StandInView(id));
            }
        }
    }

    // The window in the ready, connecting and connected states, in English and in Russian, saved
    // for looking at; `show` shows the window and gives its widget.
    void SaveStateScreenshots(const std::function<QWidget*()>& show, Tovik::Localization::Localizable& window)
    {
        app_->SetPropertyVariant(QStringLiteral("AppState"), 3);
        app_->SetPropertyVariant(QStringLiteral("WifiState"), 1); // a Wi-Fi adapter: the group buttons show
        const struct
        {
            const char* name;
            int mainState;
        } states[] = {{"ready", 2}, {"connecting", 4}, {"connected", 8}};
        for (const auto& [language, suffix] : {std::make_pair(Tovik::Localization::LANGUAGE_English, "en"),
                 std::make_pair(Tovik::Localization::LANGUAGE_Russian, "ru")}) {
            Tovik::Localization::LntResourceManager::GetInstance()->SetLanguage(language);
            Tovik::Localization::LntLocalizationManager::ResetInstance(language);
            window.updateLocalization();
            // The views relabel themselves as the client's language switch does it, through the tree.
            Tovik::GuiUnits::GuiUnitsTree::GetInstance()->updateLocalization();
            for (const auto& state : states) {
                app_->SetPropertyVariant(QStringLiteral("MainState"), state.mainState);
                QWidget* widget = show();
                // The buttons lay out their new texts on posted layout requests, as the event loop would.
                QCoreApplication::sendPostedEvents();
                EXPECT_FALSE(
                    SaveScreenshot(widget, QLatin1String(state.name) + QLatin1Char('_') + QLatin1String(suffix))
                        .isEmpty());
            }
        }
    }

    Tovik::GuiUnits::GuiPropertiesUnit* app_ = nullptr;
    std::unique_ptr<Tovik::System::SynchronizeInvoke> gui_;
};
