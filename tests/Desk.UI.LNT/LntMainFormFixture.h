#pragma once

#include "FocusWalk.h"
#include "GuiTest.h"
#include "Screenshot.h"

#include "GuiExtensionsManager.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/LntUnitRegistration.h"
#include "GuiUnits/MainWindow/LntMainFormSupport.h"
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

    // Every state of the window's two view groups, in English and in Russian, saved for looking at
    // and held to the layout check: each mobile state with a Wi-Fi adapter present (so the group
    // switch shows), a wrong PIN among them, then each Wi-Fi state in its own group. `show` shows
    // the window and gives its widget; `window` is its unit path ("App.DetailedForm").
    // The figures a window shows, long as real ones come: an operator's name of 22 characters, and
    // every optional button offered.
    void SetShownData(bool detailed)
    {
        const std::pair<const char*, QVariant> data[] = {{"AppState", 3}, {"WifiState", 1},
            {"IsMainFormDetailed", detailed}, {"NetworkName", QStringLiteral("Lunetra Mobile Partner")},
            {"WifiNetworkName", QStringLiteral("Lunetra-Home")}, {"SignalLevel", 4}, {"WifiSignalQualityPercent", 80},
            {"RegistrationStatus", 1}, {"ConnectionMode", 2}, {"PinTriesRemained", 3}, {"CardUnlockTriesRemained", 10},
            {"PukTriesRemained", 10}, {"TimeToStartConnecting", 5}, {"IsWifiTurnOffSupported", true},
            {"IsManualScanSupported", true}, {"IsReadyToConnectSupported", true}};
        for (const auto& [name, value] : data)
            app_->SetPropertyVariant(QLatin1String(name), value);
    }

    // With the keyboard alone a person reaches every control of the window in the ready-to-connect
    // state (`needed`: its view's button, the view switches and the window's own buttons); the
    // close button takes no focus.
    void ExpectTabReaches(const std::function<QWidget*()>& show, const QString& windowPath, const QStringList& needed)
    {
        SetShownData(windowPath.endsWith(QLatin1String("DetailedForm")));
        app_->SetPropertyVariant(QStringLiteral("MainState"), 2);
        QWidget* window = show();
        Tovik::GuiUnits::Executable::ExecuteVariant(
            windowPath + QStringLiteral(".Actions.SwitchToViewGroup"), {QStringLiteral("MainViews")});
        const QStringList walk = FocusWalk(window);
        for (const QString& name : needed)
            EXPECT_TRUE(walk.contains(name)) << qPrintable(name) << " in " << qPrintable(walk.join(QLatin1Char(' ')));
        EXPECT_FALSE(walk.contains(QStringLiteral("CloseButton"))) << qPrintable(walk.join(QLatin1Char(' ')));
    }

    void SaveStateScreenshots(
        const std::function<QWidget*()>& show, Tovik::Localization::Localizable& window, const QString& windowPath)
    {
        SetShownData(windowPath.endsWith(QLatin1String("DetailedForm")));
        for (const auto& [language, suffix] : {std::make_pair(Tovik::Localization::LANGUAGE_English, "en"),
                 std::make_pair(Tovik::Localization::LANGUAGE_Russian, "ru")}) {
            Tovik::Localization::LntResourceManager::GetInstance()->SetLanguage(language);
            Tovik::Localization::LntLocalizationManager::ResetInstance(language);
            window.updateLocalization();
            // The views relabel themselves as the client's language switch does it, through the tree.
            Tovik::GuiUnits::GuiUnitsTree::GetInstance()->updateLocalization();
            auto save = [&](const QString& state) {
                QWidget* widget = show();
                // The buttons lay out their new texts on posted layout requests, as the event loop would.
                QCoreApplication::sendPostedEvents();
                EXPECT_FALSE(SaveScreenshot(widget, state + QLatin1Char('_') + QLatin1String(suffix)).isEmpty());
            };
            app_->SetPropertyVariant(QStringLiteral("WifiState"), 1);
            for (int mainState = 0; mainState <= 19; ++mainState) {
                app_->SetPropertyVariant(QStringLiteral("MainState"), mainState);
                show();
                Tovik::GuiUnits::Executable::ExecuteVariant(
                    windowPath + QStringLiteral(".Actions.SwitchToViewGroup"), {QStringLiteral("MainViews")});
                save(QStringLiteral("mobile%1_").arg(mainState, 2, 10, QLatin1Char('0'))
                    + Tovik::GuiUnits::MainWindow::ReadProperty(windowPath + QStringLiteral(".Properties"),
                        QStringLiteral("CurrentMainView")).toString());
                if (mainState == 15) {
                    Tovik::GuiUnits::Executable::ExecuteChildren(
                        QStringLiteral("App.Events.EnterDevicePasswordFailed"));
                    save(QStringLiteral("mobile15_WrongPin"));
                }
            }
            app_->SetPropertyVariant(QStringLiteral("MainState"), 2);
            for (int wifiState = 1; wifiState <= 7; ++wifiState) {
                app_->SetPropertyVariant(QStringLiteral("WifiState"), wifiState);
                show();
                Tovik::GuiUnits::Executable::ExecuteVariant(
                    windowPath + QStringLiteral(".Actions.SwitchToViewGroup"), {QStringLiteral("WifiViews")});
                save(QStringLiteral("wifi%1_").arg(wifiState)
                    + Tovik::GuiUnits::MainWindow::ReadProperty(windowPath + QStringLiteral(".Properties"),
                        QStringLiteral("CurrentWifiView")).toString());
            }
        }
    }

    Tovik::GuiUnits::GuiPropertiesUnit* app_ = nullptr;
    std::unique_ptr<Tovik::System::SynchronizeInvoke> gui_;
};
