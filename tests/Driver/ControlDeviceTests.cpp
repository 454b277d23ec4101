// The adapter's control devices at the request level: handing out service files, their reads and
// writes with the QMUX header added and removed by the driver, and the control file's queries.
#include "DriverHarness.h"
#include "TestPrograms.h"

extern "C" {
#include "uw_qmux.h"
}

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const char AdapterId[] = "{0C0E3A10-0000-4000-8000-0000000000C1}";

class ControlDeviceTest : public DriverTest
{
protected:
    LkNdisAdapter* Start(uint32_t clients = 16)
    {
        SetString(1, "NetCfgInstanceId", AdapterId);
        SetDword(1, "MPNumClients", clients);
        NDIS_STATUS status;
        LkNdisAdapter* a = Add(1, Modem(USB_MODEM_CDC), &status);
        EXPECT_EQ(NDIS_STATUS_SUCCESS, status);
        return a;
    }

    std::vector<ClientFile*> Files(LkNdisAdapter* a) { return Devices(Context(a)); }

    // Hands out and opens a WDS service file over the control file (left open).
    ClientFile* OpenServiceFile(LkNdisAdapter* a)
    {
        std::vector<ClientFile*> files = Files(a);
        EXPECT_EQ(STATUS_SUCCESS, Call(files[0], IRP_MJ_CREATE));
        EXPECT_EQ(STATUS_SUCCESS, Call(files[0], IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_SERVICE_FILE, {1}, 261));
        EXPECT_EQ(STATUS_SUCCESS, Call(files[1], IRP_MJ_CREATE));
        return files[1];
    }

    NTSTATUS Call(ClientFile* f, UCHAR major, ULONG code = 0, std::vector<UCHAR> in = {}, ULONG out = 0,
        std::vector<UCHAR>* reply = nullptr)
    {
        LayerRequest r;
        r.Send(f->DeviceObject, major, 0, code, in.data(), ULONG(in.size()), out, true);
        NTSTATUS status = r.Wait();
        if (reply)
            reply->assign(r.buffer.begin(), r.buffer.begin() + r.irp->IoStatus.Information);
        return status;
    }
};

// A WDS get-packet-service-status request as a client writes it: the service message alone.
const std::vector<UCHAR> StatusRequest = {0x00, 0x07, 0x00, 0x22, 0x00, 0x00, 0x00};

TEST_F(ControlDeviceTest, AServiceFileIsHandedOutOpenedOnceAndCarriesServiceMessages)
{
    LkNdisAdapter* a = Start();
    std::vector<ClientFile*> files = Files(a);
    ASSERT_EQ(16u, files.size());
    ClientFile* control = files[0];
    ClientFile* service = files[1];
    EXPECT_EQ(std::string("\\DosDevices\\Global\\") + AdapterId + "_1", GetString(1, "UWDeviceControlFile"));
    EXPECT_EQ(STATUS_UNSUCCESSFUL, Call(service, IRP_MJ_CREATE)) << "not handed out yet";

    ASSERT_EQ(STATUS_SUCCESS, Call(control, IRP_MJ_CREATE));
    std::vector<UCHAR> name;
    ASSERT_EQ(STATUS_SUCCESS, Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_SERVICE_FILE, {1}, 261, &name));
    EXPECT_EQ(std::string(AdapterId) + "_2", std::string(name.begin(), name.end()));
    EXPECT_EQ(STATUS_UNSUCCESSFUL, Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_CLIENT_ID, {}, 1));

    ASSERT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_CREATE));
    EXPECT_EQ(STATUS_DEVICE_BUSY, Call(service, IRP_MJ_CREATE));
    std::vector<UCHAR> id;
    ASSERT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_CLIENT_ID, {}, 1, &id));
    ASSERT_EQ(1u, id.size());
    EXPECT_NE(0, id[0]);
    EXPECT_NE(Context(a)->QmiClientId, id[0]) << "the driver's own client is another";

    EXPECT_EQ(STATUS_UNSUCCESSFUL, Call(service, IRP_MJ_WRITE, 0, std::vector<UCHAR>(6, 0)));
    LayerRequest small;
    small.Send(service->DeviceObject, IRP_MJ_READ, 0, 0, nullptr, 0, 10, true);
    EXPECT_EQ(STATUS_PENDING, small.returned);
    LayerRequest write;
    write.Send(service->DeviceObject, IRP_MJ_WRITE, 0, 0, StatusRequest.data(), ULONG(StatusRequest.size()), 0, true);
    EXPECT_EQ(STATUS_SUCCESS, write.Wait());
    EXPECT_EQ(7u, write.irp->IoStatus.Information);
    EXPECT_EQ(STATUS_BUFFER_TOO_SMALL, small.Wait()) << "the reply is longer than 10 bytes";
    std::vector<UCHAR> reply;
    ASSERT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_READ, 0, {}, 64, &reply)) << "the reply was kept";
    UwQmiMessage m;
    ASSERT_TRUE(UwQmiParse(UW_QMI_SERVICE_WDS, reply.data(), reply.size(), &m));
    EXPECT_EQ(2, m.Flags & 6);
    EXPECT_EQ(0x0022, m.MessageId);
    EXPECT_EQ(7, m.TransactionId);

    LayerRequest waiting;
    waiting.Send(service->DeviceObject, IRP_MJ_READ, 0, 0, nullptr, 0, 64, true);
    EXPECT_EQ(STATUS_PENDING, waiting.returned);
    EXPECT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_CLEANUP));
    EXPECT_EQ(STATUS_CANCELLED, waiting.Wait());
    EXPECT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_CLOSE));
    EXPECT_EQ(0, service->ClientId) << "released with the modem";
    EXPECT_EQ(0, service->InUse);
    EXPECT_EQ(STATUS_SUCCESS, Call(control, IRP_MJ_CLOSE));
}

TEST_F(ControlDeviceTest, TheControlFileAnswersItsQueriesAndRefusesWhatItCannotGive)
{
    LkNdisAdapter* a = Start(1);
    std::vector<ClientFile*> files = Files(a);
    ASSERT_EQ(1u, files.size());
    ClientFile* control = files[0];
    ASSERT_EQ(STATUS_SUCCESS, Call(control, IRP_MJ_CREATE));
    EXPECT_EQ(STATUS_UNSUCCESSFUL, Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_SERVICE_FILE, {1}, 261))
        << "no service file to hand out";
    EXPECT_EQ(STATUS_INVALID_PARAMETER, Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_SERVICE_FILE, {}, 261));

    std::vector<UCHAR> version;
    ASSERT_EQ(STATUS_SUCCESS, Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_VERSION_INFO, {1}, 8, &version));
    ASSERT_EQ(8u, version.size()) << "four words, no label";
    EXPECT_TRUE(version[0] || version[2]) << "the modem listed WDS";
    EXPECT_EQ(STATUS_INVALID_PARAMETER, Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_VERSION_INFO, {0xFF}, 8));
    EXPECT_EQ(STATUS_INVALID_PARAMETER, Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_SERVICE_VERSION, {1}, 3));
    EXPECT_EQ(STATUS_UNSUCCESSFUL, Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_MEID, {}, 32));
    EXPECT_EQ(STATUS_UNSUCCESSFUL, Call(control, IRP_MJ_DEVICE_CONTROL, 0x222FFF, {}, 4));

    // the previous debug value comes back only into an output with room for it
    std::vector<UCHAR> previous;
    ASSERT_EQ(STATUS_SUCCESS,
        Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_SET_DEBUG_MASK, {0x03, 0, 0x12, 0}, 4, &previous));
    EXPECT_EQ(4u, previous.size());
    ASSERT_EQ(STATUS_SUCCESS,
        Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_SET_DEBUG_MASK, {0x05, 0, 0x34, 0}, 0, &previous));
    EXPECT_TRUE(previous.empty()) << "no output asked for";
    EXPECT_EQ(0x00340005u, Context(a)->UwDriverDebugMask);
    EXPECT_EQ(5u, Context(a)->DebugLevel);

    // a notification request waits for the adapter to go away
    LayerRequest notify, second;
    notify.Send(control->DeviceObject, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UWDEV_WAIT_NOTIFY, nullptr, 0, 4, true);
    EXPECT_EQ(STATUS_PENDING, notify.returned);
    second.Send(control->DeviceObject, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UWDEV_WAIT_NOTIFY, nullptr, 0, 4, true);
    EXPECT_EQ(STATUS_UNSUCCESSFUL, second.Wait());
    EXPECT_EQ(2u, UwGetU32(second.buffer.data()));
    // The removal waits for the layer's dispatch thread, which may be pausing on the clock after a
    // response read that the removal made fail (the driver's own set-up still reads replies on a
    // busy machine); the halt's quiescence polls run in real time as well.
    LkClockUseMachine();
    LkNdisSurpriseRemove(a);
    EXPECT_EQ(STATUS_UNSUCCESSFUL, Call(control, IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_VERSION_INFO, {1}, 8))
        << "a closing file takes only close, cleanup and the debug mask";
    EXPECT_EQ(STATUS_SUCCESS, Call(control, IRP_MJ_CLEANUP));
    EXPECT_EQ(STATUS_SUCCESS, Call(control, IRP_MJ_CLOSE));
    LkNdisRemoveAdapter(a);
    adapters_.clear();
    EXPECT_EQ(STATUS_SUCCESS, notify.Wait());
    EXPECT_EQ(1, notify.calls);
    EXPECT_EQ(1u, UwGetU32(notify.buffer.data()));
}

TEST_F(ControlDeviceTest, SixFailedSendsAreToleratedAndTheSeventhStopsTheWriterUntilClose)
{
    UsbModem* modem = nullptr;
    SetString(1, "NetCfgInstanceId", AdapterId);
    NDIS_STATUS status;
    modem = Modem(USB_MODEM_CDC);
    LkNdisAdapter* a = Add(1, modem, &status);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    ClientFile* service = OpenServiceFile(a);
    std::vector<ClientFile*> files = Files(a);
    // The stalls count every control request: the set-up that the driver goes on with after the
    // adapter is up (its IPv6 client) must not take one of them.
    ASSERT_TRUE(WaitSetUpDone(Context(a), modem));

    UsbModemInjectFault(modem, USB_FAULT_STALL, 7);
    for (int i = 1; i <= 7; ++i) {
        LayerRequest write;
        write.Send(
            service->DeviceObject, IRP_MJ_WRITE, 0, 0, StatusRequest.data(), ULONG(StatusRequest.size()), 0, true);
        NTSTATUS result = write.Wait();
        EXPECT_FALSE(NT_SUCCESS(result)) << "send " << i;
        EXPECT_NE(STATUS_CANCELLED, result) << "send " << i << " completes with the layer's status";
        EXPECT_EQ(7u, write.irp->IoStatus.Information);
    }
    EXPECT_EQ(STATUS_CANCELLED, Call(service, IRP_MJ_WRITE, 0, StatusRequest)) << "the writer stopped";

    // closing and handing the file out again starts a fresh writer
    EXPECT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_CLOSE));
    ASSERT_EQ(STATUS_SUCCESS, Call(files[0], IRP_MJ_DEVICE_CONTROL, IOCTL_UW_GET_SERVICE_FILE, {1}, 261));
    ASSERT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_CREATE));
    EXPECT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_WRITE, 0, StatusRequest));
    EXPECT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_CLOSE));
    EXPECT_EQ(STATUS_SUCCESS, Call(files[0], IRP_MJ_CLOSE));
}

TEST_F(ControlDeviceTest, AClientThatNeverReadsKeepsOnlyTheNewestReplies)
{
    LkNdisAdapter* a = Start();
    std::vector<ClientFile*> files = Files(a);
    ClientFile* service = OpenServiceFile(a);
    // the replies arrive on the control thread: kept or dropped, each is counted once
    auto arrived = [&] {
        KIRQL irql;
        KeAcquireSpinLock(&service->FileLock, &irql);
        const long n = service->RxCount + service->RxDropped;
        KeReleaseSpinLock(&service->FileLock, irql);
        return n;
    };
    auto waitFor = [&](long n) { return PollUntil([&] { return arrived() >= n; }, ScaledWait(10000)); };
    // The modem buffers at most 64 unfetched replies and drops the oldest beyond that, so the
    // requests go in small batches, each one answered before the next.
    const int sent = MP_RX_QUEUE_MAX + 6, batch = 10;
    bool answered = true;
    for (int i = 1; i <= sent && answered; ++i) {
        std::vector<UCHAR> request = StatusRequest;
        request[1] = UCHAR(i); // the transaction id tells the replies apart
        EXPECT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_WRITE, 0, request));
        if (i % batch == 0 || i == sent)
            answered = waitFor(i);
    }
    EXPECT_TRUE(answered) << arrived() << " of " << sent << " replies arrived";
    EXPECT_EQ(sent - MP_RX_QUEUE_MAX, service->RxDropped);
    std::vector<UCHAR> reply;
    int first = 0, count = 0, last = 0;
    while (answered && last != sent && count < MP_RX_QUEUE_MAX) {
        UwQmiMessage m;
        if (Call(service, IRP_MJ_READ, 0, {}, 64, &reply) != STATUS_SUCCESS
            || !UwQmiParse(UW_QMI_SERVICE_WDS, reply.data(), reply.size(), &m)) {
            ADD_FAILURE() << "reply " << count + 1 << " unreadable";
            break;
        }
        if (!first)
            first = m.TransactionId;
        last = m.TransactionId;
        ++count;
    }
    EXPECT_EQ(sent - MP_RX_QUEUE_MAX + 1, first) << "the oldest were dropped";
    EXPECT_EQ(sent, last);
    EXPECT_EQ(MP_RX_QUEUE_MAX, count);
    // closed whatever happened above: halt waits for open files
    EXPECT_EQ(STATUS_SUCCESS, Call(service, IRP_MJ_CLOSE));
    EXPECT_EQ(STATUS_SUCCESS, Call(files[0], IRP_MJ_CLOSE));
}

}
