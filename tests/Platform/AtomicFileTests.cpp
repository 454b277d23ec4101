// The one writer of the files the system keeps, on a disk that is full: the old file stays whole.
#include "Platform/AtomicFile.h"
#include "Platform/Files.h"

#include "SmallDisk.h"
#include "TestRoot.h"

#include "lunetra_files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct Writer
{
    const char* name;
    std::function<bool(const QString& path, const QByteArray& data)> write;
};

const Writer kWriters[] = {
    {"AtomicFile",
        [](const QString& path, const QByteArray& data) {
            Platform::AtomicFile file(path);
            return file.Open(0600) && file.Write(data) && file.Commit();
        }},
    {"AtomicFile releasing the old file later",
        [](const QString& path, const QByteArray& data) {
            Platform::AtomicFile file(path);
            const bool done = file.Open(0600) && file.Write(data) && file.CommitReleasingOldLater();
            Platform::AtomicFile::WaitForReleasedOldFiles();
            return done;
        }},
    {"AtomicFile in pieces",
        [](const QString& path, const QByteArray& data) {
            Platform::AtomicFile file(path);
            const int half = data.size() / 2;
            return file.Open(0600) && file.Write(std::vector<QByteArray>{data.left(half), QByteArray(), data.mid(half)})
                && file.Commit();
        }},
    {"Files::WriteAtomically",
        [](const QString& path, const QByteArray& data) {
            return Platform::Files::WriteAtomically(path, data.constData(), data.size());
        }},
    {"Files::WriteAtomicallyWithMode",
        [](const QString& path, const QByteArray& data) {
            return Platform::Files::WriteAtomicallyWithMode(path, data, 0600);
        }},
    {"lunetra_file_replace",
        [](const QString& path, const QByteArray& data) {
            return lunetra_file_replace(QFile::encodeName(path).constData(), data.constData(), size_t(data.size()), 0600)
                == 0;
        }},
};

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class AtomicFileTest : public RootedTest
{
};

// A small write is where a buffered writer fails late: its flush at commit is refused and the
// empty file took the old one's place.
TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFileAndReportsTheFailure)
{
    SmallDisk disk;
    const QString folder = root_.File(QStringLiteral("disk"));
    MOUNT_SMALL_DISK_OR_SKIP(disk, folder, 256);
    const QString path = folder + QStringLiteral("/Messages.bin");
    const QByteArray old(3476, 'o');
    const QByteArray next(3000, 'n');

    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        disk.Free();
        ASSERT_TRUE(writer.write(path, old));
        ASSERT_TRUE(disk.Fill());

        errno = 0;
        EXPECT_FALSE(writer.write(path, next));
        EXPECT_EQ(ENOSPC, errno);
        EXPECT_EQ(old, ReadFile(path));
        EXPECT_EQ(QStringList({QStringLiteral("Messages.bin")}),
            QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot)); // no temporary file left

        disk.Free();
        EXPECT_TRUE(writer.write(path, next));
        EXPECT_EQ(next, ReadFile(path));
    }
}

TEST_F(AtomicFileTest, WithoutOverwriteAnExistingFileIsKept)
{
    const QString path = root_.File(QStringLiteral("plugin.so"));
    ASSERT_TRUE(Platform::Files::WriteAtomically(path, "first", 5));
    Platform::AtomicFile file(path);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write(QByteArray("second")));
    errno = 0;
    EXPECT_FALSE(file.Commit(false));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ(QByteArray("first"), ReadFile(path));
    EXPECT_EQ(QStringList({QStringLiteral("plugin.so")}), QDir(root_.Path()).entryList(QDir::Files | QDir::Hidden));
}

// Owner-only files stay owner-only while written, whatever the old file allowed.
TEST_F(AtomicFileTest, WithModeSetsExactlyThatMode)
{
    const QString path = root_.File(QStringLiteral("store"));
    ASSERT_TRUE(Platform::Files::WriteAtomically(path, "old", 3, 0666));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions(0x6644)));
    ASSERT_TRUE(Platform::Files::WriteAtomicallyWithMode(path, QByteArray("new"), 0600));
    Platform::Files::Info info;
    ASSERT_TRUE(Platform::Files::Status(path, &info));
    EXPECT_EQ(0600u, info.mode);
    ASSERT_TRUE(Platform::Files::WriteAtomically(path, "kept", 4));
    ASSERT_TRUE(Platform::Files::Status(path, &info));
    EXPECT_EQ(0600u, info.mode); // the plain form keeps what the file had
}

// The old file is held under a temporary name past Commit; once released no name of it is left,
// neither the path nor a leftover beside it.
TEST_F(AtomicFileTest, AnOldFileReleasedLaterLeavesNoNameBehind)
{
    const QString path = root_.File(QStringLiteral("Messages.bin"));
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over an old file" : "no old file");
        QFile::remove(path);
        Platform::FileHandle old;
        if (existed) {
            ASSERT_TRUE(Platform::Files::WriteAtomically(path, "old", 3));
            old = Platform::Files::Open(path, Platform::Files::ReadOnly);
            ASSERT_TRUE(old.IsValid());
        }
        Platform::AtomicFile file(path);
        ASSERT_TRUE(file.Open(0600));
        ASSERT_TRUE(file.Write(QByteArray("new")));
        ASSERT_TRUE(file.CommitReleasingOldLater());
        EXPECT_EQ(QByteArray("new"), ReadFile(path));
        Platform::AtomicFile::WaitForReleasedOldFiles();
        EXPECT_EQ(QStringList({QStringLiteral("Messages.bin")}), QDir(root_.Path()).entryList(QDir::Files | QDir::Hidden));
        if (existed) {
            Platform::Files::Info info;
            ASSERT_TRUE(Platform::Files::Status(old, &info));
            EXPECT_EQ(0u, info.links);
        }
    }
}

// Every sync the writer makes, seen through its sync calls: what was synced and what the target
// held at that moment. A folder sync can be made to fail.
struct SyncSeen
{
    bool data; // fdatasync, else fsync
    bool folder;
    dev_t dev;
    ino_t ino;
    QByteArray target;
};

class SyncWatch
{
public:
    explicit SyncWatch(const QString& target, int folderError = 0)
    {
        target_ = target;
        folderError_ = folderError;
        seen_.clear();
        lunetra_file_set_sync_calls(&calls_);
    }
    ~SyncWatch() { lunetra_file_set_sync_calls(nullptr); }
    static const std::vector<SyncSeen>& Seen() { return seen_; }

private:
    static int Sync(int fd, bool data)
    {
        struct stat st = {};
        EXPECT_EQ(0, ::fstat(fd, &st));
        seen_.push_back(SyncSeen{data, S_ISDIR(st.st_mode), st.st_dev, st.st_ino, ReadFile(target_)});
        if (S_ISDIR(st.st_mode) && folderError_) {
            errno = folderError_;
            return -1;
        }
        return data ? ::fdatasync(fd) : ::fsync(fd);
    }
    static int DataSync(int fd) { return Sync(fd, true); }
    static int FullSync(int fd) { return Sync(fd, false); }

    static inline QString target_;
    static inline int folderError_ = 0;
    static inline std::vector<SyncSeen> seen_;
    const lunetra_file_sync_calls calls_ = {&SyncWatch::DataSync, &SyncWatch::FullSync};
};

// The rename lives in the folder: until the folder is synced a power cut can bring back the old
// file (or none, at the first save). Every writer syncs the file's data before the rename and the
// file's own folder after it, last.
TEST_F(AtomicFileTest, TheFolderIsSyncedAfterTheRename)
{
    const QString path = root_.File(QStringLiteral("Messages.bin"));
    struct stat folder = {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(root_.Path()).constData(), &folder));
    for (const Writer& writer : kWriters) {
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(std::string(writer.name) + (existed ? ", over an old file" : ", the first save"));
            QFile::remove(path);
            if (existed) {
                ASSERT_TRUE(writer.write(path, "old"));
            }
            std::vector<SyncSeen> seen;
            {
                SyncWatch watch(path);
                ASSERT_TRUE(writer.write(path, "new"));
                seen = SyncWatch::Seen();
            }
            ASSERT_EQ(2u, seen.size());
            EXPECT_TRUE(seen[0].data);
            EXPECT_FALSE(seen[0].folder);
            EXPECT_EQ(existed ? QByteArray("old") : QByteArray("(missing)"), seen[0].target);
            EXPECT_TRUE(seen[1].folder);
            EXPECT_FALSE(seen[1].data);
            EXPECT_EQ(folder.st_dev, seen[1].dev);
            EXPECT_EQ(folder.st_ino, seen[1].ino);
            EXPECT_EQ(QByteArray("new"), seen[1].target);
        }
    }
}

// A folder sync that failed to write means the new file may not survive a power cut: the commit
// fails, so a caller keeps what it would drop once saved. One the file system cannot do at all
// changes nothing against not syncing. Either way the new file is in place, and nothing else is.
TEST_F(AtomicFileTest, AFailedFolderSyncFailsTheCommit)
{
    const struct
    {
        int error;
        bool committed;
    } cases[] = {{EIO, false}, {ENOSPC, false}, {EINVAL, true}};
    const QString path = root_.File(QStringLiteral("Messages.bin"));
    for (const auto& c : cases) {
        SCOPED_TRACE(strerror(c.error));
        ASSERT_TRUE(Platform::Files::WriteAtomically(path, "old", 3));
        Platform::AtomicFile file(path);
        ASSERT_TRUE(file.Open(0600));
        ASSERT_TRUE(file.Write(QByteArray("new")));
        SyncWatch watch(path, c.error);
        errno = 0;
        EXPECT_EQ(c.committed, file.Commit());
        if (!c.committed) {
            EXPECT_EQ(c.error, errno);
        }
        EXPECT_EQ(QByteArray("new"), ReadFile(path));
        EXPECT_EQ(QStringList({QStringLiteral("Messages.bin")}), QDir(root_.Path()).entryList(QDir::Files | QDir::Hidden));
    }
}

// What a killed writer leaves goes at the next start; files of the same name with another ending
// are somebody's (a backup an administrator made, a copy of an older version) and stay.
TEST_F(AtomicFileTest, OnlyTheWritersOwnLeftoversAreRemoved)
{
    const QString path = root_.File(QStringLiteral("Messages.bin"));
    ASSERT_TRUE(Platform::Files::WriteAtomically(path, "store", 5));
    const QStringList kept = {
        QStringLiteral("Messages.bin.backup"),
        QStringLiteral("Messages.bin.lock"),
        QStringLiteral("Messages.bin.1"),
        QStringLiteral("Messages.bin.Ab12Cd"),
        QStringLiteral("Messages.bin.~lunetra-write-Ab12C"),
        QStringLiteral("Messages.bin.~lunetra-write-Ab12Cd.bak"),
        QStringLiteral("Messages.bin.~lunetra-held-Ab-2Cd"),
        QStringLiteral("Messages.binAb12Cd"),
        QStringLiteral("Old.Messages.bin"),
        QStringLiteral("Other.bin.~lunetra-write-Ab12Cd"),
    };
    for (const QString& name : kept)
        ASSERT_TRUE(Platform::Files::WriteAtomically(root_.File(name), "mine", 4)) << name.toStdString();
    // A write cut off before its commit, and an old store a crash kept before its release.
    lunetra_file_writer cut;
    ASSERT_EQ(0, lunetra_file_writer_open(&cut, QFile::encodeName(path).constData(), 0600));
    ASSERT_EQ(0, lunetra_file_writer_write(&cut, "half", 4));
    ::close(cut.fd);
    ASSERT_TRUE(Platform::Files::WriteAtomically(root_.File(QStringLiteral("Messages.bin.~lunetra-held-Ab12Cd")), "old", 3));
    ASSERT_EQ(kept.size() + 3, QDir(root_.Path()).entryList(QDir::Files | QDir::Hidden).size());

    EXPECT_EQ(2, lunetra_file_remove_leftovers(QFile::encodeName(path).constData()));

    QStringList expected = kept;
    expected << QStringLiteral("Messages.bin");
    expected.sort();
    QStringList found = QDir(root_.Path()).entryList(QDir::Files | QDir::Hidden);
    found.sort();
    EXPECT_EQ(expected, found);
}

// A write to a pipe that a signal interrupts returns what it took so far: the rest must follow from
// exactly there, though the cut falls inside a piece or between two. The reader signals the
// writer after every read, while the writer waits on the full pipe.
TEST(GatheredWriteTest, AWriteCutShortCarriesOnWhereItStopped)
{
    std::vector<QByteArray> pieces;
    QByteArray expected;
    for (int i = 0; i < 3000; ++i) {
        // Sizes from nothing to a few pages, each piece its own bytes, and more pieces than one
        // call takes.
        const int size = (i * 7919) % 5000 - 500;
        pieces.push_back(QByteArray(size > 0 ? size : 0, char('a' + i % 26)) + QByteArray::number(i));
        expected += pieces.back();
    }
    pieces.push_back(QByteArray(300000, 'z'));
    expected += pieces.back();
    std::vector<lunetra_file_piece> parts;
    for (const QByteArray& piece : pieces)
        parts.push_back(lunetra_file_piece{piece.constData(), size_t(piece.size())});

    struct sigaction interrupt = {}, old = {};
    interrupt.sa_handler = [](int) {};
    sigemptyset(&interrupt.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &interrupt, &old));
    int pipe[2];
    ASSERT_EQ(0, ::pipe(pipe));
    int result = -1;
    std::thread writer([&] {
        result = lunetra_file_write_pieces(pipe[1], parts.data(), parts.size());
        ::close(pipe[1]);
    });
    QByteArray received;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        received.append(buffer, int(got));
        if (received.size() < expected.size())
            pthread_kill(writer.native_handle(), SIGUSR1);
    }
    writer.join();
    ::close(pipe[0]);
    sigaction(SIGUSR1, &old, nullptr);

    EXPECT_EQ(0, result);
    ASSERT_EQ(expected.size(), received.size());
    EXPECT_TRUE(expected == received);
}
}
