#include "../BaseLibrary/LoopbackServers.h"
#include "../BaseLibrary/process/ServiceProcessTest.h"
#include "ServiceLog.h"

#include "MainService.h"
#include "System/RegistryUtils.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QProcess>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ClientPipeProgramTest : public ServiceProcessTest
{
protected:
    ClientPipeProgramTest()
        : ServiceProcessTest(QStringLiteral("Lunetra Internet Service"))
        , log_(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"))
    {
        PointServersAtLoopback();
        Tovik::System::RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Lunetra\\Lunetra Internet"), QStringLiteral("LogEnabled"), 1,
            Tovik::System::REGISTRY_REDIRECTION_64);
    }

    ServiceLog log_;
};

// Reads the client program's lines until one starts with the text.
bool WaitForLine(QProcess& client, QStringList& lines, const QString& start)
{
    for (;;) {
        while (client.canReadLine())
            lines << QString::fromUtf8(client.readLine()).trimmed();
        for (const QString& line : lines)
            if (line.startsWith(start))
                return true;
        if (client.state() == QProcess::NotRunning || !client.waitForReadyRead(30000))
            return false;
    }
}

// The test client on the service's client pipe as user 65534, which is not the console's.
void StartAsNobody(QProcess& client, const SharedTestProgram& program)
{
    client.start(QStringLiteral("setpriv"),
        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
            QStringLiteral("--"), program.Path(), QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"),
            QLatin1String(Tovik::MainService::BuildVersion), QStringLiteral("own"), QStringLiteral("own")});
}

}

// The service program serves the client pipe: a client gets the state with the handshake's answer
// last, and the service's stop tells it no device is supported any more before the pipe closes.
TEST_F(ClientPipeProgramTest, ServiceAnswersTheHandshakeAfterTheStateAndClosesOnStop)
{
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(TestProgramPath(QStringLiteral("LunetraInternetService")), QStringList() << QStringLiteral("/APP"));
    ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready()));

    QProcess client;
    client.start(TestProgramPath(QStringLiteral("VozidTestClient")),
        {QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"), QLatin1String(Tovik::MainService::BuildVersion),
            QStringLiteral("own"), QStringLiteral("own")});
    QStringList lines;
    ASSERT_TRUE(WaitForLine(client, lines, QStringLiteral("RESULT InitializeConnection")))
        << lines.join('\n').toStdString();
    const int settings = lines.indexOf(QRegularExpression(QStringLiteral("CALL SetSettings .*")));
    const int state = lines.indexOf(QStringLiteral("CALL SetState"));
    const int paths = lines.indexOf(QStringLiteral("CALL SetSupportedDevicePaths"));
    EXPECT_GE(settings, 0) << lines.join('\n').toStdString();
    EXPECT_GT(state, settings);
    EXPECT_GT(paths, state);
    EXPECT_EQ(lines.last(), QStringLiteral("RESULT InitializeConnection"));
    EXPECT_TRUE(log_.WaitFor(QStringLiteral("VozidProxy: Connected Vozid with session id = ")));

    EXPECT_TRUE(lines.contains(QStringLiteral("CALL UpdateNetworkMessages")));

    // Another user's client gets the state but not the console user's messages.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
        const SharedTestProgram program(QStringLiteral("VozidTestClient"));
        ASSERT_FALSE(program.Path().isEmpty());
        QProcess other;
        StartAsNobody(other, program);
        QStringList otherLines;
        ASSERT_TRUE(WaitForLine(other, otherLines, QStringLiteral("RESULT InitializeConnection")))
            << otherLines.join('\n').toStdString();
        EXPECT_TRUE(otherLines.contains(QStringLiteral("CALL SetState")));
        EXPECT_FALSE(otherLines.contains(QStringLiteral("CALL UpdateNetworkMessages")));
        other.closeWriteChannel();
        EXPECT_TRUE(other.waitForFinished(10000));
    }

    ::kill(static_cast<pid_t>(service.processId()), SIGINT);
    EXPECT_TRUE(WaitForLine(client, lines, QStringLiteral("CLOSED")));
    // The stop's empty list is the last call before the pipe closes.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("CALL SetSupportedDevicePaths"));
    EXPECT_EQ(lines.count(QStringLiteral("RESULT InitializeConnection")), 1);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(0, service.exitCode());
    client.closeWriteChannel();
    EXPECT_TRUE(client.waitForFinished(10000));
}

// A local user's flood of refused calls on one connection leaves its first line and a count in the
// service's log, names the user once, and the log keeps its start-up lines.
TEST_F(ClientPipeProgramTest, FloodOfRefusedCallsKeepsTheLog)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(TestProgramPath(QStringLiteral("LunetraInternetService")), QStringList() << QStringLiteral("/APP"));
    ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready()));
    const QString startUp = log_.Text().section(QLatin1Char('\n'), 0, 0).trimmed();
    ASSERT_FALSE(startUp.isEmpty());

    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());
    QProcess other;
    StartAsNobody(other, program);
    QStringList lines;
    ASSERT_TRUE(WaitForLine(other, lines, QStringLiteral("RESULT InitializeConnection")))
        << lines.join('\n').toStdString();
    // More lines than the log's 2 MB hold; the connection's operations run in order, and the
    // unknown "End" closes it.
    const int kCalls = 30000;
    QByteArray flood;
    for (int i = 0; i < kCalls; ++i)
        flood += i % 2 ? "StopService\n" : "RestartService\n";
    flood += "End\n";
    other.write(flood);
    ASSERT_TRUE(WaitForLine(other, lines, QStringLiteral("CLOSED")));
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("Disconnected Vozid with session id")));

    const QString text = log_.Text();
    EXPECT_TRUE(text.contains(startUp)) << startUp.toStdString();
    EXPECT_EQ(1, text.count(QStringLiteral("VozidProxy: RestartService refused for user 65534 of session ")));
    EXPECT_EQ(1, text.count(QStringLiteral("VozidProxy: StopService refused for user 65534 of session ")));
    EXPECT_EQ(1,
        text.count(QStringLiteral("VozidProxy: %1 more calls refused on the connection of session ").arg(kCalls - 2)));
    EXPECT_EQ(2, text.count(QStringLiteral("user 65534")))
        << text.split(QLatin1Char('\n')).filter(QStringLiteral("65534")).join(QLatin1Char('\n')).toStdString();
    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(10000));
    ::kill(static_cast<pid_t>(service.processId()), SIGINT);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(0, service.exitCode());
}
