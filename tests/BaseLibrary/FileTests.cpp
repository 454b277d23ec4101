/*
 * Exercises the File and Directory operations on real files in a temporary root and checks both
 * the result and what must stay untouched. Beyond contents, the tests look at permission bits,
 * links and complete folder listings, since a forgotten temporary file or a followed link would
 * show only there. Failures have to arrive as an IOException whose text names the quoted path, and
 * the earlier state has to survive them. Put prepares files, Content and Listing read the outcome,
 * and ExpectIOError compares the exact message.
 */
#include "System/IO/Directory.h"
#include "System/IO/File.h"

#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tovik::System::IO;

namespace {

class FileTest : public RootedTest
{
protected:
    QString P(const QString& name) const { return root_.File(name); }
    // Error messages show paths in double quotes, so expected texts are built with this.
    QString Q(const QString& name) const { return "\"" + P(name) + "\""; }

    // Creates the parent folders as well and overwrites an existing file, so nested names such as
    // "tree/a/b/file" need no preparation.
    void Put(const QString& name, const QByteArray& content = "x")
    {
        QDir().mkpath(QFileInfo(P(name)).absolutePath());
        QFile file(P(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    QByteArray Content(const QString& name) const
    {
        QFile file(P(name));
        // A marker instead of empty data, so that a file that is missing cannot pass for an empty
        // one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Uses lstat, so for a link it gives the link's own bits and not those of its target. The mask
    // drops the file type, and a path that does not exist gives 0 because the structure starts
    // zeroed.
    static mode_t Mode(const QString& path)
    {
        struct stat info = {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    }
    static void ExpectIOError(const std::function<void()>& action, const QString& message)
    {
        // ADD_FAILURE only records and does not throw, so the handler never sees it. An exception
        // of another type passes through and fails the test.
        try {
            action();
            ADD_FAILURE() << "no IOException, expected " << message.toStdString();
        } catch (const IOException& e) {
            EXPECT_EQ(e.GetMessage().toStdString(), message.toStdString());
            EXPECT_EQ(e.GetMessageW(), e.GetMessage());
        }
    }
    // Hidden and system entries are included so that temporary leftovers and broken links are seen
    // too. The sort goes by character code, which puts capitals first.
    QStringList Listing(const QString& folder) const
    {
        QStringList names =
            QDir(P(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
};

TEST_F(FileTest, DeleteFailuresAndReadOnlyFiles)
{
    // A missing file counts as already deleted, but a missing folder on the way to it is an error.
    File::Delete(P("absent"), false);
    ExpectIOError([&] { File::Delete(P("nofolder/absent"), false); }, "Cannot delete file " + Q("nofolder/absent"));

    Put("ro");
    File::SetReadOnly(P("ro"));
    EXPECT_EQ(Mode(P("ro")), mode_t(0444));
    // Unix itself would allow this, since deleting depends on the folder's permissions and not on
    // the file's. The refusal therefore has to come from File::Delete, and the second argument
    // lifts it.
    ExpectIOError([&] { File::Delete(P("ro"), false); }, "Cannot delete file " + Q("ro"));
    EXPECT_TRUE(QFile::exists(P("ro")));
    File::Delete(P("ro"), true);
    EXPECT_FALSE(QFile::exists(P("ro")));

    QDir().mkpath(P("folder"));
    ExpectIOError([&] { File::Delete(P("folder"), true); }, "Cannot delete file " + Q("folder"));

    Put("target", "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(P("target")).constData(), QFile::encodeName(P("link")).constData()), 0);
    // Deleting a link removes the link alone; its target keeps its content.
    File::Delete(P("link"), true);
    EXPECT_EQ(Content("target"), QByteArray("keep"));

    Put("win\\style", "a");
    Put("sub/file", "b");
    // Backslashes in a path are accepted as separators.
    File::Delete(QString(P("sub/file")).replace('/', '\\'), false);
    EXPECT_FALSE(QFile::exists(P("sub/file")));
}

TEST_F(FileTest, CopyKeepsOrReplacesTarget)
{
    Put("source", "new");
    Put("target", "old");
    ::chmod(QFile::encodeName(P("source")).constData(), 0750);
    ExpectIOError(
        [&] { File::Copy(P("source"), P("target"), false); }, "Cannot copy file " + Q("source") + " to " + Q("target"));
    EXPECT_EQ(Content("target"), QByteArray("old"));
    File::Copy(P("source"), P("target"), true);
    EXPECT_EQ(Content("target"), QByteArray("new"));
    // The copy takes over the permissions of the source, even where it replaces a file that had
    // others.
    EXPECT_EQ(Mode(P("target")), mode_t(0750));
    File::Copy(P("source"), P("fresh"), false);
    EXPECT_EQ(Content("fresh"), QByteArray("new"));
    ExpectIOError([&] { File::Copy(P("absent"), P("x"), true); }, "Cannot copy file " + Q("absent") + " to " + Q("x"));
    QDir().mkpath(P("dir"));
    ExpectIOError([&] { File::Copy(P("dir"), P("x"), true); }, "Cannot copy file " + Q("dir") + " to " + Q("x"));
    // The complete listing proves that the failed copies left neither an "x" nor a temporary file
    // behind.
    EXPECT_EQ(Listing(""), QStringList({"dir", "fresh", "source", "target"}));
}

TEST_F(FileTest, LengthAndReading)
{
    Put("empty", "");
    // The length is given explicitly because the data begins with a zero byte, which would
    // otherwise end the string at once.
    Put("data", QByteArray("\x00\x01\xff", 3));
    QDir().mkpath(P("dir"));
    EXPECT_EQ(File::GetLength(P("data")), 3);
    EXPECT_EQ(File::GetLength(P("empty")), 0);
    ExpectIOError(
        [&] { File::GetLength(P("dir")); }, "Trying to get file size for " + Q("dir") + " which is a directory");
    ExpectIOError([&] { File::GetLength(P("absent")); }, "Cannot get file size of " + Q("absent"));

    EXPECT_EQ(File::ReadAllBytes(P("data")), QByteArray("\x00\x01\xff", 3));
    const QByteArray empty = File::ReadAllBytes(P("empty"));
    EXPECT_TRUE(empty.isEmpty());
    ExpectIOError([&] { File::ReadAllBytes(P("absent")); }, "Cannot read the file " + Q("absent"));
    ExpectIOError([&] { File::ReadAllBytes(P("dir")); }, "Cannot read the file " + Q("dir"));
    Put("latin1", QByteArray("a\xff\x00z", 4));
    // Text is read as UTF-8: the byte 0xFF is invalid there and becomes the replacement character,
    // while the zero byte is kept, so four bytes give four characters.
    EXPECT_EQ(File::ReadAllText(P("latin1")), QString("a") + QChar(QChar::ReplacementCharacter) + QChar(0) + "z");
}

TEST_F(FileTest, WritesReplaceTheFileInsteadOfTruncatingIt)
{
    Put("f", "old content");
    ::chmod(QFile::encodeName(P("f")).constData(), 0640);
    // A second name for the old file shows whether the old bytes were overwritten in place.
    ASSERT_EQ(::link(QFile::encodeName(P("f")).constData(), QFile::encodeName(P("old")).constData()), 0);
    File::WriteAllText(P("f"), QString::fromUtf8("\xd0\xaf"), false);
    EXPECT_EQ(Content("f"), QByteArray("\xd0\xaf"));
    // The hard link still leads to the old bytes, so the new text went into a new file that took
    // over the name. The permissions have to be carried across for that reason, as the next check
    // shows.
    EXPECT_EQ(Content("old"), QByteArray("old content"));
    EXPECT_EQ(Mode(P("f")), mode_t(0640));
    EXPECT_EQ(Listing(""), QStringList({"f", "old"}));

    File::WriteAllBytes(P("raw"), "a\0b", 3, false);
    EXPECT_EQ(Content("raw"), QByteArray("a\0b", 3));
    // Empty data still replaces the file, leaving it with no content.
    File::WriteAllBytes(P("raw"), QByteArray(), false);
    EXPECT_EQ(Content("raw"), QByteArray());

    ExpectIOError(
        [&] { File::WriteAllText(P("nofolder/f"), "x", false); }, "Cannot write to the file " + Q("nofolder/f"));
    File::SetReadOnly(P("f"));
    // Replacing a name needs no write permission on the old file, so the read-only state must be
    // checked separately or it would be ignored.
    ExpectIOError([&] { File::WriteAllText(P("f"), "x", false); }, "Cannot write to the file " + Q("f"));
    EXPECT_EQ(Content("f"), QByteArray("\xd0\xaf"));

    File::AppendAllText(P("log"), "a", false);
    File::AppendAllText(P("log"), QString::fromUtf8("\xc3\xa9"), false);
    EXPECT_EQ(Content("log"), QByteArray("a\xc3\xa9"));
    ExpectIOError(
        [&] { File::AppendAllText(P("nofolder/log"), "x", false); }, "Cannot write to the file " + Q("nofolder/log"));
}

TEST_F(FileTest, OpenAccessIsForOwnerAndGroupOnlyAndNeverFollowsLinks)
{
    // The last argument opens the new file to owner and group, with exactly 0660 whatever the
    // umask is.
    File::WriteAllText(P("shared"), "x", true);
    EXPECT_EQ(Mode(P("shared")), mode_t(0660));
    File::AppendAllText(P("appended"), "x", true);
    EXPECT_EQ(Mode(P("appended")), mode_t(0660));

    Put("program");
    ::chmod(QFile::encodeName(P("program")).constData(), 0700);
    // The group receives what the owner has, including the right to execute, and others receive
    // nothing: 0700 becomes 0770 here, and so does the folder's 0755 below.
    File::SetEmptyAcl(P("program"));
    EXPECT_EQ(Mode(P("program")), mode_t(0770));
    QDir().mkpath(P("dir"));
    ::chmod(QFile::encodeName(P("dir")).constData(), 0755);
    File::SetEmptyAcl(P("dir"));
    EXPECT_EQ(Mode(P("dir")), mode_t(0770));

    Put("private");
    ::chmod(QFile::encodeName(P("private")).constData(), 0600);
    ASSERT_EQ(::symlink(QFile::encodeName(P("private")).constData(), QFile::encodeName(P("link")).constData()), 0);
    // An ordinary chmod would follow the link and open the private file, so links have to be left
    // alone. A missing path is ignored and not created.
    File::SetEmptyAcl(P("link"));
    EXPECT_EQ(Mode(P("private")), mode_t(0600));
    File::SetEmptyAcl(P("absent"));
    EXPECT_FALSE(QFile::exists(P("absent")));
}

TEST_F(FileTest, RotateBackupFiles)
{
    // Each backup moves up one number and the one at the limit is dropped. Numbers are padded to
    // the width of the count: with 12, r.bak01 becomes r.bak02, r.bak09 becomes r.bak10 and
    // r.bak12 disappears. A run of X in the pattern marks the place of the number; without one it
    // goes at the end. A count of 1 just deletes the only backup, and 0 changes nothing.
    struct
    {
        const char* pattern;
        int count;
        QStringList before, after;
    } cases[] = {
        {"r.bak", 2, {"r.bak1", "r.bak2"}, {"r.bak2"}},
        {"r.bak", 2, {"r.bak1"}, {"r.bak2"}},
        {"r.bak", 12, {"r.bak01", "r.bak09", "r.bak12"}, {"r.bak02", "r.bak10"}},
        {"logXXXXXX.txt", 3, {"log1.txt", "log2.txt", "log3.txt"}, {"log2.txt", "log3.txt"}},
        {"r.bak", 1, {"r.bak1"}, {}},
        {"r.bak", 0, {"r.bak1"}, {"r.bak1"}},
        {"r.bak", 120, {"r.bak001", "r.bak120"}, {"r.bak002"}},
    };
    int round = 0;
    for (const auto& c : cases) {
        const QString folder = QString("case%1").arg(round++);
        QDir().mkpath(P(folder));
        // Each file contains its own first name, so the contents can show later which file ended
        // up where.
        for (const QString& name : c.before)
            Put(folder + "/" + name, name.toUtf8());
        // The count is a single byte, so a table row cannot go above 255.
        File::RotateBackupFiles(P(folder + "/" + c.pattern), static_cast<unsigned char>(c.count));
        QStringList expected = c.after;
        expected.sort();
        EXPECT_EQ(Listing(folder), expected) << c.pattern << " " << c.count;
    }
    EXPECT_EQ(Content("case0/r.bak2"), QByteArray("r.bak1"));
    EXPECT_EQ(Content("case2/r.bak10"), QByteArray("r.bak09"));
}

TEST_F(FileTest, SafeReplaceAndSafeDelete)
{
    QDir().mkpath(P("tmp"));
    Put("new", "1");
    // The first call finds no target to move aside and has to work all the same.
    File::SafeReplace(P("new"), P("target"), P("tmp"));
    EXPECT_EQ(Content("target"), QByteArray("1"));

    Put("new", "2");
    File::SafeReplace(P("new"), P("target"), P("tmp"));
    EXPECT_EQ(Content("target"), QByteArray("2"));
    EXPECT_FALSE(QFile::exists(P("new")));
    EXPECT_TRUE(Listing("tmp").isEmpty());

    ExpectIOError([&] { File::SafeReplace(P("absent"), P("target"), P("tmp")); },
        "Cannot rename " + Q("absent") + " to " + Q("target"));
    // After the failure the target is in place with its old content, and nothing of it remains in
    // the temporary folder.
    EXPECT_EQ(Content("target"), QByteArray("2"));
    EXPECT_TRUE(Listing("tmp").isEmpty());

    File::SafeDelete(P("target"), P("tmp"));
    EXPECT_FALSE(QFile::exists(P("target")));
    File::SafeDelete(P("absent"), P("tmp"));

    // A folder cannot be deleted as a file: it is moved aside instead.
    QDir().mkpath(P("busy"));
    // A deletion that cannot be done must still free the name; the entry gets a new one that
    // starts with the old name and an underscore.
    File::SafeDelete(P("busy"), P("tmp"));
    EXPECT_FALSE(QFile::exists(P("busy")));
    ASSERT_EQ(Listing("tmp").size(), 1);
    EXPECT_TRUE(Listing("tmp").first().startsWith("busy_"));
}

TEST_F(FileTest, DirectoryCreate)
{
    Directory::Create(QString(P("a/b/c")).replace('/', '\\'), false);
    EXPECT_TRUE(Directory::Exists(P("a/b/c")));
    // A folder that exists already is no error, with or without a trailing slash.
    Directory::Create(P("a/b/c/"), true);
    Directory::Create(P("a/b/c"), false);
    Put("file");
    EXPECT_FALSE(Directory::Exists(P("file")));
    EXPECT_FALSE(Directory::Exists(P("absent")));
    try {
        Directory::Create(P("file/sub"), false);
        ADD_FAILURE() << "no IOException";
    } catch (const IOException& e) {
        // The message names the part of the path that stands in the way, "file", and not the full
        // path that was asked for.
        EXPECT_TRUE(e.GetMessage().startsWith("Cannot create directory " + Q("file") + ". Error code: "))
            << e.GetMessage().toStdString();
    }
}

TEST_F(FileTest, DirectoryDeleteNeverFollowsLinks)
{
    Put("outside/precious", "keep");
    Put("tree/a/b/file");
    Put("tree/.hidden");
    Put("tree/a/ro");
    File::SetReadOnly(P("tree/a/ro"));
    ::chmod(QFile::encodeName(P("tree/a/b")).constData(), 0500);
    // The tree now holds three obstacles: a read-only file, a folder without write permission, and
    // a link that leads outside.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(P("outside")).constData(), QFile::encodeName(P("tree/a/link")).constData()), 0);

    try {
        Directory::Delete(P("tree"), false);
        ADD_FAILURE() << "no IOException";
    } catch (const IOException& e) {
        // Only the beginning is compared, because the order in which entries are visited decides
        // which one fails first.
        EXPECT_TRUE(e.GetMessage().startsWith("Cannot delete")) << e.GetMessage().toStdString();
    }
    // Has to cope with whatever the failed attempt has left of the tree.
    Directory::Delete(P("tree"), true);
    EXPECT_FALSE(QFileInfo::exists(P("tree")));
    EXPECT_EQ(Content("outside/precious"), QByteArray("keep"));

    ASSERT_EQ(::symlink(QFile::encodeName(P("outside")).constData(), QFile::encodeName(P("dirlink")).constData()), 0);
    // A trailing slash makes the system resolve a link to its target, so it must be dropped before
    // deleting, or the folder outside would be the one affected.
    Directory::Delete(P("dirlink") + "/", true);
    EXPECT_FALSE(QFileInfo(P("dirlink")).isSymLink());
    EXPECT_EQ(Content("outside/precious"), QByteArray("keep"));

    Directory::Delete(P("absent"), false);
    Put("plain");
    ExpectIOError([&] { Directory::Delete(P("plain"), true); },
        "Cannot delete directory " + Q("plain") + ". Error code: " + QString::number(ENOTDIR));
}

TEST_F(FileTest, DirectoryCopyCopiesLinksAsLinks)
{
    Put("outside/secret", "s");
    Put("src/a.txt", "a");
    Put("src/sub/b.txt", "b");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(P("outside")).constData(), QFile::encodeName(P("src/sub/link")).constData()), 0);
    // The target's missing parent folder is created on the way.
    Directory::Copy(P("src"), P("dst/deep"), false);
    EXPECT_EQ(Content("dst/deep/a.txt"), QByteArray("a"));
    EXPECT_EQ(Content("dst/deep/sub/b.txt"), QByteArray("b"));
    EXPECT_TRUE(QFileInfo(P("dst/deep/sub/link")).isSymLink());
    EXPECT_EQ(QFileInfo(P("dst/deep/sub/link")).symLinkTarget(), P("outside"));

    Put("src/a.txt", "a2");
    try {
        Directory::Copy(P("src"), P("dst/deep"), false);
        ADD_FAILURE() << "no IOException";
    } catch (const IOException& e) {
        // Which entry fails is left open here too; only the source folder is certain.
        EXPECT_TRUE(e.GetMessage().startsWith("Cannot copy file \"" + P("src/"))) << e.GetMessage().toStdString();
    }
    EXPECT_EQ(Content("dst/deep/a.txt"), QByteArray("a"));
    Directory::Copy(P("src"), P("dst/deep"), true);
    EXPECT_EQ(Content("dst/deep/a.txt"), QByteArray("a2"));

    // A link planted in the target is not written through.
    Put("src2/sub/x", "x");
    QDir().mkpath(P("dst2"));
    ASSERT_EQ(::symlink(QFile::encodeName(P("outside")).constData(), QFile::encodeName(P("dst2/sub")).constData()), 0);
    EXPECT_THROW(Directory::Copy(P("src2"), P("dst2"), true), IOException);
    EXPECT_EQ(Listing("outside"), QStringList({"secret"}));

    // A missing source is treated like an empty one: the target folder is created and nothing is
    // thrown.
    Directory::Copy(P("absent"), P("dst3"), false);
    EXPECT_TRUE(Directory::Exists(P("dst3")));
}

TEST_F(FileTest, DirectorySafeReplaceRestoresOnFailure)
{
    QDir().mkpath(P("tmp"));
    Put("old/x", "old");
    Put("new/y", "new");
    Directory::SafeReplace(P("new"), P("old"), P("tmp"));
    // The folder is replaced as a whole and not merged, so "x" is gone.
    EXPECT_EQ(Listing("old"), QStringList({"y"}));
    EXPECT_TRUE(Listing("tmp").isEmpty());

    ExpectIOError([&] { Directory::SafeReplace(P("absent"), P("old"), P("tmp")); },
        "Cannot rename " + Q("absent") + " to " + Q("old"));
    // The failed rename must leave the old folder under its own name with its content.
    EXPECT_EQ(Listing("old"), QStringList({"y"}));

    Directory::SafeDelete(P("old"), P("tmp"));
    EXPECT_FALSE(QFileInfo::exists(P("old")));
    Directory::SafeDelete(P("absent"), P("tmp"));
}

TEST_F(FileTest, ListingNamesByPattern)
{
    Put("logs/a.log");
    Put("logs/B.LOG");
    Put("logs/c.txt");
    Put("logs/noext");
    QDir().mkpath(P("logs/sub.log"));
    QDir().mkpath(P("logs/other"));
    // The order of a folder's entries is not fixed, so the lists are sorted before they are
    // compared.
    auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    // Patterns ignore case, so "B.LOG" matches, and the folder "sub.log" is left to
    // GetDirectories.
    EXPECT_EQ(sorted(Directory::GetFiles(P("logs"), "*.log")), QStringList({"B.LOG", "a.log"}));
    EXPECT_EQ(sorted(Directory::GetDirectories(P("logs"), "*.log")), QStringList({"sub.log"}));
    // As on Windows, "*.*" means every file, including "noext", which has no dot.
    EXPECT_EQ(sorted(Directory::GetFiles(P("logs"), "*.*")), QStringList({"B.LOG", "a.log", "c.txt", "noext"}));
    EXPECT_EQ(sorted(Directory::GetDirectories(P("logs"), "*")), QStringList({"other", "sub.log"}));
    // A missing folder gives an empty list, the same answer as a pattern without a match.
    EXPECT_TRUE(Directory::GetFiles(P("absent"), "*").isEmpty());
    EXPECT_TRUE(Directory::GetFiles(P("logs"), "*.xml").isEmpty());
}

}
