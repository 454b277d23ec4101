#include "ExtensionFixtureState.h"
#include "GuiTest.h"
#include "LogCapture.h"

#include "Localization/MessagesLocalizationManager.h"
#include "Localization/MessagesResourceManager.h"
#include "MessagesExtensionsManager.h"
#include "SummaryExtensionsManager.h"
#include "System/DynamicLibrary.h"
#include "System/Environment.h"
#include "UpdateExtensionsManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace Tovik;
using Tovik::Localization::LANGUAGE_English;
using Tovik::Localization::LANGUAGE_Russian;

namespace {

struct MessagesCase
{
    using Manager = MessagesExtensionsManager;
    static constexpr const char* Name = "Messages";
};
struct UpdateCase
{
    using Manager = UpdateExtensionsManager;
    static constexpr const char* Name = "Update";
};
struct SummaryCase
{
    using Manager = SummaryExtensionsManager;
    static constexpr const char* Name = "Summary";
};

// Whether the process has the file mapped, that is, some module of it is loaded.
bool IsMapped(const QString& path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(path.toUtf8());
}

// A folder holding a fixture under the extension's own name, as the program's folder would.
class ExtensionFolder
{
public:
    ExtensionFolder(const char* plugin, const char* kind)
        : path_(dir_.path() + QStringLiteral("/Desk.%1.UI.LNT.so").arg(QLatin1String(plugin)))
    {
        if (kind != nullptr) {
            const QString fixture = System::Environment::GetCurrentApplicationDirectory()
                + QStringLiteral("/PluginUiFixture.%1.%2.so").arg(QLatin1String(plugin), QLatin1String(kind));
            EXPECT_TRUE(QFile::copy(fixture, path_)) << qPrintable(fixture);
        }
    }
    QString Folder() const { return dir_.path(); }
    const QString& Library() const { return path_; }
    // The fixture's record, read through a reference of our own to the same module.
    ExtensionFixtureState State()
    {
        if (!own_) {
            own_ = std::make_unique<System::DynamicLibrary>(path_);
            ExtensionFixtureState* (*get)() = nullptr;
            EXPECT_TRUE(own_->TryGetFunction("FixtureState", get));
            state_ = get ? get() : nullptr;
        }
        return state_ ? *state_ : ExtensionFixtureState();
    }
    void* Sentinel(const char* name)
    {
        System::DynamicLibrary library(path_);
        void* (*get)() = nullptr;
        return library.TryGetFunction(name, get) ? get() : nullptr;
    }

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<System::DynamicLibrary> own_;
    ExtensionFixtureState* state_ = nullptr;
};

template <typename Case> class ExtensionsManagerTest : public GuiTest
{
protected:
    using Manager = typename Case::Manager;

    void TearDown() override
    {
        Manager::DeleteInstance();
        GuiTest::TearDown();
    }

    // Every accessor once, as a plug-in core and its statics call them.
    static void CallAll(Manager& manager, void*& resources, void*& texts)
    {
        manager.CreateResourceManager(LANGUAGE_Russian);
        manager.ResetLocalizationManager(LANGUAGE_English);
        manager.InitializeExtension();
        resources = manager.GetResourceManager();
        texts = manager.GetLocalizationManager();
        manager.DeinitializeExtension();
    }
};

using Cases = ::testing::Types<MessagesCase, UpdateCase, SummaryCase>;
TYPED_TEST_SUITE(ExtensionsManagerTest, Cases);

TYPED_TEST(ExtensionsManagerTest, CompleteExtensionBindsAllSixAndStaysLoadedWhileTheManagerLives)
{
    ExtensionFolder folder(TypeParam::Name, "Complete");
    auto manager = std::make_unique<typename TestFixture::Manager>(folder.Folder());
    ASSERT_TRUE(manager->IsBound());
    EXPECT_TRUE(IsMapped(folder.Library()));

    void* resources = nullptr;
    void* texts = nullptr;
    TestFixture::CallAll(*manager, resources, texts);
    const ExtensionFixtureState state = folder.State();
    EXPECT_EQ(1, state.created);
    EXPECT_EQ(LANGUAGE_Russian, state.createLanguage);
    EXPECT_EQ(1, state.reset);
    EXPECT_EQ(LANGUAGE_English, state.resetLanguage);
    EXPECT_EQ(1, state.initialized);
    EXPECT_EQ(1, state.deinitialized);
    EXPECT_EQ(folder.Sentinel("FixtureResourceManager"), resources);
    EXPECT_EQ(folder.Sentinel("FixtureLocalizationManager"), texts);
}

TYPED_TEST(ExtensionsManagerTest, ExtensionLackingOneExportOrMissingBindsNoneAndStaysInert)
{
    const char* const kinds[] = {"Lacking", nullptr};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind ? kind : "missing file");
        ExtensionFolder folder(TypeParam::Name, kind);
        QTemporaryDir logDir;
        LogCapture log(logDir.filePath(QStringLiteral("log.txt")));

        auto manager = std::make_unique<typename TestFixture::Manager>(folder.Folder());
        EXPECT_FALSE(manager->IsBound());
        EXPECT_FALSE(IsMapped(folder.Library())) << "the module is not held";
        const QStringList reports = this->asserts_.Take();
        ASSERT_EQ(1, reports.size());
        EXPECT_TRUE(reports[0].contains(QStringLiteral("Cannot load Desk.%1.UI.LNT extension").arg(TypeParam::Name)))
            << qPrintable(reports[0]);

        void* resources = &folder;
        void* texts = &folder;
        TestFixture::CallAll(*manager, resources, texts);
        EXPECT_EQ(nullptr, resources);
        EXPECT_EQ(nullptr, texts);
        EXPECT_EQ(6, log.Text().count(QStringLiteral("Extension not bound"))) << qPrintable(log.Text());
        if (kind != nullptr) {
            const ExtensionFixtureState state = folder.State();
            EXPECT_EQ(0, state.created + state.reset + state.initialized + state.deinitialized);
        }
    }
}

TYPED_TEST(ExtensionsManagerTest, SingletonIsReportedWhenMissingOrReplacedAndLooksInTheProgramFolder)
{
    using M = typename TypeParam::Manager;
    EXPECT_EQ(nullptr, M::GetInstance());
    EXPECT_EQ(1, this->asserts_.Count(QStringLiteral("!instance_.isNull()")));

    M::CreateInstance();
    M* first = M::GetInstance();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(
        System::Environment::GetBaseLibraryDirectory() + QStringLiteral("/Desk.%1.UI.LNT.dll").arg(TypeParam::Name),
        first->GetPath());

    // Whether the real extension sits in the program's folder is not this test's business.
    this->asserts_.Take();
    ExtensionFolder folder(TypeParam::Name, "Complete");
    M::CreateInstance(folder.Folder());
    EXPECT_EQ(1, this->asserts_.Take().filter(QStringLiteral("Expression: instance_.isNull()")).size());
    ASSERT_NE(nullptr, M::GetInstance());
    EXPECT_TRUE(M::GetInstance()->IsBound());
    EXPECT_TRUE(IsMapped(folder.Library()));

    M::DeleteInstance();
    M::DeleteInstance();
    EXPECT_FALSE(IsMapped(folder.Library())) << "deleting the manager unloads the extension";
}

TEST(UpdateExtensionPathTest, AppendsTheFileNameToTheFolderAsGiven)
{
    EXPECT_EQ(
        QStringLiteral("C:/Program/Desk.Update.UI.LNT.dll"), GetUpdateExtensionPath(QStringLiteral("C:/Program")));
    EXPECT_EQ(
        QStringLiteral("C:/Program//Desk.Update.UI.LNT.dll"), GetUpdateExtensionPath(QStringLiteral("C:/Program/")));
}

class MessagesStaticsTest : public GuiTest
{
protected:
    void TearDown() override
    {
        MessagesExtensionsManager::DeleteInstance();
        GuiTest::TearDown();
    }
};

TEST_F(MessagesStaticsTest, ForwardThroughTheLiveManagerAndGiveNullWithoutOne)
{
    EXPECT_EQ(nullptr, Localization::MessagesResourceManager::GetInstance());
    EXPECT_EQ(nullptr, Localization::MessagesLocalizationManager::GetInstance());
    Localization::MessagesLocalizationManager::ResetInstance(LANGUAGE_Russian);
    EXPECT_EQ(3, asserts_.Count(QStringLiteral("!instance_.isNull()")));
    asserts_.Take();

    ExtensionFolder folder("Messages", "Complete");
    MessagesExtensionsManager::CreateInstance(folder.Folder());
    Localization::MessagesResourceManager::CreateInstance(LANGUAGE_Russian);
    Localization::MessagesLocalizationManager::ResetInstance(LANGUAGE_Russian);
    EXPECT_EQ(LANGUAGE_Russian, folder.State().createLanguage);
    EXPECT_EQ(LANGUAGE_Russian, folder.State().resetLanguage);
    EXPECT_EQ(folder.Sentinel("FixtureResourceManager"),
        static_cast<void*>(Localization::MessagesResourceManager::GetInstance()));
    EXPECT_EQ(folder.Sentinel("FixtureLocalizationManager"),
        static_cast<void*>(Localization::MessagesLocalizationManager::GetInstance()));
}

}
