#include "Platform/Paths.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QMutex rootLock;
QString rootOverride;
bool rootOverridden = false;

QString Under(const QString& sub)
{
    return Paths::Root() + QLatin1Char('/') + sub;
}

QString UserName()
{
    const char* user = ::getenv("USER");
    if (user && *user)
        return QString::fromLocal8Bit(user);
    return QString::number(::getuid());
}

QString XdgOr(QStandardPaths::StandardLocation location, const char* fallback)
{
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        path = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
    return path + QLatin1String("/lunetra-internet");
}

}

QString Paths::Root()
{
    {
        QMutexLocker guard(&rootLock);
        if (rootOverridden)
            return rootOverride;
    }
    const char* env = ::getenv("LUNETRA_ROOT");
    return env ? QDir::cleanPath(QString::fromLocal8Bit(env)) : QString();
}

void Paths::SetRoot(const QString& root)
{
    QMutexLocker guard(&rootLock);
    rootOverride = root.isEmpty() ? QString() : QDir::cleanPath(root);
    rootOverridden = !root.isEmpty();
}

bool Paths::IsPrivileged()
{
    return ::geteuid() == 0;
}

QString Paths::MachineDataDir()
{
    if (!Root().isEmpty())
        return Under(QStringLiteral("machine/data"));
    return QStringLiteral("/var/lib/lunetra-internet");
}

QString Paths::MachineConfigDir()
{
    if (!Root().isEmpty())
        return Under(QStringLiteral("machine/config"));
    return QStringLiteral("/var/lib/lunetra-internet/config");
}

QString Paths::UserDataDir()
{
    if (!Root().isEmpty())
        return Under(QStringLiteral("users/") + UserName() + QStringLiteral("/data"));
    return XdgOr(QStandardPaths::GenericDataLocation, ".local/share");
}

QString Paths::UserConfigDir()
{
    if (!Root().isEmpty())
        return Under(QStringLiteral("users/") + UserName() + QStringLiteral("/config"));
    return XdgOr(QStandardPaths::GenericConfigLocation, ".config");
}

QString Paths::RuntimeDir()
{
    if (!Root().isEmpty())
        return Under(QStringLiteral("run"));
    return QStringLiteral("/run/lunetra-internet");
}

QString Paths::LocksDir()
{
    return RuntimeDir() + QStringLiteral("/locks");
}

QString Paths::PipesDir()
{
    return RuntimeDir() + QStringLiteral("/pipes");
}

QString Paths::LogDir()
{
    if (!Root().isEmpty())
        return Under(QStringLiteral("log"));
    return QStringLiteral("/var/log/lunetra-internet");
}

QString Paths::DevicesDir()
{
    if (!Root().isEmpty())
        return Under(QStringLiteral("devices"));
    return RuntimeDir() + QStringLiteral("/devices");
}

QString Paths::TempDir()
{
    if (!Root().isEmpty())
        return Under(QStringLiteral("tmp"));
    return QDir::tempPath();
}

bool Paths::EnsureSharedDir(const QString& path)
{
    const QByteArray native = QDir::cleanPath(path).toLocal8Bit();
    if (path.isEmpty() || !EnsureDir(QString::fromLocal8Bit(native), 0755))
        return false;
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const mode_t wanted = S_ISVTX | 0777;
    if ((st.st_mode & 07777) == wanted)
        return true;
    // mkdir is subject to the umask: the mode is set afterwards, by the owner only.
    return st.st_uid == ::geteuid() && ::chmod(native.constData(), wanted) == 0;
}

bool Paths::EnsureDir(const QString& path, unsigned mode)
{
    if (path.isEmpty())
        return false;
    QByteArray native = QDir::cleanPath(path).toLocal8Bit();
    struct stat st;
    if (::stat(native.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    int slash = native.lastIndexOf('/');
    if (slash > 0 && !EnsureDir(QString::fromLocal8Bit(native.left(slash)), mode))
        return false;
    if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST)
        return false;
    return true;
}

}
