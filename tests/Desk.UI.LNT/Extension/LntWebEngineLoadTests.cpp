// The operator library as the client loads it, in a program that does not link the web engine:
// the engine is mapped with the first web view, not with the library's start.

#include "ScriptedGuiTest.h"

#include "GuiExtensionsManager.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"
#include "System/SynchronizeInvoke.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

using namespace Tovik;
using namespace Tovik::GuiUnits;

namespace {

bool Mapped(const char* fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    return maps.readAll().contains(fileName);
}

class LntWebEngineLoadTest : public ScriptedGuiTest
{
protected:
    void SetUp() override
    {
        ScriptedGuiTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        invoker_ = std::make_unique<System::SynchronizeInvoke>();
        registry_->AddInterface<System::SynchronizeInvoke>(invoker_.get());
        registry_->AddInterface<QNetworkAccessManager>(&network_);
        auto* properties = new GuiPropertiesUnit(QStringLiteral("Properties"));
        GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(properties);
        properties->SetPropertyVariant(QStringLiteral("ContentDirectory"), dir_.path());
        GuiExtensionsManager::CreateInstance();
        extension_ = GuiExtensionsManager::GetInstance();
        ASSERT_TRUE(extension_->IsLoaded());
    }
    void TearDown() override
    {
        extension_->DeinitializeVozidExtension();
        ScriptedGuiTest::TearDown();
        invoker_.reset();
        GuiExtensionsManager::DeleteInstance();
    }

    std::unique_ptr<System::SynchronizeInvoke> invoker_;
    QNetworkAccessManager network_;
    GuiExtensionsManager* extension_ = nullptr;
    QTemporaryDir dir_;
};

TEST_F(LntWebEngineLoadTest, TheEngineIsMappedWithTheFirstWebViewAndNotAtStart)
{
    ASSERT_FALSE(Mapped("libQt5WebKit")) << "the test program links the engine itself";
    Localization::ResourceManager::CreateInstance(Localization::LANGUAGE_English);
    Localization::LocalizationManager::ResetInstance(Localization::LANGUAGE_English);
    extension_->InitializeVozidExtension(dir_.path(), false);
    EXPECT_FALSE(Mapped("libQt5WebKit"));
    EXPECT_FALSE(Mapped("Desk.UI.LNT.Web.so"));

    QFile page(dir_.filePath(QStringLiteral("start.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>start</body></html>");
    page.close();
    Eval(QStringLiteral("ApplicationTree.App.Web.addChildUnit('Start', {url: '%1', isLazy: false});")
             .arg(QUrl::fromLocalFile(page.fileName()).toString()));
    auto* unit = dynamic_cast<GuiScriptableUnit*>(GuiUnitsTree::Root()[QStringLiteral("App.Web.Start")].GetUnit());
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(Executable::TryExecute(QStringLiteral("App.Events.Initialized.VozidExtension")));
    EXPECT_TRUE(SpinUntil([&] { return unit->GetWidget() != nullptr; }, 30000));
    EXPECT_TRUE(Mapped("libQt5WebKit"));
    EXPECT_TRUE(Mapped("Desk.UI.LNT.Web.so"));
}

}
