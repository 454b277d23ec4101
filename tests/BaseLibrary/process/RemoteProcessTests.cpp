/*
 * Plays the server against peer programs running as processes of their own, once over pipes and
 * once over sockets. Each accepted connection becomes a ServerLink, whose handlers put what the
 * peer sends into recorders. The tests wait on those recorders, because calls and disposals arrive
 * on other threads than the test's. When a connection ends, the link first gives up its protocol
 * and then records the disposal, so a recorded disposal means that the pending calls are settled.
 * Links must be disposed before they are destroyed, which the fixture sees to at the end of each
 * test.
 */
#include "Communication/RemoteInvoker.h"
#include "Communication/StreamProtocol.h"

#include "../RemoteTestSupport.h"

#include <memory>

using namespace Tovik::Communication;
using Tovik::System::Delegate;

namespace {

// The server's side of one link to a peer process.
class ServerLink : public RemoteInvoker
{
public:
    explicit ServerLink(QSharedPointer<Protocol> connection)
        : weakProtocol(connection)
    {
        // The delegate and the protocol are set before Start, since the peer may send or hang up
        // as soon as the connection runs. A link started earlier could miss its own end.
        connection->SetDisposedDelegate(Delegate<void()>(this, &ServerLink::OnDisposed));
        SetProtocol(connection);
        connection->Start();
    }

    // For the test's own reference: the link's disposal may release the protocol at any time.
    const QWeakPointer<Protocol> weakProtocol;
    Recorder<qint32> hellos;
    Recorder<qint32> sums;
    Recorder<int> disposals;

protected:
    void InitCallbacks() override
    {
        // Without an invoker the handlers run on the link's receive thread, so they must stay
        // short: a handler that blocks would hold up the frames behind it.
        RegisterCallback(QStringLiteral("Hello"), nullptr, &ServerLink::Hello);
        RegisterCallback(QStringLiteral("Sum"), nullptr, &ServerLink::Sum);
        RegisterCallback(QStringLiteral("Ping"), nullptr, &ServerLink::Ping);
    }

private:
    void Hello(qint32 pid) { hellos.Add(pid); }
    void Sum(qint32 value) { sums.Add(value); }
    // Empty on purpose of the call: the raw peer only needs the reply, as proof that the link
    // still works.
    void Ping() { }
    void OnDisposed()
    {
        // As the programs do: a broken link releases its protocol, which gives up the pending calls.
        SetProtocol(QSharedPointer<Protocol>());
        // Recorded last, so a test that has seen the disposal can check at once that GetProtocol
        // returns null.
        disposals.Add(1);
    }
};

template <typename T> class RemoteProcessTest : public ListeningTest<T, ServerLink>
{
protected:
    void TearDown() override
    {
        // Listening stops first, so that no new link joins while the loop below ends the existing
        // ones.
        this->transport.StopListening();
        // Links end before they are destroyed, so no disposal runs into a destroyed link.
        for (const auto& link : this->links.Values()) {
            // The weak reference is null when the link has already released its protocol; then
            // only the wait below remains. Otherwise the strong reference keeps the protocol alive
            // during Disconnect.
            if (QSharedPointer<Protocol> protocol = link->weakProtocol.toStrongRef())
                protocol->Disconnect();
            EXPECT_TRUE(link->disposals.WaitForCount(1));
        }
        LoggedTest::TearDown();
    }

    // Tests fetch the link of one peer before they start the next, which keeps index and process
    // paired.
    std::shared_ptr<ServerLink> Link(int index) { return this->Accepted(index); }
    std::unique_ptr<PeerProcess> StartPeer()
    {
        return std::make_unique<PeerProcess>(QStringLiteral("TestRemotePeer"),
            QStringList{this->root_.Path(), QLatin1String(T::Kind()), this->transport.Address()});
    }
    std::unique_ptr<PeerProcess> StartRawPeer(const char* fault)
    {
        return std::make_unique<PeerProcess>(QStringLiteral("TestRawPeer"),
            QStringList{this->root_.Path(), QLatin1String(T::Kind()), this->transport.Address(), QLatin1String(fault)});
    }
};

using Transports = ::testing::Types<PipeTransport, SocketTransport>;
// Each test below runs once for each of the two transports.
TYPED_TEST_SUITE(RemoteProcessTest, Transports);

}

TYPED_TEST(RemoteProcessTest, TwoProcessesCallEachOtherByNameOneWayAndWithReplies)
{
    auto peer = this->StartPeer();
    std::shared_ptr<ServerLink> link = this->Link(0);
    ASSERT_TRUE(link);
    // The two numbers are the "sent" and "succeeded" flags of the peer's "Hello" call.
    EXPECT_EQ(QByteArray("hello 1 1"), peer->ReadLine());
    ASSERT_TRUE(link->hellos.WaitForCount(1));
    const qint32 peerPid = link->hellos.Values()[0];

    auto* stream = dynamic_cast<StreamProtocol*>(link->GetProtocol());
    ASSERT_TRUE(stream);
    const Platform::PeerCredentials credentials = stream->GetPeerCredentials();
    // Checked only where the connection can name its peer. The pid it reports must be the one the
    // peer sent in "Hello", and the user is this process's own, which started the peer.
    if (credentials.valid) {
        EXPECT_EQ(peerPid, credentials.pid);
        EXPECT_EQ(::getuid(), credentials.uid);
    }

    QSharedPointer<RemoteResult<void>> added = link->Invoke<void>(QStringLiteral("Add"), qint32(2), qint32(3));
    EXPECT_TRUE(added->sent);
    EXPECT_TRUE(added->succeeded);
    link->InvokeAsync(QStringLiteral("Add"), qint32(10), qint32(20));
    // The reply to "Add" does not carry the sum: that comes back as a separate one-way "Sum" call,
    // so it has to be waited for. The peer handles "Add" on a single worker, which keeps the order
    // 2 + 3 = 5, then 10 + 20 = 30.
    ASSERT_TRUE(link->sums.WaitForCount(2));
    EXPECT_EQ((QList<qint32>{5, 30}), link->sums.Values());

    peer->Write("quit");
    EXPECT_TRUE(peer->WaitForExit());
    EXPECT_EQ(0, peer->ExitCode());
    EXPECT_TRUE(link->disposals.WaitForCount(1));
}

TYPED_TEST(RemoteProcessTest, PendingCallOfAKilledPeerCompletesWithoutSuccess)
{
    auto peer = this->StartPeer();
    std::shared_ptr<ServerLink> link = this->Link(0);
    ASSERT_TRUE(link);
    ASSERT_EQ(QByteArray("hello 1 1"), peer->ReadLine());

    // "Hold" never returns in the peer, so no reply can complete the call before the kill.
    QSharedPointer<RemoteAsyncResult<void>> held = link->BeginInvoke<void>(QStringLiteral("Hold"));
    EXPECT_TRUE(held->sent);
    EXPECT_FALSE(held->IsCompleted());
    peer->Kill();

    ASSERT_TRUE(link->disposals.WaitForCount(1));
    EXPECT_TRUE(held->IsCompleted());
    EXPECT_FALSE(held->succeeded);
    EXPECT_EQ(nullptr, link->GetProtocol());
    // With the protocol gone, a new call reports that it was not sent instead of waiting for a
    // reply.
    EXPECT_FALSE(link->Invoke<void>(QStringLiteral("Add"), qint32(1), qint32(1))->sent);
}

TYPED_TEST(RemoteProcessTest, PeerKilledMidFrameEndsTheLinkExactlyOnce)
{
    auto raw = this->StartRawPeer("mid-frame");
    std::shared_ptr<ServerLink> link = this->Link(0);
    ASSERT_TRUE(link);
    // The peer prints "ready" after it has written the first 20 bytes of a "Sum" frame, so the
    // kill leaves the server with a started frame that must never run.
    ASSERT_EQ(QByteArray("ready"), raw->ReadLine());
    raw->Kill();
    ASSERT_TRUE(link->disposals.WaitForCount(1));
    // The protocol was released and destroyed on its own receive thread; nothing runs twice.
    EXPECT_EQ(nullptr, link->GetProtocol());
    EXPECT_EQ(0, link->sums.Count());
    EXPECT_EQ(1, link->disposals.Count());
}

TYPED_TEST(RemoteProcessTest, FaultyPeerEndsOnlyItsOwnLinkWhileOthersAreServed)
{
    auto good = this->StartPeer();
    std::shared_ptr<ServerLink> goodLink = this->Link(0);
    ASSERT_TRUE(goodLink);
    ASSERT_EQ(QByteArray("hello 1 1"), good->ReadLine());

    // A frame whose content cannot be read as a message costs only that frame, and the link lives
    // on. A frame that is too long, or a readable message with a wrong kind, name, argument or
    // reply id, ends the link.
    const struct
    {
        const char* fault;
        const char* outcome;
        const char* logged;
    } cases[] = {
        {"oversized", "closed", "Protocol: Frame longer than 16777216 bytes, connection closed"},
        {"garbage-kind", "closed", "ServerLink: Incorrect remote call kind!!!"},
        {"garbage-name", "alive", "Protocol: Message is corrupted!!!"},
        {"unknown-operation", "closed", "ServerLink: Callback for NoSuchOperation not found!!!"},
        {"short-arguments", "closed", "ServerLink: Cannot deserialize callback for Sum!!! Data: 2 bytes"},
        {"empty", "alive", "Protocol: Message is corrupted!!!"},
        {"unknown-reply", "closed", "ServerLink: Request with ID = 99 not found!!!"},
    };
    int index = 0;
    for (const auto& c : cases) {
        auto raw = this->StartRawPeer(c.fault);
        // Link 0 belongs to the good peer, so the index is raised first and the raw peers get 1 to
        // 7.
        std::shared_ptr<ServerLink> rawLink = this->Link(++index);
        ASSERT_TRUE(rawLink) << c.fault;
        EXPECT_EQ(QByteArray(c.outcome), raw->ReadLine()) << c.fault;
        EXPECT_TRUE(this->Log().contains(QLatin1String(c.logged))) << c.fault;
        EXPECT_TRUE(raw->WaitForExit()) << c.fault;
        // The raw peer exits in either case, so even a surviving link ends here. Only then is the
        // number of recorded sums final.
        ASSERT_TRUE(rawLink->disposals.WaitForCount(1)) << c.fault;
        // A link that survives runs the calls after the fault; a condemned one runs none of them.
        EXPECT_EQ(qstrcmp(c.outcome, "alive") == 0 ? 50 : 0, rawLink->sums.Count()) << c.fault;
    }

    // After all the faults the first link must still answer: 4 + 5 = 9, with no disposal recorded.
    QSharedPointer<RemoteResult<void>> added = goodLink->Invoke<void>(QStringLiteral("Add"), qint32(4), qint32(5));
    EXPECT_TRUE(added->succeeded);
    ASSERT_TRUE(goodLink->sums.WaitForCount(1));
    EXPECT_EQ(9, goodLink->sums.Values()[0]);
    EXPECT_EQ(0, goodLink->disposals.Count());
}
