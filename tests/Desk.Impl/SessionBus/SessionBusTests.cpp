// The session monitor's machine back-end against a login manager stand-in (python3-dbusmock's
// logind template) on a private bus that stands in for the system bus. The monitor asks for its
// session off the GUI thread, so a change can come while it is still getting there.
#include "SessionMonitor.h"

#include "BusStandIn.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using Tovik::SessionMonitor;

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kControl = QStringLiteral("lunetra-logind-test-control");

class LoginManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QProcess probe;
        probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            GTEST_SKIP() << "python3-dbusmock is not installed";
        ASSERT_TRUE(folder_.isValid());
        const QString failure = standIn_.Start(kService,
            {QStringLiteral("--template"), QStringLiteral("logind"), QStringLiteral("--logfile"),
                folder_.filePath(QStringLiteral("calls.log"))});
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        // Read when this process first reaches the system bus, which no other case of this
        // program does before.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", standIn_.Address().toLocal8Bit());

        // The template answers with the session's object path as text.
        sessionPath_ = Call(kManagerPath, QStringLiteral("AddSession"),
            {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("user"), true})
                           .arguments()
                           .value(0)
                           .toString();
        ASSERT_FALSE(sessionPath_.isEmpty());
        // The template has no GetSessionByPID: every process is in that session.
        Call(kManagerPath, QStringLiteral("AddMethod"),
            {kManagerInterface, QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
                QStringLiteral("ret = dbus.ObjectPath('%1')").arg(sessionPath_)});
    }

    QDBusMessage Call(const QString& path, const QString& method, const QList<QVariant>& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kMock, method);
        call.setArguments(arguments);
        const QDBusMessage reply = standIn_.Bus().call(call, QDBus::Block, 30000);
        EXPECT_EQ(QDBusMessage::ReplyMessage, reply.type()) << reply.errorMessage().toStdString();
        return reply;
    }

    // The login manager's own signal: the session's properties changed.
    void SetActive(bool active)
    {
        Call(sessionPath_, QStringLiteral("UpdateProperties"),
            {kSessionInterface, QVariantMap{{QStringLiteral("Active"), active}}});
    }

    // Once the monitor has asked for the session's "Active", it hears every later change. The
    // stand-in writes a line per property read to its log.
    bool WaitUntilAsked()
    {
        const QByteArray asked = QStringLiteral("Get %1 %2.Active").arg(sessionPath_, kSessionInterface).toUtf8();
        for (int round = 0; round < 3000; ++round) {
            QFile log(folder_.filePath(QStringLiteral("calls.log")));
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains(asked))
                return true;
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return false;
    }

    QTemporaryDir folder_;
    BusStandIn standIn_{kControl};
    QString sessionPath_;
};

}

// A switch away that comes while the monitor is still on its way to the session is not lost: it is
// either the state the monitor starts from or a change it reports, so the switch back is reported.
TEST_F(LoginManagerTest, ASwitchDuringTheStartIsNotLost)
{
    SessionMonitor::UseMachine();
    SessionMonitor monitor;
    QSignalSpy activated(&monitor, &SessionMonitor::sessionActivated);
    QSignalSpy deactivated(&monitor, &SessionMonitor::sessionDeactivated);
    ASSERT_TRUE(monitor.Start());
    SetActive(false);
    ASSERT_TRUE(WaitUntilAsked());
    SetActive(true);
    ASSERT_TRUE(activated.count() > 0 || activated.wait(30000));
    EXPECT_EQ(1, activated.count());
    EXPECT_LE(deactivated.count(), 1);
}
