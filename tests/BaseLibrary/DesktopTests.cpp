#include "System/Assert.h"

#include "TestPrograms.h"
#include "TestRoot.h"

#include "Platform/Desktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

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
        WriteSystemFile(QStringLiteral("run/systemd/sessions/7"), QStringLiteral("UID=%1\n").arg(::geteuid()).toLatin1());
        busDir_ = root_.File(QStringLiteral("system/run/user/%1").arg(::geteuid()));
        ASSERT_TRUE(QDir().mkpath(busDir_));
    }
    void TearDown() override
    {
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
    void StartBusAndServer()
    {
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                                   QStringLiteral("--address=unix:path=") + busDir_ + QStringLiteral("/bus")});
        ASSERT_TRUE(bus_.waitForStarted(10000));
        const QByteArray address = ReadLine(bus_);
        ASSERT_TRUE(address.startsWith("unix:")) << address.constData();
        server_.start(TestProgramPath(QStringLiteral("TestNotificationServer")), {QString::fromLatin1(address)});
        ASSERT_EQ(ReadLine(server_), QByteArray("ready"));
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

    QString busDir_;
    QProcess bus_;
    QProcess server_;
};

}

TEST_F(DesktopTest, BoxesBecomeNotificationsOnTheConsoleUsersBus)
{
    StartBusAndServer();
    EXPECT_EQ(Platform::Desktop::ConsoleSessionBusAddress(), QStringLiteral("unix:path=") + busDir_ + QStringLiteral("/bus"));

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
    EXPECT_FALSE(Platform::Desktop::ShowMessage(QStringLiteral("TOVIK INFO"), QStringLiteral("nobody listens"), Platform::Desktop::IconInformation));

    // Another user on the console: that user's bus is not ours to use.
    WriteSystemFile(QStringLiteral("run/systemd/sessions/7"), QStringLiteral("UID=%1\n").arg(::geteuid() == 0 ? 65534 : 0).toLatin1());
    StartBusAndServer();
    EXPECT_TRUE(Platform::Desktop::ConsoleSessionBusAddress().isEmpty());
}
