#include "EventWaits.h"
#include "LinkFixture.h"
#include "RemoteCallFrames.h"

#include "Communication/RemoteInvoker.h"
#include "Communication/StreamProtocol.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"

#include "Platform/Clock.h"
#include "Platform/Pipes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace Tovik;
using Tovik::Communication::RemoteInvoker;
using Tovik::Communication::ServiceProxy;
using Tovik::Communication::StreamProtocol;

namespace {

template <typename... A> QByteArray Call(const char* name, const A&... args)
{
    return RemoteCallFrame(Communication::REMOTE_CALL_KIND_Async, 0, QLatin1String(name), args...);
}

// Without running the event loop: the receive thread's work is seen in the GUI invoker's queue.
template <typename Condition> bool Until(Condition condition) { return PollUntil(condition, 60000); }

// The service's end of the pipe as bytes, for what a broken or hostile service writes.
class RawServiceTest : public LinkTest
{
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        const QString pipe = QStringLiteral("RawService_") + QUuid::createUuid().toString(QUuid::Id128);
        ServiceProxy::SetPipeName(pipe);
        ServiceProxy::SetServiceUserId(::geteuid());
        ServiceProxy::SetEvents(&events_);
        listener_ = Platform::Pipes::Listen(pipe);
        ASSERT_TRUE(listener_);
    }
    void TearDown() override
    {
        if (stream_)
            stream_->Shutdown();
        if (writer_.joinable())
            writer_.join();
        ServiceProxy::TryDisconnect();
        stream_.reset();
        listener_.reset();
        LinkTest::TearDown();
    }

    // Connected, with the client's handshake answered.
    void Connect()
    {
        ServiceProxy::TryConnect(true);
        ASSERT_TRUE(Connected());
        stream_ = listener_->Accept();
        ASSERT_TRUE(stream_);
        RemoteCallHead call;
        ASSERT_TRUE(ReadRemoteCall(*stream_, &call));
        ASSERT_EQ(call.name, QStringLiteral("InitializeConnection"));
        Send(RemoteCallFrame(Communication::REMOTE_CALL_KIND_Response, call.id, call.name));
    }
    void Send(const QByteArray& bytes) { ASSERT_TRUE(stream_->Write(bytes.constData(), size_t(bytes.size()))); }
    // Writes on a thread of its own, which may wait for the client to read.
    void SendFromWriter(const QByteArray& bytes)
    {
        writer_ = std::thread([this, bytes] { written_ = stream_->Write(bytes.constData(), size_t(bytes.size())); });
    }

    RecordingEvents events_;
    std::unique_ptr<Platform::PipeListener> listener_;
    std::unique_ptr<Platform::PipeStream> stream_;
    std::thread writer_;
    std::atomic<bool> written_{false};
};

}

// A mirrored value the GUI has not taken yet is replaced by the newer one; a state machine's
// changes are each shown and logged, in order.
TEST_F(RawServiceTest, MirroredValuesNotYetShownGiveWayToNewerOnes)
{
    Connect();
    log_.Clear();
    const int kRounds = 500;
    QByteArray calls;
    for (int i = 0; i < kRounds; ++i) {
        calls += Call("SetDeviceName", QStringLiteral("name %1").arg(i));
        calls += Call("SetState", Network::STATE(i % 2 == 0 ? 4 : 5));
    }
    calls += Call("SetPhoneNumber", QStringLiteral("done"));
    Send(calls);
    // One queued name and one number, and every state.
    ASSERT_TRUE(Until([&] { return invoker_->Backlog() >= size_t(kRounds + 2); })) << invoker_->Backlog();
    ASSERT_TRUE(WaitFor([&] { return Property("PhoneNumber") == QVariant(QStringLiteral("done")); }));

    EXPECT_EQ(Property("TrayDeviceName"), QVariant(QStringLiteral("name %1").arg(kRounds - 1)));
    EXPECT_EQ(1, Changed().count(QStringLiteral("TrayDeviceName")));
    EXPECT_EQ(kRounds, Changed().count(QStringLiteral("MainState")));
    EXPECT_EQ(kRounds, Log().count(QStringLiteral("ServiceProxy::SetState(")));
    EXPECT_EQ(Property("MainState"), QVariant(5));
}

// A service that sends calls faster than the GUI thread runs them is read only as fast as the GUI
// runs them: the queue stops at its bound and the service's writes wait. Nothing is lost.
TEST_F(RawServiceTest, FloodIsReadNoFasterThanTheGuiRunsIt)
{
    Connect();
    const int kCalls = 20000;
    QByteArray flood;
    for (int i = 0; i < kCalls; ++i)
        flood += Call("ProcessNetworkMessageRemoved", QString::number(i));
    flood += Call("SetPhoneNumber", QStringLiteral("done"));
    SendFromWriter(flood);

    // The GUI thread runs nothing meanwhile. A look of a tenth of a second after the bound is
    // reached: without it the reading would run on.
    ASSERT_TRUE(Until([&] { return invoker_->Backlog() > RemoteInvoker::kMaxBacklog; })) << invoker_->Backlog();
    size_t highest = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
         std::chrono::steady_clock::now() < until;)
        highest = std::max(highest, invoker_->Backlog());
    EXPECT_EQ(RemoteInvoker::kMaxBacklog + 1, highest);
    EXPECT_FALSE(written_);

    ASSERT_TRUE(WaitFor([&] { return Property("PhoneNumber") == QVariant(QStringLiteral("done")); }));
    writer_.join();
    EXPECT_TRUE(written_);
    EXPECT_EQ(kCalls, events_.Names().count(QStringLiteral("ProcessNetworkMessageRemoved")));
    EXPECT_TRUE(Connected());
}

// Large calls are bounded by their bytes as well: a few hundred of them would otherwise fill the
// client's memory long before the bound on calls.
TEST_F(RawServiceTest, LargeCallsAreReadNoFurtherThanTheByteBound)
{
    Connect();
    // Each call carries one MiB of UTF-16 text.
    const int kCalls = 64;
    const QString text(512 * 1024, QLatin1Char('x'));
    QByteArray flood;
    for (int i = 0; i < kCalls; ++i)
        flood += Call("ProcessNetworkMessageRemoved", text);
    flood += Call("SetPhoneNumber", QStringLiteral("done"));
    SendFromWriter(flood);

    const size_t kBound = RemoteInvoker::kMaxBacklogBytes / (1 << 20);
    ASSERT_TRUE(Until([&] { return invoker_->Backlog() >= kBound; })) << invoker_->Backlog();
    size_t highest = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
         std::chrono::steady_clock::now() < until;)
        highest = std::max(highest, invoker_->Backlog());
    EXPECT_EQ(kBound, highest);
    EXPECT_FALSE(written_);

    ASSERT_TRUE(WaitFor([&] { return Property("PhoneNumber") == QVariant(QStringLiteral("done")); }));
    writer_.join();
    EXPECT_EQ(kCalls, events_.Names().count(QStringLiteral("ProcessNetworkMessageRemoved")));
    EXPECT_TRUE(Connected());
}

// While the GUI runs nothing and the client awaits the answer to its handshake, the answer is still
// read behind calls that fill the queue; the calls read meanwhile wait without growing the queue
// past its bound, and all of them run in order once the GUI runs again.
TEST_F(RawServiceTest, AnAwaitedReplyIsReadPastAFullQueueWithoutQueuingMore)
{
    ServiceProxy::TryConnect(true);
    ASSERT_TRUE(Connected());
    stream_ = listener_->Accept();
    ASSERT_TRUE(stream_);
    RemoteCallHead handshake;
    ASSERT_TRUE(ReadRemoteCall(*stream_, &handshake));
    // Each call carries one MiB of UTF-16 text: half as many again as the queue takes.
    const size_t kBound = RemoteInvoker::kMaxBacklogBytes / (1 << 20);
    const int kCalls = int(kBound * 3 / 2);
    const QString text(512 * 1024, QLatin1Char('x'));
    QByteArray flood;
    for (int i = 0; i < kCalls; ++i)
        flood += Call("ProcessNetworkMessageRemoved", text);
    flood += RemoteCallFrame(Communication::REMOTE_CALL_KIND_Response, handshake.id, handshake.name);
    flood += Call("SetPhoneNumber", QStringLiteral("done"));
    SendFromWriter(flood);

    // Everything is read, the answer with it; the queue holds no more than it may meanwhile.
    ASSERT_TRUE(Until([&] { return written_.load(); }));
    size_t highest = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
         std::chrono::steady_clock::now() < until;)
        highest = std::max(highest, invoker_->Backlog());
    EXPECT_LE(highest, kBound + 1);

    ASSERT_TRUE(WaitFor([&] { return Property("PhoneNumber") == QVariant(QStringLiteral("done")); }));
    EXPECT_EQ(kCalls, events_.Names().count(QStringLiteral("ProcessNetworkMessageRemoved")));
    EXPECT_TRUE(Connected());
}

// A list of many small messages weighs what its messages hold once read, several times its bytes
// on the wire: calls that came in far fewer bytes than the bound stop the reading all the same.
TEST_F(RawServiceTest, ListsOfSmallMessagesAreWeighedByWhatTheyHoldOnceRead)
{
    Connect();
    QVector<QSharedPointer<Network::Message>> messages;
    for (int i = 0; i < 4000; ++i) {
        const QSharedPointer<Network::Message> message(new Network::Messages::IncomingSimpleSmsMessage());
        message->SetAddress(QString::number(i));
        messages << message;
    }
    const QByteArray call = Call("UpdateNetworkMessages", messages);
    const int kCalls = 30;
    ASSERT_LT(qint64(call.size()) * kCalls, qint64(RemoteInvoker::kMaxBacklogBytes) / 2);
    QByteArray flood;
    for (int i = 0; i < kCalls; ++i)
        flood += call;
    flood += Call("SetPhoneNumber", QStringLiteral("done"));
    SendFromWriter(flood);

    // Either the queue is full by its weight, and then nothing more is read, or all went in.
    ASSERT_TRUE(Until([&] { return written_ || invoker_->BacklogBytes() > RemoteInvoker::kMaxBacklogBytes; }));
    EXPECT_FALSE(written_);
    EXPECT_LT(invoker_->Backlog(), size_t(kCalls) / 2);

    ASSERT_TRUE(WaitFor([&] { return Property("PhoneNumber") == QVariant(QStringLiteral("done")); }));
    writer_.join();
    EXPECT_EQ(kCalls, events_.Names().count(QStringLiteral("UpdateNetworkMessages")));
}

// A frame that begins and never ends holds the link only until the frame deadline: then the
// service shows as stopped, and nothing of the frame has run.
TEST_F(RawServiceTest, HalfSentFrameEndsTheLinkAtTheFrameDeadline)
{
    Connect();
    Platform::Clock::UseSimulated(1000);
    const QByteArray frame = Call("SetPhoneNumber", QStringLiteral("never"));
    Send(frame.left(frame.size() - 3));
    // The deadline runs from the moment the client has read the beginning, which this thread does
    // not see: the clock moves on by whole deadlines until the link ends.
    for (int i = 0; i < 10 && Connected(); ++i) {
        Platform::Clock::Advance(StreamProtocol::kDefaultFrameTimeoutMs);
        SpinUntil([] { return !Connected(); }, 1000);
    }
    EXPECT_FALSE(Connected());
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(1); }));
    EXPECT_TRUE(Log().contains(
        QStringLiteral("Frame not whole within %1 ms, connection closed").arg(StreamProtocol::kDefaultFrameTimeoutMs)))
        << Log().toStdString();
    EXPECT_FALSE(Property("PhoneNumber").isValid());
}
