#include "Platform/Paths.h"

#include "lunetra_paths.h"

#include <QDir>

#include <climits>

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
    lunetra_set_root(root.isEmpty() ? nullptr : root.toLocal8Bit().constData());
}

bool Paths::IsPrivileged()
{
    return lunetra_is_privileged() != 0;
}

QString Paths::MachineDataDir()
{
    return Folder(LUNETRA_MACHINE_DATA);
}

QString Paths::MachineConfigDir()
{
    return Folder(LUNETRA_MACHINE_CONFIG);
}

QString Paths::UserDataDir()
{
    return Folder(LUNETRA_USER_DATA);
}

QString Paths::UserConfigDir()
{
    return Folder(LUNETRA_USER_CONFIG);
}

QString Paths::RuntimeDir()
{
    return Folder(LUNETRA_RUNTIME);
}

QString Paths::LocksDir()
{
    return Folder(LUNETRA_LOCKS);
}

QString Paths::PipesDir()
{
    return Folder(LUNETRA_PIPES);
}

QString Paths::LogDir()
{
    return Folder(LUNETRA_LOG);
}

QString Paths::DevicesDir()
{
    return Folder(LUNETRA_DEVICES);
}

QString Paths::TempDir()
{
    return Folder(LUNETRA_TEMP);
}

bool Paths::EnsureDir(const QString& path, unsigned mode)
{
    if (path.isEmpty())
        return false;
    return lunetra_make_dirs(QDir::cleanPath(path).toLocal8Bit().constData(), mode) == 0;
}

}
