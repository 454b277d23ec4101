/*
 * Runs UpdateInstaller on real archives and folders below the test's root. InstallContentItem
 * unpacks one archive into a content folder and either leaves the finished item there or nothing
 * at all; InstallItems works through a folder of parked updates and records what changed. The
 * tests judge by what is on disk afterwards, by the log and by the change records.
 */
#include "UpdateFixture.h"

#include "Update/Private/UpdateInstaller.h"

#include "System/Settings.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using Tovik::Update::Private::UpdateInstaller;

namespace {

using Entry = UpdateSite::ArchiveEntry;

}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ContentInstall : public UpdateFixture
{
};

TEST_F(ContentInstall, SignedArchiveLandsWithServiceOwnedModes)
{
    const QString archive = root_.File("maps.zip");
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The archive must be written and closed before the installation, which opens it by its path.
    file.write(SignedContent("maps", "v1"));
    file.close();
    const QString content = install_ + "/Content.00000001";

    ASSERT_TRUE(UpdateInstaller::InstallContentItem(content, "Maps", archive));
    EXPECT_EQ(QStringList({"Maps"}), Entries(content)) << "no staging folder left behind";
    QFile data(content + "/Maps/data.txt");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("v1"), data.readAll());
    // The mask drops Qt's owner bits and keeps user, group and other. The file is expected as 0644
    // and the folder as 0755, whose execute bits let others enter it.
    const auto fileMode = QFileInfo(data).permissions() & 0x0777;
    const auto folderMode = QFileInfo(content + "/Maps").permissions() & 0x0777;
    EXPECT_EQ(
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther, fileMode);
    EXPECT_EQ(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther,
        folderMode);
}

// Each archive breaks one rule, by its paths, by the kind of an entry, by a missing signature or
// by not being an archive. Two rows begin with a harmless ok.txt, which must not stay behind when
// a later entry is refused.
TEST_F(ContentInstall, HostileOrUntrustedArchivesLeaveNothingBehind)
{
    const struct
    {
        const char* name;
        QList<Entry> entries;
        bool tar;
    } cases[] = {
        {"parent traversal", {{"ok.txt", "a"}, {"../escaped.txt", "x"}}, false},
        {"traversal inside", {{"sub/../../escaped.txt", "x"}}, false},
        {"absolute path", {{QString(root_.File("escaped.txt")), "x"}}, false},
        {"symbolic link", {{"link", root_.Path().toUtf8(), Entry::SymbolicLink}}, false},
        {"hard link", {{"ok.txt", "a"}, {"hard", "ok.txt", Entry::HardLink}}, false},
        {"fifo", {{"pipe", "", Entry::Fifo}}, true},
        {"tar traversal", {{"../escaped.txt", "x"}}, true},
        {"unsigned content", {{"data.txt", "unsigned"}}, false},
        {"not an archive", {}, false},
    };
    // The rows share one content folder, so anything a row left there would also show up in the
    // rows after it.
    const QString content = install_ + "/Content.00000001";
    int n = 0;
    for (const auto& c : cases) {
        const QString archive = root_.File(QString("case%1.zip").arg(n++));
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A row without entries writes a few bytes that merely begin like a zip.
        file.write(c.entries.isEmpty() ? QByteArray("PK junk") : UpdateSite::MakeArchive(c.entries, c.tar));
        file.close();

        EXPECT_FALSE(UpdateInstaller::InstallContentItem(content, "Maps", archive)) << c.name;
        // The listing catches an item, a staging folder or a file that climbed one level up into
        // the content folder.
        EXPECT_TRUE(Entries(content).isEmpty()) << c.name << ": " << Entries(content).join(',').toStdString();
        // The absolute path aims at this place; the next check covers the folder above the content
        // folder.
        EXPECT_FALSE(QFileInfo::exists(root_.File("escaped.txt"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(install_ + "/escaped.txt")) << c.name;
    }
}

// A content archive past one of its bounds is refused before anything of it is unpacked, with the
// bound in the log; within the bounds the same archive installs.
TEST_F(ContentInstall, ArchivePastABoundIsRefusedWithTheBoundLogged)
{
    // Beside data.txt the signed folder holds its signature, certificate and manifest.
    const QString archive = root_.File("maps.zip");
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The 40000 bytes of data.txt exceed both size bounds of 30000 below, and the signed folder
    // holds more than 2 files, so this one archive can break each bound in turn.
    file.write(SignedContent("maps", QByteArray(40000, 'm')));
    file.close();
    const char* const kSettings[] = {"ContentArchiveMaxEntries", "ContentArchiveMaxEntrySize", "ContentArchiveMaxSize"};
    const struct
    {
        int bound; // index into kSettings
        unsigned value;
        const char* logged;
    } cases[] = {
        {0, 2, "the archive has more than 2 entries"},
        {1, 30000, "archive entry data.txt unpacks to more than 30000 bytes"},
        {2, 30000, "the archive unpacks to more than 30000 bytes"},
    };
    const QString content = install_ + "/Content.00000001";
    for (const auto& c : cases) {
        // Just the bound under test is tight; the other two are raised to 2^30, so that the
        // refusal can come from no other limit.
        for (int i = 0; i < 3; ++i)
            Tovik::System::Settings::SetGlobalDword(kSettings[i], i == c.bound ? c.value : 1u << 30);
        EXPECT_FALSE(UpdateInstaller::InstallContentItem(content, "Maps", archive)) << c.logged;
        EXPECT_TRUE(Entries(content).isEmpty()) << c.logged;
        // The log line has to name the item and the bound with its value, which tells a refusal by
        // the bound from any other failure.
        EXPECT_TRUE(Log().contains(QString("UpdateInstaller: Installing content with ID=Maps. ") + c.logged))
            << c.logged;
    }
    // With all bounds wide the same archive installs, which proves that the refusals above were
    // not due to its content or signature.
    for (const char* setting : kSettings)
        Tovik::System::Settings::SetGlobalDword(setting, 1u << 30);
    EXPECT_TRUE(UpdateInstaller::InstallContentItem(content, "Maps", archive));
}

// Each parked folder holds the archives and a PendingInstall.xml that lists them. They are handled
// in the order of their names, so "0" comes before "00".
TEST_F(ContentInstall, ParkedItemsInstallAtStartInOrderAndRecordChanges)
{
    // Two parkings, "0" then "00": the later version wins and both show as changes.
    const QString startup = Tovik::Update::Private::UpdateLayout::GetPendingServiceStartupDirectory();
    const struct
    {
        const char* folder;
        const char* version;
        const char* text;
    } parked[] = {{"0", "1.0", "first"}, {"00", "2.0", "second"}};
    for (const auto& p : parked) {
        const QString folder = startup + "/" + p.folder;
        ASSERT_TRUE(QDir().mkpath(folder + "/Content"));
        // The archive is signed but the registry written below is not: it is built with no signers
        // and a default credential.
        const QByteArray archive = SignedContent(QString("park") + p.folder, p.text);
        QFile zip(folder + "/Content/Maps.zip");
        ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
        zip.write(archive);
        zip.close();
        UpdateSite::Item item;
        item.id = "Maps";
        item.version = p.version;
        item.path = "Content/Maps.zip";
        item.content = archive;
        QFile registry(folder + "/PendingInstall.xml");
        ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
        registry.write(UpdateSite::MakeIndex({item}, QString(), {}, SigningTool::Credential()));
    }
    ASSERT_TRUE(QDir().mkpath(startup + "/000")); // no PendingInstall.xml: logged and removed

    Tovik::Update::Private::RegistryChangeRecords records;
    // One call handles all three folders; the one without a registry must not keep the others from
    // being installed.
    UpdateInstaller::InstallItems(startup, records);

    // Installed and unusable folders are both removed, so a later start does not process them
    // again.
    EXPECT_TRUE(Entries(startup).isEmpty());
    // Both parkings end up in the same numbered folder: one call makes one new content folder, not
    // one per parking.
    QFile data(install_ + "/Content.00000001/Maps/data.txt");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("second"), data.readAll());
    EXPECT_TRUE(QFileInfo::exists(install_ + "/Content/Maps/data.txt")) << "the base folder holds the new item too";
    // New by the first parking, changed by the second; both records carry the final state.
    ASSERT_EQ(2, records.size());
    EXPECT_EQ("Maps", records[0].id);
    EXPECT_TRUE(records[0].isNew);
    EXPECT_FALSE(records[1].isNew);
    EXPECT_EQ("2.0", records[1].version);
    EXPECT_TRUE(Log().contains("Could not install items from: " + startup + "/000"));

    // The parked folders are gone by now, so the second call finds no work. It must neither record
    // anything nor open the next numbered content folder.
    records.clear();
    UpdateInstaller::InstallItems(startup, records);
    EXPECT_TRUE(records.isEmpty()) << "nothing changed, nothing recorded";
    EXPECT_FALSE(QFileInfo::exists(install_ + "/Content.00000002"));
}
