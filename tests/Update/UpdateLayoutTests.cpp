/*
 * Checks the paths that UpdateLayout derives from the install location, the names it gives to new
 * folders and the content folders it reports as outdated. The install location is static state:
 * the fixture points it at a new directory before each test and clears it afterwards. A test that
 * moves to another directory must change install_ and also pass it to the layout, since the
 * helpers use the former and the layout the latter.
 */
#include "Update/Private/UpdateLayout.h"

#include "System/Environment.h"

#include "TestRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using Tovik::Update::Private::UpdateLayout;

class UpdateLayoutTest : public RootedTest
{
protected:
    void SetUp() override
    {
        install_ = root_.File("Install");
        ASSERT_TRUE(QDir().mkpath(install_));
        UpdateLayout::SetInstallLocation(install_);
    }
    void TearDown() override { UpdateLayout::SetInstallLocation(QString()); }
    void MakeFolders(const QStringList& names)
    {
        for (const QString& name : names)
            ASSERT_TRUE(QDir().mkpath(install_ + "/" + name));
    }
    // Records a user of a content folder. The marker lies in a directory of the same name under
    // the usage directory, not in the content folder itself.
    void Mark(const QString& folder, const QString& marker)
    {
        const QString dir = UpdateLayout::GetContentUsageDirectory() + "/" + folder;
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(dir + "/" + marker);
        // Opening for writing creates the file; it stays empty because only its name matters here.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString install_;
};

TEST_F(UpdateLayoutTest, PlacesUnderTheInstallLocation)
{
    EXPECT_EQ(UpdateLayout::GetLocalRegistryPath(), install_ + "/LocalRegistry.xml");
    EXPECT_EQ(UpdateLayout::GetPendingSetupDirectory(), install_ + "/PendingInstall/Setup");
    EXPECT_EQ(UpdateLayout::GetPendingServiceStartupDirectory(), install_ + "/PendingInstall/ServiceStartup");
    EXPECT_TRUE(UpdateLayout::GetContentUsageDirectory().startsWith(root_.Path()));
    EXPECT_TRUE(UpdateLayout::GetContentUsageDirectory().endsWith("/Lunetra/Lunetra Internet/ContentUsage"));
    // With an empty location the layout falls back to the application's directory.
    UpdateLayout::SetInstallLocation(QString());
    EXPECT_EQ(UpdateLayout::GetInstallLocation(), Tovik::System::Environment::GetCurrentApplicationDirectory());
}

TEST_F(UpdateLayoutTest, NextContentFolder)
{
    // The new number is one above the highest found: 7 and 12 give 13, with the prefix matched in
    // any case. Names without a positive number do not count. Eight digits are the least width, so
    // 99999999 is followed by nine digits.
    const struct
    {
        QStringList folders;
        const char* expected;
    } cases[] = {
        {{}, "Content.00000001"},
        {{"Content", "Content.old", "Content.-4", "Content.0"}, "Content.00000001"},
        {{"Content.00000007", "content.00000012"}, "Content.00000013"},
        {{"Content.99999999"}, "Content.100000000"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A new directory for each row, as folders left from the row before would raise the
        // number.
        install_ = root_.File(QStringLiteral("Install%1").arg(index++));
        ASSERT_TRUE(QDir().mkpath(install_));
        UpdateLayout::SetInstallLocation(install_);
        MakeFolders(c.folders);
        EXPECT_EQ(UpdateLayout::GetNewContentDirectoryPath(), install_ + "/" + c.expected) << c.expected;
    }
}

TEST_F(UpdateLayoutTest, OutdatedFoldersAreUnmarkedAndNotTheNewest)
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    MakeFolders(
        {"Content", "Content.old", "Content.00000001", "Content.00000002", "Content.00000003", "Content.00000004"});
    // Folder 1 is kept because its marker names this running process. Folder 2 has markers without
    // a process number, and folder 3 names a process that is not running, so neither is protected.
    // Folder 4 has no marker but is the newest.
    Mark("Content.00000001", "Vozid_" + self);
    Mark("Content.00000002", "Vozid_x");
    Mark("Content.00000002", "Vozid");
    Mark("Content.00000003", "Service_4294967294");
    QStringList outdated = UpdateLayout::GetOutdatedContentDirectories();
    outdated.sort();
    EXPECT_EQ(outdated,
        QStringList({install_ + "/Content.00000002", install_ + "/Content.00000003", install_ + "/Content.old"}));

    install_ = root_.File("Single");
    UpdateLayout::SetInstallLocation(install_);
    MakeFolders({"Content.00000003"});
    EXPECT_TRUE(UpdateLayout::GetOutdatedContentDirectories().isEmpty());
}

TEST_F(UpdateLayoutTest, NextSubdirectorySortsAfterTheOthers)
{
    // Names are ordered as text: after "10" and "9" the last is "9", and appending a zero gives
    // "90", which sorts behind both.
    const struct
    {
        QStringList folders;
        const char* expected;
    } cases[] = {{{}, "0"}, {{"0", "00"}, "000"}, {{"10", "9"}, "90"}};
    int index = 0;
    for (const auto& c : cases) {
        const QString folder = root_.File(QStringLiteral("pending%1").arg(index++));
        // Without names nothing is created, so the first row also covers a folder that does not
        // exist.
        for (const QString& name : c.folders)
            ASSERT_TRUE(QDir().mkpath(folder + "/" + name));
        EXPECT_EQ(UpdateLayout::GetNextSubdirectoryName(folder), c.expected);
    }
}
