#include "Platform/AtomicFile.h"

#include "Platform/Files.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

// The folder part of a path as the system reads it: "." for a bare name, "/" for the top.
QByteArray FolderOf(const QByteArray& path, QByteArray* name)
{
    const int slash = path.lastIndexOf('/');
    *name = path.mid(slash + 1);
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray RandomSuffix()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, '\0');
    for (char& c : suffix)
        c = kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))];
    return suffix;
}

bool Publish(const QByteArray& temp, const QByteArray& target, bool overwrite)
{
    if (overwrite)
        return ::rename(temp.constData(), target.constData()) == 0;
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without no-replace renames: a hard link fails just as atomically on an existing name.
    if (::link(temp.constData(), target.constData()) != 0)
        return false;
    ::unlink(temp.constData());
    return true;
}

}

AtomicFile::AtomicFile(const QString& path)
    : target_(QFile::encodeName(path))
{
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(unsigned mode)
{
    Discard();
    QByteArray name;
    const QByteArray folder = FolderOf(target_, &name);
    // A hidden name next to the target, so that the rename stays on one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temp = folder + "/." + name + '.' + RandomSuffix();
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_t(mode));
        if (fd >= 0) {
            temp_ = temp;
            file_.Reset(fd);
            return true;
        }
        if (errno != EEXIST && errno != EINTR)
            return false;
    }
    return false;
}

bool AtomicFile::Write(const char* data, qint64 size) { return file_.IsValid() && Files::WriteAll(file_, data, size); }

bool AtomicFile::SetMode(unsigned mode) { return file_.IsValid() && Files::SetMode(file_, mode); }

bool AtomicFile::Commit(bool overwrite)
{
    if (!file_.IsValid())
        return false;
    if (!Files::Sync(file_) || ::close(file_.Release()) != 0 || !Publish(temp_, target_, overwrite)) {
        Discard();
        return false;
    }
    temp_.clear();
    return true;
}

void AtomicFile::Discard()
{
    file_.Reset();
    if (!temp_.isEmpty()) {
        const int saved = errno;
        ::unlink(temp_.constData());
        errno = saved;
        temp_.clear();
    }
}

}
