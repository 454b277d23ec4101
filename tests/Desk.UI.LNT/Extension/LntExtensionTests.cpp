// The operator library as the client meets it: loaded by name through the production loader.

#include "GuiTest.h"
#include "Screenshot.h"

#include "GuiExtensionsManager.h"
#include "GuiUnits/GuiFactoryUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/LocalizationManager.h"
#include "Localization/LocalizationProperty.h"
#include "Localization/ResourceManager.h"
#include "Plugin/InterfaceContainer.h"
#include "System/SynchronizeInvoke.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QTemporaryDir>

using namespace Tovik;
using namespace Tovik::GuiUnits;
using Tovik::Localization::LocalizationManager;
using Tovik::Localization::ResourceManager;

namespace {

const char* const kWindows[] = {"App.DetailedForm", "App.CompactForm"};

struct InformationalView
{
    const char* group;
    const char* id;
    const char* label;
    const char* english;
    const char* russian;
};

const InformationalView kViews[] = {
    {"MainViews", "InitView", "AdditionalTextLabel", "Application Launching...", "Запуск приложения..."},
    {"MainViews", "ApplicationCorruptedView", "AdditionalTextLabel", "Please reinstall Lunetra Internet",
        "Переустановите Lunetra Internet"},
    {"MainViews", "DeviceAbsentView", "AdditionalTextLabel", "No device", "Нет устройства"},
    {"MainViews", "HardwareOffView", "TitleLabel", "Enable wireless switch", "Включите беспроводные сети"},
    {"WifiViews", "WifiHardwareOffView", "TitleLabel", "Enable wireless switch", "Включите беспроводные сети"},
    {"MainViews", "SimAbsentView", "TitleLabel", "Insert<br>SIM-card", "Вставьте<br>SIM-карту"},
    {"MainViews", "SimNotSupportedView", "TitleLabel", "Replace<br>SIM-card", "Замените<br>SIM-карту"},
};

bool Mapped(const char* fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    return maps.readAll().contains(fileName);
}

class LntExtensionTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        GuiExtensionsManager::CreateInstance();
        extension_ = GuiExtensionsManager::GetInstance();
        ASSERT_TRUE(extension_->IsLoaded());
    }
    void TearDown() override
    {
        extension_->DeinitializeVozidExtension();
        GuiTest::TearDown();
        // The units are gone before the library that holds their code.
        GuiExtensionsManager::DeleteInstance();
    }
    void StartClient(Localization::LANGUAGE language)
    {
        ResourceManager::CreateInstance(language);
        LocalizationManager::ResetInstance(language);
        extension_->InitializeVozidExtension(storage_.path(), false);
    }
    static QWidget* Widget(const QString& path)
    {
        auto* unit = dynamic_cast<Widgetable*>(GuiUnitsTree::Root()[path].GetUnit());
        return unit != nullptr ? unit->GetWidget() : nullptr;
    }

    GuiExtensionsManager* extension_ = nullptr;
    QTemporaryDir storage_;
};

TEST_F(LntExtensionTest, CataloguesComeThroughTheClientAccessors)
{
    StartClient(Localization::LANGUAGE_Russian);
    ResourceManager* skin = ResourceManager::GetInstance();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->ApplicationFontFamilyName(), QStringLiteral("SkinNormal"));
    EXPECT_EQ(skin->MainIcon().availableSizes().size(), 9); // the operator's icon, not the default art
    LocalizationManager* texts = LocalizationManager::GetInstance();
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->MainWindow_ConnectingView_TitleText(), QStringLiteral("Подключение<br>к сети"));

    LocalizationManager::ResetInstance(Localization::LANGUAGE_English);
    EXPECT_EQ(LocalizationManager::GetInstance()->MainWindow_ConnectingView_TitleText(),
        QStringLiteral("Connecting<br>to network"));

    extension_->DeinitializeVozidExtension();
    EXPECT_TRUE(Localization::LocalizationProperty::Properties.isEmpty());
    EXPECT_EQ(ResourceManager::GetInstance(), nullptr);
    EXPECT_EQ(asserts_.Take().size(), 1);     // the getter's report: no instance
    extension_->DeinitializeVozidExtension(); // nothing left to delete
}

TEST_F(LntExtensionTest, RegistersTheBuiltViewsUnderBothWindows)
{
    StartClient(Localization::LANGUAGE_English);

    for (const char* window : kWindows) {
        for (const InformationalView& view : kViews) {
            const QString path = QStringLiteral("%1.%2.%3").arg(QLatin1String(window), view.group, view.id);
            EXPECT_NE(dynamic_cast<Widgetable*>(GuiUnitsTree::Root()[path].GetUnit()), nullptr) << qPrintable(path);
        }
        // No tab is registered by this library yet; the options tab adds its sub-tabs itself.
        EXPECT_FALSE(GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs")].ContainsChildUnit(
            QStringLiteral("NetworkTab")));
    }
}

TEST_F(LntExtensionTest, TheSpeedGraphIsMappedWithTheFirstStatisticsTab)
{
    ASSERT_FALSE(Mapped("libqwt")) << "the test program links the graph's drawing library itself";
    // The tab's sampling timer runs on the client's invoker.
    System::SynchronizeInvoke invoker;
    auto* container = new Plugin::InterfaceContainer();
    Plugin::InterfaceProvider::SetInstance(container);
    container->AddInterface<System::SynchronizeInvoke>(&invoker);
    StartClient(Localization::LANGUAGE_English);
    ASSERT_NE(Widget(QStringLiteral("App.DetailedForm.Tabs.OptionsTab")), nullptr);
    EXPECT_FALSE(Mapped("libqwt"));
    EXPECT_FALSE(Mapped("Desk.UI.LNT.Graph.so"));

    QWidget* statistics = Widget(QStringLiteral("App.DetailedForm.Tabs.OptionsTab.Tabs.StatisticsTab"));
    ASSERT_NE(statistics, nullptr);
    EXPECT_TRUE(Mapped("libqwt"));
    EXPECT_TRUE(Mapped("Desk.UI.LNT.Graph.so"));
    QWidget* plot = statistics->findChild<QWidget*>(QStringLiteral("Plot"));
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->inherits("QwtPlot"));
    GuiUnitsTree::DeleteInstance();
    Plugin::InterfaceProvider::instance_.reset();
}

// Each view on the light panel of the windows, in English, then after a language change in Russian.
TEST_F(LntExtensionTest, InformationalViewsFollowTheLanguage)
{
    for (const char* font : {"skinnormal.ttf", "skinmedium.ttf", "skinbold.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/Resources/") + QLatin1String(font));
    StartClient(Localization::LANGUAGE_English);
    const QString window = QStringLiteral("App.DetailedForm");
    QWidget panel;
    panel.setStyleSheet(QStringLiteral("background-color: #F3F3F3;"));
    panel.resize(303, 130);

    auto labelOf = [&](const InformationalView& view) {
        QWidget* widget = Widget(QStringLiteral("%1.%2.%3").arg(window, view.group, view.id));
        return widget != nullptr ? widget->findChild<QLabel*>(QLatin1String(view.label)) : nullptr;
    };
    for (const InformationalView& view : kViews) {
        QLabel* label = labelOf(view);
        ASSERT_NE(label, nullptr) << view.id;
        EXPECT_EQ(label->text(), QString::fromUtf8(view.english)) << view.id;
        QWidget* widget = label->parentWidget();
        EXPECT_EQ(widget->size(), QSize(303, 130));
        widget->setParent(&panel);
        widget->show();
        EXPECT_FALSE(SaveScreenshot(&panel, QLatin1String(view.id) + QStringLiteral("_en")).isEmpty());
        widget->hide();
    }

    LocalizationManager::ResetInstance(Localization::LANGUAGE_Russian);
    GuiUnitsTree::GetInstance()->updateLocalization();
    for (const InformationalView& view : kViews) {
        QLabel* label = labelOf(view);
        EXPECT_EQ(label->text(), QString::fromUtf8(view.russian)) << view.id;
        label->parentWidget()->show();
        EXPECT_FALSE(SaveScreenshot(&panel, QLatin1String(view.id) + QStringLiteral("_ru")).isEmpty());
        label->parentWidget()->hide();
    }
    // The compact window's copy was never shown: it made no widget.
    auto* compact = GuiUnitsTree::Root()[QStringLiteral("App.CompactForm.MainViews.InitView")].GetUnit();
    EXPECT_FALSE(dynamic_cast<GuiFactoryUnit*>(compact)->IsWidgetCreated());
    // The panel owns the shown widgets now; the tree goes first, then the panel.
    GuiUnitsTree::DeleteInstance();
}

}
