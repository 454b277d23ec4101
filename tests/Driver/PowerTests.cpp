// Power states of the USB function layer on the simulated modem and the virtual clock: the idle
// timer and the idle request, selective suspend and the wake-up on activity or remote wake, the
// system sleep flags of the power filter, the capabilities, the upper edge's adapter power, and
// halt or removal while suspended or while a suspend runs.
#include "DriverHarness.h"

extern "C" {
#include "lunetra_oid.h"
#include "lunetra_power.h"
}

#include <functional>
#include <memory>

namespace {

using Bytes = std::vector<UCHAR>;

Bytes Packet(size_t n, UCHAR fill)
{
    Bytes p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = UCHAR(fill + i);
    p[0] = 0x45;
    return p;
}

// Waits in real time for a condition that other threads bring about.
bool Eventually(const std::function<bool()>& condition) { return PollUntil(condition); }

class PowerTest : public DriverTest
{
protected:
    void Start(void (*adjust)(UsbModemOptions*) = nullptr)
    {
        modem_ = Modem(USB_MODEM_CDC, adjust);
        NDIS_STATUS status;
        adapter_ = Add(1, modem_, &status);
        ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
        AdapterContext* c = Context(adapter_);
        // plain frames, and no traffic of the miniport's own to move the idle timer
        MP_SET(c->RawIpMode, 0);
        MP_SET(c->QosEnabled, 0);
        MP_SET(c->UplinkTlp, 0);
        MP_SET(c->UplinkNcm, 0);
        QuietUpperEdge(adapter_, modem_);
        layer_ = c->UsbLayer;
        x_ = UwExt(layer_);
        // control reads posted as the upper edge keeps them: writes are taken only while some
        // request of the upper edge is outstanding
        for (int i = 0; i < 4; ++i)
            Send(IRP_MJ_DEVICE_CONTROL, IOCTL_UWDEV_READ_CONTROL, Bytes(64));
    }

    void TearDown() override
    {
        // removal completes the posted reads before their records go
        LkClockUseMachine();
        for (LkNdisAdapter* a : adapters_)
            LkNdisRemoveAdapter(a);
        adapters_.clear();
        requests_.clear();
        DriverTest::TearDown();
    }

    UsbModemStats Stats()
    {
        UsbModemStats s{};
        UsbModemGetStats(modem_, &s);
        return s;
    }

    bool WaitStat(size_t offset, long n) { return UsbModemWaitStat(modem_, offset, n, 10000) != 0; }

    // A notification completes the interrupt transfer, which starts the idle time again now.
    void RestartIdleTime()
    {
        const long before = Stats().InterruptTransfers;
        UsbModemNotify(modem_, 0x20, 0, x_->ControlInterface, "\0\0", 2);
        ASSERT_TRUE(WaitStat(offsetof(UsbModemStats, InterruptTransfers), before + 1));
    }

    // Moves the virtual clock and lets the timer DPC and the threads it wakes act.
    void Advance(uint64_t ms)
    {
        LkClockAdvance(ms);
        ASSERT_TRUE(LkWaitIdle(10000));
    }

    // The idle timer's state, read under its lock (after Advance its DPC has run).
    struct Timer
    {
        LONG armed, expired, busy;
        bool idlePending;
    };
    Timer IdleTimer()
    {
        KIRQL irql;
        KeAcquireSpinLock(&x_->Power.Lock, &irql);
        Timer t{x_->Power.TimerArmed, x_->Power.TimerExpired, x_->Power.BusyBits, x_->Power.IdleIrp != nullptr};
        KeReleaseSpinLock(&x_->Power.Lock, irql);
        return t;
    }

    static LONG LastDeviceState(AdapterContext* a) { return __atomic_load_n(&a->LastDeviceState, __ATOMIC_SEQ_CST); }

    std::string Describe()
    {
        Timer t = IdleTimer();
        UsbModemStats s = Stats();
        return "armed " + std::to_string(t.armed) + " expired " + std::to_string(t.expired) + " busy "
            + std::to_string(t.busy) + " pending " + std::to_string(t.idlePending) + " last submit "
            + std::to_string(UwLoad(&x_->Power.LastSubmit)) + " device state "
            + std::to_string(UwLoad(&x_->DevicePowerState)) + " suspended " + std::to_string(Suspended())
            + " idle requests " + std::to_string(s.IdleRequests) + " interrupt transfers "
            + std::to_string(s.InterruptTransfers);
    }

    bool Suspended() { return UwLoad(&x_->Power.Suspended) != 0; }

    // Five idle seconds, the hub's idle callback: the modem in its idle state.
    void Suspend()
    {
        RestartIdleTime();
        const long requests = Stats().IdleRequests;
        Advance(5000);
        ASSERT_TRUE(WaitStat(offsetof(UsbModemStats, IdleHeld), 1));
        ASSERT_EQ(requests + 1, Stats().IdleRequests);
        ASSERT_EQ(1, UsbModemIdleCallback(modem_));
        ASSERT_TRUE(Suspended());
        ASSERT_EQ(1, UwLoad(&x_->Power.IdleSuspended));
    }

    LayerRequest* Send(UCHAR major, ULONG code, const Bytes& data)
    {
        requests_.push_back(std::make_unique<LayerRequest>());
        const bool read = code == IOCTL_UWDEV_READ_CONTROL;
        requests_.back()->Send(
            layer_, major, 0, code, read ? nullptr : data.data(), read ? 0 : ULONG(data.size()), read ? 4096 : 0);
        return requests_.back().get();
    }
    LayerRequest* Write(const Bytes& data) { return Send(IRP_MJ_WRITE, 0, data); }

    static bool Finishes(LayerRequest* r)
    {
        return Eventually([r] { return r->Finished(); });
    }

    Bytes Uplink(size_t i)
    {
        Bytes out(4096);
        long n = UsbModemUplink(modem_, i, out.data(), out.size());
        out.resize(n < 0 ? 0 : size_t(n));
        return out;
    }

    // A power IRP from the system to the miniport's device object, as the power manager sends it.
    NTSTATUS SystemPower(UCHAR minor, int type, int state)
    {
        DEVICE_OBJECT* fdo = Context(adapter_)->Fdo;
        IRP* irp = IoAllocateIrp(char(fdo->StackSize + 1), FALSE);
        KEVENT done;
        KeInitializeEvent(&done, NotificationEvent, FALSE);
        IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
        next->MajorFunction = IRP_MJ_POWER;
        next->MinorFunction = minor;
        next->Parameters.Power.Type = type;
        next->Parameters.Power.State = state;
        LayerRequest r;
        KeInitializeEvent(&r.done, NotificationEvent, FALSE);
        IoSetCompletionRoutine(irp, LayerRequest::Completed, &r, TRUE, TRUE, TRUE);
        IoCallDriver(fdo, irp);
        EXPECT_TRUE(Finishes(&r));
        NTSTATUS status = irp->IoStatus.Status;
        r.irp = irp; // freed with the record
        return status;
    }

    NDIS_STATUS SetPower(ULONG state)
    {
        ULONG read = 0, needed = 0;
        return LkNdisSetInformation(adapter_, OID_PNP_SET_POWER, &state, sizeof state, &read, &needed);
    }

    int FreePowerRecords()
    {
        int n = 0;
        KIRQL irql;
        KeAcquireSpinLock(&x_->Power.Lock, &irql);
        for (LIST_ENTRY* e = x_->Power.FreeRequests.Flink; e != &x_->Power.FreeRequests; e = e->Flink)
            ++n;
        KeReleaseSpinLock(&x_->Power.Lock, irql);
        return n;
    }

    UsbModem* modem_ = nullptr;
    LkNdisAdapter* adapter_ = nullptr;
    DEVICE_OBJECT* layer_ = nullptr;
    UwDeviceExtension* x_ = nullptr;
    std::vector<std::unique_ptr<LayerRequest>> requests_;
};

TEST_F(PowerTest, FiveSecondsWithoutACompletedTransferSubmitOneIdleRequest)
{
    Start();
    RestartIdleTime();
    Advance(4900);
    EXPECT_EQ(0, IdleTimer().expired) << "before five seconds";
    EXPECT_EQ(1, IdleTimer().armed);

    // a completed write starts the five seconds again
    LayerRequest* w = Write(Packet(100, 1));
    ASSERT_TRUE(Finishes(w));
    EXPECT_EQ(STATUS_SUCCESS, w->irp->IoStatus.Status);
    Advance(4900);
    EXPECT_EQ(0, IdleTimer().expired) << "the write restarted the idle time";
    Advance(100);
    ASSERT_TRUE(WaitStat(offsetof(UsbModemStats, IdleHeld), 1));
    EXPECT_EQ(0, IdleTimer().armed) << "not armed while the idle request is pending";
    RestartIdleTime();
    Advance(20000);
    EXPECT_EQ(1, Stats().IdleRequests) << "one idle request while it is pending";

    // a write queued while the request is pending cancels it; the write's slot keeps the
    // device busy until it comes back
    UsbModemHoldUplink(modem_, 1);
    LayerRequest* held = Write(Packet(100, 2));
    ASSERT_TRUE(WaitStat(offsetof(UsbModemStats, UplinkHeld), 1));
    EXPECT_TRUE(Eventually([&] { return Stats().IdleHeld == 0 && !IdleTimer().idlePending; }))
        << "the idle request is cancelled";
    RestartIdleTime();
    EXPECT_EQ(0, IdleTimer().armed) << "no idle timer while a write is in flight";
    Advance(20000);
    EXPECT_EQ(1, Stats().IdleRequests);
    EXPECT_EQ(PowerDeviceD0, Stats().DevicePower) << "a cancelled request before the callback needs no D0";
    EXPECT_EQ(0, Stats().PowerIrps);

    UsbModemHoldUplink(modem_, 0);
    ASSERT_EQ(1, UsbModemReleaseUplink(modem_, 1, STATUS_SUCCESS));
    ASSERT_TRUE(Finishes(held));
    Advance(5000);
    EXPECT_TRUE(WaitStat(offsetof(UsbModemStats, IdleRequests), 2)) << "the completed write restarted the timer";
}

TEST_F(PowerTest, ActivityWhileSuspendedWakesTheModemAndIsServedOnceInOrder)
{
    struct Case
    {
        const char* name;
        bool control;
    } cases[] = {{"writes", false}, {"a control request", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        Suspend();
        UsbModemStats s = Stats();
        EXPECT_EQ(PowerDeviceD2, s.DevicePower) << "the idle state of the default capabilities";
        EXPECT_EQ(1, s.PowerIrps);
        EXPECT_EQ(PowerDeviceD2, UwLoad(&x_->DevicePowerState));
        EXPECT_EQ(PowerDeviceD2, LastDeviceState(Context(adapter_))) << "the upper edge was told";
        EXPECT_EQ(1, s.IdleState) << "the modem was told it is idle";

        std::vector<Bytes> sent;
        std::vector<LayerRequest*> requests;
        const long commands = s.EncapsulatedCommands;
        if (c.control) {
            // a CTL version request
            const Bytes qmi = {0x01, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x21, 0x00, 0x00, 0x00};
            requests.push_back(Send(IRP_MJ_DEVICE_CONTROL, IOCTL_UWDEV_SEND_CONTROL, qmi));
        } else {
            for (UCHAR i = 1; i <= 3; ++i) {
                sent.push_back(Packet(100 + i, i));
                requests.push_back(Write(sent.back()));
            }
        }
        for (LayerRequest* r : requests) {
            ASSERT_TRUE(Finishes(r));
            EXPECT_EQ(STATUS_SUCCESS, r->irp->IoStatus.Status);
            EXPECT_EQ(1, r->calls);
        }
        s = Stats();
        EXPECT_EQ(PowerDeviceD0, s.DevicePower);
        EXPECT_EQ(2, s.PowerIrps) << "one D-IRP down, one back to D0";
        EXPECT_EQ(0, s.UrbsWhileLow) << "nothing reached the modem below D0";
        EXPECT_EQ(0, s.IdleHeld);
        // the wake-up ends after the requests it let through were served, and the modem's answers
        // were taken
        EXPECT_TRUE(Eventually([&] {
            return !Suspended() && UwLoad(&x_->DevicePowerState) == PowerDeviceD0
                && LastDeviceState(Context(adapter_)) == PowerDeviceD0 && IdleTimer().busy == 0
                && Stats().PendingInterrupt == 1 && Stats().ResponsesQueued == 0;
        }));
        if (c.control) {
            EXPECT_EQ(commands + 1, s.EncapsulatedCommands);
        } else {
            ASSERT_EQ(long(sent.size()), s.UplinkTransfers) << "each write sent once";
            for (size_t i = 0; i < sent.size(); ++i)
                EXPECT_EQ(sent[i], Uplink(i)) << "in order: " << i;
        }

        // awake again, the idle timer runs again
        RestartIdleTime();
        Advance(5000);
        EXPECT_TRUE(WaitStat(offsetof(UsbModemStats, IdleRequests), 2)) << Describe();
        TearDown();
        SetUp();
    }
}

TEST_F(PowerTest, TheHubsCompletionWakesASuspendedModemAndOnlyThat)
{
    struct Case
    {
        const char* name;
        bool suspend;
        bool remoteWake; // a notification for the suspended modem, else the hub's own status
        NTSTATUS status;
        int powerIrps;
        long interruptPosts; // after the wake-up: posted again, and again after the waiting notification
    } cases[] = {
        {"remote wake by a notification", true, true, STATUS_SUCCESS, 2, 2},
        {"completed while suspended", true, false, STATUS_SUCCESS, 2, 1},
        {"refused while in D0", false, false, STATUS_POWER_STATE_INVALID, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        if (c.suspend) {
            Suspend();
        } else {
            RestartIdleTime();
            Advance(5000);
            ASSERT_TRUE(WaitStat(offsetof(UsbModemStats, IdleHeld), 1));
        }
        const long transfers = Stats().InterruptTransfers;
        if (c.remoteWake)
            UsbModemNotify(modem_, 0x20, 0, x_->ControlInterface, "\0\0", 2);
        else
            ASSERT_EQ(1, UsbModemCompleteIdle(modem_, c.status));
        ASSERT_TRUE(Eventually([&] { return !Suspended() && !IdleTimer().idlePending; }));
        // the interrupt pipe runs again (and takes the waiting notification)
        ASSERT_TRUE(WaitStat(offsetof(UsbModemStats, InterruptTransfers), transfers + c.interruptPosts));
        UsbModemStats s = Stats();
        EXPECT_EQ(c.powerIrps, s.PowerIrps);
        EXPECT_EQ(PowerDeviceD0, s.DevicePower);
        EXPECT_EQ(0, s.UrbsWhileLow);
        RestartIdleTime();
        Advance(5000);
        EXPECT_TRUE(WaitStat(offsetof(UsbModemStats, IdleRequests), 2)) << "the timer restarts";
        TearDown();
        SetUp();
    }
}

TEST_F(PowerTest, SystemSleepSetsTheAsleepFlagsAndKeepsTheModemFromSelectiveSuspend)
{
    Start();
    AdapterContext* a = Context(adapter_);
    struct Step
    {
        UCHAR minor;
        int state;
        int asleep;
        LONG lastSystemState; // stored only by a system SET_POWER
    } steps[] = {
        {IRP_MN_QUERY_POWER, PowerSystemSleeping3, 1, 1},
        {IRP_MN_SET_POWER, PowerSystemWorking, 0, 1},
        {IRP_MN_SET_POWER, PowerSystemSleeping1, 0, 2},
        {IRP_MN_SET_POWER, PowerSystemSleeping3, 1, 4},
        {IRP_MN_SET_POWER, PowerSystemSleeping2, 1, 3},
    };
    __atomic_store_n(&a->LastSystemState, 1, __ATOMIC_SEQ_CST);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.state);
        SystemPower(s.minor, SystemPowerState, s.state);
        EXPECT_EQ(s.asleep, UwLoad(&x_->Power.SystemAsleep));
        EXPECT_EQ(s.asleep, MpLoad8(&a->SystemAsleep));
        EXPECT_EQ(s.lastSystemState, __atomic_load_n(&a->LastSystemState, __ATOMIC_SEQ_CST));
    }
    EXPECT_EQ(0, Stats().PowerIrps) << "system IRPs go on to NDIS, not to the modem";

    // asleep: a timer still running is refused when it expires, and not started again
    RestartIdleTime();
    Advance(20000);
    EXPECT_TRUE(Eventually([&] { return UwLoad(&x_->Power.LastSubmit) == STATUS_POWER_STATE_INVALID; }));
    RestartIdleTime();
    EXPECT_EQ(0, IdleTimer().armed);
    EXPECT_EQ(0, Stats().IdleRequests);
    // awake again, it does
    SystemPower(IRP_MN_SET_POWER, SystemPowerState, PowerSystemWorking);
    RestartIdleTime();
    Advance(5000);
    EXPECT_TRUE(WaitStat(offsetof(UsbModemStats, IdleRequests), 1));
}

TEST_F(PowerTest, AnIdleRequestEndingWhileTheSystemSleepsAsksForNoD0AndReportsD3)
{
    Start();
    Suspend();
    AdapterContext* a = Context(adapter_);
    SystemPower(IRP_MN_SET_POWER, SystemPowerState, PowerSystemSleeping3);
    ASSERT_EQ(1, UsbModemCompleteIdle(modem_, STATUS_CANCELLED));
    ASSERT_TRUE(Eventually([&] { return !IdleTimer().idlePending && LastDeviceState(a) == PowerDeviceD3; }));
    EXPECT_EQ(1, Stats().PowerIrps) << "no D0 while asleep";
    EXPECT_EQ(PowerDeviceD2, Stats().DevicePower);
    EXPECT_EQ(0, MpLoad8(&a->QmiClientId)) << "D3 makes the miniport forget its QMI client";
}

TEST_F(PowerTest, CapabilitiesChooseTheIdleStateAndTheSleepStates)
{
    struct Case
    {
        const char* name;
        void (*adjust)(UsbModemOptions*);
        int idleState; // 0: no selective suspend
        int s1;
        int s3;
    } cases[] = {
        {"defaults", nullptr, PowerDeviceD2, PowerDeviceD2, PowerDeviceD2},
        {"S1 unspecified",
            [](UsbModemOptions* o) {
                o->DeviceState[PowerSystemSleeping1] = PowerDeviceUnspecified;
                o->DeviceState[PowerSystemSleeping2] = PowerDeviceD1;
                o->DeviceState[PowerSystemSleeping3] = PowerDeviceD1;
            },
            PowerDeviceD1, PowerDeviceD3, PowerDeviceD3},
        {"idle state D1",
            [](UsbModemOptions* o) {
                for (int s = PowerSystemSleeping1; s <= PowerSystemSleeping3; ++s)
                    o->DeviceState[s] = PowerDeviceD1;
            },
            PowerDeviceD1, PowerDeviceD1, PowerDeviceD1},
        {"only D3 below S0",
            [](UsbModemOptions* o) {
                for (int s = PowerSystemSleeping1; s <= PowerSystemShutdown; ++s)
                    o->DeviceState[s] = PowerDeviceD3;
            },
            PowerDeviceD2, PowerDeviceD3, PowerDeviceD3},
        // the prepared record names no system state the modem wakes from
        {"query fails", [](UsbModemOptions* o) { o->NoCapabilities = 1; }, 0, PowerDeviceD3, PowerDeviceD3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.adjust);
        const DEVICE_CAPABILITIES& caps = x_->Power.Capabilities;
        EXPECT_EQ(PowerDeviceD0, caps.DeviceState[PowerSystemWorking]);
        EXPECT_EQ(c.s1, caps.DeviceState[PowerSystemSleeping1]);
        EXPECT_EQ(c.s3, caps.DeviceState[PowerSystemSleeping3]);
        EXPECT_EQ(5000u, caps.D2Latency);
        // the modem is put into the chosen state
        if (c.idleState) {
            Suspend();
            EXPECT_EQ(c.idleState, Stats().DevicePower);
        } else {
            RestartIdleTime();
            Advance(5000);
            EXPECT_TRUE(Eventually([&] { return UwLoad(&x_->Power.LastSubmit) == STATUS_POWER_STATE_INVALID; }));
            EXPECT_EQ(0, Stats().IdleRequests);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PowerTest, TheUpperEdgeSuspendsOnceAndResumesWithPipeResets)
{
    Start();
    AdapterContext* a = Context(adapter_);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, SetPower(PowerDeviceD1));
    ASSERT_TRUE(Eventually([&] { return Suspended() && UwLoad(&x_->Write.Disabled); }));
    EXPECT_EQ(PowerDeviceD1, LastDeviceState(a));
    EXPECT_EQ(1, UwLoad(&x_->StopResponses));

    // a second low state does not suspend again: the paused paths stay as they are
    ASSERT_EQ(NDIS_STATUS_SUCCESS, SetPower(PowerDeviceD2));
    EXPECT_EQ(PowerDeviceD2, UwLoad(&x_->Power.RequestedState));
    EXPECT_EQ(PowerDeviceD2, UwLoad(&x_->DevicePowerState));
    EXPECT_EQ(PowerDeviceD2, LastDeviceState(a));

    const Bytes data = Packet(200, 7);
    LayerRequest* w = Write(data);
    ASSERT_TRUE(LkWaitIdle(10000));
    EXPECT_FALSE(w->Finished()) << "held while the paths are suspended";
    EXPECT_EQ(0, Stats().UplinkTransfers);
    EXPECT_EQ(0, Stats().PowerIrps) << "the upper edge's states send no D-IRP of the layer's own";

    const long resets = Stats().PipeResets;
    ASSERT_EQ(NDIS_STATUS_SUCCESS, SetPower(PowerDeviceD0));
    ASSERT_TRUE(Finishes(w));
    EXPECT_EQ(STATUS_SUCCESS, w->irp->IoStatus.Status);
    EXPECT_EQ(data, Uplink(0));
    EXPECT_EQ(1, Stats().UplinkTransfers);
    EXPECT_EQ(resets + 3, Stats().PipeResets) << "interrupt, bulk IN and bulk OUT reset after the upper edge's suspend";
    EXPECT_FALSE(Suspended());
    EXPECT_EQ(PowerDeviceD0, LastDeviceState(a));
}

TEST_F(PowerTest, AFailedPowerRequestLeavesTheModemInD0AndReturnsItsRecord)
{
    Start();
    RestartIdleTime();
    Advance(5000);
    ASSERT_TRUE(WaitStat(offsetof(UsbModemStats, IdleHeld), 1));
    LkPoFailRequests(1);
    ASSERT_EQ(1, UsbModemIdleCallback(modem_));
    EXPECT_FALSE(Suspended());
    EXPECT_EQ(0, UwLoad(&x_->Power.IdleSuspended));
    EXPECT_EQ(PowerDeviceD0, UwLoad(&x_->DevicePowerState));
    EXPECT_EQ(0, Stats().PowerIrps);
    EXPECT_EQ(UW_POWER_REQUESTS, FreePowerRecords());
    // the hub tries again later: this time it works
    ASSERT_EQ(1, UsbModemIdleCallback(modem_));
    EXPECT_TRUE(Suspended());
    EXPECT_EQ(UW_POWER_REQUESTS, FreePowerRecords()) << "the filter took its record back";
}

// Halt and removal at each point of selective suspend: every IRP completes once and nothing
// leaks (the harness checks pool, IRPs and threads at the end).
TEST_F(PowerTest, HaltAndSurpriseRemovalAtEachPointOfASuspend)
{
    enum Point
    {
        IdlePending,
        Suspended_,
        CallbackRunning
    };
    struct Case
    {
        const char* name;
        Point point;
        bool surprise;
    } cases[] = {
        {"halt with an idle request pending", IdlePending, false},
        {"halt while suspended", Suspended_, false},
        {"surprise removal while suspended", Suspended_, true},
        {"surprise removal with an idle request pending", IdlePending, true},
        {"halt while the idle callback runs", CallbackRunning, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        std::thread callback;
        if (c.point == Suspended_) {
            Suspend();
        } else {
            RestartIdleTime();
            Advance(5000);
            ASSERT_TRUE(WaitStat(offsetof(UsbModemStats, IdleHeld), 1));
            if (c.point == CallbackRunning)
                callback = std::thread([m = modem_] { UsbModemIdleCallback(m); });
        }
        if (c.surprise)
            LkNdisSurpriseRemove(adapter_);
        LkClockUseMachine();
        LkNdisRemoveAdapter(adapter_);
        adapters_.clear();
        if (callback.joinable())
            callback.join();
        EXPECT_EQ(0, LkPoRequestsOutstanding());
        EXPECT_EQ(0, Stats().IdleHeld) << "the idle request was cancelled";
        TearDown();
        SetUp();
    }
}

}
