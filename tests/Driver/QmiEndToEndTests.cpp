// The connection manager's QMI connector against the simulated modem through the miniport: the
// control device's socket, a service file handed out by it and the driver's QMI transport.
#include "DriverHarness.h"

#include "ConnectorEvents.h"

extern "C" {
#include "lunetra_devsock.h"
}

#include "Network/Private/Facilities/QmiManager.h"
#include "Platform/Paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using Tovik::Network::Private::Facilities::QmiManager;

namespace {

const char AdapterId[] = "{6B2E1D22-0000-4000-8000-00000000B002}";

class QmiEndToEndTest : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        Platform::Paths::SetRoot(root_.Path());
        // the connector waits on real time; the driver's QMI time-outs follow it here
        LkClockUseMachine();
    }
    void TearDown() override
    {
        manager_.reset();
        DriverTest::TearDown();
    }

    static bool Until(const std::function<bool()>& done) { return PollUntil(done); }

    std::unique_ptr<QmiManager> manager_;
    EventLog events_;
};

TEST_F(QmiEndToEndTest, TheConnectorStartsAndStopsADataSessionThroughTheServiceFile)
{
    SetString(1, "NetCfgInstanceId", AdapterId);
    NDIS_STATUS status;
    LkNdisAdapter* a = Add(1, Modem(USB_MODEM_CDC), &status);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    EXPECT_EQ(std::string("\\DosDevices\\Global\\") + AdapterId + "_1", GetString(1, "UWDeviceControlFile"));
    EXPECT_NE(0, Context(a)->QmiClientId) << "the driver holds a WDS client of its own";

    manager_ = std::make_unique<QmiManager>(AdapterId);
    events_.Attach(*manager_);
    ASSERT_TRUE(Until([&] { return manager_->IsInitialized(); }));
    manager_->SetPdpContextParameters("IP", "internet");
    ASSERT_TRUE(manager_->Connect());
    ASSERT_TRUE(events_.WaitFor("Connected"));
    EXPECT_TRUE(manager_->IsConnected());

    ASSERT_TRUE(manager_->Disconnect());
    ASSERT_TRUE(events_.WaitFor("Disconnected"));
    EXPECT_FALSE(manager_->IsConnected());
}

TEST_F(QmiEndToEndTest, RemovingTheAdapterUnderAConnectedClientEndsItsServiceFile)
{
    SetString(1, "NetCfgInstanceId", AdapterId);
    NDIS_STATUS status;
    LkNdisAdapter* a = Add(1, Modem(USB_MODEM_CDC), &status);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    manager_ = std::make_unique<QmiManager>(AdapterId);
    events_.Attach(*manager_);
    ASSERT_TRUE(Until([&] { return manager_->IsInitialized(); }));
    ASSERT_TRUE(manager_->Connect());
    ASSERT_TRUE(events_.WaitFor("Connected"));

    // halt waits for the service file's handle, which the socket's end gives back
    LkNdisRemoveAdapter(a);
    adapters_.clear();
    EXPECT_EQ(0, LkDevicesRegistered());
}

}
