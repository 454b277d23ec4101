#include "System/IO/Path.h"
#include "System/StringBuilder.h"

#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Tovik::System;
using namespace Tovik::System::IO;

namespace {

TEST(PathTest, TakingPathsApart)
{
    struct
    {
        const char* path;
        const char* directory;
        const char* file;
        const char* stem;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a", "b.txt", "b"},
        {"C:\\b.txt", "C:", "b.txt", "b"},
        {"C:b.txt", "C", "b.txt", "b"},
        {"b.txt", "", "b.txt", "b"},
        {"a/b", "a", "b", "b"},
        {"C:\\a\\", "C:\\a", "", ""},
        {"/var/lib/x.tar.gz", "/var/lib", "x.tar.gz", "x.tar"},
        {"C:\\dir.x\\name.tar.gz", "C:\\dir.x", "name.tar.gz", "name.tar"},
        {"C:\\dir.x\\name", "C:\\dir.x", "name", "name"},
        {".profile", "", ".profile", ""},
        {"/run/a:b", "/run", "a:b", "a:b"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path::GetDirectoryName(c.path), QString(c.directory)) << c.path;
        EXPECT_EQ(Path::GetFileName(c.path), QString(c.file)) << c.path;
        EXPECT_EQ(Path::GetFileNameWithoutExtension(c.path), QString(c.stem)) << c.path;
    }
}

TEST(PathTest, DriveLetterQuotingAndSeparators)
{
    EXPECT_EQ(Path::GetDriveLetter("c:\\x"), QChar('C'));
    EXPECT_EQ(Path::GetDriveLetter("D:"), QChar('D'));
    EXPECT_TRUE(Path::GetDriveLetter("x\\y").isNull());
    EXPECT_TRUE(Path::GetDriveLetter("\\\\server\\share").isNull());
    EXPECT_TRUE(Path::GetDriveLetter("/var/lib").isNull());
    EXPECT_TRUE(Path::GetDriveLetter("1:").isNull());

    EXPECT_EQ(Path::QuoteFileName("\"a b\""), QString("\"a b\""));
    EXPECT_EQ(Path::QuoteFileName("a b"), QString("\"a b\""));
    EXPECT_EQ(Path::QuoteFileName(""), QString("\"\""));
    EXPECT_EQ(Path::QuoteFileName("\""), QString("\"\"\""));

    EXPECT_EQ(Path::ToNativeSeparators("C:\\a\\b/c"), QString("C:/a/b/c"));
    EXPECT_EQ(Path::DirectorySeparator, QChar('/'));
}

TEST(PathTest, CombineAndAppend)
{
    struct
    {
        const char* first;
        const char* second;
        const char* result;
    } cases[] = {
        {"C:\\a", "b", "C:\\a/b"},
        {"C:\\a\\", "b", "C:\\a\\b"},
        {"C:/a/", "b", "C:/a/b"},
        {"C:\\a", "", "C:\\a"},
        {"/var", "/abs", "/var//abs"},
        {"", "b", "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Path::Combine(c.first, c.second), QString(c.result)) << c.first << " + " << c.second;

    StringBuilder builder;
    builder << "/var";
    Path::Append(builder, "lib");
    Path::Append(builder, "");
    builder << "/";
    Path::Append(builder, "x");
    EXPECT_EQ(builder.ToString(), QString("/var/lib/x"));
}

// Points the system's temporary folder at a folder of the test for the test's lifetime.
class TempFolderOverride
{
public:
    explicit TempFolderOverride(const QString& folder)
        : old_(qgetenv("TMPDIR"))
    {
        QDir().mkpath(folder);
        qputenv("TMPDIR", folder.toLocal8Bit());
    }
    ~TempFolderOverride() { qputenv("TMPDIR", old_); }

private:
    QByteArray old_;
};

dev_t DeviceOf(const QString& path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_dev;
}

class GenerateTempPathTest : public RootedTest
{
protected:
    void SetUp() override
    {
        QDir().mkpath(root_.File("data"));
        target_ = root_.File("data/file.xml");
    }
    static void ExpectFreeNameIn(const QString& name, const QString& folder)
    {
        EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(folder).absolutePath()) << name.toStdString();
        EXPECT_TRUE(
            QRegularExpression("^file\\.xml_[A-Za-z0-9]{6}\\.tmp$").match(QFileInfo(name).fileName()).hasMatch())
            << name.toStdString();
        EXPECT_FALSE(QFile::exists(name));
    }
    QString target_;
};

TEST_F(GenerateTempPathTest, UsesSystemTempFolderOnSameVolume)
{
    TempFolderOverride temp(root_.File("systemp"));
    const QString first = Path::GenerateTempPath(target_, QString());
    ExpectFreeNameIn(first, root_.File("systemp"));
    ExpectFreeNameIn(Path::GenerateTempPath(target_ + "/", QString()), root_.File("systemp"));
    ExpectFreeNameIn(Path::GenerateTempPath(QString(target_).replace('/', '\\'), QString()), root_.File("systemp"));
    EXPECT_NE(Path::GenerateTempPath(target_, QString()), first);

    QDir().mkpath(root_.File("mine"));
    ExpectFreeNameIn(Path::GenerateTempPath(target_, root_.File("mine")), root_.File("mine"));
}

TEST_F(GenerateTempPathTest, OtherVolumeFallsBackToPathsOwnFolder)
{
    QTemporaryDir elsewhere("/dev/shm/lunetra-test-XXXXXX");
    if (!elsewhere.isValid() || DeviceOf(elsewhere.path()) == DeviceOf(root_.Path()))
        GTEST_SKIP() << "no second file system to test with";
    {
        TempFolderOverride temp(root_.File("systemp"));
        ExpectFreeNameIn(Path::GenerateTempPath(target_, elsewhere.path()), root_.File("systemp"));
    }
    TempFolderOverride temp(elsewhere.path());
    ExpectFreeNameIn(Path::GenerateTempPath(target_, QString()), root_.File("data"));
    ExpectFreeNameIn(Path::GenerateTempPath(target_, elsewhere.path()), root_.File("data"));
}

TEST_F(GenerateTempPathTest, EmptyWhenNoFileCanBeCreated)
{
    TempFolderOverride temp(root_.File("systemp"));
    EXPECT_TRUE(Path::GenerateTempPath(root_.File("missing/file.xml"), root_.File("missing")).isEmpty());
}

}
