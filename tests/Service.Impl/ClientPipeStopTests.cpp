#include "RelayTestSupport.h"

#include <thread>

using Tovik::Communication::VozidProxy;

namespace {

class ClientPipeStopTest : public RelayTest
{
};

}

// Senders hold their snapshot of the clients while they hold locks of their own (the update
// manager's, the service object's), which an operation of a client may be waiting for. When the
// stop has dropped that client's connection, a snapshot may hold its last reference: letting go
// of it must not wait for the operation, or sender and operation wait for each other.
TEST_F(ClientPipeStopTest, ASenderLetsGoOfADroppedConnectionWithoutWaitingForItsOperation)
{
    RecordingModem* modem = Modem();
    ASSERT_NE(modem, nullptr);
    Gate sendMayGo;
    modem->heldSends = &sendMayGo;
    // However the test ends, the send goes on.
    struct Resume
    {
        RecordingModem* modem;
        Gate& gate;
        ~Resume()
        {
            gate.Open();
            modem->heldSends = nullptr;
        }
    } resume{modem, sendMayGo};
    const std::unique_ptr<PipeClient> client = Connect({QStringLiteral("SendNetworkMessage:m")});
    // The operation runs on the connection's receive thread and waits in the modem's send.
    ASSERT_TRUE(modem->sendsHeld.WaitFor(1, ScaledWait(30000)));
    QList<QSharedPointer<VozidProxy>> snapshot = VozidProxy::Snapshot();
    ASSERT_EQ(snapshot.size(), 1);
    VozidProxy* connection = snapshot.first().data();

    std::atomic<bool> stopped{false};
    std::thread stop([&stopped] {
        VozidProxy::StopListening();
        stopped = true;
    });
    // Until the stop has let go of the connection, or has taken its link away and waits.
    PollUntil([&] { return stopped || connection->GetProtocol() == nullptr; }, ScaledWait(20000));

    // The sender's lock is what the operation waits for: the gate opens once the sender has let go,
    // or after a while, so that a sender that waits fails the test instead of hanging it.
    Gate released;
    std::thread sender([&snapshot, &released] {
        snapshot.clear();
        released.Open();
    });
    const bool letGo = released.Wait(ScaledWait(5000));
    sendMayGo.Open();
    sender.join();
    stop.join();
    EXPECT_TRUE(letGo) << "letting go of the connection waited for its operation";
}
