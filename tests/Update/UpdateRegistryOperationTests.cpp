#include "Update/Private/UpdateLayout.h"
#include "Update/Private/UpdateRegistry.h"

#include "LoggedTest.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Tovik::Update::Private;

namespace {

struct Spec
{
    const char* id;
    const char* type;
    const char* version; // null: no Version element
    const char* md5;
};

UpdateRegistry Registry(const QList<Spec>& specs)
{
    QString xml = "<UpdateRegistry><Items>";
    for (const Spec& s : specs) {
        xml += QStringLiteral("<Item><Type>%1</Type><Id>%2</Id>").arg(s.type, s.id);
        if (s.version)
            xml += QStringLiteral("<Version>%1</Version>").arg(s.version);
        xml += QStringLiteral("<Md5>%1</Md5></Item>").arg(s.md5);
    }
    xml += "</Items></UpdateRegistry>";
    UpdateRegistry registry;
    EXPECT_TRUE(registry.LoadFromXml(xml)) << qPrintable(xml);
    return registry;
}

}

class UpdateRegistryOperations : public LoggedTest
{
};

TEST_F(UpdateRegistryOperations, IdsToUpdate)
{
    const struct
    {
        const char* name;
        QList<Spec> local;
        QList<Spec> index;
        QStringList expected;
    } cases[] = {
        {"same version, other digest", {{"P", "Package", "2.0", "A"}}, {{"P", "Package", "2.0", "B"}}, {}},
        {"no versions, other digest", {{"P", "Package", nullptr, "A"}}, {{"P", "Package", nullptr, "B"}}, {"P"}},
        {"one version missing, same digest", {{"P", "Package", "1.0", "A"}}, {{"P", "Package", nullptr, "A"}}, {}},
        {"no downgrade", {{"P", "Package", "2.0", "A"}}, {{"P", "Package", "1.9", "B"}}, {}},
        {"newer content", {{"C", "Content", "1.0", "A"}}, {{"C", "Content", "1.1", "A"}}, {"C"}},
        {"new updater without a package", {}, {{"U", "Updater", nullptr, "1"}, {"C", "Content", nullptr, "2"}}, {"C"}},
        {"new updater comes last with a package", {{"P", "Package", "1.0", "A"}},
            {{"A0", "Updater", nullptr, "1"}, {"C", "Content", nullptr, "2"}, {"P", "Package", "2.0", "B"}},
            {"C", "P", "A0"}},
        {"content replacing a package sets no flag", {{"X", "Package", "1.0", "A"}},
            {{"U", "Updater", nullptr, "1"}, {"X", "Content", "1.0", "A"}}, {"X"}},
        {"updater replacing a package is taken directly", {{"U", "Package", "1.0", "A"}},
            {{"U", "Updater", "1.0", "A"}}, {"U"}},
        {"updater held locally is never taken", {{"U", "Updater", "1.0", "A"}}, {{"U", "Updater", "2.0", "B"}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateRegistry::GetIdsToUpdate(Registry(c.local), Registry(c.index)), c.expected) << c.name;
    EXPECT_TRUE(Log().contains("ERROR UpdateRegistry: ITEM_TYPE_Updater found in the local registry"));
}

TEST_F(UpdateRegistryOperations, MergeCopiesItemsAndReportsAddedAndChanged)
{
    UpdateRegistry target =
        Registry({{"Keep", "Content", "1.0", "k"}, {"Same", "Content", "1.0", "s"}, {"Old", "Package", "1.0", "o"}});
    UpdateRegistry source;
    ASSERT_TRUE(source.LoadFromXml(
        "<UpdateRegistry><Items>"
        "<Item><Type>Content</Type><Id>Same</Id><Version>1.0</Version><Md5>s</Md5><Path>new/path.zip</Path>"
        "<HiddenUpdate>true</HiddenUpdate></Item>"
        "<Item><Type>Package</Type><Id>Old</Id><Version>1.1</Version><Md5>o</Md5></Item>"
        "<Item><Type>Content</Type><Id>New</Id><Md5>n</Md5></Item>"
        "</Items></UpdateRegistry>"));
    QStringList added;
    QStringList changed;
    UpdateRegistry::Merge(target, source, {"Same", "Old", "New", "Keep"}, &added, &changed);
    EXPECT_EQ(added, QStringList({"New"}));
    EXPECT_EQ(changed, QStringList({"Old"}));
    EXPECT_EQ(target.GetAllIds(), QStringList({"Keep", "New", "Old", "Same"}));
    EXPECT_EQ(target.GetPath("Same"), "new/path.zip");
    EXPECT_TRUE(target.IsHiddenUpdate("Same"));
    EXPECT_EQ(target.GetMd5("Keep"), "k");
    EXPECT_TRUE(Log().contains("ERROR UpdateRegistry: Merge error. Id is not in the registry from update"));
}

TEST_F(UpdateRegistryOperations, LocalPathsAndDownloadUrls)
{
    const QString base = root_.File("Install");
    const QString url = "http://update.example.net/folder/";
    const struct
    {
        const char* path;
        QString local;
        QString download;
    } cases[] = {
        {"Content/a/b.zip<files/b.zip", base + "/Content/a/b.zip", url + "files/b.zip"},
        {"Content/a/b.zip", base + "/Content/a/b.zip", url + "Content/a/b.zip"},
        {"x.exe<https://cdn.example.net/x.exe", base + "/x.exe", "https://cdn.example.net/x.exe"},
        // A backslash has no place in a URL.
        {"Content\\win\\c.zip", base + "/Content/win/c.zip", ""},
        {"../escape.zip", "", ""},
        {"/etc/passwd", "", ""},
        {"C:/Windows/x.dll", "", ""},
        {"a.zip<ftp://host/a.zip", "", ""},
        {"a.zip<javascript://x", "", ""},
        {"a.zip<sub/../../b.zip", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateLayout::ToLocalPath(c.path, base), c.local) << c.path;
        EXPECT_EQ(UpdateLayout::ToDownloadUrl(c.path, url), c.download) << c.path;
    }
    EXPECT_EQ(UpdateLayout::ToLocalPath("a.zip", base + "/"), base + "/a.zip");
    EXPECT_TRUE(UpdateLayout::ToDownloadUrl("a.zip", "file:///tmp/").isEmpty());

    // A link inside the base that leads out of it is not followed.
    ASSERT_TRUE(QDir().mkpath(base));
    ASSERT_TRUE(QFile::link(root_.Path(), base + "/out"));
    EXPECT_TRUE(UpdateLayout::ToLocalPath("out/x.zip", base).isEmpty());
}

TEST_F(UpdateRegistryOperations, SavedRegistryKeepsBackupsAndFallsBackToThem)
{
    const QString path = root_.File("LocalRegistry.xml");
    UpdateRegistry empty;
    ASSERT_TRUE(empty.LoadFromFile(path)) << "a missing registry reads as empty";
    EXPECT_TRUE(empty.GetAllIds().isEmpty());

    for (const char* version : {"1.0", "2.0", "3.0", "4.0", "5.0"})
        ASSERT_TRUE(Registry({{"P", "Package", version, "m"}}).SaveToFile(path, false));
    const struct
    {
        QString file;
        const char* version;
    } expected[] = {{path, "5.0"}, {UpdateRegistry::GetBackupPath(path, 1), "4.0"},
        {UpdateRegistry::GetBackupPath(path, 2), "3.0"}, {UpdateRegistry::GetBackupPath(path, 3), "2.0"}};
    for (const auto& e : expected) {
        UpdateRegistry read;
        QFile file(e.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(e.file);
        ASSERT_TRUE(read.LoadFromXml(QString::fromUtf8(file.readAll())));
        EXPECT_EQ(read.GetVersion("P").ToString(), e.version);
    }
    EXPECT_FALSE(QFile::exists(UpdateRegistry::GetBackupPath(path, 4)));
    EXPECT_TRUE(QDir(root_.Path()).entryList({"*.xml*"}, QDir::Files | QDir::Hidden).size() == 4)
        << "no temporary file left";

    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("<UpdateRegistry><Items>");
    damaged.close();
    UpdateRegistry fallback;
    ASSERT_TRUE(fallback.LoadFromFile(path));
    EXPECT_EQ(fallback.GetVersion("P").ToString(), "4.0");
    EXPECT_TRUE(Log().contains("using its backup"));

    for (int i = 1; i <= UpdateRegistry::BackupCount; ++i)
        QFile::remove(UpdateRegistry::GetBackupPath(path, i));
    UpdateRegistry none;
    EXPECT_FALSE(none.LoadFromFile(path));
}
