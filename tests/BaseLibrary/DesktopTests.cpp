#include "System/Assert.h"

#include "TestPrograms.h"
#include "TestRoot.h"

#include "Platform/Desktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Tovik::System;

namespace {

// A private session bus for the console user, with a notification server that reports each call.
class DesktopTest : public RootedTest
{
protected:
    void SetUp() override
    {
        WriteSystemFile(QStringLiteral("run/systemd/seats/seat0"), "IS_SEAT0=1\nACTIVE=7\n");
        WriteSystemFile(
            QStringLiteral("run/systemd/sessions/7"), QStringLiteral("UID=%1\n").arg(::geteuid()).toLatin1());
        busDir_ = root_.File(QStringLiteral("system/run/user/%1").arg(::geteuid()));
        ASSERT_TRUE(QDir().mkpath(busDir_));
        // The session this test runs in has no bus unless a case gives it one.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override
    {
        if (sessionBus_.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus_);
        for (QProcess* p : {&server_, &bus_}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }
    void WriteSystemFile(const QString& relative, const QByteArray& text)
    {
        const QString path = root_.File(QStringLiteral("system/") + relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    static QByteArray ReadLine(QProcess& p)
    {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(10000))
                return QByteArray();
        return p.readLine().trimmed();
    }
    // Both run through the launcher (e.g. as another user) when one is given.
    void StartBusAndServer(const QStringList& launcher = {},
        const QString& server = TestProgramPath(QStringLiteral("TestNotificationServer")))
    {
        const QByteArray address = StartBus(launcher);
        ASSERT_TRUE(address.startsWith("unix:")) << address.constData();
        QStringList serverCommand = launcher;
        serverCommand << server << QString::fromLatin1(address);
        server_.start(serverCommand.takeFirst(), serverCommand);
        ASSERT_EQ(ReadLine(server_), QByteArray("ready"));
    }
    // The bus alone; its address, or nothing.
    QByteArray StartBus(const QStringList& launcher = {})
    {
        QStringList busCommand = launcher;
        busCommand << QStringLiteral("dbus-daemon") << QStringLiteral("--session") << QStringLiteral("--nofork")
                   << QStringLiteral("--print-address")
                   << QStringLiteral("--address=unix:path=")
                          + (busSocket_.isEmpty() ? busDir_ + QStringLiteral("/bus") : busSocket_);
        bus_.start(busCommand.takeFirst(), busCommand);
        return bus_.waitForStarted(10000) ? ReadLine(bus_) : QByteArray();
    }
    // Caption, summary and body of the next notification, then urgency and time-out.
    QStringList NextNotification()
    {
        const QList<QByteArray> fields = ReadLine(server_).split(' ');
        QStringList out;
        for (int i = 0; i < fields.size(); ++i)
            out << (i < 3 ? QString::fromUtf8(QByteArray::fromBase64(fields[i])) : QString::fromLatin1(fields[i]));
        return out;
    }

    const QByteArray sessionBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QString busDir_;
    QString busSocket_; // empty: the user's bus in busDir_
    QProcess bus_;
    QProcess server_;
};

}

TEST_F(DesktopTest, BoxesBecomeNotificationsOnTheConsoleUsersBus)
{
    StartBusAndServer();
    EXPECT_EQ(
        Platform::Desktop::ConsoleSessionBusAddress(), QStringLiteral("unix:path=") + busDir_ + QStringLiteral("/bus"));

    Assert::ShowAssertMessage(QStringLiteral("x.cpp(3):\r\nUnexpected condition: ready"));
    QStringList n = NextNotification();
    ASSERT_EQ(n.size(), 5);
    EXPECT_EQ(n[0], QStringLiteral("TOVIK ASSERT"));
    EXPECT_EQ(n[1], QStringLiteral("TOVIK ASSERT"));
    EXPECT_TRUE(n[2].endsWith(QStringLiteral(":\r\n\r\nx.cpp(3):\r\nUnexpected condition: ready"))) << qPrintable(n[2]);
    EXPECT_EQ(n[3], QStringLiteral("2")) << "an error stays until the user closes it";
    EXPECT_EQ(n[4], QStringLiteral("0"));

    Assert::ShowInfoMessage(QStringLiteral("done"));
    n = NextNotification();
    ASSERT_EQ(n.size(), 5);
    EXPECT_EQ(n[1], QStringLiteral("TOVIK INFO"));
    EXPECT_TRUE(n[2].endsWith(QStringLiteral(":\r\n\r\ndone")));
    EXPECT_EQ(n[3], QStringLiteral("1"));
}

TEST_F(DesktopTest, WithoutABusTheBoxGoesToTheLog)
{
    // No bus socket for the console user.
    EXPECT_TRUE(Platform::Desktop::ConsoleSessionBusAddress().isEmpty());
    EXPECT_FALSE(Platform::Desktop::ShowMessage(
        QStringLiteral("TOVIK INFO"), QStringLiteral("nobody listens"), Platform::Desktop::IconInformation));
}

// A bus with no notification service on it (a bare window manager's session, or the bus of
// scripts/run) shows nothing: the box goes to the program's own output, as without a bus.
TEST_F(DesktopTest, WithoutANotificationServiceTheBoxGoesToTheOutput)
{
    ASSERT_TRUE(StartBus().startsWith("unix:"));
    ASSERT_FALSE(Platform::Desktop::ConsoleSessionBusAddress().isEmpty());
    testing::internal::CaptureStderr();
    const bool shown = Platform::Desktop::ShowMessage(
        QStringLiteral("Lunetra Internet"), QStringLiteral("+79991234567\nNew message"), Platform::Desktop::IconInformation);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(shown);
    EXPECT_NE(output.find("Lunetra Internet: +79991234567\nNew message"), std::string::npos) << output;

    // Once a notification service runs on that bus, the box is its.
    QStringList serverCommand{TestProgramPath(QStringLiteral("TestNotificationServer")),
        Platform::Desktop::ConsoleSessionBusAddress()};
    server_.start(serverCommand.takeFirst(), serverCommand);
    ASSERT_EQ(ReadLine(server_), QByteArray("ready"));
    EXPECT_TRUE(Platform::Desktop::ShowMessage(
        QStringLiteral("Lunetra Internet"), QStringLiteral("New message"), Platform::Desktop::IconInformation));
    const QStringList n = NextNotification();
    ASSERT_EQ(n.size(), 5);
    EXPECT_EQ(n[2], QStringLiteral("New message"));
}

// A process in the console user's session, or on a machine without a console session, takes the
// bus of the session it was started in when the root has none for its user (scripts/run's own
// bus); another user's console session is not this process's, and its bus is not that user's.
TEST_F(DesktopTest, WithoutTheUsersBusInTheRootTheSessionsOwnBusIsUsed)
{
    busSocket_ = root_.File(QStringLiteral("session-bus"));
    StartBusAndServer();
    const QString own = QStringLiteral("unix:path=") + busSocket_;
    qputenv("DBUS_SESSION_BUS_ADDRESS", own.toLocal8Bit());
    const uid_t other = ::geteuid() == 65534 ? 0 : 65534;
    const struct
    {
        const char* console;
        QByteArray session; // null: no seat at all
        QString address;
    } rows[] = {
        {"this user's", QStringLiteral("UID=%1\n").arg(::geteuid()).toLatin1(), own},
        {"none", QByteArray(), own},
        {"another user's", QStringLiteral("UID=%1\n").arg(other).toLatin1(), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.console);
        QFile::remove(root_.File(QStringLiteral("system/run/systemd/seats/seat0")));
        if (!row.session.isNull()) {
            WriteSystemFile(QStringLiteral("run/systemd/seats/seat0"), "IS_SEAT0=1\nACTIVE=7\n");
            WriteSystemFile(QStringLiteral("run/systemd/sessions/7"), row.session);
        }
        EXPECT_EQ(Platform::Desktop::ConsoleSessionBusAddress(), row.address);
    }

    // A new message told by the desktop, as the tray's balloon would tell it.
    WriteSystemFile(QStringLiteral("run/systemd/seats/seat0"), "IS_SEAT0=1\nACTIVE=7\n");
    WriteSystemFile(QStringLiteral("run/systemd/sessions/7"), QStringLiteral("UID=%1\n").arg(::geteuid()).toLatin1());
    const bool shown = Platform::Desktop::ShowMessage(
        QStringLiteral("Lunetra Internet"), QStringLiteral("New message"), Platform::Desktop::IconInformation);
    ASSERT_TRUE(shown);
    const QStringList n = NextNotification();
    ASSERT_EQ(n.size(), 5);
    EXPECT_EQ(n[1], QStringLiteral("Lunetra Internet"));
    EXPECT_EQ(n[2], QStringLiteral("New message"));

    // The root's own bus for the user, when it has one, comes first.
    QFile rootBus(busDir_ + QStringLiteral("/bus"));
    ASSERT_TRUE(rootBus.open(QIODevice::WriteOnly));
    EXPECT_EQ(Platform::Desktop::ConsoleSessionBusAddress(), QStringLiteral("unix:path=") + rootBus.fileName());
}

// The service runs as root; the box reaches the console user's own bus, which admits only that user.
TEST_F(DesktopTest, TheServiceReachesAnotherUsersSession)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run the user's bus as another user";
    for (const QString& dir : {root_.Path(), root_.File(QStringLiteral("system")),
             root_.File(QStringLiteral("system/run")), root_.File(QStringLiteral("system/run/user"))})
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    busDir_ = root_.File(QStringLiteral("system/run/user/65534"));
    ASSERT_TRUE(QDir().mkpath(busDir_));
    ASSERT_EQ(::chown(QFile::encodeName(busDir_).constData(), 65534, 65534), 0);
    WriteSystemFile(QStringLiteral("run/systemd/sessions/7"), "UID=65534\n");
    const SharedTestProgram server(QStringLiteral("TestNotificationServer"));
    ASSERT_FALSE(server.Path().isEmpty());
    StartBusAndServer({QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QStringLiteral("--")},
        server.Path());

    Assert::ShowAssertMessage(QStringLiteral("svc.cpp(9):\r\nUnexpected switch value: -1"));
    const QStringList n = NextNotification();
    ASSERT_EQ(n.size(), 5);
    EXPECT_EQ(n[1], QStringLiteral("TOVIK ASSERT"));
    EXPECT_TRUE(n[2].endsWith(QStringLiteral(":\r\n\r\nsvc.cpp(9):\r\nUnexpected switch value: -1")))
        << qPrintable(n[2]);
    EXPECT_EQ(n[3], QStringLiteral("2"));
    EXPECT_EQ(n[4], QStringLiteral("0"));
    EXPECT_EQ(::geteuid(), 0u) << "only the sending thread took the user's identity";
}
