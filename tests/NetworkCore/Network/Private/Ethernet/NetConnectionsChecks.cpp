// The machine's back-end on a veth pair of a network namespace of the test's own, reached from one
// thread that enters it: nothing of the machine's own links is touched.
#include "Platform/NetConnections.h"
#include "Platform/Testing.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

using Platform::NetConnection;
using Platform::NetConnections;

namespace {

// True only if the command ends normally within 30 seconds with exit code 0. The error joins the
// command's own output with QProcess's text, which still says something when the program could not
// be started at all.
bool Ip(const QStringList& arguments, QString* error = nullptr)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    const bool ok = ip.waitForFinished(30000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(ip.readAllStandardError()).trimmed() + ip.errorString();
    return ok;
}

// Gives -1 when the link is not found, so a missing link shows up as a failed comparison.
int StatusOf(const QString& id)
{
    NetConnection connection;
    return NetConnections::Find(id, connection) ? connection.status : -1;
}

TEST(NetConnectionsMachineTest, VethPairFollowsLinkAndCarrier)
{
    // Twelve random hex digits keep runs on the same machine from colliding over the name.
    const QString ns = QStringLiteral("lunetra-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QString error;
    if (!Ip({QStringLiteral("netns"), QStringLiteral("add"), ns}, &error))
        GTEST_SKIP() << "no network namespace can be made here: " << error.toStdString();
    // Set up only once the namespace exists; its destructor then removes it however the test ends,
    // a failed ASSERT included.
    struct Cleanup
    {
        QString ns;
        ~Cleanup() { Ip({QStringLiteral("netns"), QStringLiteral("del"), ns}); }
    } cleanup{ns};
    ASSERT_TRUE(Ip({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("lveth0"),
                       QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                       QStringLiteral("lveth1")},
        &error))
        << error.toStdString();

    NetConnections::UseMachine();
    // The namespace is entered by this thread only; the test's other threads stay where they are.
    std::thread inside([&] {
        const int fd = ::open(("/run/netns/" + ns.toStdString()).c_str(), O_RDONLY | O_CLOEXEC);
        // A failed ASSERT leaves only this lambda, so the join and the reset below still run.
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::setns(fd, CLONE_NEWNET));
        ::close(fd);

        std::vector<NetConnection> all;
        ASSERT_TRUE(NetConnections::List(all));
        ASSERT_EQ(2u, all.size()); // the namespace's loopback is no LAN
        EXPECT_EQ(int(NetConnection::Disconnected), StatusOf(QStringLiteral("lveth0")));
        // The order of the list is not relied on, so lveth1 is looked for in both places.
        EXPECT_EQ(QStringLiteral("lveth1"),
            all.at(0).id == QLatin1String("lveth1") ? all.at(0).deviceName : all.at(1).deviceName);

        ASSERT_TRUE(NetConnections::Connect(QStringLiteral("lveth0")));
        EXPECT_EQ(int(NetConnection::MediaDisconnected), StatusOf(QStringLiteral("lveth0"))); // peer still down
        ASSERT_TRUE(NetConnections::Connect(QStringLiteral("lveth1")));
        // lveth0 has not been touched since; it gains its carrier because the peer came up.
        EXPECT_EQ(int(NetConnection::Connected), StatusOf(QStringLiteral("lveth0")));
        EXPECT_EQ(int(NetConnection::Connected), StatusOf(QStringLiteral("lveth1")));
        ASSERT_TRUE(NetConnections::Disconnect(QStringLiteral("lveth1")));
        EXPECT_EQ(int(NetConnection::Disconnected), StatusOf(QStringLiteral("lveth1")));
        // Taking one end down leaves the other enabled but without a carrier.
        EXPECT_EQ(int(NetConnection::MediaDisconnected), StatusOf(QStringLiteral("lveth0")));
        EXPECT_FALSE(NetConnections::Connect(QStringLiteral("lveth9")));
    });
    // Joined before the cleanup deletes the namespace and before the captured locals go out of
    // scope.
    inside.join();
    Platform::Testing::Reset();
}

}
