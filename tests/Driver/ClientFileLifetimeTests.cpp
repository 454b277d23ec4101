// A client file removed while the control channel's messages are being handed to the files: the
// delivery that had already picked the file finishes on it, and the file is freed only then.
#include "DriverHarness.h"

extern "C" {
#include "uw_qmux.h"
}

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class ClientFileLifetimeTest : public DriverTest
{
};

std::vector<UCHAR> QosMessage(UCHAR clientId, UCHAR flags)
{
    UCHAR buffer[64];
    UwQmiWriter w;
    UwQmiBegin(&w, buffer, sizeof buffer, 0x80, UW_QMI_SERVICE_QOS, clientId, flags, 7, 0x0001);
    const UCHAR value[2] = {0, 0};
    UwQmiAddTlv(&w, 0x02, value, 2);
    return std::vector<UCHAR>(buffer, buffer + UwQmiEnd(&w));
}

TEST_F(ClientFileLifetimeTest, FilesRemovedWhileRepliesAndIndicationsAreDeliveredAreFreedAfterTheDelivery)
{
    SetString(1, "NetCfgInstanceId", "{5A0E3A10-0000-4000-8000-0000000000E1}");
    UsbModem* modem = Modem(USB_MODEM_CDC);
    NDIS_STATUS status;
    AdapterContext* c = Context(Add(1, modem, &status));
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    ASSERT_TRUE(WaitSetUpDone(c, modem));

    const UCHAR clientId = 0x70; // one the modem never hands out
    const std::vector<UCHAR> reply = QosMessage(clientId, 0x02);
    const std::vector<UCHAR> indication = QosMessage(UW_QMI_BROADCAST, 0x04);
    std::atomic<bool> stop{false};
    WaitableCounter rounds;
    std::thread deliverer([&] {
        while (!stop) {
            MPDeliverToFiles(c, reply.data(), ULONG(reply.size()));
            MPDeliverToFiles(c, indication.data(), ULONG(indication.size()));
            rounds.Increment();
        }
    });
    long reached = 0;
    for (int i = 0; i < 2000; ++i) {
        ClientFile* f = MPCreateInternalFile(c, MP_FILE_QOS);
        if (!f)
            break;
        KIRQL irql;
        KeAcquireSpinLock(&g_mp.GlobalLock->Lock, &irql);
        f->ServiceType = UW_QMI_SERVICE_QOS;
        f->ClientId = clientId;
        KeReleaseSpinLock(&g_mp.GlobalLock->Lock, irql);
        // removed while the deliverer is in its next rounds, often between picking the file and
        // queueing on it
        const bool delivered = rounds.WaitFor(rounds.Value() + 2, ScaledWait(10000));
        KeAcquireSpinLock(&f->FileLock, &irql);
        reached += f->RxCount + f->RxDropped > 0;
        KeReleaseSpinLock(&f->FileLock, irql);
        MPDeregisterControlDevices(c, f, nullptr);
        if (!delivered)
            break;
    }
    stop = true;
    deliverer.join();
    EXPECT_EQ(2000, reached) << "every file got the messages meant for it while it was listed";
}

} // namespace
