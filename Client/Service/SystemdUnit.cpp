#include "SystemdUnit.h"

#include "MainService.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "System/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace Tovik {

const char* const SystemdUnit::UnitName = "lunetra-internet.service";

namespace {

const char* const kWantsFolder = "multi-user.target.wants";

QString UnderRoot(const QString& path)
{
    const QString root = Platform::Paths::Root();
    return root.isEmpty() ? path : QDir::cleanPath(root + path);
}

// One argument of a command line as systemd reads it.
QString Quote(const QString& argument)
{
    QString text = argument;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    text.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString WantsLink()
{
    return SystemdUnit::UnitDirectory() + QLatin1Char('/') + QLatin1String(kWantsFolder) + QLatin1Char('/')
        + QLatin1String(SystemdUnit::UnitName);
}

}

QString SystemdUnit::UnitDirectory() { return UnderRoot(QStringLiteral("/etc/systemd/system")); }

QString SystemdUnit::UnitPath() { return UnitDirectory() + QLatin1Char('/') + QLatin1String(UnitName); }

bool SystemdUnit::IsSystemdRunning() { return QFileInfo(UnderRoot(QStringLiteral("/run/systemd/system"))).isDir(); }

QString SystemdUnit::Text(const QString& programPath)
{
    QString text;
    text += QStringLiteral("[Unit]\n");
    text += QStringLiteral("Description=Lunetra Internet Management Service\n");
    text += QStringLiteral("Wants=network-online.target\n");
    text += QStringLiteral("After=network-online.target dbus.service\n\n");
    text += QStringLiteral("[Service]\n");
    // systemd watches the service's supervisor, which runs the service as our service manager
    // would and ends with the service: 0 after a stop, not 0 when the service crashed, so a crash
    // shows as failed and is restarted while a stop is not.
    text += QStringLiteral("Type=exec\n");
    text += QStringLiteral("Restart=on-failure\n");
    text += QStringLiteral("RestartSec=5\n");
    // The service and every program it starts keep no other capability of root's.
    text +=
        QStringLiteral("# Links, addresses, routes and ICMP probes of the connections: CAP_NET_ADMIN, CAP_NET_RAW.\n"
                       "# Ending a user's program found by its program file: CAP_KILL, CAP_SYS_PTRACE.\n"
                       "# Starting programs and showing notices as the desktop's user: CAP_SETUID, CAP_SETGID.\n"
                       "# Its own files and the device nodes are root's, so no file capability is needed.\n"
                       "# No NoNewPrivileges: a client it restarts may elevate its troubleshooter through pkexec.\n");
    text += QStringLiteral(
        "CapabilityBoundingSet=CAP_NET_ADMIN CAP_NET_RAW CAP_KILL CAP_SYS_PTRACE CAP_SETUID CAP_SETGID\n");
    const QString root = Platform::Paths::Root();
    if (!root.isEmpty())
        text += QStringLiteral("Environment=") + Quote(QStringLiteral("LUNETRA_ROOT=") + root) + QLatin1Char('\n');
    const QString host = QFileInfo(programPath).path() + QStringLiteral("/lunetra-service-host");
    text += QStringLiteral("ExecStart=") + Quote(host) + QLatin1Char(' ') + Quote(QLatin1String(MainService::ServiceName))
        + QLatin1Char('\n');
    text += QStringLiteral("ExecStop=") + Quote(programPath) + QStringLiteral(" /stop\n\n");
    text += QStringLiteral("[Install]\n");
    text += QStringLiteral("WantedBy=multi-user.target\n");
    return text;
}

bool SystemdUnit::Install(const QString& programPath)
{
    if (!QDir().mkpath(UnitDirectory() + QLatin1Char('/') + QLatin1String(kWantsFolder)))
        return false;
    const QByteArray text = Text(programPath).toUtf8();
    if (!Platform::Files::WriteAtomically(UnitPath(), text.constData(), text.size(), 0644)) {
        TOVIK_LOG_ERROR("SystemdUnit: Cannot write " << UnitPath() << ": " << qt_error_string(errno));
        return false;
    }
    const QString link = WantsLink();
    if (QFileInfo(link).isSymLink() || QFileInfo::exists(link))
        QFile::remove(link);
    return QFile::link(QStringLiteral("../") + QLatin1String(UnitName), link);
}

bool SystemdUnit::Uninstall()
{
    const QString link = WantsLink();
    bool removed = true;
    if (QFileInfo(link).isSymLink() || QFileInfo::exists(link))
        removed = QFile::remove(link);
    if (QFileInfo::exists(UnitPath()))
        removed = QFile::remove(UnitPath()) && removed;
    return removed;
}

}
