// The miniport's entry, registry parameters, USB start on each descriptor set, the layer's IRP
// dispatch, the URB time-out and the control channel, over the simulated modem.
#include "DriverHarness.h"

extern "C" {
#include "uw_interrupt.h"
#include "uw_qmux.h"
}

#include <cstring>

// Each row pairs a registry value with the offset of the context field it ends up in, so a single
// loop can compare them all after initialisation. Rows with set false write nothing and expect the
// default. 0xFFFFFFFF for MPMaxDataSends must give the upper limit 100; read as a signed number it
// would be -1 and fall to the lower end instead. VlanId shows the opposite case, a value that
// passes through unclamped.
TEST_F(DriverTest, RegistryValuesTakeTheirDefaultsAndAreClampedAsUnsignedNumbers)
{
    struct Case
    {
        const char* name;
        bool set;
        uint32_t value;
        // The loop below reads the field through a ULONG pointer, so only fields 32 bits wide may
        // be listed here. A narrower one would be compared together with its neighbours' bytes.
        size_t field;
        ULONG expected;
    } cases[] = {
        {"MPMaxDataSends", true, 0xFFFFFFFFu, offsetof(AdapterContext, MPMaxDataSends), 100},
        {"MPMaxDataReceives", false, 0, offsetof(AdapterContext, MPMaxDataReceives), 40},
        {"MPMaxCtrlSends", true, 0, offsetof(AdapterContext, MPMaxCtrlSends), 1},
        {"MPCtrlSendSize", false, 0, offsetof(AdapterContext, MPCtrlSendSize), 1024},
        {"MPMaxCtrlReceives", true, 7, offsetof(AdapterContext, MPMaxCtrlReceives), 7},
        {"MPCtrlReceiveSize", true, 70000, offsetof(AdapterContext, MPCtrlReceiveSize), 65535},
        {"MPLLHeaderBytes", true, 2000, offsetof(AdapterContext, MPLLHeaderBytes), 1024},
        {"UwDriverDebugMask", true, 0x00120003, offsetof(AdapterContext, UwDriverDebugMask), 0x00120003},
        {"MPNumClients", true, 300, offsetof(AdapterContext, MPNumClients), 255},
        {"MPReconfigDelay", true, 0, offsetof(AdapterContext, ReconfigDelay), 200},
        {"VlanId", true, 0xFFFFFFFFu, offsetof(AdapterContext, VlanId), 0xFFFFFFFFu},
        {"MPQosPendingPackets", false, 0, offsetof(AdapterContext, MPQosPendingPackets), 4},
        {"UWDevDisableQoS", true, 7, offsetof(AdapterContext, UWDevDisableQoS), 3},
        {"UWDevDisableIPMode", true, 5, offsetof(AdapterContext, UWDevDisableIPMode), 1},
        {"UWDriverTLPSize", true, 40000, offsetof(AdapterContext, UWDriverTLPSize), 32768},
        {"UWMPEnableTLP", false, 0, offsetof(AdapterContext, UWMPEnableTLP), 1},
        {"UWMPEnableMBIMUL", true, 0, offsetof(AdapterContext, UWMPEnableMBIMUL), 0},
        {"UWMPEnableMBIMDL", true, 9, offsetof(AdapterContext, UWMPEnableMBIMDL), 1},
    };
    // The values must be in the key before Add, because the driver reads its parameters while the
    // adapter initialises.
    for (const Case& c : cases)
        if (c.set)
            SetDword(1, c.name, c.value);
    SetString(1, "NetCfgInstanceId", "{0F2E8B1C-0000-4000-8000-00000000A001}");
    NDIS_STATUS status;
    LkNdisAdapter* a = Add(1, Modem(USB_MODEM_CDC), &status);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    AdapterContext* ctx = Context(a);
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, *reinterpret_cast<ULONG*>(reinterpret_cast<char*>(ctx) + c.field)) << c.name;
    EXPECT_EQ(1, ctx->AggregatedUplink) << "7 is clamped to 3, which aggregates the uplink";
    // One registry value feeds three fields: 0x00120003 is kept whole in UwDriverDebugMask, its
    // low part gives level 3, and the rest gives the mask 0x00120000.
    EXPECT_EQ(3u, ctx->DebugLevel);
    EXPECT_EQ(0x00120000u, ctx->DebugMask);
    ASSERT_NE(nullptr, ctx->NetCfgInstanceId.Buffer);
    EXPECT_STREQ("{0F2E8B1C-0000-4000-8000-00000000A001}", ctx->NetCfgInstanceId.Buffer);

    // an empty key: exactly the defaults, no aggregation
    LkNdisAdapter* b = Add(2, Modem(USB_MODEM_CDC), &status);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    const AdapterContext* d = Context(b);
    EXPECT_EQ(5u, d->MPMaxDataSends);
    EXPECT_EQ(4096u, d->MPCtrlReceiveSize);
    EXPECT_EQ(16u, d->MPNumClients);
    // A missing value and a zero are different cases: without MPReconfigDelay the delay is 500,
    // while the 0 written for the first adapter was raised to 200.
    EXPECT_EQ(500u, d->ReconfigDelay);
    EXPECT_EQ(6000u, d->UWDriverTLPSize);
    EXPECT_EQ(0, d->AggregatedUplink);
    EXPECT_EQ(nullptr, d->NetCfgInstanceId.Buffer);
}

// This goes round the harness's Add, which would create the key, and leaves ConfigurationKey null
// so that opening the configuration fails.
TEST_F(DriverTest, AnAdapterKeyThatCannotBeOpenedIsLoggedAndFailsTheParameters)
{
    LkNdisAdapterOptions o{};
    o.LowerDevice = UsbModemBusDevice(Modem(USB_MODEM_CDC));
    NDIS_STATUS status;
    LkNdisAdapter* a = LkNdisAddAdapter(&o, &status);
    // The adapter is recorded by hand although its initialisation failed, since TearDown removes
    // only what is in this list.
    adapters_.push_back(a);
    EXPECT_EQ(STATUS_UNSUCCESSFUL, status);
    // The parameters are read a second time into a zeroed context owned by the test, because the
    // fields filled before the failure have to be looked at afterwards. A nonzero field can then
    // only come from that call.
    AdapterContext ctx{};
    EXPECT_EQ(STATUS_UNSUCCESSFUL, ReadAdapterParameters(a, a, &ctx));
    ULONG code, values[4], count;
    ASSERT_EQ(1, LkNdisErrorLogEntries(a, &code, values, &count));
    EXPECT_EQ(0xC0001391u, code);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(ULONG(NDIS_STATUS_FAILURE), values[0]);
    EXPECT_EQ(163u, values[1]);
    EXPECT_EQ(0x52455755u, values[2]);
    EXPECT_EQ(40u, ctx.MPMaxDataReceives) << "preset before the key is opened";
}

// Each row pushes the values past a different end of their ranges. In the first, 0 retries become
// 6 and 1 buffer becomes 2; in the second, 5000 retries become 1000, 64 buffers become 50 and a
// transfer size of 100000 becomes 32768. The third has retries and buffers in range, which stay as
// given, and a transfer size of 2000, which is raised to 4096.
TEST_F(DriverTest, VendorConfigurationIsClampedAndTheDriverVersionWritten)
{
    struct Case
    {
        uint32_t retries, l2, config, xfer;
        bool xferSet;
        ULONG wantRetries, wantL2, wantXfer;
        USHORT wantMinIn;
    } cases[] = {
        {0, 1, 0, 0, false, 6, 2, 4096, 64},
        {5000, 64, 0x70, 100000, true, 1000, 50, 32768, 4096},
        {20, 8, 0x10, 2000, true, 20, 8, 4096, 1600},
    };
    int n = 1;
    for (const Case& c : cases) {
        // Each case has its own key n, so a value written for one cannot leak into the next. The
        // first case depends on its transfer size being absent, not merely small.
        SetDword(n, "UWDriverRetriesOnError", c.retries);
        SetDword(n, "UWDriverL2Buffers", c.l2);
        SetDword(n, "UWDriverConfig", c.config);
        if (c.xferSet)
            SetDword(n, "UWDriverMaxPipeXferSize", c.xfer);
        NDIS_STATUS status;
        LkNdisAdapter* a = Add(n, Modem(USB_MODEM_BULK_ONLY), &status);
        ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
        const VendorConfig& v = Layer(a)->Config;
        EXPECT_EQ(c.wantRetries, v.NumOfRetriesOnError) << n;
        EXPECT_EQ(c.wantL2, v.NumberOfL2Buffers) << n;
        EXPECT_EQ(c.wantXfer, v.MaxPipeXferSize) << n;
        EXPECT_EQ(c.wantMinIn, v.MinInPktSize) << n;
        // Both flags are expected to be 1 for all three values of UWDriverConfig, so they do not
        // vary with the configurations tried here.
        EXPECT_EQ(1, v.UseMultiReads);
        EXPECT_EQ(1, v.UseMultiWrites);
        // Neither the test nor the harness writes DriverVersion, so the text read back must have
        // been put there by the driver during initialisation.
        EXPECT_EQ("1.0.4.1", GetString(n, "DriverVersion"));
        ++n;
    }
}

// One adapter is started per descriptor set and the layer's choices are compared with the row. The
// adapters stay loaded side by side until TearDown, so later rows also start while earlier ones
// are running.
TEST_F(DriverTest, StartsOnEveryDescriptorSetWithItsPipesAndClass)
{
    struct Case
    {
        UsbModemKind kind;
        UCHAR type, data, control, ecm;
        // The ECM row expects -1, distinct from the 1 of the other rows, because no DTR request
        // may reach that modem.
        int dtr;
    } cases[] = {
        {USB_MODEM_CDC, 1, 1, 0, 0, 1},
        {USB_MODEM_BULK_ONLY, 2, 0, UW_NO_PIPE, 0, 1},
        {USB_MODEM_ECM, 1, 1, 0, 1, -1},
        {USB_MODEM_COMPOSITE, 1, 1, 0, 0, 1},
    };
    int n = 1;
    for (const Case& c : cases) {
        // Remote wakeup is switched on in the simulated device so that the layer has something to
        // clear, which the RemoteWakeupCleared check below relies on. The lambda must not capture
        // anything, as Modem takes a plain function pointer.
        UsbModem* modem = Modem(c.kind, [](UsbModemOptions* o) { o->RemoteWakeup = 1; });
        NDIS_STATUS status;
        LkNdisAdapter* a = Add(n++, modem, &status);
        ASSERT_EQ(NDIS_STATUS_SUCCESS, status) << c.kind;
        UwDeviceExtension* x = Layer(a);
        EXPECT_EQ(c.type, x->DeviceType) << c.kind;
        EXPECT_EQ(c.data, x->DataInterface) << c.kind;
        EXPECT_EQ(c.control, x->ControlInterface) << c.kind;
        EXPECT_EQ(c.ecm, x->EcmMode) << c.kind;
        // The state is masked first, so other bits may be set without failing the check, but both
        // of these must be.
        EXPECT_EQ(UW_STARTED | UW_STATE_OPENED, x->State & (UW_STARTED | UW_STATE_OPENED)) << c.kind;
        // The pipe is found by way of the layer's own interface and pipe indices, so a wrong index
        // shows up here. Address 0x02 has bit 7 clear, which in USB marks an OUT endpoint.
        EXPECT_EQ(0x02, x->Interfaces[x->DataInterface]->Pipes[x->BulkOutIndex].EndpointAddress) << c.kind;
        // The inner comparison yields true when the flag agrees with the kind: MdlmMatch must be 0
        // for the bulk-only modem and 1 for the other three.
        EXPECT_EQ(1, x->MdlmMatch == (c.kind != USB_MODEM_BULK_ONLY)) << c.kind;
        UsbModemStats stats;
        UsbModemGetStats(modem, &stats);
        EXPECT_EQ(c.dtr, stats.Dtr) << "DTR raised after open, never in ECM mode: " << c.kind;
        EXPECT_EQ(1, stats.RemoteWakeupCleared) << c.kind;
        EXPECT_EQ(NDIS_STATUS_MEDIA_DISCONNECT, LkNdisMediaStatus(a));
        EXPECT_EQ(ULONG(NDIS_ATTRIBUTE_DESERIALIZE | NDIS_ATTRIBUTE_SURPRISE_REMOVE_OK), LkNdisAttributeFlags(a));
    }
}

// Each case spoils either the descriptors, through adjust, or the transfers, through fault, and
// must end in the same failure status. The two key lengths, 0 and 17, miss the accepted range from
// either side.
TEST_F(DriverTest, DevicesTheLayerCannotUseFailInitialisationAndLeaveNothingBehind)
{
    struct Case
    {
        const char* what;
        void (*adjust)(UsbModemOptions*);
        UsbModemFault fault;
    } cases[] = {
        {"two configurations", [](UsbModemOptions* o) { o->NumConfigurations = 2; }, USB_FAULT_NONE},
        {"control packet size 12", [](UsbModemOptions* o) { o->MaxPacketSize0 = 12; }, USB_FAULT_NONE},
        {"device key of 17 bytes",
            [](UsbModemOptions* o) {
                o->MdlmDetail[0] = 0x3;
                o->MdlmDetail[1] = 0x2;
                o->DeviceKeyLength = 17;
            },
            USB_FAULT_NONE},
        {"device key of 0 bytes",
            [](UsbModemOptions* o) {
                o->MdlmDetail[0] = 0x3;
                o->MdlmDetail[1] = 0x2;
                o->DeviceKeyLength = 0;
            },
            USB_FAULT_NONE},
        {"device gone", nullptr, USB_FAULT_GONE},
        {"stalled control pipe", nullptr, USB_FAULT_STALL},
    };
    int n = 1;
    for (const auto& c : cases) {
        UsbModem* modem = Modem(USB_MODEM_CDC, c.adjust);
        // The fault has to be in place before Add, since the descriptors are read during
        // initialisation.
        UsbModemInjectFault(modem, c.fault, -1);
        NDIS_STATUS status;
        Add(n++, modem, &status);
        EXPECT_EQ(STATUS_UNSUCCESSFUL, status) << c.what;
        // The pool is checked while the failed adapter is still in the harness's list, so the
        // memory must have been given back by the failing initialisation itself and not by the
        // later removal.
        EXPECT_EQ(0, LkPoolOutstanding(LkTag("UWAC"))) << c.what;
        EXPECT_EQ(0, LkPoolOutstanding(LkTag("UWCL"))) << c.what;
    }
    // Threads begun by a failed start may still be on their way out, so their end is waited for
    // rather than expected at once.
    EXPECT_TRUE(LkWaitForThreadsToEnd(10000));
}

// The bad descriptors cost only the MDLM match: the adapter still starts, with the same device
// type 1 that an intact CDC modem gets.
TEST_F(DriverTest, MalformedDescriptorsAreWalkedOnlyAsFarAsTheyReach)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    UsbModemInjectFault(modem, USB_FAULT_MALFORMED_DESCRIPTORS, -1);
    NDIS_STATUS status;
    LkNdisAdapter* a = Add(1, modem, &status);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    EXPECT_EQ(0, Layer(a)->MdlmMatch) << "an MDLM descriptor too short for its GUID never matches";
    EXPECT_EQ(1, Layer(a)->DeviceType);
}

TEST_F(DriverTest, MediumSlotsAndAddressesFollowTheAdapterOrderAndTheDriverKey)
{
    const NDIS_MEDIUM media[] = {NdisMediumWan, NdisMedium802_5, NdisMedium802_3};
    NDIS_STATUS status;
    LkNdisAdapter* first = Add(1, Modem(USB_MODEM_CDC), &status, nullptr, media, 3);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    // The result is an index into the list offered, not a medium value: 802.3 stands third, hence
    // 2.
    EXPECT_EQ(2u, LkNdisSelectedMedium(first));
    LkNdisAdapter* second = Add(2, Modem(USB_MODEM_CDC), &status);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    // The last four digits of the driver key become the last two address bytes, digit for digit:
    // 0012 gives 0x00, 0x12. Such an adapter takes no instance slot, as checked below.
    LkNdisAdapter* keyed = Add(3, Modem(USB_MODEM_CDC), &status, "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0012");
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);

    // without the driver key the modem's link id for the instance slot gives the last two bytes
    const UCHAR mac0[6] = {0x00, 0xA0, 0xC6, 0x00, 0x01, 0x00};
    // Each adapter without a key takes two slots, one for its own address and one for its gateway.
    // The first has 0 and 1, the second 2 and 3, so the second adapter's addresses end in 0x02 and
    // 0x03.
    const UCHAR mac1[6] = {0x00, 0xA0, 0xC6, 0x00, 0x01, 0x02};
    const UCHAR gateway1[6] = {0x00, 0xA0, 0xC6, 0x00, 0x01, 0x03};
    const UCHAR mac12[6] = {0x00, 0xA0, 0xC6, 0x00, 0x00, 0x12};
    const UCHAR gateway12[6] = {0x02, 0x50, 0xF3, 0x00, 0x00, 0x12};
    EXPECT_EQ(0, memcmp(mac0, Context(first)->CurrentAddress, 6));
    EXPECT_EQ(0, memcmp(mac1, Context(second)->CurrentAddress, 6));
    EXPECT_EQ(0, memcmp(mac1, Context(second)->PermanentAddress, 6));
    EXPECT_EQ(0, memcmp(gateway1, Context(second)->GatewayAddress, 6));
    EXPECT_EQ(0, memcmp(mac12, Context(keyed)->PermanentAddress, 6));
    EXPECT_EQ(0, memcmp(gateway12, Context(keyed)->GatewayAddress, 6));
    EXPECT_EQ(1, Context(first)->InstanceNumber);
    EXPECT_EQ(2, Context(second)->InstanceNumber);
    EXPECT_EQ(0, Context(first)->InstanceSlot);
    EXPECT_EQ(1, Context(first)->SecondInstanceSlot);
    EXPECT_EQ(2, Context(second)->InstanceSlot);
    EXPECT_EQ(3, Context(second)->SecondInstanceSlot);
    EXPECT_EQ(MP_NO_SLOT, Context(keyed)->InstanceSlot);
    EXPECT_STREQ("uwnt0002", Context(second)->DebugName);

    // A count of 2 cuts the list off before 802.3, leaving only media the driver does not accept.
    Add(4, Modem(USB_MODEM_CDC), &status, nullptr, media, 2);
    EXPECT_EQ(NDIS_STATUS_UNSUPPORTED_MEDIA, status);
}

// A reset completes later through timer rounds, so the first call returns pending and a second one
// made meanwhile is refused. The control reads are cancelled beforehand, which keeps the reset
// from ever finding the adapter settled.
TEST_F(DriverTest, ResetInProgressIsRefusedAndAResetThatNeverSettlesFailsAfterItsRounds)
{
    NDIS_STATUS status;
    UsbModem* modem = Modem(USB_MODEM_CDC);
    LkNdisAdapter* a = Add(1, modem, &status);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    QuietUpperEdge(a, modem);
    EXPECT_EQ(NDIS_STATUS_PENDING, LkNdisReset(a));
    EXPECT_EQ(NDIS_STATUS_RESET_IN_PROGRESS, LkNdisReset(a));
    // Nothing posts the reads again here, so the rounds run out: 1 ms, then 500 ms each.
    NDIS_STATUS result = NDIS_STATUS_PENDING;
    // The bound of 40 steps allows 20 s of manual clock time, so a reset that never completes ends
    // the loop with result still pending. Waiting for idle after each step lets a round run and
    // set its next timer before the clock moves again.
    for (int step = 0; step < 40 && !LkNdisResetCompleted(a, &result); ++step) {
        LkClockAdvance(500);
        ASSERT_TRUE(LkWaitIdle(10000));
    }
    EXPECT_EQ(NDIS_STATUS_FAILURE, result);
    // Failure must still clear the reset state: with the flag left set a later reset would be
    // taken for one in progress, and TimerCount at 0 shows no round is left outstanding.
    EXPECT_EQ(0, Context(a)->Flags & MP_FLAG_RESET);
    EXPECT_EQ(0, Context(a)->TimerCount);
}

namespace {

// The tests on the busy layer send this same message for every control request; they follow only
// how the IRPs complete and do not read a reply.
const UCHAR SyncRequest[] = {1, 11, 0, 0, 0, 0, 0, 1, 0x27, 0, 0, 0};

}

// An adapter whose layer is busy with a control request the modem holds unanswered; the
// dispatch thread then waits on the clock for it.
class BusyLayerTest : public DriverTest
{
protected:
    // On return the given request is in the modem's hands without an answer, and whatever is sent
    // next has to queue behind it. The miniport is quietened before the fault is set, because the
    // silence covers one command only and the driver's own traffic could use it up.
    void StartBusy(LayerRequest* busy)
    {
        modem_ = Modem(USB_MODEM_CDC);
        NDIS_STATUS status;
        LkNdisAdapter* a = Add(1, modem_, &status);
        ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
        QuietUpperEdge(a, modem_);
        UsbModemStats stats;
        UsbModemGetStats(modem_, &stats);
        commandsBefore_ = stats.EncapsulatedCommands; // the miniport's own QMI set-up
        layer_ = Context(a)->UsbLayer;
        UsbModemInjectFault(modem_, USB_FAULT_SILENCE, 1);
        busy->order = &order_;
        Send(busy);
        EXPECT_EQ(STATUS_PENDING, busy->returned);
        // Once the modem holds the command, the dispatch thread has taken it off the queue, so the
        // tests know which request is in progress and which are waiting.
        ASSERT_TRUE(UsbModemWaitHeld(modem_, 1, 10000));
        // the dispatch thread waits for the held request, the interrupt thread for its own
        ASSERT_TRUE(LkClockWaitForSleepers(2, 10000));
    }
    // The shared counter is attached before sending, since a request may complete inside the call.
    // Each completion takes the next number, so the positions give the order of completion, not of
    // sending.
    void Send(LayerRequest* r)
    {
        r->order = &order_;
        r->Send(layer_, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UWDEV_SEND_CONTROL, SyncRequest, sizeof SyncRequest, 0);
    }

    UsbModem* modem_ = nullptr;
    DEVICE_OBJECT* layer_ = nullptr;
    int order_ = 0;
    long commandsBefore_ = 0;
};

TEST_F(BusyLayerTest, PowerGoesFirstAndASilentDeviceTimesOutAfterOneAndAHalfSeconds)
{
    // These objects are the completion contexts and free their IRPs when destroyed, so each one
    // must have completed before the test leaves this scope.
    LayerRequest first, second, third, power;
    StartBusy(&first);
    Send(&second);
    Send(&third);
    power.order = &order_;
    power.Send(layer_, IRP_MJ_POWER, 0, 0, nullptr, 0, 0);

    // The clock stops 1 ms short of the limit and everything due is allowed to run, so the check
    // after it would catch a time-out that came early. The next single millisecond makes 1500.
    LkClockAdvance(1499);
    ASSERT_TRUE(LkWaitIdle(10000));
    EXPECT_FALSE(first.Finished()) << "a control request waits 1.5 s";
    LkClockAdvance(1);
    EXPECT_EQ(STATUS_UNSUCCESSFUL, first.Wait());
    EXPECT_EQ(STATUS_SUCCESS, power.Wait());
    // The silence was for one command, so the queued requests are answered normally; the time-out
    // of the first must not hold up or fail those behind it.
    EXPECT_EQ(STATUS_SUCCESS, second.Wait());
    EXPECT_EQ(STATUS_SUCCESS, third.Wait());
    EXPECT_EQ(0, first.position);
    EXPECT_EQ(1, power.position) << "power goes ahead of the queued requests";
    EXPECT_EQ(2, second.position);
    EXPECT_EQ(3, third.position);
}

TEST_F(BusyLayerTest, ACancelledQueuedRequestCompletesCancelledAndARemoveWaitsForTheOthers)
{
    LayerRequest busy, cancelled, remove, after;
    StartBusy(&busy);
    Send(&cancelled);
    remove.order = &order_;
    remove.Send(layer_, IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE, 0, nullptr, 0, 0);
    // This request is sent when the remove is already queued, yet it must still be carried out and
    // complete before it.
    Send(&after);
    // The clock has not moved since the request was queued, so its completion comes from the
    // cancel alone and does not wait for the busy request to time out.
    EXPECT_TRUE(IoCancelIrp(cancelled.irp));
    EXPECT_EQ(STATUS_CANCELLED, cancelled.Wait());

    LkClockAdvance(1500);
    EXPECT_EQ(STATUS_UNSUCCESSFUL, busy.Wait());
    EXPECT_EQ(STATUS_SUCCESS, after.Wait());
    EXPECT_EQ(STATUS_SUCCESS, remove.Wait());
    EXPECT_LT(after.position, remove.position) << "the remove request went behind the outstanding one";
    UsbModemStats stats;
    UsbModemGetStats(modem_, &stats);
    EXPECT_EQ(commandsBefore_ + 1, stats.EncapsulatedCommands) << "the cancelled request never reached the device";
}

// Responses are handed to waiting reads in the order the reads were queued. The miniport's own
// reads must be gone first, or they would take the responses meant for the two posted here.
TEST_F(DriverTest, QmiTravelsAsEncapsulatedCommandsAndResponsesToQueuedControlReads)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    NDIS_STATUS status;
    LkNdisAdapter* a = Add(1, modem, &status);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    QuietUpperEdge(a, modem);
    DEVICE_OBJECT* layer = Context(a)->UsbLayer;

    LayerRequest small, read;
    // This read is deliberately too small and is queued first. It uses up the first response and
    // fails, and that response is not passed on to the next read.
    small.Send(layer, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UWDEV_READ_CONTROL, nullptr, 0, 10);
    read.Send(layer, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UWDEV_READ_CONTROL, nullptr, 0, 4096);
    EXPECT_EQ(STATUS_PENDING, read.returned);

    UCHAR request[64];
    for (int i = 0; i < 2; ++i) {
        UwQmiWriter w;
        // The transaction ids are 5 and 6, so the reply found in the larger buffer shows which of
        // the two requests it answers.
        UwQmiBegin(&w, request, sizeof request, 0, UW_QMI_SERVICE_CTL, 0, 0, UCHAR(5 + i), 0x0022);
        UwQmiAddU8(&w, 0x01, UW_QMI_SERVICE_WDS);
        size_t n = UwQmiEnd(&w);
        LayerRequest send;
        send.Send(layer, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UWDEV_SEND_CONTROL, request, ULONG(n), 0);
        // Waiting inside the loop keeps the requests in order, and the IRP must be finished before
        // send goes out of scope and frees it.
        EXPECT_EQ(STATUS_SUCCESS, send.Wait());
    }

    EXPECT_EQ(STATUS_BUFFER_TOO_SMALL, small.Wait());
    // Information gives the 10 bytes the caller had room for.
    EXPECT_EQ(10u, small.irp->IoStatus.Information);
    ASSERT_EQ(STATUS_SUCCESS, read.Wait());
    UwQmux q;
    UwQmiMessage m;
    ASSERT_TRUE(UwQmuxParse(read.buffer.data(), read.irp->IoStatus.Information, &q));
    ASSERT_TRUE(UwQmiParse(q.Service, q.Sdu, q.SduLength, &m));
    EXPECT_EQ(6, m.TransactionId) << "the second response went to the second read";
    const uint8_t* value;
    uint16_t length;
    ASSERT_EQ(1, UwQmiFindTlv(m.Tlvs, m.TlvLength, 0x01, &value, &length));
    EXPECT_EQ(UW_QMI_SERVICE_WDS, value[0]);
    UsbModemStats stats;
    UsbModemGetStats(modem, &stats);
    EXPECT_EQ(1, stats.LastCommandInterface) << "commands go to the data interface";
}

// The reads are left waiting when the device disappears, and the removal itself must complete
// them. The halt follows in TearDown, after these request objects are gone, so nothing may be left
// for it to complete.
TEST_F(DriverTest, SurpriseRemovalThenHaltCompletesEverythingOnce)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    NDIS_STATUS status;
    LkNdisAdapter* a = Add(1, modem, &status);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    QuietUpperEdge(a, modem);
    DEVICE_OBJECT* layer = Context(a)->UsbLayer;
    LayerRequest reads[3];
    for (auto& r : reads)
        r.Send(layer, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UWDEV_READ_CONTROL, nullptr, 0, 512);
    LkNdisSurpriseRemove(a);
    // One comparison checks both flags: the removed flag must be set and the ready flag clear.
    EXPECT_EQ(MP_FLAG_REMOVED, Context(a)->Flags & (MP_FLAG_REMOVED | MP_FLAG_READY));
    for (auto& r : reads) {
        EXPECT_EQ(STATUS_CANCELLED, r.Wait());
        // The completion routine counts its calls, so a read completed twice, for instance by both
        // the cancel and the removal, would show here as 2.
        EXPECT_EQ(1, r.calls);
    }
    // The layer's device object still exists until the halt, so a late request can be sent to it,
    // but it must be completed with an error instead of being queued.
    LayerRequest late;
    late.Send(layer, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UWDEV_SEND_CONTROL, "x", 1, 0);
    EXPECT_EQ(STATUS_DELETE_PENDING, late.Wait());
}
