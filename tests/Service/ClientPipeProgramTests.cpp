#include "../BaseLibrary/LoopbackServers.h"
#include "../BaseLibrary/process/ServiceProcessTest.h"
#include "RemoteCallFrames.h"
#include "UpdateServer.h"
#include "ServiceLog.h"

#include "Communication/StreamProtocol.h"
#include "Communication/TroubleshooterProxy.h"
#include "Communication/VozidProxy.h"
#include "Communication/VozidRules.h"
#include "MainService.h"
#include "System/LogRepeats.h"
#include "System/RegistryUtils.h"

#include "Platform/Paths.h"
#include "Platform/Pipes.h"
#include "Platform/Sessions.h"
#include "Platform/SysInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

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

    // The service program started, its first log line, and its root open to other users.
    void StartForOtherUsers(QProcess& service, QString* startUp)
    {
        service.setProcessChannelMode(QProcess::ForwardedChannels);
        service.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/APP")});
        ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready()));
        *startUp = log_.Text().section(QLatin1Char('\n'), 0, 0).trimmed();
        ASSERT_FALSE(startUp->isEmpty());
        ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    }

    ServiceLog log_;
};

// Reads the client program's lines until one starts with the text; false when the program ends,
// is silent for 30 s, or (with a bound) the bound's milliseconds pass while other lines come.
bool WaitForLine(QProcess& client, QStringList& lines, const QString& start, int boundMs = -1)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        while (client.canReadLine())
            lines << QString::fromUtf8(client.readLine()).trimmed();
        for (const QString& line : lines)
            if (line.startsWith(start))
                return true;
        if (client.state() == QProcess::NotRunning || !client.waitForReadyRead(30000)
            || (boundMs >= 0 && waited.elapsed() > boundMs))
            return false;
    }
}

// The console user's client (this process's user) connects, is answered and leaves.
void ConnectOwnClient()
{
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());
    QProcess own;
    own.start(program.Path(),
        {QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"), QLatin1String(Tovik::MainService::BuildVersion),
            QStringLiteral("own"), QStringLiteral("own")});
    QStringList lines;
    EXPECT_TRUE(WaitForLine(own, lines, QStringLiteral("RESULT InitializeConnection"))) << lines.join('\n').toStdString();
    own.closeWriteChannel();
    EXPECT_TRUE(own.waitForFinished(10000));
}

// setpriv's arguments that run a program as that user (and a group of the same number).
QStringList AsUser(uid_t uid)
{
    return {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
        QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

// The test client on the service's client pipe as that user; 65534 is not the console's.
// Connects the program as another account and waits for its handshake; its lines so far go to lines.
void HandshakeAsNobody(QProcess& client, const SharedTestProgram& program, QStringList& lines, uid_t uid = 65534)
{
    client.start(QStringLiteral("setpriv"),
        AsUser(uid)
            + QStringList{program.Path(), QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"),
                QLatin1String(Tovik::MainService::BuildVersion), QStringLiteral("own"), QStringLiteral("own")});
    ASSERT_TRUE(WaitForLine(client, lines, QStringLiteral("RESULT InitializeConnection"))) << lines.join('\n').toStdString();
}

// One kind of short connection: the pipe's socket, what is written before the end, and how often.
struct Round
{
    QByteArray socket;
    QByteArray bytes;
    int times;
};

// A child process of the user (and a group of the same number); 0 in the child, which from then
// on makes only system calls (the parent has threads) and ends with _exit.
pid_t ForkAs(uid_t uid)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const gid_t group = gid_t(uid);
    if (::setgroups(1, &group) != 0 || ::setresgid(group, group, group) != 0 || ::setresuid(uid, uid, uid) != 0)
        ::_exit(2);
    return 0;
}

// In a child: a connection to the socket whose reads (SO_RCVTIMEO) or writes (SO_SNDTIMEO) give up
// after the seconds; the child ends when it cannot connect.
int ConnectOrExit(const QByteArray& socketPath, int timeoutOption, int seconds)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const timeval wait{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, timeoutOption, &wait, sizeof wait);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        ::_exit(3);
    return fd;
}

// Runs the rounds in a child process of user 65534: each connection connects, writes its bytes,
// ends its writing and reads until the service has closed. The child's pid, or -1.
pid_t ConnectAsNobody(const std::vector<Round>& rounds)
{
    const pid_t child = ForkAs(65534);
    if (child != 0)
        return child;
    for (const Round& round : rounds) {
        for (int i = 0; i < round.times; ++i) {
            const int fd = ConnectOrExit(round.socket, SO_RCVTIMEO, 30);
            if (!round.bytes.isEmpty())
                (void)::send(fd, round.bytes.constData(), size_t(round.bytes.size()), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            char sink[65536];
            while (::read(fd, sink, sizeof sink) > 0) { }
            ::close(fd);
        }
    }
    ::_exit(0);
}

// A figure of the process's /proc status, in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKb(qint64 pid, const char* field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray start = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(start))
            return line.mid(start.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A child of user 65534 with one connection to the socket: it writes the bytes until they are all
// written or the service has taken none of them for a while, then writes the count to report and
// keeps the connection, reading nothing, until a byte comes on hold.
pid_t HoldAsNobody(const QByteArray& socketPath, const QByteArray& bytes, int report, int hold)
{
    const pid_t child = ForkAs(65534);
    if (child != 0)
        return child;
    // A write the service does not take within this is where the flood stops.
    const int fd = ConnectOrExit(socketPath, SO_SNDTIMEO, 3);
    qint64 written = 0;
    while (written < bytes.size()) {
        const long n = ::send(fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        written += n;
    }
    if (::write(report, &written, sizeof written) != long(sizeof written))
        ::_exit(4);
    char go;
    (void)::read(hold, &go, 1);
    ::close(fd);
    ::_exit(0);
}

// A child of the user with count connections to the socket, each making the user's handshake and
// reading until its answer (the service's state comes first): it writes how many were answered and
// how many closed to report, then holds those answered, silent, until a byte comes on hold.
pid_t HandshakeAndHold(uid_t uid, const QByteArray& socketPath, int count, int report, int hold)
{
    const QByteArray handshake = RemoteCallFrame(1, 1, QStringLiteral("InitializeConnection"),
        QLatin1String(Tovik::MainService::BuildVersion), quint32(Platform::Sessions::ProcessSessionId()),
        Platform::Sessions::UserSid(uid), false);
    const QByteArray answer = RemoteCallFrame(2, 1, QStringLiteral("InitializeConnection"));
    std::vector<char> frame(size_t(16) << 20);
    const pid_t child = ForkAs(uid);
    if (child != 0)
        return child;
    const auto readFully = [](int fd, char* to, size_t size) {
        for (size_t got = 0; got < size;) {
            const long n = ::read(fd, to + got, size - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    };
    int counts[2] = {0, 0};
    for (int i = 0; i < count; ++i) {
        const int fd = ConnectOrExit(socketPath, SO_RCVTIMEO, 60);
        bool answered = false;
        if (::send(fd, handshake.constData(), size_t(handshake.size()), MSG_NOSIGNAL) == handshake.size()) {
            while (!answered && readFully(fd, frame.data(), 4)) {
                const quint32 length = qFromLittleEndian<quint32>(frame.data());
                if (length > frame.size() - 4 || !readFully(fd, frame.data() + 4, length))
                    break;
                answered = length + 4 == quint32(answer.size()) && ::memcmp(frame.data(), answer.constData(), answer.size()) == 0;
            }
        }
        ++counts[answered ? 0 : 1];
        if (!answered)
            ::close(fd);
    }
    if (::write(report, counts, sizeof counts) != long(sizeof counts))
        ::_exit(4);
    char go;
    (void)::read(hold, &go, 1);
    ::_exit(0);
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
        QStringList otherLines;
        ASSERT_NO_FATAL_FAILURE(HandshakeAsNobody(other, program, otherLines));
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
// service's log, names the user in no other line but the connection's own bounded ones, and the
// log keeps its start-up lines. What the service had queued for the connection when it closed it
// fails to go, which the connection logs once.
TEST_F(ClientPipeProgramTest, FloodOfRefusedCallsKeepsTheLog)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    QProcess service;
    QString startUp;
    ASSERT_NO_FATAL_FAILURE(StartForOtherUsers(service, &startUp));
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());
    QProcess other;
    QStringList lines;
    ASSERT_NO_FATAL_FAILURE(HandshakeAsNobody(other, program, lines));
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
    const int sendFailed = text.count(QStringLiteral("PipeProtocol: Sending failed!!! (peer: user 65534, process "));
    EXPECT_LE(sendFailed, 1);
    EXPECT_EQ(2 + sendFailed, text.count(QStringLiteral("user 65534")))
        << text.split(QLatin1Char('\n')).filter(QStringLiteral("65534")).join(QLatin1Char('\n')).toStdString();
    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(10000));
    ::kill(static_cast<pid_t>(service.processId()), SIGINT);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(0, service.exitCode());
}

// Another local user reconnecting without end, on both pipes and in every way that logs: connecting
// and closing, shaking hands and closing, calling before the handshake. What all its connections
// log stays within the bound of one interval (10 lines a minute), the start-up lines stay, and the
// count of the rest names the user and its process when the service stops. Its 200 handshakes on
// the client pipe ask the update server nothing: another user's session starts no check.
TEST_F(ClientPipeProgramTest, ManyShortConnectionsOfAnotherUserKeepTheLog)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    UpdateServer updates(root_.Path());
    ASSERT_TRUE(updates.Valid());
    for (const auto& setting : {std::make_pair("UpdateServerUrl", updates.Url()),
             std::make_pair("UpdateServerCaFile", updates.CertificateFile())})
        Tovik::System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Lunetra\\Lunetra Internet"), QLatin1String(setting.first), setting.second,
            Tovik::System::REGISTRY_REDIRECTION_64);
    QProcess service;
    QString startUp;
    ASSERT_NO_FATAL_FAILURE(StartForOtherUsers(service, &startUp));

    const QByteArray client =
        QFile::encodeName(Platform::Pipes::PathOf(QLatin1String(Tovik::Communication::VozidProxy::PipeName)));
    const QByteArray troubleshooter =
        QFile::encodeName(Platform::Pipes::PathOf(QLatin1String(Tovik::Communication::TroubleshooterProxy::PipeName)));
    // The child keeps this process's session; its user is 65534, so the handshake's claims hold.
    const QByteArray handshake =
        RemoteCallFrame(1, 1, QStringLiteral("InitializeConnection"), QLatin1String(Tovik::MainService::BuildVersion),
            quint32(Platform::Sessions::ProcessSessionId()), Platform::Sessions::UserSid(65534), false);
    // Hundreds of lines without the bound (a handshake's update check logs on the update
    // manager's thread); a handshake costs the service most, so fewer of them.
    const std::vector<Round> rounds = {
        {client, QByteArray(), 100},
        {client, handshake, 200},
        {client, RemoteCallFrame(0, 0, QStringLiteral("SetAutoConnect"), true), 100},
        {troubleshooter, handshake, 100},
    };
    const QString before = log_.Text();
    QElapsedTimer flood;
    flood.start();
    const pid_t child = ConnectAsNobody(rounds);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // A few seconds here; a loaded machine may take more than one interval.
    const int intervals = 1 + int(flood.elapsed() / Tovik::System::LogRepeats::kDefaultIntervalMs);

    // Every line logged meanwhile, whatever thread wrote it, is on the connections' account, but
    // for the last few of the service's own start (its first server requests, its device search).
    const int kServiceOwnLines = 5;
    const QStringList lines = log_.Text().mid(before.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_LE(lines.size(), Tovik::System::LogRepeats::kDefaultLinesPerInterval * intervals + kServiceOwnLines)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(log_.Text().contains(startUp)) << startUp.toStdString();
    // At most the one check the interval allows (its index meta and index), by the service's timer.
    EXPECT_LE(updates.Requests().size(), 2u);

    ::kill(static_cast<pid_t>(service.processId()), SIGINT);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(0, service.exitCode());
    const QStringList counts = log_.Text()
                                   .mid(before.size())
                                   .split(QLatin1Char('\n'))
                                   .filter(QStringLiteral("Log: user 65534 (process %1): ").arg(child));
    ASSERT_GE(counts.size(), 1) << log_.Text().right(3000).toStdString();
    EXPECT_LE(counts.size(), intervals);
    EXPECT_TRUE(counts[0].contains(QStringLiteral(" more lines not logged in "))) << counts[0].toStdString();
}

// Another local user's connection that shakes hands and then sends calls (refused ones, with a
// result) as fast as the service takes them, reading no reply: the service stops reading it once
// the replies queued for it pass their bound, so it grows by no more than kGrowthKb under a flood
// of 150,000 calls, gives that back once the connection closes, and serves the console user's
// client meanwhile.
TEST_F(ClientPipeProgramTest, UnreadRepliesOfAnotherUserKeepTheServiceSmall)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    const long kGrowthKb = 32 * 1024;
    const long kAfterCloseKb = 8 * 1024;
    QProcess service;
    // Under the address sanitizer freed memory is otherwise held back for a while.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
    service.setProcessEnvironment(environment);
    QString startUp;
    ASSERT_NO_FATAL_FAILURE(StartForOtherUsers(service, &startUp));
    const qint64 pid = service.processId();
    // The console user's client: once before the measure, so that what any connection leaves
    // behind (the state it was sent, the log) counts in it; and again during the flood.
    ASSERT_NO_FATAL_FAILURE(ConnectOwnClient());
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("VozidProxy: Disconnected Vozid with session id")));
    const long before = StatusKb(pid, "VmRSS");
    ASSERT_GT(before, 0);

    QByteArray flood = RemoteCallFrame(1, 1, QStringLiteral("InitializeConnection"),
        QLatin1String(Tovik::MainService::BuildVersion), quint32(Platform::Sessions::ProcessSessionId()),
        Platform::Sessions::UserSid(65534), false);
    const QByteArray call = RemoteCallFrame(1, 2, QStringLiteral("RetrieveNetworkList"));
    const int kCalls = 150000;
    flood.reserve(flood.size() + call.size() * kCalls);
    for (int i = 0; i < kCalls; ++i)
        flood += call;
    // The peak from here on.
    {
        QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        ASSERT_TRUE(refs.open(QIODevice::WriteOnly));
        ASSERT_EQ(refs.write("5"), 1);
    }
    int report[2];
    int hold[2];
    ASSERT_EQ(0, ::pipe2(report, O_CLOEXEC));
    ASSERT_EQ(0, ::pipe2(hold, O_CLOEXEC));
    const pid_t child = HoldAsNobody(
        QFile::encodeName(Platform::Pipes::PathOf(QLatin1String(Tovik::Communication::VozidProxy::PipeName))), flood,
        report[1], hold[0]);
    ASSERT_GT(child, 0);
    ::close(report[1]);
    ::close(hold[0]);
    qint64 written = 0;
    ASSERT_EQ(long(sizeof written), ::read(report[0], &written, sizeof written));
    ::close(report[0]);
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("VozidProxy: RetrieveNetworkList refused for user 65534")));
    const long peak = StatusKb(pid, "VmHWM");
    EXPECT_LE(peak - before, kGrowthKb) << "before " << before << " kB, peak " << peak << " kB; " << written
                                        << " of " << flood.size() << " bytes written";
    std::printf("service before %ld kB, peak %ld kB; %lld of %d bytes written\n", before, peak,
        static_cast<long long>(written), flood.size());

    // The console user's client is served while the flood's connection is held.
    ASSERT_NO_FATAL_FAILURE(ConnectOwnClient());

    ASSERT_EQ(1, ::write(hold[1], "x", 1));
    ::close(hold[1]);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("VozidProxy: Disconnected Vozid with session id"), 3, ScaledWait(60000)));
    const long after = StatusKb(pid, "VmRSS");
    EXPECT_LE(after - before, kAfterCloseKb) << "before " << before << " kB, after the close " << after << " kB";
    std::printf("service after the close %ld kB\n", after);

    ::kill(static_cast<pid_t>(pid), SIGINT);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(0, service.exitCode());
}

// Eight other users holding all the connections each may hold, shaken hands and silent: they share
// what the places kept for the superuser, the service's user and the console's user leave, and the
// console user's client still connects.
TEST_F(ClientPipeProgramTest, SilentConnectionsOfEightOtherUsersLeaveThePlacesKeptForTheConsole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    QProcess service;
    QString startUp;
    ASSERT_NO_FATAL_FAILURE(StartForOtherUsers(service, &startUp));
    const QByteArray socketPath =
        QFile::encodeName(Platform::Pipes::PathOf(QLatin1String(Tovik::Communication::VozidProxy::PipeName)));
    const int kUsers = 8;
    const int perUser = Tovik::Communication::StreamProtocol::kDefaultMaxConnectionsPerUser;
    int hold[2];
    ASSERT_EQ(0, ::pipe2(hold, O_CLOEXEC));
    std::vector<pid_t> children;
    int answered = 0;
    int closed = 0;
    // One user after the other, so that the count does not depend on their race.
    for (int k = 0; k < kUsers; ++k) {
        int report[2];
        ASSERT_EQ(0, ::pipe2(report, O_CLOEXEC));
        const pid_t child = HandshakeAndHold(uid_t(65534 - k), socketPath, perUser, report[1], hold[0]);
        ::close(report[1]);
        ASSERT_GT(child, 0);
        children.push_back(child);
        int counts[2] = {0, 0};
        ASSERT_EQ(long(sizeof counts), ::read(report[0], counts, sizeof counts)) << "user " << 65534 - k;
        ::close(report[0]);
        answered += counts[0];
        closed += counts[1];
    }
    ::close(hold[0]);
    std::printf("other users' connections: %d answered, %d closed\n", answered, closed);
    EXPECT_EQ(Tovik::Communication::StreamProtocol::kDefaultMaxConnections
            - Tovik::Communication::StreamProtocol::kDefaultReservedConnections,
        answered);
    EXPECT_EQ(kUsers * perUser - answered, closed);

    ConnectOwnClient();

    // One byte for each: the children hold the pipe's writing end too.
    ASSERT_EQ(long(children.size()), ::write(hold[1], std::string(children.size(), 'x').data(), children.size()));
    ::close(hold[1]);
    for (const pid_t child : children) {
        int status = 0;
        EXPECT_EQ(child, ::waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::kill(static_cast<pid_t>(service.processId()), SIGINT);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(0, service.exitCode());
}

// Another local user's update calls, with a check due: each is refused, the two that start an
// operation are answered AccessDenied, and the update manager does nothing for them: neither the
// handshake nor the calls start a check or ask the update server. The superuser's client that
// comes next is served: its handshake starts the due check and its own check is answered.
TEST_F(ClientPipeProgramTest, AnotherUsersUpdateCallsAreRefusedAndStartNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    UpdateServer updates(root_.Path());
    ASSERT_TRUE(updates.Valid());
    const QString key = QStringLiteral("Software\\Lunetra\\Lunetra Internet");
    for (const auto& setting : {std::make_pair("UpdateServerUrl", updates.Url()),
             std::make_pair("UpdateServerCaFile", updates.CertificateFile())})
        Tovik::System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE, key, QLatin1String(setting.first),
            setting.second, Tovik::System::REGISTRY_REDIRECTION_64);
    // A manual check asks the server (not only the device), and the trigger timer stays out of it.
    for (const auto& setting : {std::make_pair("SilentUpdate", 0), std::make_pair("UpdateTriggersInterval", 100000)})
        Tovik::System::RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE, key, QLatin1String(setting.first),
            setting.second, Tovik::System::REGISTRY_REDIRECTION_64);
    QProcess service;
    QString startUp;
    ASSERT_NO_FATAL_FAILURE(StartForOtherUsers(service, &startUp));
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());

    QProcess other;
    QStringList lines;
    ASSERT_NO_FATAL_FAILURE(HandshakeAsNobody(other, program, lines));
    other.write("CheckForUpdate\nTryInstallUpdate\nDownloadUpdate:b:0\nInstallFirmwareUpdate:b:0\n"
                "ProcessUpdateInstallUserConfirmation\nCancelUpdateOperation\nProcessUpdateInstallationFailed:b:0\n"
                "ProcessExternalFirmwareUpdateInstallationFailed\nEnd\n");
    ASSERT_TRUE(WaitForLine(other, lines, QStringLiteral("CLOSED")));
    const QString before = log_.Text();
    EXPECT_EQ(lines.filter(QStringLiteral("CALL ProcessUpdateResult")),
        QStringList({QStringLiteral("CALL ProcessUpdateResult 21"), QStringLiteral("CALL ProcessUpdateResult 21")}));
    for (const char* operation : {"CheckForUpdate", "TryInstallUpdate"})
        EXPECT_TRUE(before.contains(QStringLiteral("VozidProxy: %1 refused for user 65534").arg(operation)))
            << operation;
    // The update manager's worker logs whatever starts there, unbounded.
    EXPECT_FALSE(before.contains(QStringLiteral("UpdatesManager::Invoker_RunUpdateOperation"))) << before.toStdString();
    EXPECT_FALSE(before.contains(QStringLiteral("UpdatesManager: state = "))) << before.toStdString();
    EXPECT_EQ(updates.Requests().size(), 0u);

    QProcess own;
    own.start(program.Path(),
        {QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"), QLatin1String(Tovik::MainService::BuildVersion),
            QStringLiteral("own"), QStringLiteral("own")});
    QStringList ownLines;
    ASSERT_TRUE(WaitForLine(own, ownLines, QStringLiteral("RESULT InitializeConnection")));
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("UpdatesManager: check result = ")));
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("UpdatesManager: state = UPDATES_MANAGER_STATE_Idle")))
        << log_.Text().split(QLatin1Char('\n')).filter(QStringLiteral("Update")).join('\n').toStdString();
    EXPECT_GT(updates.Requests().size(), 0u);
    own.write("CheckForUpdate\n");
    EXPECT_TRUE(WaitForLine(own, ownLines, QStringLiteral("CALL ProcessUpdateResult 0")))
        << ownLines.join('\n').toStdString();
    EXPECT_FALSE(ownLines.contains(QStringLiteral("CALL ProcessUpdateResult 21")));

    for (QProcess* client : {&other, &own}) {
        client->closeWriteChannel();
        EXPECT_TRUE(client->waitForFinished(10000));
    }
    ::kill(static_cast<pid_t>(service.processId()), SIGINT);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(0, service.exitCode());
}

// Another account's program in root's login session (a machine without logins, where both are in
// session 0), connected before root's client and closed while the emulated modem flashes the
// firmware root's client accepted: root's client gets every result of its operation and hears the
// flash's real end, never "canceled"; the other program gets none of root's results, and its close
// ends nothing. A forced check by root meanwhile is told the update runs, and the modem is flashed
// once.
TEST_F(ClientPipeProgramTest, AnotherAccountsProgramInTheSessionNeitherTakesNorEndsRootsFirmwareFlash)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    const QString key = QStringLiteral("Software\\Lunetra\\Lunetra Internet");
    // A manual check asks the (unreachable) server and then the device; no trigger runs beside it.
    for (const auto& setting : {std::make_pair("EmulationEnabled", 1), std::make_pair("SilentUpdate", 0),
             std::make_pair("UpdateTriggersInterval", 100000)})
        Tovik::System::RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE, key, QLatin1String(setting.first),
            setting.second, Tovik::System::REGISTRY_REDIRECTION_64);
    QProcess emulator;
    emulator.setProcessChannelMode(QProcess::MergedChannels);
    emulator.start(TestProgramPath(QStringLiteral("DeviceEmulator")), QStringList());
    QStringList emulatorLines;
    ASSERT_TRUE(WaitForLine(emulator, emulatorLines, QStringLiteral("Serving "))) << emulatorLines.join('\n').toStdString();
    // Long enough a download for the other program's close to come during it.
    emulator.write("set FirmwareDownloadingDuration 20\nset FirmwareInstallingDuration 4\n"
                   "set FirmwareUpdateAvailable true\n");
    ASSERT_TRUE(emulator.waitForBytesWritten(10000));
    QProcess service;
    QString startUp;
    ASSERT_NO_FATAL_FAILURE(StartForOtherUsers(service, &startUp));
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());

    QProcess other;
    QStringList otherLines;
    ASSERT_NO_FATAL_FAILURE(HandshakeAsNobody(other, program, otherLines));
    QProcess own;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VOZID_TEST_CLIENT_STATES"), QStringLiteral("1"));
    own.setProcessEnvironment(environment);
    own.start(program.Path(),
        {QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"), QLatin1String(Tovik::MainService::BuildVersion),
            QStringLiteral("own"), QStringLiteral("own")});
    QStringList ownLines;
    const auto results = [&] { return ownLines.filter(QStringLiteral("CALL ProcessUpdateResult ")).join('\n').toStdString(); };
    const auto ownWaits = [&](const char* start) {
        // The client's statistics come on all the time: the wait has a bound of its own.
        return WaitForLine(own, ownLines, QLatin1String(start), ScaledWait(60000));
    };
    ASSERT_TRUE(ownWaits("RESULT InitializeConnection")) << results();
    ASSERT_EQ(Platform::Sessions::ProcessSessionId(), Platform::Sessions::ProcessSessionId(uint32_t(other.processId())));

    // The device updates itself over the mobile connection only.
    ASSERT_TRUE(ownWaits("CALL SetState 15")) << results();
    own.write("EnterDevicePassword:s:6284\n");
    ASSERT_TRUE(ownWaits("CALL SetState 2")) << results();
    own.write("StartConnecting\n");
    ASSERT_TRUE(ownWaits("CALL SetState 8")) << results();
    own.write("CheckForUpdate\n");
    ASSERT_TRUE(ownWaits("CALL ProcessUpdateResult 11")) << results();
    own.write("InstallFirmwareUpdate:b:0\n");
    ASSERT_TRUE(ownWaits("CALL ProcessUpdateResult 13")) << results();

    // A second program of the other account makes its handshake during the flash; both end.
    QProcess late;
    QStringList lateLines;
    ASSERT_NO_FATAL_FAILURE(HandshakeAsNobody(late, program, lateLines));
    for (QProcess* client : {&other, &late}) {
        client->closeWriteChannel();
        EXPECT_TRUE(client->waitForFinished(10000));
    }
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("VozidProxy: Disconnected Vozid with session id"), 2, ScaledWait(60000)));
    own.write("TryInstallUpdate\n");
    ASSERT_TRUE(ownWaits("CALL ProcessUpdateResult 2")) << results();
    EXPECT_FALSE(ownLines.contains(QStringLiteral("CALL ProcessUpdateResult 19")))
        << "the flash ended before the other program's close: nothing was tried";
    ASSERT_TRUE(ownWaits("CALL ProcessUpdateResult 19")) << results();

    const QStringList ownResults = ownLines.filter(QStringLiteral("CALL ProcessUpdateResult "));
    EXPECT_FALSE(ownResults.contains(QStringLiteral("CALL ProcessUpdateResult 20"))) << ownResults.join('\n').toStdString();
    EXPECT_TRUE(ownResults.contains(QStringLiteral("CALL ProcessUpdateResult 0"))) << ownResults.join('\n').toStdString();
    EXPECT_EQ(1, ownResults.count(QStringLiteral("CALL ProcessUpdateResult 13"))) << ownResults.join('\n').toStdString();
    for (const char* result : {"CALL ProcessUpdateResult 0", "CALL ProcessUpdateResult 11", "CALL ProcessUpdateResult 2",
             "CALL ProcessUpdateResult 20"})
        for (const QStringList* lines : {&otherLines, &lateLines})
            EXPECT_FALSE(lines->contains(QLatin1String(result))) << result << "\n" << lines->join('\n').toStdString();
    EXPECT_EQ(1, log_.Text().count(QStringLiteral("UpdatesManager: state = UPDATES_MANAGER_STATE_DownloadingFirmware")));

    own.closeWriteChannel();
    EXPECT_TRUE(own.waitForFinished(10000));
    ::kill(static_cast<pid_t>(service.processId()), SIGINT);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(0, service.exitCode());
    emulator.write("quit\n");
    EXPECT_TRUE(emulator.waitForFinished(10000));
}

// The service run by an ordinary user where no login seat is known (over ssh, in a container):
// that user's client is the service's own account's and may change the device (here: enter the
// PIN); another user's PIN is refused, and the refusal is told to its client, which waits for an
// answer.
TEST_F(ClientPipeProgramTest, TheServicesOwnAccountMayChangeTheDeviceWithoutASeat)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run the service as another user";
    const QString serviceProgram = TestProgramPath(QStringLiteral("LunetraInternetService"));
    if (QProcess::execute(QStringLiteral("setpriv"),
            AsUser(65534) + QStringList{QStringLiteral("test"), QStringLiteral("-x"), serviceProgram})
        != 0)
        GTEST_SKIP() << "user 65534 cannot reach " << serviceProgram.toStdString();
    ASSERT_FALSE(Platform::SysInfo::SystemFileExists(QStringLiteral("run/systemd/seats/seat0")));
    // The root is the user's own, as a run's is.
    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    QDirIterator files(root_.Path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    QStringList owned{root_.Path()};
    while (files.hasNext())
        owned << files.next();
    for (const QString& path : owned)
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0) << path.toStdString();
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(QStringLiteral("setpriv"), AsUser(65534) + QStringList{serviceProgram, QStringLiteral("/APP")});
    ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready())) << log_.Text().toStdString();
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());

    const QString entered = QStringLiteral("MainService::Invoker_EnterDevicePassword(");
    QProcess own;
    QStringList ownLines;
    ASSERT_NO_FATAL_FAILURE(HandshakeAsNobody(own, program, ownLines));
    own.write("EnterDevicePassword:s:1234\nEnd\n");
    ASSERT_TRUE(WaitForLine(own, ownLines, QStringLiteral("CLOSED")));
    EXPECT_TRUE(log_.WaitFor(entered)) << log_.Text().toStdString();
    EXPECT_FALSE(ownLines.contains(QStringLiteral("CALL ProcessOperationRefused EnterDevicePassword")));

    QProcess other;
    QStringList otherLines;
    ASSERT_NO_FATAL_FAILURE(HandshakeAsNobody(other, program, otherLines, 65533));
    other.write("EnterDevicePassword:s:1234\n");
    EXPECT_TRUE(WaitForLine(other, otherLines, QStringLiteral("CALL ProcessOperationRefused EnterDevicePassword")))
        << otherLines.join('\n').toStdString();
    const QString text = log_.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("VozidProxy: EnterDevicePassword refused for user 65533")));
    EXPECT_FALSE(text.contains(QStringLiteral("VozidProxy: EnterDevicePassword refused for user 65534")));
    EXPECT_EQ(text.count(entered), 1);

    for (QProcess* client : {&other, &own}) {
        client->closeWriteChannel();
        EXPECT_TRUE(client->waitForFinished(10000));
    }
    ::kill(static_cast<pid_t>(service.processId()), SIGINT);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(0, service.exitCode());
}

namespace {

// Each call of the client pipe as the test client writes it, with arguments the service takes.
const QMap<QString, QString>& CallForms()
{
    static const QMap<QString, QString> forms = {
        {"SetAutoConnect", "SetAutoConnect:b:1"},
        {"SetLedTurnedOn", "SetLedTurnedOn:b:0"},
        {"UpdateVozidStatistics", "UpdateVozidStatistics:v:6f9619ff-8b86-d011-b42d-00c04fc964ff;en_US"},
        {"SetSilentUpdate", "SetSilentUpdate:b:0"},
        {"SetPreferWifi", "SetPreferWifi:b:1"},
        {"DownloadUpdate", "DownloadUpdate:b:0"},
        {"InstallFirmwareUpdate", "InstallFirmwareUpdate:b:0"},
        {"ProcessUpdateInstallationFailed", "ProcessUpdateInstallationFailed:b:0"},
        {"LaunchUpdaterFromService", "LaunchUpdaterFromService:sss:/tmp:setup:"},
        {"EnterDevicePassword", "EnterDevicePassword:s:1234"},
        {"ResetDevicePassword", "ResetDevicePassword:ss:12345678:1234"},
        {"ChangeDevicePassword", "ChangeDevicePassword:ss:1234:4321"},
        {"EnableDevicePassword", "EnableDevicePassword:s:1234"},
        {"DisableDevicePassword", "DisableDevicePassword:s:1234"},
        {"EnterDeviceCardUnlockCode", "EnterDeviceCardUnlockCode:s:5678"},
        {"SetConnectionModePreference", "SetConnectionModePreference:u:2"},
        {"SendNetworkMessage", "SendNetworkMessage:m"},
        {"AddNetworkMessage", "AddNetworkMessage:m"},
        {"RemoveNetworkMessage", "RemoveNetworkMessage:s:id"},
        {"UpdateNetworkMessageUnread", "UpdateNetworkMessageUnread:sb:id:0"},
        {"UpdateNetworkMessage", "UpdateNetworkMessage:m"},
        {"AddChangeNetworkProfile", "AddChangeNetworkProfile:p"},
        {"RemoveNetworkProfile", "RemoveNetworkProfile:s:p"},
        {"ActivateNetworkProfile", "ActivateNetworkProfile:s:p"},
        {"NotifyPreferredWifiNetworkAccepted", "NotifyPreferredWifiNetworkAccepted:ssss:a:b:c:d"},
        {"SetFixedPreferredAdapterId", "SetFixedPreferredAdapterId:s:eth0"},
        {"SelectNetwork", "SelectNetwork:u:7"},
    };
    return forms;
}

// Path and bytes of every file under the folder but the logs and the machine's settings, which the
// service's own timers write (traffic totals, check times), with the settings' write in progress.
QMap<QString, QByteArray> Stores(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator all(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        if (path.endsWith(QLatin1String(".log")) || path.endsWith(QLatin1String(".hive"))
            || path.contains(QLatin1String(".hive.~lunetra-write-")))
            continue;
        QFile file(path);
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
    }
    return files;
}

// A log line without its time, thread and numbers, to compare lines of different connections.
QString Shape(const QString& line)
{
    return line.section(QLatin1String("] "), 1).remove(QRegularExpression(QStringLiteral("[0-9]+"))).trimmed();
}

// The lines less one of each line of the other list (by shape).
QStringList Without(QStringList lines, const QStringList& others)
{
    for (const QString& other : others)
        for (int i = 0; i < lines.size(); ++i)
            if (Shape(lines[i]) == Shape(other)) {
                lines.removeAt(i);
                break;
            }
    return lines;
}

}

// Every call of the client pipe made by another account, one connection and account each, while the
// superuser's client is connected: a call its row keeps for accounts that may change the machine
// is refused with one line, answered exactly as the row says, and does nothing (beyond what a
// connection that calls nothing leaves: no line of its work in the service's log, nothing for the
// superuser's client, no store changed); the others are not refused.
TEST_F(ClientPipeProgramTest, AnotherAccountsCallsAreAdmittedAndAnsweredAsTheTableSays)
{
    using Tovik::Communication::VozidCallRule;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    QProcess service;
    QString startUp;
    ASSERT_NO_FATAL_FAILURE(StartForOtherUsers(service, &startUp));
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());
    QProcess own;
    own.start(program.Path(),
        {QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"), QLatin1String(Tovik::MainService::BuildVersion),
            QStringLiteral("own"), QStringLiteral("own")});
    QStringList ownLines;
    ASSERT_TRUE(WaitForLine(own, ownLines, QStringLiteral("RESULT InitializeConnection")));
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("VozidProxy: Connected Vozid with session id = ")));
    const QMap<QString, QByteArray> stores = Stores(root_.Path());
    const auto ownSoFar = [&own, &ownLines]() {
        while (own.waitForReadyRead(300))
            while (own.canReadLine())
                ownLines << QString::fromUtf8(own.readLine()).trimmed();
        return ownLines.size();
    };

    // One connection of an account of its own (the log keeps each account's first lines only):
    // what it was sent after the handshake, and what the service logged meanwhile.
    int closed = 0;
    const auto callAs = [&](uid_t uid, const QString& operation, QStringList* answers, QStringList* logged) {
        const QString before = log_.Text();
        QProcess other;
        QStringList lines;
        ASSERT_NO_FATAL_FAILURE(HandshakeAsNobody(other, program, lines, uid));
        const int handshake = lines.size();
        other.write((operation + QStringLiteral("\nEnd\n")).toUtf8());
        ASSERT_TRUE(WaitForLine(other, lines, QStringLiteral("CLOSED")));
        other.closeWriteChannel();
        EXPECT_TRUE(other.waitForFinished(10000));
        ASSERT_TRUE(log_.WaitFor(QStringLiteral("VozidProxy: Disconnected Vozid with session id"), ++closed));
        *answers = lines.mid(handshake);
        *logged = log_.Text().mid(before.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QStringList baseAnswers, baseLogged;
    int ownBefore = ownSoFar();
    ASSERT_NO_FATAL_FAILURE(callAs(59999, QString(), &baseAnswers, &baseLogged));
    ASSERT_EQ(baseAnswers, QStringList{QStringLiteral("CLOSED")});
    const QStringList baseOwn = ownLines.mid(ownBefore, ownSoFar() - ownBefore);
    ownBefore = ownLines.size();

    int walked = 0;
    for (const VozidCallRule& rule : Tovik::Communication::VozidRules::Calls()) {
        const QString name = QLatin1String(rule.name);
        if (name == QLatin1String("InitializeConnection"))
            continue;
        ++walked;
        const uid_t uid = uid_t(60000 + walked);
        QStringList answers, logged;
        ASSERT_NO_FATAL_FAILURE(callAs(uid, CallForms().value(name, name), &answers, &logged)) << rule.name;

        const bool refused = rule.caller == VozidCallRule::CALLER_MayChangeMachine;
        const QString refusal = QStringLiteral("VozidProxy: %1 refused for user %2 of session ").arg(name).arg(uid);
        QStringList expected{QStringLiteral("CLOSED")};
        if (refused && rule.refusal == VozidCallRule::REFUSAL_OperationRefused)
            expected.prepend(QStringLiteral("CALL ProcessOperationRefused ") + name);
        if (refused && rule.refusal == VozidCallRule::REFUSAL_AccessDenied)
            expected.prepend(QStringLiteral("CALL ProcessUpdateResult 21"));
        if (refused) {
            EXPECT_EQ(answers.join('|').toStdString(), expected.join('|').toStdString()) << rule.name;
        } else {
            EXPECT_EQ(answers.filter(QStringLiteral("CALL Process")).join('|').toStdString(), "") << rule.name;
        }

        EXPECT_EQ(logged.filter(refusal).size(), refused ? 1 : 0) << rule.name;
        // What an admitted call does is logged under its name (the update manager's steps, the
        // service's posted work); a refused one leaves only its refusal.
        if (refused) {
            EXPECT_EQ(Without(logged, baseLogged).filter(name).join('\n').toStdString(),
                logged.filter(refusal).join('\n').toStdString())
                << rule.name;
        }
    }
    EXPECT_EQ(walked + 1, int(Tovik::Communication::VozidRules::Calls().size()));

    // Nothing of it reached the superuser's client but what any connection of another account
    // brings about (and the traffic figures of every second), and no store changed (the usage
    // record of the one call admitted waits in memory for the next save).
    ownSoFar();
    QStringList ownDuring =
        ownLines.mid(ownBefore).filter(QRegularExpression(QStringLiteral("^CALL (?!SetNetworkStatistics)")));
    for (int i = 0; i < walked; ++i)
        ownDuring = Without(ownDuring, baseOwn);
    EXPECT_EQ(ownDuring.join('\n').toStdString(), "");
    const QMap<QString, QByteArray> after = Stores(root_.Path());
    EXPECT_EQ(QStringList(after.keys()).join(' ').toStdString(), QStringList(stores.keys()).join(' ').toStdString());
    for (auto file = stores.cbegin(); file != stores.cend(); ++file)
        EXPECT_TRUE(after.value(file.key()) == file.value()) << file.key().toStdString();

    own.closeWriteChannel();
    EXPECT_TRUE(own.waitForFinished(10000));
    ::kill(static_cast<pid_t>(service.processId()), SIGINT);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(0, service.exitCode());
}
