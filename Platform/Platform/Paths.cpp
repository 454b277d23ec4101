/*
 * Answers where the program's folders are by asking the C functions of lunetra_paths.h, and
 * creates folders on request. The folder getters share Folder, which fetches one path into a stack
 * buffer and turns a failure into an empty string. Callers can therefore test for emptiness
 * instead of an error code, and EnsureDir refuses such an empty path.
 */
#include "Platform/Paths.h"

#include "lunetra_paths.h"

#include <QDir>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QString Folder(lunetra_folder which)
{
    char path[PATH_MAX];
    if (lunetra_folder_path(which, path, sizeof path) < 0)
        return QString();
    return QString::fromLocal8Bit(path);
}

}

QString Paths::Root()
{
    char root[PATH_MAX];
    return lunetra_root(root, sizeof root) > 0 ? QString::fromLocal8Bit(root) : QString();
}

void Paths::SetRoot(const QString& root)
{
    // The temporary byte array lives until the end of this statement, so the pointer is good only
    // during the call.
    lunetra_set_root(root.isEmpty() ? nullptr : root.toLocal8Bit().constData());
}

bool Paths::IsPrivileged() { return lunetra_is_privileged() != 0; }

QString Paths::MachineDataDir() { return Folder(LUNETRA_MACHINE_DATA); }

QString Paths::MachineConfigDir() { return Folder(LUNETRA_MACHINE_CONFIG); }

QString Paths::UserDataDir() { return Folder(LUNETRA_USER_DATA); }

QString Paths::UserConfigDir() { return Folder(LUNETRA_USER_CONFIG); }

QString Paths::RuntimeDir() { return Folder(LUNETRA_RUNTIME); }

QString Paths::LocksDir() { return Folder(LUNETRA_LOCKS); }

QString Paths::PipesDir() { return Folder(LUNETRA_PIPES); }

QString Paths::LogDir() { return Folder(LUNETRA_LOG); }

QString Paths::DevicesDir() { return Folder(LUNETRA_DEVICES); }

QString Paths::TempDir() { return Folder(LUNETRA_TEMP); }

bool Paths::EnsureSharedDir(const QString& path)
{
    const QByteArray native = QDir::cleanPath(path).toLocal8Bit();
    if (path.isEmpty() || !EnsureDir(QString::fromLocal8Bit(native), 0755))
        return false;
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder fails here. cleanPath has removed any
    // trailing slash, which would make lstat follow the link.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const mode_t wanted = S_ISVTX | 0777;
    // A folder that already has the mode is accepted whoever owns it; one just made with 0755 goes
    // on to chmod and becomes 01777.
    if ((st.st_mode & 07777) == wanted)
        return true;
    // mkdir is subject to the umask: the mode is set afterwards, by the owner only.
    return st.st_uid == ::geteuid() && ::chmod(native.constData(), wanted) == 0;
}

bool Paths::EnsureDir(const QString& path, unsigned mode)
{
    if (path.isEmpty())
        return false;
    return lunetra_make_dirs(QDir::cleanPath(path).toLocal8Bit().constData(), mode) == 0;
}

}
