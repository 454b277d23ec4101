#include "Communication/FrameBuffer.h"
#include "Communication/PipeProtocol.h"
#include "Communication/SocketProtocol.h"
#include "System/Assert.h"
#include "System/LogRepeats.h"

#include "Platform/Clock.h"
#include "Platform/Desktop.h"
#include "Platform/Thread.h"

#include "Frames.h"
#include "RemoteTestSupport.h"
#include "ThreadTestSupport.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <grp.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

using namespace Tovik::Communication;
using Tovik::System::Delegate;

namespace {

using MessageDelegate = Delegate<void(const QString&, ProtocolMessage&, bool&)>;

QSharedPointer<ProtocolMessage> Message(const QString& handler, const QByteArray& extra = QByteArray())
{
    auto message = QSharedPointer<ProtocolMessage>::create();
    *message << handler;
    message->AppendBuffer(extra);
    return message;
}

QByteArray Payload(const QSharedPointer<ProtocolMessage>& message)
{
    return QByteArray(message->GetBuffer(), message->GetBufferLen());
}

// One end of a link: records what arrives and each disposal (with the thread it ran on).
class Endpoint
{
public:
    explicit Endpoint(QSharedPointer<Protocol> p)
        : protocol(std::move(p))
    {
        protocol->SetDisposedDelegate(Delegate<void()>(this, &Endpoint::OnDisposed));
        protocol->MessageReceived += MessageDelegate(this, &Endpoint::OnMessage);
        protocol->Start();
    }
    ~Endpoint() { protocol.reset(); }

    void OnMessage(const QString& handler, ProtocolMessage& message, bool& handled)
    {
        if (handler == QLatin1String("Throw"))
            throw std::runtime_error("handler failed");
        if (handler == QLatin1String("Drop"))
            protocol->Disconnect();
        handled = true;
        threads.Add(Platform::Thread::CurrentName());
        // Senders fill a payload with one byte value; a mixed payload means frames interleaved.
        const QByteArray rest(message.GetBuffer(), message.GetBufferLen());
        const bool uniform = rest.isEmpty() || rest.count(rest[0]) == rest.size();
        received.Add(handler.isNull() ? QStringLiteral("<null>")
                                      : handler + QString::number(rest.size()) + (uniform ? "" : "!"));
    }
    void OnDisposed() { disposals.Add(Platform::Thread::CurrentId()); }

    QSharedPointer<Protocol> protocol;
    Recorder<QString> received; // handler name followed by the count of bytes after it
    Recorder<uint32_t> disposals;
    Recorder<QString> threads; // the name of the thread each message arrived on
};

struct PipeCase : PipeTransport
{
    static const char* ClassName() { return "PipeProtocol"; }
    static const char* KeyName() { return "pipeName"; }
};

struct SocketCase : SocketTransport
{
    static const char* ClassName() { return "SocketProtocol"; }
    static const char* KeyName() { return "port"; }
};

template <typename T> class ProtocolTest : public ListeningTest<T, Endpoint>
{
protected:
    void TearDown() override
    {
        if (listening)
            this->transport.StopListening();
        StreamProtocol::SetQueueLimits(
            StreamProtocol::kDefaultPauseQueuedBytes, StreamProtocol::kDefaultCloseQueuedBytes);
        LoggedTest::TearDown();
    }

    std::shared_ptr<Endpoint> Server(int index) { return this->Accepted(index); }
    std::unique_ptr<Endpoint> Client()
    {
        QSharedPointer<Protocol> protocol = this->transport.Connect();
        EXPECT_TRUE(protocol);
        return protocol ? std::make_unique<Endpoint>(protocol) : nullptr;
    }
    QString Logged(const char* text)
    {
        return QString::fromLatin1(T::ClassName()) + QStringLiteral(": ") + QLatin1String(text);
    }

    bool listening = true;
};

using Transports = ::testing::Types<PipeCase, SocketCase>;
TYPED_TEST_SUITE(ProtocolTest, Transports);

}

TYPED_TEST(ProtocolTest, FramesTravelBothWaysInOrderThroughEverySendForm)
{
    auto client = this->Client();
    ASSERT_TRUE(client);
    auto server = this->Server(0);
    ASSERT_TRUE(server);

    EXPECT_TRUE(client->protocol->SendMessage(Message(QStringLiteral("one"))));
    client->protocol->SendMessageAsync(Message(QStringLiteral("two"), QByteArray(3 << 20, 'x')));
    EXPECT_TRUE(client->protocol->BeginSendMessage(Message(QStringLiteral("three")))->GetResult());
    ASSERT_TRUE(server->received.WaitForCount(3));
    EXPECT_EQ((QList<QString>{QStringLiteral("one0"), QStringLiteral("two3145728"), QStringLiteral("three0")}),
        server->received.Values());

    EXPECT_TRUE(server->protocol->SendMessageW(Message(QStringLiteral("back"), "22")));
    ASSERT_TRUE(client->received.WaitForCount(1));
    EXPECT_EQ(QStringLiteral("back2"), client->received.Values().value(0));

    const QString receiveThread = QLatin1String(TypeParam::ClassName()) + QStringLiteral("::ReceiveThreadRoutine()");
    EXPECT_EQ(receiveThread, server->threads.Values().value(0));
    EXPECT_EQ(receiveThread, client->threads.Values().value(0));

    // Named pipes tell the server who the client is; TCP cannot.
    auto* stream = dynamic_cast<StreamProtocol*>(server->protocol.data());
    ASSERT_TRUE(stream);
    const Platform::PeerCredentials peer = stream->GetPeerCredentials();
    EXPECT_EQ(qstrcmp(TypeParam::ClassName(), "PipeProtocol") == 0, peer.valid);
    if (peer.valid) {
        EXPECT_EQ(::getpid(), peer.pid);
    }
    EXPECT_EQ(0, server->disposals.Count());
}

TYPED_TEST(ProtocolTest, ConcurrentSendersNeverInterleaveFramesAndKeepTheirOwnOrder)
{
    auto client = this->Client();
    ASSERT_TRUE(client);
    auto server = this->Server(0);
    const int kThreads = 4;
    const int kPerThread = 60;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Large payloads overflow the socket buffer, so direct writes end short and queue.
                const int size = (i % 5 == 0) ? 400000 + t : 10 + i;
                auto message = Message(
                    QStringLiteral("t%1_%2_").arg(t).arg(i, 3, 10, QLatin1Char('0')), QByteArray(size, char('a' + t)));
                switch ((i + t) % 3) {
                case 0:
                    client->protocol->SendMessage(message);
                    break;
                case 1:
                    client->protocol->SendMessageAsync(message);
                    break;
                default:
                    client->protocol->BeginSendMessage(message);
                    break;
                }
            }
        });
    for (auto& sender : senders)
        sender.join();
    ASSERT_TRUE(server->received.WaitForCount(kThreads * kPerThread, 60000));
    QMap<int, int> next;
    for (const QString& record : server->received.Values()) {
        ASSERT_FALSE(record.endsWith(QLatin1Char('!'))) << record.toStdString();
        const int t = record.mid(1, 1).toInt();
        const int i = record.mid(3, 3).toInt();
        ASSERT_EQ(next[t]++, i) << record.toStdString();
    }
    EXPECT_EQ(0, server->disposals.Count());
}

namespace {

// Answers "p<k>" with "p<k-1>" and 1 MiB from the receive thread, down to "p0".
struct Replier
{
    Protocol* protocol;
    void OnMessage(const QString& handler, ProtocolMessage&, bool&)
    {
        const int k = handler.startsWith(QLatin1Char('p')) ? handler.mid(1).toInt() : 0;
        if (k > 0)
            protocol->SendMessageAsync(Message(QStringLiteral("p%1").arg(k - 1), QByteArray(1 << 20, char('a' + k))));
    }
};

}

// Both ends answer from their receive threads with frames larger than the socket holds, while the
// other end sends too and another thread sends small frames: nothing waits for ever, and every frame
// arrives whole and in its sender's order.
TYPED_TEST(ProtocolTest, LargeRepliesFromBothReceiveThreadsWhileThePeerSends)
{
    auto client = this->Client();
    ASSERT_TRUE(client);
    auto server = this->Server(0);
    ASSERT_TRUE(server);
    Replier clientReplier{client->protocol.data()};
    Replier serverReplier{server->protocol.data()};
    client->protocol->MessageReceived += MessageDelegate(&clientReplier, &Replier::OnMessage);
    server->protocol->MessageReceived += MessageDelegate(&serverReplier, &Replier::OnMessage);

    const int kChains = 3;
    const int kSmall = 50;
    std::thread small([&] {
        for (int i = 0; i < kSmall; ++i)
            client->protocol->SendMessageAsync(Message(QStringLiteral("s%1_").arg(i, 3, 10, QLatin1Char('0')), "ss"));
    });
    for (int i = 0; i < kChains; ++i) {
        client->protocol->SendMessageAsync(Message(QStringLiteral("p4"), QByteArray(1 << 20, 'e')));
        server->protocol->SendMessageAsync(Message(QStringLiteral("p4"), QByteArray(1 << 20, 'e')));
    }
    small.join();
    // Each end gets p4, p2 and p0 of the other's chains and p3 and p1 of its own.
    ASSERT_TRUE(server->received.WaitForCount(5 * kChains + kSmall, 60000));
    ASSERT_TRUE(client->received.WaitForCount(5 * kChains, 60000));
    int next = 0;
    for (const QString& record : server->received.Values()) {
        ASSERT_FALSE(record.endsWith(QLatin1Char('!'))) << record.toStdString();
        if (record.startsWith(QLatin1Char('s')))
            ASSERT_EQ(QStringLiteral("s%1_2").arg(next++, 3, 10, QLatin1Char('0')), record);
        else
            ASSERT_TRUE(record.endsWith(QStringLiteral("1048576"))) << record.toStdString();
    }
    for (const QString& record : client->received.Values())
        ASSERT_TRUE(record.endsWith(QStringLiteral("1048576"))) << record.toStdString();
    EXPECT_EQ(0, server->disposals.Count());
    client->protocol->MessageReceived -= MessageDelegate(&clientReplier, &Replier::OnMessage);
    server->protocol->MessageReceived -= MessageDelegate(&serverReplier, &Replier::OnMessage);
}

namespace {

// Answers "q<k>" with "r<k>" and 4 KiB from the receive thread, as the service answers calls.
struct QueryReplier
{
    Protocol* protocol;
    void OnMessage(const QString& handler, ProtocolMessage&, bool&)
    {
        if (handler.startsWith(QLatin1Char('q')))
            protocol->SendMessageAsync(Message(QLatin1Char('r') + handler.mid(1), QByteArray(4096, 'r')));
    }
};

// The handler name of the next frame on the stream; empty at its end.
QString ReadHandlerName(Platform::PipeStream& stream)
{
    char header[4];
    for (size_t got = 0; got < sizeof header;) {
        const long n = stream.Read(header + got, sizeof header - got);
        if (n <= 0)
            return QString();
        got += size_t(n);
    }
    QByteArray payload(int(qFromLittleEndian<quint32>(header)), '\0');
    for (int got = 0; got < payload.size();) {
        const long n = stream.Read(payload.data() + got, size_t(payload.size() - got));
        if (n <= 0)
            return QString();
        got += int(n);
    }
    ProtocolMessage message(ProtocolMessage::Borrowed(), payload.constData(), payload.size());
    QString handler;
    message >> handler;
    return handler;
}

}

// A peer that sends requests and reads the replies only later: the replies queued for it pass the
// pause mark many times over, the link reads its requests in bursts, and every request gets its
// reply, in order, on the same link.
TYPED_TEST(ProtocolTest, RequestsOfAPeerThatReadsLateAllGetTheirRepliesInOrder)
{
    StreamProtocol::SetQueueLimits(16 << 10, 64 << 20);
    auto raw = this->transport.ConnectRaw();
    ASSERT_TRUE(raw);
    auto server = this->Server(0);
    ASSERT_TRUE(server);
    QueryReplier replier{server->protocol.data()};
    server->protocol->MessageReceived += MessageDelegate(&replier, &QueryReplier::OnMessage);

    const int kRequests = 3000;
    std::thread writer([&] {
        QByteArray requests;
        for (int i = 0; i < kRequests; ++i)
            requests += Frame(Payload(Message(QStringLiteral("q%1").arg(i))));
        raw->Write(requests.constData(), size_t(requests.size()));
    });
    int next = 0;
    for (; next < kRequests; ++next)
        if (ReadHandlerName(*raw) != QStringLiteral("r%1").arg(next))
            break;
    writer.join();
    EXPECT_EQ(kRequests, next);
    EXPECT_EQ(0, server->disposals.Count());
    server->protocol->MessageReceived -= MessageDelegate(&replier, &QueryReplier::OnMessage);
}

// Frames the service pushes to a peer that reads nothing: past the close mark the link is closed,
// and the rest of them go nowhere.
TYPED_TEST(ProtocolTest, PeerThatReadsNothingIsClosedOnceItsQueueIsOverTheBound)
{
    StreamProtocol::SetQueueLimits(64 << 10, 1 << 20);
    auto raw = this->transport.ConnectRaw();
    ASSERT_TRUE(raw);
    auto server = this->Server(0);
    ASSERT_TRUE(server);
    // More than the kernel's buffers of either transport take, and the bound after them.
    for (int i = 0; i < 256; ++i)
        server->protocol->SendMessageAsync(Message(QStringLiteral("push"), QByteArray(64 << 10, 'p')));
    ASSERT_TRUE(server->disposals.WaitForCount(1));
    EXPECT_EQ(1, this->Log().count(this->Logged("Frames for the peer not read over 1048576 bytes, connection closed")));
}

// Values pushed to a peer that reads late: of each kind only the newest waits, in the place of the
// first one that waited; other frames queue as they come, and so does a value once the one before
// it has begun to go out.
TYPED_TEST(ProtocolTest, PushedValuesWaitingForAPeerThatReadsLateKeepOnlyTheNewestOfEachKind)
{
    StreamProtocol::SetQueueLimits(1 << 20, 256 << 20);
    auto raw = this->transport.ConnectRaw();
    ASSERT_TRUE(raw);
    auto server = this->Server(0);
    ASSERT_TRUE(server);
    Protocol& link = *server->protocol;
    // More than the kernel's buffers of either transport take: what follows waits in the queue.
    const int kFillers = 384;
    for (int i = 0; i < kFillers; ++i)
        link.SendMessageAsync(Message(QStringLiteral("fill"), QByteArray(64 << 10, 'f')));
    for (int i = 0; i < 1000; ++i) {
        link.SendLatestAsync(Message(QStringLiteral("stat%1").arg(i), QByteArray(i % 7 * 100, 's')), QStringLiteral("stat"));
        if (i == 0)
            link.SendMessageAsync(Message(QStringLiteral("event0")));
        if (i == 500)
            link.SendLatestAsync(Message(QStringLiteral("time0")), QStringLiteral("time"));
    }
    link.SendMessageAsync(Message(QStringLiteral("event1")));
    link.SendLatestAsync(Message(QStringLiteral("time1")), QStringLiteral("time"));

    QStringList read;
    for (int i = 0; i < kFillers; ++i)
        ASSERT_EQ(QStringLiteral("fill"), ReadHandlerName(*raw)) << i;
    for (int i = 0; i < 4; ++i)
        read << ReadHandlerName(*raw);
    EXPECT_EQ((QStringList{QStringLiteral("stat999"), QStringLiteral("event0"), QStringLiteral("time1"),
                  QStringLiteral("event1")}),
        read);

    // Nothing waits now: the next value goes out, after what was sent before it.
    link.SendMessageAsync(Message(QStringLiteral("event2")));
    link.SendLatestAsync(Message(QStringLiteral("stat1000")), QStringLiteral("stat"));
    EXPECT_EQ(QStringLiteral("event2"), ReadHandlerName(*raw));
    EXPECT_EQ(QStringLiteral("stat1000"), ReadHandlerName(*raw));
    EXPECT_EQ(0, server->disposals.Count());
}

TYPED_TEST(ProtocolTest, EmptyFrameIsReportedAsCorruptedAndTheLinkStays)
{
    auto raw = this->transport.ConnectRaw();
    ASSERT_TRUE(raw);
    auto server = this->Server(0);
    const QByteArray stream = Frame(QByteArray()) + Frame(Payload(Message(QStringLiteral("after"))));
    ASSERT_TRUE(raw->Write(stream.constData(), size_t(stream.size())));
    ASSERT_TRUE(server->received.WaitForCount(2));
    EXPECT_EQ((QList<QString>{QStringLiteral("<null>"), QStringLiteral("after0")}), server->received.Values());
    EXPECT_TRUE(this->Log().contains(this->Logged("Message is corrupted!!!")));
    EXPECT_EQ(0, server->disposals.Count());
}

TYPED_TEST(ProtocolTest, PeerClosingMidFrameEndsTheLinkOnceAfterTheLastWholeFrame)
{
    auto raw = this->transport.ConnectRaw();
    ASSERT_TRUE(raw);
    auto server = this->Server(0);
    const QByteArray whole = Frame(Payload(Message(QStringLiteral("whole"))));
    const QByteArray partial = Frame(Payload(Message(QStringLiteral("partial")))).left(9);
    ASSERT_TRUE(raw->Write(whole.constData(), size_t(whole.size()), partial.constData(), size_t(partial.size())));
    raw.reset();

    ASSERT_TRUE(server->disposals.WaitForCount(1));
    EXPECT_EQ(QList<QString>{QStringLiteral("whole0")}, server->received.Values());
    EXPECT_NE(Platform::Thread::CurrentId(), server->disposals.Values().value(0));

    // A delegate set after the end runs at once, on the caller's thread.
    Recorder<uint32_t> late;
    struct LateTarget
    {
        Recorder<uint32_t>* late;
        void Run() { late->Add(Platform::Thread::CurrentId()); }
    } target{&late};
    server->protocol->SetDisposedDelegate(Delegate<void()>(&target, &LateTarget::Run));
    EXPECT_EQ(QList<uint32_t>{Platform::Thread::CurrentId()}, late.Values());

    server->protocol->Disconnect();
    server->protocol->Disconnect();
    EXPECT_EQ(1, server->disposals.Count());
}

TYPED_TEST(ProtocolTest, FrameOverTheLimitEndsOnlyThatLink)
{
    auto client = this->Client();
    ASSERT_TRUE(client);
    auto raw = this->transport.ConnectRaw();
    ASSERT_TRUE(raw);
    auto rawServer = this->Server(1);
    ASSERT_TRUE(rawServer);

    const char oversized[] = {'\xff', '\xff', '\xff', '\x7f', 'j', 'u', 'n', 'k'};
    ASSERT_TRUE(raw->Write(oversized, sizeof oversized));
    EXPECT_TRUE(ClosedByPeer(*raw));
    ASSERT_TRUE(rawServer->disposals.WaitForCount(1));
    EXPECT_TRUE(this->Log().contains(this->Logged("Frame longer than 16777216 bytes, connection closed")));

    EXPECT_TRUE(client->protocol->SendMessage(Message(QStringLiteral("still"))));
    ASSERT_TRUE(this->Server(0)->received.WaitForCount(1));
    EXPECT_EQ(0, client->disposals.Count());
}

TYPED_TEST(ProtocolTest, HandlerThatThrowsEndsItsLinkButNotTheProcessOrOtherLinks)
{
    auto failing = this->Client();
    auto healthy = this->Client();
    ASSERT_TRUE(failing && healthy);
    ASSERT_TRUE(this->links.WaitForCount(2));

    failing->protocol->SendMessageAsync(Message(QStringLiteral("Throw")));
    ASSERT_TRUE(failing->disposals.WaitForCount(1));
    EXPECT_TRUE(this->Log().contains(this->Logged("Message handler threw runtime_error, connection closed")));

    EXPECT_TRUE(this->Server(0)->disposals.WaitForCount(1));
    EXPECT_TRUE(healthy->protocol->SendMessage(Message(QStringLiteral("fine"))));
    EXPECT_TRUE(this->Server(1)->received.WaitForCount(1));
    EXPECT_EQ(0, healthy->disposals.Count());
}

TYPED_TEST(ProtocolTest, NothingRunsAfterAHandlerCondemnsTheLink)
{
    auto raw = this->transport.ConnectRaw();
    ASSERT_TRUE(raw);
    auto server = this->Server(0);
    // One write, so that the frames after the first arrive in the same reads as it.
    QByteArray stream = Frame(Payload(Message(QStringLiteral("Drop"))));
    for (int i = 0; i < 50; ++i)
        stream += Frame(Payload(Message(QStringLiteral("after"))));
    ASSERT_TRUE(raw->Write(stream.constData(), size_t(stream.size())));
    EXPECT_TRUE(ClosedByPeer(*raw));
    ASSERT_TRUE(server->disposals.WaitForCount(1));
    EXPECT_EQ(QList<QString>{QStringLiteral("Drop0")}, server->received.Values());
}

TYPED_TEST(ProtocolTest, SendingAfterTheLinkEndedFailsAndIsLogged)
{
    auto client = this->Client();
    ASSERT_TRUE(client);
    auto server = this->Server(0);
    client->protocol->Disconnect();
    client->protocol->Disconnect();
    ASSERT_TRUE(client->disposals.WaitForCount(1));
    ASSERT_TRUE(server->disposals.WaitForCount(1));

    EXPECT_FALSE(client->protocol->SendMessage(Message(QStringLiteral("late"))));
    EXPECT_FALSE(client->protocol->BeginSendMessage(Message(QStringLiteral("late")))->GetResult());
    // The server end learns of the end only when it writes.
    EXPECT_FALSE(server->protocol->SendMessage(Message(QStringLiteral("late"))));
    // Once per connection; the client's second failure is counted.
    EXPECT_EQ(2, this->Log().count(QStringLiteral("Sending failed!!!")));
    EXPECT_EQ(1, client->disposals.Count());
    client.reset();
    EXPECT_EQ(1, this->Log().count(QStringLiteral("Sending failed 1 more times on the connection")));
}

// A peer that keeps a dead connection busy gets one line with its name and one count, however many
// sends fail; what was logged before stays.
TYPED_TEST(ProtocolTest, RepeatedSendFailuresAreLoggedOnceThenCounted)
{
    TOVIK_LOG_INFO("start-up line");
    auto client = this->Client();
    ASSERT_TRUE(client);
    client->protocol->Disconnect();
    ASSERT_TRUE(client->disposals.WaitForCount(1));
    const int kSends = 5000;
    for (int i = 0; i < kSends; ++i) {
        if (i % 2 == 0)
            EXPECT_FALSE(client->protocol->SendMessage(Message(QStringLiteral("late"))));
        else
            client->protocol->SendMessageAsync(Message(QStringLiteral("late")));
    }
    client.reset();
    const QString log = this->Log();
    EXPECT_TRUE(log.contains(QStringLiteral("start-up line")));
    EXPECT_EQ(1, log.count(QStringLiteral("Sending failed!!!")));
    EXPECT_EQ(1, log.count(QStringLiteral("Sending failed 4999 more times on the connection")));
    EXPECT_LT(log.count(QLatin1Char('\n')), 50) << log.right(2000).toStdString();
    if (std::is_same<TypeParam, PipeCase>::value) {
        EXPECT_EQ(1, log.count(QStringLiteral("(peer: user %1, process %2)").arg(::geteuid()).arg(::getpid())));
    }
}

TYPED_TEST(ProtocolTest, DestroyingWithQueuedSendsDeliversThemFirst)
{
    auto client = this->Client();
    ASSERT_TRUE(client);
    auto server = this->Server(0);
    for (int i = 0; i < 200; ++i)
        client->protocol->SendMessageAsync(Message(QStringLiteral("m"), QByteArray(i, 'q')));
    client.reset();

    ASSERT_TRUE(server->disposals.WaitForCount(1));
    const QList<QString> received = server->received.Values();
    ASSERT_EQ(200, received.size());
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(QStringLiteral("m") + QString::number(i), received[i]);
}

TYPED_TEST(ProtocolTest, ListenerMisuseAssertsAndStoppingKeepsAcceptedLinks)
{
    QStringList asserts;
    Platform::Desktop::SetSink([&](const QString&, const QString& text, int) { asserts << text; });
    Tovik::System::Assert::SetEnabled(true);

    this->transport.Listen(ConnectedDelegate(this, &ListeningTest<TypeParam, Endpoint>::OnConnected));
    ASSERT_EQ(1, asserts.size());
    EXPECT_TRUE(asserts[0].contains(QStringLiteral("Unexpected condition: listeningPipes_.contains(")
        + QLatin1String(TypeParam::KeyName()) + QLatin1Char(')')));

    auto client = this->Client();
    ASSERT_TRUE(client);
    auto server = this->Server(0);
    this->transport.StopListening();
    this->listening = false;
    EXPECT_FALSE(this->transport.Connect());
    EXPECT_TRUE(client->protocol->SendMessage(Message(QStringLiteral("kept"))));
    EXPECT_TRUE(server->received.WaitForCount(1));

    this->transport.StopListening();
    Tovik::System::Assert::SetEnabled(false);
    Platform::Desktop::SetSink(nullptr);
    ASSERT_EQ(2, asserts.size());
    EXPECT_TRUE(asserts[1].contains(QStringLiteral("Unexpected condition: !listeningPipes_.contains(")
        + QLatin1String(TypeParam::KeyName()) + QLatin1Char(')')));
}

// A handler that lets go of its link's last reference on the receive thread, as an owner dropping
// its link while a reply's sender still holds it does: the link ends once, and frames that came in
// the same read are not delivered to the destroyed link.
TYPED_TEST(ProtocolTest, HandlerDroppingTheLastReferenceEndsTheLinkOnce)
{
    struct Holder
    {
        QSharedPointer<Protocol> protocol;
        Recorder<int> disposals;
        std::atomic<int> messages{0};
        void OnMessage(const QString&, ProtocolMessage&, bool& handled)
        {
            handled = true;
            ++messages;
            QSharedPointer<Protocol> last;
            last.swap(protocol);
        }
        void OnDisposed() { disposals.Add(0); }
    } holder;
    this->transport.StopListening();
    struct Accept
    {
        Holder* holder;
        Recorder<int> accepted;
        void Connected(QSharedPointer<Protocol> protocol)
        {
            // The second connection only shows that the listener has let go of the first.
            if (accepted.Count() == 0) {
                protocol->SetDisposedDelegate(Delegate<void()>(holder, &Holder::OnDisposed));
                protocol->MessageReceived += MessageDelegate(holder, &Holder::OnMessage);
                holder->protocol = protocol;
                protocol->Start();
            }
            accepted.Add(0);
        }
    } accept{&holder, {}};
    this->transport.Listen(ConnectedDelegate(&accept, &Accept::Connected));
    auto raw = this->transport.ConnectRaw();
    ASSERT_TRUE(raw);
    auto marker = this->transport.ConnectRaw();
    ASSERT_TRUE(accept.accepted.WaitForCount(2));
    QByteArray stream;
    for (int i = 0; i < 20; ++i)
        stream += Frame(Payload(Message(QStringLiteral("x"), QByteArray(100, 'x'))));
    ASSERT_TRUE(raw->Write(stream.constData(), size_t(stream.size())));
    ASSERT_TRUE(holder.disposals.WaitForCount(1));
    EXPECT_EQ(1, holder.messages.load());
    EXPECT_EQ(1, holder.disposals.Count());
}

// Peers that announce long frames and send only part of them hold no more than their user's budget
// in all; the one that holds it loses its link when the frame's time is up, and nothing stays held.
TYPED_TEST(ProtocolTest, SlowFramesStayWithinTheUsersBudgetAndEndAtTheirDeadline)
{
    // One frame's 512 KiB and the other's 256 KiB fit, two of 512 KiB do not.
    const qint64 kBudget = 800 << 10;
    struct Limits
    {
        Limits(qint64 budget)
        {
            Platform::Clock::UseSimulated(5000);
            StreamProtocol::SetBufferLimits(budget, 30000);
        }
        ~Limits()
        {
            StreamProtocol::SetBufferLimits(
                StreamProtocol::kDefaultMaxBufferedPerUser, StreamProtocol::kDefaultFrameTimeoutMs);
            Platform::Clock::UseMachine();
        }
    } limits(kBudget);
    auto first = this->transport.ConnectRaw();
    auto second = this->transport.ConnectRaw();
    ASSERT_TRUE(first && second);
    const std::shared_ptr<Endpoint> ends[] = {this->Server(0), this->Server(1)};
    QByteArray part(4, '\0');
    qToLittleEndian<quint32>(FrameBuffer::kMaxPayload, part.data());
    part += QByteArray(300 << 10, 's');
    auto writes = std::async(std::launch::async, [&] { first->Write(part.constData(), size_t(part.size())); });
    second->Write(part.constData(), size_t(part.size()));

    int refused = -1;
    for (int round = 0; refused < 0 && round < 400; ++round)
        for (int i = 0; i < 2 && refused < 0; ++i)
            if (ends[i]->disposals.WaitForCount(1, 50))
                refused = i;
    ASSERT_GE(refused, 0);
    writes.wait();
    const qint64 held = this->transport.BufferedBytes();
    EXPECT_GT(held, 0);
    EXPECT_LE(held, kBudget);
    EXPECT_TRUE(this->Log().contains(this->Logged("Frames from one user over 819200 bytes, connection closed")));

    const std::shared_ptr<Endpoint>& kept = ends[1 - refused];
    EXPECT_EQ(0, kept->disposals.Count());
    Platform::Clock::Advance(30000);
    ASSERT_TRUE(kept->disposals.WaitForCount(1));
    EXPECT_TRUE(this->Log().contains(this->Logged("Frame not whole within 30000 ms, connection closed")))
        << this->Log().toStdString();
    EXPECT_EQ(0, this->transport.BufferedBytes());
    EXPECT_TRUE(kept->received.Values().isEmpty());
}

class PipeDepartureTest : public ListeningTest<PipeCase, Endpoint>
{
protected:
    void TearDown() override
    {
        transport.StopListening();
        LoggedTest::TearDown();
    }
};

// Both ends of a link that has ended give up their sender threads at once, while their owners
// still hold them.
TEST_F(PipeDepartureTest, EndedLinksKeepNoSenderThread)
{
    const QString sender = QStringLiteral("PipeProtocol::Sender").left(15);
    const int before = ThreadNames().count(sender);
    QSharedPointer<Protocol> protocol = transport.Connect();
    ASSERT_TRUE(protocol);
    Endpoint client(protocol);
    auto server = Accepted(0);
    // A small frame goes out from the caller, so the sender threads name themselves in their own
    // time: wait for both names.
    EXPECT_TRUE(client.protocol->BeginSendMessage(Message(QStringLiteral("named")))->GetResult());
    EXPECT_TRUE(server->protocol->BeginSendMessage(Message(QStringLiteral("named")))->GetResult());
    EXPECT_TRUE(ThreadsNamedBecome(sender, before + 2)) << ThreadNames().count(sender);

    client.protocol->Disconnect();
    ASSERT_TRUE(client.disposals.WaitForCount(1));
    ASSERT_TRUE(server->disposals.WaitForCount(1));
    EXPECT_TRUE(ThreadsNamedBecome(sender, before)) << ThreadNames().count(sender);
    EXPECT_FALSE(server->protocol->SendMessage(Message(QStringLiteral("late"))));
}

// The server side of a churn of short-lived clients: each new link replaces the one before it on
// the listening thread (destroying it there, as a server that keeps one link does), and every third
// one is held only by its own disposed delegate, which lets go of it on its receive thread.
class ChurningServer
{
public:
    void OnConnected(QSharedPointer<Protocol> protocol)
    {
        protocol->MessageReceived += MessageDelegate(this, &ChurningServer::OnMessage);
        if (accepted_++ % 3 == 2) {
            auto* self = new SelfHeld{this, protocol};
            protocol->SetDisposedDelegate(Delegate<void()>(self, &SelfHeld::Release));
            protocol->Start();
            return;
        }
        protocol->SetDisposedDelegate(Delegate<void()>(this, &ChurningServer::OnDisposed));
        protocol->Start();
        QSharedPointer<Protocol> previous;
        std::lock_guard<std::mutex> guard(lock_);
        previous = std::exchange(latest_, protocol);
    }
    void OnMessage(const QString&, ProtocolMessage&, bool& handled) { handled = true; }
    void OnDisposed() { disposals.Add(0); }
    void Drop()
    {
        std::lock_guard<std::mutex> guard(lock_);
        latest_.reset();
    }

    Recorder<int> disposals;

private:
    struct SelfHeld
    {
        ChurningServer* server;
        QSharedPointer<Protocol> protocol;
        void Release()
        {
            server->OnDisposed();
            delete this;
        }
    };

    std::atomic<int> accepted_{0};
    std::mutex lock_;
    QSharedPointer<Protocol> latest_;
};

TYPED_TEST(ProtocolTest, ClientsComingAndGoingInALoopTearDownCleanly)
{
    this->transport.StopListening();
    ChurningServer server;
    this->transport.Listen(ConnectedDelegate(&server, &ChurningServer::OnConnected));
    const int kClients = 120;
    for (int i = 0; i < kClients; ++i) {
        if (i % 4 == 3) {
            // Gone before sending anything.
            ASSERT_TRUE(this->transport.ConnectRaw());
            continue;
        }
        QSharedPointer<Protocol> client = this->transport.Connect();
        ASSERT_TRUE(client);
        client->Start();
        client->SendMessageAsync(Message(QStringLiteral("hello"), QByteArray(i * 37, 'h')));
    }
    ASSERT_TRUE(server.disposals.WaitForCount(kClients, 60000)) << server.disposals.Count();
    server.Drop();
    EXPECT_EQ(kClients, server.disposals.Count());
}

class SocketProtocolTest : public LoggedTest
{
};

class PipeProtocolTest : public LoggedTest
{
};

TEST_F(PipeProtocolTest, NameThatCannotBeCreatedIsLoggedAndStaysRegistered)
{
    QStringList asserts;
    Platform::Desktop::SetSink([&](const QString&, const QString& text, int) { asserts << text; });
    Tovik::System::Assert::SetEnabled(true);
    for (const QString& name : {QStringLiteral("bad/name"), QStringLiteral("..")}) {
        PipeProtocol::StartListening(name, ConnectedDelegate());
        PipeProtocol::StopListening(name);
    }
    Tovik::System::Assert::SetEnabled(false);
    Platform::Desktop::SetSink(nullptr);
    EXPECT_TRUE(asserts.isEmpty()) << asserts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(2, Log().count(QStringLiteral("PipeProtocol: Cannot create named pipe!!!")));
}

TEST_F(SocketProtocolTest, PortHeldElsewhereIsLoggedAndLeftUnregistered)
{
    SocketTransport holder;
    auto held = Platform::Pipes::ListenLoopback(holder.port);
    ASSERT_TRUE(held);
    SocketProtocol::StartListening(holder.port, ConnectedDelegate());
    EXPECT_TRUE(Log().contains(QStringLiteral("SocketProtocol: Cannot bind a socket!!!")));

    QStringList asserts;
    Platform::Desktop::SetSink([&](const QString&, const QString& text, int) { asserts << text; });
    Tovik::System::Assert::SetEnabled(true);
    SocketProtocol::StopListening(holder.port);
    Tovik::System::Assert::SetEnabled(false);
    Platform::Desktop::SetSink(nullptr);
    EXPECT_EQ(1, asserts.size());
}

// Limits set small for a test and put back after it.
template <typename T> class LimitTest : public ListeningTest<T, Endpoint>
{
protected:
    void SetUp() override
    {
        StreamProtocol::SetConnectionLimits(3, 5, 1);
        // The per-user log bound is process-wide: an earlier case or repetition may have spent it.
        Tovik::System::LogRepeats::SetPeerLimits(
            Tovik::System::LogRepeats::kDefaultLinesPerInterval, Tovik::System::LogRepeats::kDefaultIntervalMs);
        ListeningTest<T, Endpoint>::SetUp();
    }
    void TearDown() override
    {
        this->transport.StopListening();
        StreamProtocol::SetConnectionLimits(
            StreamProtocol::kDefaultMaxConnectionsPerUser, StreamProtocol::kDefaultMaxConnections);
        LoggedTest::TearDown();
    }
};
using ConnectionLimitTest = LimitTest<PipeCase>;
using LoopbackConnectionLimitTest = LimitTest<SocketCase>;

// A loopback peer's user is unknown: however many places it finds free, it never takes one of
// those kept for the superuser, the service's own user and the console's.
TEST_F(LoopbackConnectionLimitTest, PeersOfUnknownUserStayOutOfTheKeptPlaces)
{
    StreamProtocol::SetConnectionLimits(4, 5, 2);
    std::vector<std::unique_ptr<Platform::PipeStream>> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(transport.ConnectRaw());
        ASSERT_TRUE(peers.back());
    }
    ASSERT_TRUE(links.WaitForCount(3));
    auto refused = transport.ConnectRaw();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(ClosedByPeer(*refused));
    EXPECT_EQ(3, links.Count());
    EXPECT_TRUE(Log().contains(QStringLiteral("SocketProtocol: Too many connections, connection refused")));
}

TEST_F(ConnectionLimitTest, FloodFromAnotherUserIsCappedWhileOthersAreServed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to flood as another user";
    // The flooding user must reach the pipe.
    ASSERT_EQ(0, ::chmod(QFile::encodeName(root_.Path()).constData(), 0755));
    PeerProcess flood(QStringLiteral("TestFlooder"), {root_.Path(), transport.Address(), QStringLiteral("5")});
    EXPECT_EQ(QByteArray("closed"), flood.ReadLine());
    EXPECT_EQ(QByteArray("closed"), flood.ReadLine());
    EXPECT_EQ(3, links.Count());
    EXPECT_EQ(1, Log().count(QStringLiteral("PipeProtocol: Too many connections from user 65534, connection refused")))
        << Log().toStdString();

    // Another user is still served, up to the total.
    QSharedPointer<Protocol> client = transport.Connect();
    ASSERT_TRUE(client);
    Endpoint good(std::move(client));
    auto raw = transport.ConnectRaw();
    ASSERT_TRUE(raw);
    ASSERT_TRUE(links.WaitForCount(5));
    EXPECT_TRUE(good.protocol->SendMessage(Message(QStringLiteral("served"))));
    EXPECT_TRUE(Accepted(3)->received.WaitForCount(1));
    auto refused = transport.ConnectRaw();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(ClosedByPeer(*refused));
    EXPECT_TRUE(Log().contains(QStringLiteral("PipeProtocol: Too many connections, connection refused")));

    // The flood's connections end, and their places are free again.
    flood.Kill();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Accepted(i)->disposals.WaitForCount(1));
    auto later = transport.ConnectRaw();
    ASSERT_TRUE(later);
    EXPECT_TRUE(links.WaitForCount(6));
    EXPECT_EQ(0, good.disposals.Count());
}

// Users without a kept place share what the kept places leave, however many places each may
// hold; the superuser still gets the kept ones.
TEST_F(ConnectionLimitTest, KeptPlacesStayForTheSuperuserWhileOtherUsersFillTheRest)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to flood as another user";
    StreamProtocol::SetConnectionLimits(4, 5, 2);
    ASSERT_EQ(0, ::chmod(QFile::encodeName(root_.Path()).constData(), 0755));
    PeerProcess flood(QStringLiteral("TestFlooder"), {root_.Path(), transport.Address(), QStringLiteral("5")});
    EXPECT_EQ(QByteArray("closed"), flood.ReadLine());
    EXPECT_EQ(QByteArray("closed"), flood.ReadLine());
    EXPECT_EQ(3, links.Count());
    EXPECT_EQ(1,
        Log().count(QStringLiteral(
            "PipeProtocol: Too many connections from other users, connection from user 65534 refused")));

    std::vector<std::unique_ptr<Platform::PipeStream>> own;
    for (int i = 0; i < 2; ++i) {
        own.push_back(transport.ConnectRaw());
        ASSERT_TRUE(own.back());
    }
    ASSERT_TRUE(links.WaitForCount(5));
    auto refused = transport.ConnectRaw();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(ClosedByPeer(*refused));
    EXPECT_EQ(5, links.Count());
}

namespace {

// An accepted connection that answers each "q" request with a reply of 1 KB.
class Replying
{
public:
    explicit Replying(QSharedPointer<Protocol> p)
        : protocol(std::move(p))
    {
        protocol->SetDisposedDelegate(Delegate<void()>(this, &Replying::OnDisposed));
        protocol->MessageReceived += MessageDelegate(this, &Replying::OnMessage);
        protocol->Start();
    }
    // The protocol's end waits for its receive thread, which may be recording the disposal: the
    // record must outlive it.
    ~Replying() { protocol.reset(); }

    void OnMessage(const QString& handler, ProtocolMessage&, bool& handled)
    {
        handled = true;
        if (handler == QLatin1String("q"))
            protocol->SendMessageAsync(Message(QStringLiteral("r"), QByteArray(1024, 'r')));
    }
    void OnDisposed() { disposals.Add(1); }

    QSharedPointer<Protocol> protocol;
    Recorder<int> disposals;
};

class OthersQueueTest : public ListeningTest<PipeCase, Replying>
{
protected:
    void TearDown() override
    {
        transport.StopListening();
        StreamProtocol::SetQueueLimits(
            StreamProtocol::kDefaultPauseQueuedBytes, StreamProtocol::kDefaultCloseQueuedBytes);
        LoggedTest::TearDown();
    }
};

// In a child just forked: takes the user's ids and connects to the socket at path, or ends the
// child (writing "e" to report when the connection cannot be made). Only system calls.
int ConnectAsChild(uid_t uid, const QByteArray& path, const int report[2], const int hold[2])
{
    ::close(report[0]);
    ::close(hold[1]);
    const gid_t group = gid_t(uid);
    if (::setgroups(1, &group) != 0 || ::setresgid(group, group, group) != 0 || ::setresuid(uid, uid, uid) != 0)
        ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        (void)::write(report[1], "e", 1);
        ::_exit(3);
    }
    return fd;
}

// A child of the user with a connection to the socket at path, writing the requests until the
// listener takes no more of them for a second; then it writes "w" to report ("e" when it cannot
// connect) and holds the connection, reading nothing, until the write end of hold closes. Only
// system calls after the fork.
pid_t RequestAndHold(
    uid_t uid, const QByteArray& path, const QByteArray& requests, const int report[2], const int hold[2])
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const int fd = ConnectAsChild(uid, path, report, hold);
    const timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    // A blocking send comes back short only when it timed out.
    (void)::send(fd, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL);
    if (::write(report[1], "w", 1) != 1)
        ::_exit(4);
    char end;
    (void)::read(hold[0], &end, 1);
    ::_exit(0);
}

// A child of the user connected to the socket at path that reads whatever comes once it has read
// a byte from hold: it writes "r" to report once connected and "a" once it has read expected bytes,
// and at the end "o" when the connection was still open as the write end of hold closed, or "c"
// when the listener closed it. Only system calls after the fork.
pid_t ReadEverything(uid_t uid, const QByteArray& path, quint64 expected, const int report[2], const int hold[2])
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const int fd = ConnectAsChild(uid, path, report, hold);
    char go;
    if (::write(report[1], "r", 1) != 1 || ::read(hold[0], &go, 1) != 1)
        ::_exit(3);
    pollfd polls[2] = {{fd, POLLIN, 0}, {hold[0], POLLIN, 0}};
    static char buffer[1 << 16];
    quint64 got = 0;
    const char* end = "o";
    for (;;) {
        if (::poll(polls, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            ::_exit(4);
        }
        if (polls[1].revents)
            break;
        const long n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            end = "c";
            break;
        }
        if (got < expected && (got += quint64(n)) >= expected && ::write(report[1], "a", 1) != 1)
            ::_exit(5);
    }
    ::_exit(::write(report[1], end, 1) == 1 ? 0 : 6);
}

// The next report of a child, or 0 when none comes within 20 s.
char NextReport(int fd)
{
    pollfd poll{fd, POLLIN, 0};
    char c = 0;
    while (::poll(&poll, 1, 20000) < 0 && errno == EINTR) { }
    return (poll.revents & POLLIN) && ::read(fd, &c, 1) == 1 ? c : 0;
}

// Waits for a child; another child's end interrupts the wait where a handler of SIGCHLD is
// installed (QProcess's).
void ExpectEndedWell(pid_t child)
{
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) { }
    EXPECT_EQ(child, ended) << std::strerror(errno);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}

// Another user's connection that reads nothing holds the others' queues up to their mark; a push to
// a second user's peer that reads everything, for which the mark has no room, closes the first,
// not the reader, which gets the push and every one after it.
TEST_F(OthersQueueTest, AReaderIsNotClosedForWhatAnotherLeftUnreadTheOneHoldingTheMostIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as other users";
    const qint64 others = 1 << 20;
    StreamProtocol::SetQueueLimits(128 << 10, 64 << 20, others);
    ASSERT_EQ(0, ::chmod(QFile::encodeName(root_.Path()).constData(), 0755));
    const QByteArray path = QFile::encodeName(Platform::Pipes::PathOf(transport.Address()));
    QByteArray requests;
    for (int i = 0; i < 2000; ++i)
        requests += Frame(Payload(Message(QStringLiteral("q"), QByteArray(8 << 10, 'q'))));
    int report[2];
    int hold[2];
    ASSERT_EQ(0, ::pipe2(report, O_CLOEXEC));
    ASSERT_EQ(0, ::pipe2(hold, O_CLOEXEC));
    // Users of this test alone, whose lines are all logged however often it runs.
    Tovik::System::LogRepeats::SetPeerLimits(1000, Tovik::System::LogRepeats::kDefaultIntervalMs);
    const std::shared_ptr<void> limits(nullptr, [](void*) {
        Tovik::System::LogRepeats::SetPeerLimits(
            Tovik::System::LogRepeats::kDefaultLinesPerInterval, Tovik::System::LogRepeats::kDefaultIntervalMs);
    });
    const pid_t hogChild = RequestAndHold(60011, path, requests, report, hold);
    ::close(report[1]);
    ::close(hold[0]);
    EXPECT_EQ('w', NextReport(report[0]));
    const std::shared_ptr<Replying> hog = Accepted(0);
    ASSERT_TRUE(hog);
    // Pushes it does not read either, up to the mark.
    const QSharedPointer<ProtocolMessage> push = Message(QStringLiteral("p"), QByteArray(16 << 10, 'p'));
    const qint64 weight = 4 + push->GetBufferLen() + StreamProtocol::kQueuedSendOverhead;
    while (PipeProtocol::QueuedBytes(transport.Address()) + weight <= others)
        hog->protocol->SendMessageAsync(push);
    ASSERT_GT(PipeProtocol::QueuedBytes(transport.Address()), others - weight);

    // Larger than what the socket takes at once: the rest waits in the queue.
    const QSharedPointer<ProtocolMessage> large = Message(QStringLiteral("p"), QByteArray(512 << 10, 'p'));
    const quint64 expected = 4 + quint64(large->GetBufferLen()) + 3 * (4 + quint64(push->GetBufferLen()));
    int readerReport[2];
    int readerHold[2];
    ASSERT_EQ(0, ::pipe2(readerReport, O_CLOEXEC));
    ASSERT_EQ(0, ::pipe2(readerHold, O_CLOEXEC));
    const pid_t readerChild = ReadEverything(60012, path, expected, readerReport, readerHold);
    ::close(readerReport[1]);
    ::close(readerHold[0]);
    EXPECT_EQ('r', NextReport(readerReport[0]));
    const std::shared_ptr<Replying> reader = Accepted(1);
    ASSERT_TRUE(reader);
    reader->protocol->SendMessageAsync(large);
    for (int i = 0; i < 3; ++i)
        reader->protocol->SendMessageAsync(push);
    ASSERT_EQ(1, ::write(readerHold[1], "g", 1));
    EXPECT_EQ('a', NextReport(readerReport[0])) << "the reader got every push";
    EXPECT_TRUE(hog->disposals.WaitForCount(1)) << "the one that holds the most is closed";
    EXPECT_EQ(0, reader->disposals.Count());
    EXPECT_TRUE(Log().contains(QStringLiteral("PipeProtocol: Frames for the peer not read are the most of those for "
                                              "the peers of other users, together over 1048576 bytes, connection "
                                              "closed")));
    EXPECT_TRUE(PollUntil([&] { return PipeProtocol::QueuedBytes(transport.Address()) == 0; }, 20000));

    ::close(readerHold[1]);
    EXPECT_EQ('o', NextReport(readerReport[0])) << "still open";
    ExpectEndedWell(readerChild);
    ::close(hold[1]);
    ExpectEndedWell(hogChild);
    ::close(report[0]);
    ::close(readerReport[0]);
}

// Peers of three other users, four connections each, that send requests and never read the
// replies: what is queued for them counts together and stays within the others' mark, without a
// connection closed for it, while the superuser's requests on the same listener are answered; and
// it is all given back when they go.
TEST_F(OthersQueueTest, ConnectionsOfSeveralOtherUsersShareOneQueueBound)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as other users";
    // Each connection alone could hold up to its pause mark: twelve of them more than the others'.
    const qint64 others = 1 << 20;
    StreamProtocol::SetQueueLimits(128 << 10, 64 << 20, others);
    ASSERT_EQ(0, ::chmod(QFile::encodeName(root_.Path()).constData(), 0755));
    const QByteArray path = QFile::encodeName(Platform::Pipes::PathOf(transport.Address()));
    const QByteArray request = Frame(Payload(Message(QStringLiteral("q"), QByteArray(8 << 10, 'q'))));
    QByteArray requests;
    for (int i = 0; i < 2000; ++i)
        requests += request;
    int report[2];
    int hold[2];
    ASSERT_EQ(0, ::pipe2(report, O_CLOEXEC));
    ASSERT_EQ(0, ::pipe2(hold, O_CLOEXEC));
    std::vector<pid_t> children;
    for (const uid_t uid : {60001u, 60002u, 60003u})
        for (int i = 0; i < 4; ++i)
            children.push_back(RequestAndHold(uid, path, requests, report, hold));
    ::close(report[1]);
    ::close(hold[0]);
    // Every connection's writes have stalled: its receive thread reads no more.
    QByteArray reports;
    for (char c; reports.size() < 12 && ::read(report[0], &c, 1) == 1;)
        reports += c;
    EXPECT_EQ(QByteArray(12, 'w'), reports);
    ASSERT_TRUE(links.WaitForCount(12));

    const qint64 queued = PipeProtocol::QueuedBytes(transport.Address());
    EXPECT_LE(queued, others);
    EXPECT_GE(queued, others / 4) << "the replies did not queue";
    for (const auto& link : links.Values())
        EXPECT_EQ(0, link->disposals.Count());

    QSharedPointer<Protocol> client = transport.Connect();
    ASSERT_TRUE(client);
    Endpoint root(std::move(client));
    for (int i = 0; i < 50; ++i)
        root.protocol->SendMessageAsync(Message(QStringLiteral("q")));
    EXPECT_TRUE(root.received.WaitForCount(50));

    ::close(hold[1]);
    for (const pid_t child : children) {
        int status = 0;
        // Another child's end interrupts the wait where a handler of SIGCHLD is installed (QProcess's).
        pid_t ended;
        while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) { }
        EXPECT_EQ(child, ended) << std::strerror(errno);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::close(report[0]);
    root.protocol->Disconnect();
    EXPECT_TRUE(PollUntil([&] { return PipeProtocol::QueuedBytes(transport.Address()) == 0; }, 20000));
}

TEST_F(PipeProtocolTest, ConnectionWhoseThreadsCannotStartIsClosedAndLogged)
{
    // The server runs as another user, which must reach its pipe and log.
    ASSERT_EQ(0, ::chmod(QFile::encodeName(root_.Path()).constData(), 0755));
    PeerProcess server(QStringLiteral("TestStarvedServer"), {root_.Path(), QStringLiteral("Starved_Pipe")});
    ASSERT_EQ(QByteArray("ready"), server.ReadLine());
    auto raw = Platform::Pipes::Connect(QStringLiteral("Starved_Pipe"));
    ASSERT_TRUE(raw);
    EXPECT_TRUE(ClosedByPeer(*raw));
    EXPECT_EQ(QByteArray("disposed"), server.ReadLine());
    QFile log(root_.File(QStringLiteral("starved.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("PipeProtocol: Cannot start the connection's threads, connection closed"));
}
