#include "Platform/Paths.h"
#include "Platform/Pipes.h"

#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace Platform;

namespace {

const auto kGenerous = std::chrono::seconds(20);

struct Connection
{
    std::unique_ptr<PipeStream> client;
    std::unique_ptr<PipeStream> server;
};

Connection Open(PipeListener& listener, const QString& name)
{
    Connection c;
    c.client = Pipes::Connect(name);
    EXPECT_TRUE(c.client);
    c.server = listener.Accept();
    EXPECT_TRUE(c.server);
    return c;
}

QByteArray ReadExactly(PipeStream& stream, int size)
{
    QByteArray data(size, '\0');
    int got = 0;
    while (got < size) {
        const long n = stream.Read(data.data() + got, static_cast<size_t>(size - got));
        if (n <= 0)
            break;
        got += static_cast<int>(n);
    }
    data.resize(got);
    return data;
}

class PipesTest : public RootedTest
{
};

}

TEST_F(PipesTest, NamesThatWouldLeaveThePipesFolderAreRefused)
{
    for (const char* name : {"", ".", "..", "a/b", "../escape"}) {
        PipeListener::Error error = PipeListener::NoError;
        EXPECT_FALSE(Pipes::Listen(QString::fromLatin1(name), &error)) << name;
        EXPECT_EQ(PipeListener::BadName, error) << name;
        EXPECT_FALSE(Pipes::Connect(QString::fromLatin1(name))) << name;
    }
    EXPECT_FALSE(Pipes::Listen(QStringLiteral("nul") + QChar(0) + QStringLiteral("x")));
}

TEST_F(PipesTest, ConnectWithoutServerFailsAtOnce) { EXPECT_FALSE(Pipes::Connect(QStringLiteral("Nobody_Pipe"))); }

TEST_F(PipesTest, BytesTravelBothWaysAndServerSeesPeerIdentity)
{
    PipeListener::Error error = PipeListener::CannotCreate;
    auto listener = Pipes::Listen(QStringLiteral("Test_Pipe"), &error);
    ASSERT_TRUE(listener);
    EXPECT_EQ(PipeListener::NoError, error);
    struct stat st;
    ASSERT_EQ(0, ::stat(QFile::encodeName(Pipes::PathOf(QStringLiteral("Test_Pipe"))).constData(), &st));
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(0666u, st.st_mode & 0777u);

    Connection c = Open(*listener, QStringLiteral("Test_Pipe"));
    ASSERT_TRUE(c.client && c.server);
    ASSERT_TRUE(c.client->Write("head", 4, "payload", 7));
    EXPECT_EQ(QByteArray("headpayload"), ReadExactly(*c.server, 11));
    ASSERT_TRUE(c.server->Write("back", 4));
    EXPECT_EQ(QByteArray("back"), ReadExactly(*c.client, 4));

    const PeerCredentials peer = c.server->Peer();
    EXPECT_TRUE(peer.valid);
    EXPECT_EQ(::getuid(), peer.uid);
    EXPECT_EQ(::getpid(), peer.pid);
}

TEST_F(PipesTest, LargeWriteArrivesWholeWhileReaderIsSlowerThanTheBuffer)
{
    auto listener = Pipes::Listen(QStringLiteral("Big_Pipe"));
    ASSERT_TRUE(listener);
    Connection c = Open(*listener, QStringLiteral("Big_Pipe"));
    QByteArray data(8 << 20, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 + (i >> 13));
    auto reader = std::async(std::launch::async, [&] { return ReadExactly(*c.server, data.size()); });
    EXPECT_TRUE(c.client->Write(data.constData(), 3, data.constData() + 3, static_cast<size_t>(data.size() - 3)));
    ASSERT_EQ(std::future_status::ready, reader.wait_for(kGenerous));
    EXPECT_TRUE(reader.get() == data);
}

// Many blocks, more than the kernel takes in one call and some empty, arrive whole and in order.
TEST_F(PipesTest, BlocksArriveInOrderWhateverTheirCount)
{
    auto listener = Pipes::Listen(QStringLiteral("Blocks_Pipe"));
    ASSERT_TRUE(listener);
    Connection c = Open(*listener, QStringLiteral("Blocks_Pipe"));
    QList<QByteArray> pieces;
    std::vector<PipeStream::Block> blocks;
    QByteArray expected;
    for (int i = 0; i < 3000; ++i) {
        pieces << QByteArray(i % 7 == 0 ? 0 : (i * 37) % 1000, char('a' + i % 26));
        expected += pieces.last();
    }
    for (const QByteArray& piece : pieces)
        blocks.push_back({piece.constData(), size_t(piece.size())});
    auto reader = std::async(std::launch::async, [&] { return ReadExactly(*c.server, expected.size()); });
    EXPECT_TRUE(c.client->WriteBlocks(blocks.data(), blocks.size()));
    ASSERT_EQ(std::future_status::ready, reader.wait_for(kGenerous));
    EXPECT_TRUE(reader.get() == expected);
}

TEST_F(PipesTest, StopWakesBlockedAcceptAndShutdownWakesBlockedRead)
{
    auto listener = Pipes::Listen(QStringLiteral("Stop_Pipe"));
    ASSERT_TRUE(listener);
    Connection c = Open(*listener, QStringLiteral("Stop_Pipe"));

    auto accepting = std::async(std::launch::async, [&] { return listener->Accept() == nullptr; });
    char byte;
    auto reading = std::async(std::launch::async, [&] { return c.server->Read(&byte, 1); });
    EXPECT_EQ(std::future_status::timeout, accepting.wait_for(std::chrono::milliseconds(0)));

    listener->Stop();
    c.server->Shutdown();
    ASSERT_EQ(std::future_status::ready, accepting.wait_for(kGenerous));
    EXPECT_TRUE(accepting.get());
    ASSERT_EQ(std::future_status::ready, reading.wait_for(kGenerous));
    EXPECT_EQ(0, reading.get());
    EXPECT_FALSE(listener->Accept());
    EXPECT_FALSE(c.server->Write("x", 1));
}

TEST_F(PipesTest, WritingToVanishedPeerFailsInsteadOfRaisingSigpipe)
{
    auto listener = Pipes::Listen(QStringLiteral("Gone_Pipe"));
    ASSERT_TRUE(listener);
    Connection c = Open(*listener, QStringLiteral("Gone_Pipe"));
    c.server.reset();
    const QByteArray block(64 * 1024, 'x');
    bool failed = false;
    for (int i = 0; i < 64 && !failed; ++i)
        failed = !c.client->Write(block.constData(), static_cast<size_t>(block.size()));
    EXPECT_TRUE(failed);
    char byte;
    EXPECT_EQ(0, c.client->Read(&byte, 1));
}

TEST_F(PipesTest, LeftoverSocketFileIsReplacedButLiveServerAndOtherFilesAreNot)
{
    const QString name = QStringLiteral("Stale_Pipe");
    ASSERT_TRUE(Paths::EnsureDir(Paths::PipesDir()));
    const QByteArray path = QFile::encodeName(Pipes::PathOf(name));
    {
        // A server that died without removing its socket file.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), static_cast<int>(sizeof addr.sun_path));
        std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
        ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
        ::close(fd);
    }
    auto listener = Pipes::Listen(name);
    ASSERT_TRUE(listener);
    PipeListener::Error error = PipeListener::NoError;
    EXPECT_FALSE(Pipes::Listen(name, &error));
    EXPECT_EQ(PipeListener::NameInUse, error);
    Connection c = Open(*listener, name);
    EXPECT_TRUE(c.server);

    listener.reset();
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(path)));

    QFile plain(Pipes::PathOf(QStringLiteral("Plain_File")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("keep");
    plain.close();
    EXPECT_FALSE(Pipes::Listen(QStringLiteral("Plain_File"), &error));
    EXPECT_EQ(PipeListener::CannotBind, error);
    EXPECT_EQ(4, QFileInfo(plain.fileName()).size());
}

TEST_F(PipesTest, RootLongerThanASocketAddressStillWorks)
{
    QString deep = root_.Path();
    while (deep.size() < 200)
        deep += QStringLiteral("/a_rather_long_folder_name");
    Paths::SetRoot(deep);
    const QString name = QStringLiteral("Lunetra_LunetraInternet_Service_Troubleshooter_Pipe");
    auto listener = Pipes::Listen(name);
    ASSERT_TRUE(listener);
    EXPECT_TRUE(QFileInfo::exists(Pipes::PathOf(name)));
    Connection c = Open(*listener, name);
    ASSERT_TRUE(c.client && c.server);
    ASSERT_TRUE(c.client->Write("ok", 2));
    EXPECT_EQ(QByteArray("ok"), ReadExactly(*c.server, 2));
    listener.reset();
    EXPECT_FALSE(QFileInfo::exists(Pipes::PathOf(name)));
}

TEST(LoopbackTest, ConnectsOnlyWhereSomeoneListensAndPortIsHeldOnce)
{
    auto listener = Pipes::ListenLoopback(0);
    ASSERT_TRUE(listener);
    const int port = listener->Port();
    ASSERT_NE(0, port);
    PipeListener::Error error = PipeListener::NoError;
    EXPECT_FALSE(Pipes::ListenLoopback(port, &error));
    EXPECT_EQ(PipeListener::CannotBind, error);

    auto client = Pipes::ConnectLoopback(port);
    ASSERT_TRUE(client);
    auto server = listener->Accept();
    ASSERT_TRUE(server);
    EXPECT_FALSE(server->Peer().valid);
    ASSERT_TRUE(client->Write("ab", 2, "cd", 2));
    EXPECT_EQ(QByteArray("abcd"), ReadExactly(*server, 4));

    listener->Stop();
    EXPECT_FALSE(listener->Accept());
    EXPECT_TRUE(server->Write("still", 5));
    EXPECT_EQ(QByteArray("still"), ReadExactly(*client, 5));

    // Closed again: nobody listens there any more.
    listener.reset();
    EXPECT_FALSE(Pipes::ConnectLoopback(port));
}

// Two readers taking turns: the watcher sleeps through bytes while the stream is not watched, is
// woken by them as soon as it is watched again, and each one's wake reaches only its own wait.
TEST_F(PipesTest, TurnsWakeOnlyTheReaderWhoseTurnItIs)
{
    auto listener = Pipes::Listen(QStringLiteral("Turns_Pipe"));
    ASSERT_TRUE(listener);
    Connection c = Open(*listener, QStringLiteral("Turns_Pipe"));
    ASSERT_TRUE(c.client && c.server);
    PipeStream& reader = *c.client;
    char byte = 0;
    EXPECT_EQ(PipeStream::kNothingYet, reader.TryRead(&byte, 1));
    ASSERT_TRUE(reader.EnableTurns());
    ASSERT_TRUE(reader.EnableTurns());

    reader.SetWatched(false);
    ASSERT_TRUE(c.server->Write("x", 1));
    EXPECT_EQ(PipeStream::Waited::TimedOut, reader.WaitAsWatcher(50));
    EXPECT_EQ(PipeStream::Waited::Readable, reader.WaitAsBorrower(-1));
    // The borrower's wake is not the watcher's, and the other way round.
    reader.WakeBorrower();
    EXPECT_EQ(PipeStream::Waited::TimedOut, reader.WaitAsWatcher(50));
    reader.WakeWatcher();
    EXPECT_EQ(PipeStream::Waited::Woken, reader.WaitAsWatcher(-1));
    EXPECT_EQ(PipeStream::Waited::TimedOut, reader.WaitAsWatcher(50));

    // Watched again while bytes wait: the watcher sees them at once.
    reader.SetWatched(true);
    EXPECT_EQ(PipeStream::Waited::Readable, reader.WaitAsWatcher(-1));
    EXPECT_EQ(1, reader.TryRead(&byte, 1));
    EXPECT_EQ('x', byte);
    EXPECT_EQ(PipeStream::Waited::TimedOut, reader.WaitAsWatcher(50));
    // The borrower's wake was still set: it ends the borrower's next wait, once.
    EXPECT_EQ(PipeStream::Waited::Woken, reader.WaitAsBorrower(-1));
    EXPECT_EQ(PipeStream::Waited::TimedOut, reader.WaitAsBorrower(50));

    // The peer's end wakes both, the watcher also while the stream is not watched.
    reader.SetWatched(false);
    c.server.reset();
    EXPECT_EQ(PipeStream::Waited::Readable, reader.WaitAsWatcher(20000));
    EXPECT_EQ(PipeStream::Waited::Readable, reader.WaitAsBorrower(-1));
    EXPECT_EQ(0, reader.TryRead(&byte, 1));
}
