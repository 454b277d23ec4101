#pragma once

#include "EventWaits.h"
#include "TestPrograms.h"

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>

#include <cstddef>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A program the case runs beside it (an X server, a window manager), ended with the case.
struct CaseProcess
{
    QProcess process;
    ~CaseProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(ScaledWait(5000))) {
            process.kill();
            process.waitForFinished(ScaledWait(5000));
        }
    }
};

namespace XDisplayDetail {

// One connection setup with the server on the local socket of display number `number`, abstract or
// in the file system: true when the server answers it with success (it asks no authorisation of
// local clients here).
inline bool SetUpConnection(const QByteArray& number, bool abstract)
{
    const QByteArray path = QByteArrayLiteral("/tmp/.X11-unix/X") + number;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (offset + size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()) + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool accepted = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        // Little-endian byte order, protocol 11.0, no authorisation name or data.
        const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        pollfd answer = {fd, POLLIN, 0};
        char status = 0;
        accepted = ::send(fd, setup, sizeof setup, MSG_NOSIGNAL) == long(sizeof setup)
            && ::poll(&answer, 1, ScaledWait(5000)) == 1 && ::recv(fd, &status, 1, 0) == 1 && status == 1;
    }
    ::close(fd);
    return accepted;
}

}

// An Xvfb server of the case's own on a free display, which has taken a client's connection by the
// time the constructor returns; Display() is empty when Xvfb is missing or did not come up, and
// Why() then says what happened.
class XDisplay
{
public:
    XDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            why_ = QStringLiteral("Xvfb is not installed");
            return;
        }
        // The server picks a free display and writes its number to standard output.
        server_.process.start(xvfb,
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
        if (!server_.process.waitForStarted(ScaledWait(10000))) {
            why_ = QStringLiteral("Xvfb did not start: ") + server_.process.errorString();
            return;
        }
        while (!server_.process.canReadLine())
            if (!server_.process.waitForReadyRead(ScaledWait(20000))) {
                why_ = QStringLiteral("Xvfb named no display; ") + ServerState();
                return;
            }
        const QByteArray number = server_.process.readLine().trimmed();
        if (number.isEmpty()) {
            why_ = QStringLiteral("Xvfb named no display; ") + ServerState();
            return;
        }
        // The number may come before the server serves clients; X clients try the abstract socket
        // first, then the file.
        const bool serves = PollUntil(
            [&] {
                return XDisplayDetail::SetUpConnection(number, true) || XDisplayDetail::SetUpConnection(number, false);
            },
            ScaledWait(20000));
        if (!serves) {
            why_ = QStringLiteral("Xvfb took no connection on :%1; ").arg(QString::fromLatin1(number)) + ServerState();
            return;
        }
        display_ = QLatin1Char(':') + QString::fromLatin1(number);
    }
    const QString& Display() const { return display_; }
    const QString& Why() const { return why_; }

    // Runs the window manager on this display until the case ends, started again (three times in
    // all) when it ends before it manages the screen: empty once it does, else what each start did.
    QString StartWindowManager(CaseProcess& manager, const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        manager.process.setProcessEnvironment(environment);
        manager.process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList attempts;
        for (int attempt = 0; attempt < 3; ++attempt) {
            manager.process.start(program, arguments);
            if (!manager.process.waitForStarted(ScaledWait(10000))) {
                attempts << QStringLiteral("did not start: ") + manager.process.errorString();
                continue;
            }
            QElapsedTimer timer;
            timer.start();
            // Between two looks at the screen, a short wait for the manager to end.
            while (RootProperty(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).indexOf(QLatin1String("window id")) < 0) {
                if (manager.process.waitForFinished(50) || manager.process.state() == QProcess::NotRunning)
                    break;
                if (timer.hasExpired(ScaledWait(20000)))
                    return (attempts << QStringLiteral("runs, but manages nothing after %1 ms: %2 (xprop: %3)")
                                            .arg(timer.elapsed())
                                            .arg(QString::fromLocal8Bit(manager.process.readAll()),
                                                RootProperty(QStringLiteral("_NET_SUPPORTING_WM_CHECK"))))
                        .join(QStringLiteral("; "));
            }
            if (manager.process.state() != QProcess::NotRunning)
                return QString();
            attempts << QStringLiteral("ended with %1: %2")
                            .arg(manager.process.exitCode())
                            .arg(QString::fromLocal8Bit(manager.process.readAll()).trimmed());
        }
        return QStringLiteral("%1 on %2: %3; ").arg(program, display_, attempts.join(QStringLiteral("; ")))
            + ServerState();
    }

    // What xprop reads of the root window's property, its errors included.
    QString RootProperty(const QString& property) const
    {
        QProcess xprop;
        xprop.setProcessChannelMode(QProcess::MergedChannels);
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-display"), display_, QStringLiteral("-root"), property});
        if (!xprop.waitForFinished(ScaledWait(10000)))
            return QStringLiteral("xprop did not end");
        return QString::fromLocal8Bit(xprop.readAll()).trimmed();
    }

private:
    QString ServerState()
    {
        // Takes in what the server wrote to its error output meanwhile.
        server_.process.waitForReadyRead(0);
        const bool runs = server_.process.state() != QProcess::NotRunning;
        return QStringLiteral("the server %1: %2")
            .arg(runs ? QStringLiteral("runs") : QStringLiteral("ended with %1").arg(server_.process.exitCode()),
                QString::fromLocal8Bit(server_.process.readAllStandardError()).trimmed());
    }

    CaseProcess server_;
    QString display_;
    QString why_;
};

// What xprop says on the display: its arguments are xprop's ("-root", "-id", the window, names).
inline QString XProp(const QString& display, const QStringList& arguments)
{
    QProcess xprop;
    xprop.setProcessChannelMode(QProcess::MergedChannels);
    xprop.start(QStringLiteral("xprop"), QStringList{QStringLiteral("-display"), display} + arguments);
    if (!xprop.waitForFinished(ScaledWait(10000)))
        return QStringLiteral("[xprop did not end]");
    return QString::fromLocal8Bit(xprop.readAll());
}

// The windows a property of the root window lists, as decimal numbers.
inline QStringList XRootWindows(const QString& display, const char* property)
{
    QStringList windows;
    QRegularExpressionMatchIterator found = QRegularExpression(QStringLiteral("0x[0-9a-f]+"))
                                                .globalMatch(XProp(display, {QStringLiteral("-root"), QLatin1String(property)}));
    while (found.hasNext())
        windows << QString::number(found.next().captured(0).toULongLong(nullptr, 16));
    return windows;
}

// The environment a program of the case's needs to run as an X client on `display`. Its session bus
// address refuses: without one the D-Bus library forks a launcher from the threaded program, and
// under AddressSanitizer that child can hang for good on an allocator lock another thread held at
// the fork. The leak checker is off for the caches the X client libraries keep until exit.
inline QMap<QString, QString> XClientEnvironment(const QString& display)
{
    return {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("DISPLAY"), display},
        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/dev/null/no-session-bus")},
        {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0")}};
}

// An Xvfb server with a window manager (openbox) on it. Up() is false when either is missing or did
// not come up; Why() says then what was seen.
class XDesktop
{
public:
    static bool Installed()
    {
        for (const char* program : {"Xvfb", "openbox", "xprop"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                return false;
        return true;
    }

    XDesktop()
    {
        if (!Installed()) {
            why_ = QStringLiteral("Xvfb, openbox or xprop is not installed");
            return;
        }
        if (server_.Display().isEmpty()) {
            why_ = server_.Why();
            return;
        }
        why_ = server_.StartWindowManager(
            manager_, QStandardPaths::findExecutable(QStringLiteral("openbox")), {QStringLiteral("--sm-disable")});
        up_ = why_.isEmpty();
    }
    bool Up() const { return up_; }
    const QString& Why() const { return why_; }
    const QString& Display() const { return server_.Display(); }

private:
    XDisplay server_;
    CaseProcess manager_;
    bool up_ = false;
    QString why_;
};

// Ends the case unless XDesktop can run: skipped, but failed under CI (CI=true), whose set-up
// installs the programs, so that a pass there means the case ran.
#define XDESKTOP_INSTALLED_OR_SKIP()                                                                                \
    do {                                                                                                            \
        if (!XDesktop::Installed()) {                                                                               \
            if (qgetenv("CI") == "true")                                                                            \
                FAIL() << "Xvfb, openbox or xprop is not installed (scripts/setup-deps installs them)";             \
            GTEST_SKIP() << "Xvfb, openbox or xprop is not installed";                                              \
        }                                                                                                           \
    } while (0)
