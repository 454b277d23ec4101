#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

// A small tmpfs over a folder for the life of the object, to be filled as a disk fills up.
// Mounting needs root (CI runs as root): Mount says why it could not; MOUNT_SMALL_DISK_OR_SKIP
// then decides between skipping and failing.
class SmallDisk
{
public:
    SmallDisk() = default;
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk()
    {
        Free();
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }

    // Empty when mounted; else the reason.
    QString Mount(const QString& folder, int sizeKiB)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
            != 0)
            return QStringLiteral("a small tmpfs cannot be mounted here (%1); it needs root").arg(
                QString::fromLocal8Bit(std::strerror(errno)));
        mounted_ = true;
        path_ = folder;
        return QString();
    }

    // Takes every free byte with a file of its own, as another program filling the disk would.
    // False when the disk did not report itself full.
    bool Fill()
    {
        const QByteArray name = QFile::encodeName(path_ + QStringLiteral("/.filler"));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(64 << 10, 'f');
        bool full = false;
        for (qsizetype size = block.size(); size > 0 && !full;) {
            const ssize_t written = ::write(fd, block.constData(), size_t(size));
            if (written >= 0)
                continue;
            if (errno != ENOSPC)
                break;
            // The last page may still take a part of a block.
            if (size == 1)
                full = true;
            size /= 2;
        }
        ::close(fd);
        filled_ = full;
        return full;
    }

    void Free()
    {
        if (filled_)
            ::unlink(QFile::encodeName(path_ + QStringLiteral("/.filler")).constData());
        filled_ = false;
    }

    // A case skips when it cannot set up its full disk only where that is expected: not root,
    // and not CI (CI=true), whose runner must run every such case, so its "Passed" means run.
    static bool MustMount() { return qgetenv("CI") == "true" || ::geteuid() == 0; }

private:
    QString path_;
    bool mounted_ = false;
    bool filled_ = false;
};

// Ends the case when a disk could not be mounted (reason non-empty): skipped without root outside
// CI, failed naming why otherwise. For a fixture that mounts its disk before the case runs.
#define SMALL_DISK_OR_SKIP(reason)                                                                                  \
    do {                                                                                                            \
        const QString smallDiskReason = (reason);                                                                   \
        if (!smallDiskReason.isEmpty()) {                                                                           \
            if (SmallDisk::MustMount())                                                                             \
                FAIL() << "the full disk this case needs could not be set up: " << smallDiskReason.toStdString();   \
            GTEST_SKIP() << smallDiskReason.toStdString();                                                          \
        }                                                                                                           \
    } while (0)

// Mounts the disk or ends the case, as SMALL_DISK_OR_SKIP.
#define MOUNT_SMALL_DISK_OR_SKIP(disk, folder, sizeKiB) SMALL_DISK_OR_SKIP((disk).Mount((folder), (sizeKiB)))
