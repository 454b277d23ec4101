// The miniport loaded on the kernel layer over simulated modems, with the adapters' registry keys
// in a temporary root; at the end every adapter is halted, the driver unloaded and nothing leaked.
#pragma once

#include "EventWaits.h"
#include "KernelHarness.h"
#include "TestPrograms.h"
#include "TestRoot.h"

extern "C" {
#include "lunetra_registry.h"
#include "mp_adapter.h"
#include "usb_modem.h"
#include "uw_device.h"
#include "uw_interrupt.h"
#include "uw_qmux.h"
}

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

inline const char* AdapterKeyBase()
{
    return "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
}

struct MediaEvent
{
    NDIS_STATUS status;
    uint64_t at; // ms on the kernel layer's clock
};

class DriverTest : public KernelTest
{
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        ASSERT_EQ(STATUS_SUCCESS, LkNdisLoadDriver(DriverEntry, "\\Registry\\Machine\\System\\Services\\UsbWwan"));
    }

    void TearDown() override
    {
        // The driver's own short sleeps (retries, polls) run in real time while it is taken down.
        LkClockUseMachine();
        for (auto it = adapters_.rbegin(); it != adapters_.rend(); ++it)
            LkNdisRemoveAdapter(*it);
        adapters_.clear();
        LkNdisUnloadDriver();
        for (UsbModem* m : modems_)
            UsbModemDestroy(m);
        modems_.clear();
        KernelTest::TearDown();
    }

    std::string Key(int n) const
    {
        return std::string(AdapterKeyBase()) + "\\" + (n < 10 ? "000" : "00") + std::to_string(n);
    }

    void SetDword(int n, const char* name, uint32_t value)
    {
        ASSERT_EQ(0, lunetra_registry_set_dword(LUNETRA_HIVE_MACHINE, Key(n).c_str(), name, value));
    }
    void SetString(int n, const char* name, const char* value)
    {
        ASSERT_EQ(0, lunetra_registry_set_string(LUNETRA_HIVE_MACHINE, Key(n).c_str(), name, value));
    }
    std::string GetString(int n, const char* name)
    {
        char text[512] = {};
        lunetra_registry_get_string(LUNETRA_HIVE_MACHINE, Key(n).c_str(), name, text, sizeof text);
        return text;
    }

    UsbModem* Modem(UsbModemKind kind, void (*adjust)(UsbModemOptions*) = nullptr)
    {
        UsbModemOptions o;
        UsbModemDefaultOptions(&o, kind);
        if (adjust)
            adjust(&o);
        UsbModem* m = UsbModemCreate(&o);
        modems_.push_back(m);
        return m;
    }

    // Adds an adapter for key n over the modem; its status in *status.
    LkNdisAdapter* Add(int n, UsbModem* modem, NDIS_STATUS* status, const char* driverKey = nullptr,
        const NDIS_MEDIUM* media = nullptr, ULONG mediaCount = 0)
    {
        std::string key = Key(n);
        // the key must exist for the configuration to open
        lunetra_registry_set_string(LUNETRA_HIVE_MACHINE, key.c_str(), "DriverDesc", "USB WWAN adapter");
        LkNdisAdapterOptions o{};
        o.ConfigurationKey = key.c_str();
        o.LowerDevice = UsbModemBusDevice(modem);
        o.DriverKeyName = driverKey;
        o.Media = media;
        o.MediaCount = mediaCount;
        // Initialisation waits for the modem's first QMI replies; a modem that cannot give them
        // (no interrupt pipe, faults) costs its real time-outs rather than a stalled manual clock.
        const bool manual = LkClockIsManual();
        LkClockUseMachine();
        LkNdisAdapter* a = LkNdisAddAdapter(&o, status);
        if (manual)
            LkClockUseManual(LkClockNow());
        adapters_.push_back(a);
        return a;
    }

    AdapterContext* Context(LkNdisAdapter* a) { return static_cast<AdapterContext*>(LkNdisMiniportContext(a)); }

    // The driver's QMI set-up is over: it holds its WDS client, no set-up runs, the IPv6 client
    // (WDS 1.9 or later) has its answer to its family preference or gave up, the QoS indication
    // thread (QoS headers agreed) holds its client or gave up, and the last requests (sent without
    // waiting) have reached the modem and their replies have been taken.
    // Tests that count or hold what reaches the modem start from here.
    bool WaitSetUpDone(AdapterContext* c, UsbModem* modem)
    {
        UwDeviceExtension* x = UwExt(c->UsbLayer);
        auto done = [&] {
            if (!MP_GET(c->QmiInitialized) || MP_GET(c->QmiInitCallers) || !MpLoad8(&c->QmiClientId)
                || MpLoad8(&c->QmiClientService) != UW_QMI_SERVICE_WDS || MP_GET(c->Ipv6Pending))
                return false;
            if (MpLoad8((UCHAR*)&c->QosEnabled) && !KeReadStateEvent(&c->QosIndicationThread.Started))
                return false;
            KIRQL irql;
            KeAcquireSpinLock(&x->QueueLock, &irql);
            const bool idle = IsListEmpty(&x->Queue) && !x->CurrentIrp;
            KeReleaseSpinLock(&x->QueueLock, irql);
            UsbModemStats s{};
            UsbModemGetStats(modem, &s);
            return idle && !s.ResponsesQueued;
        };
        // The driver's own periodic checks pass through the set-up entry now and then, so the
        // state is judged once per round and the round that saw it done decides.
        return PollUntil(
            [&] {
                if (done())
                    return true;
                // A second caller of the set-up pauses on the clock until the first is through; on
                // the manual clock that pause ends only when the clock moves.
                if (LkClockIsManual() && LkWaitQuiet(ScaledWait(1000)) && !done())
                    LkClockAdvance(5);
                return false;
            },
            ScaledWait(10000));
    }

    // Stops the miniport's own use of the control channel (its threads and the control reads it
    // keeps posted), for tests that speak to the USB function layer directly.
    void QuietUpperEdge(LkNdisAdapter* a, UsbModem* modem)
    {
        AdapterContext* c = Context(a);
        // the set-up's last replies are taken while the miniport's reads still wait
        ASSERT_TRUE(WaitSetUpDone(c, modem)) << "the QMI set-up did not finish";
        // the driver's own clients give back their client ids while replies are still routed
        MPStopIpv6Client(c);
        UwStopThread(&c->QosIndicationThread);
        MPStopThreads(c);
        UwCancelResponseReads(UwExt(c->UsbLayer));
        // the cancelled reads come back through the layer's own completion path
        PollUntil(
            [&] {
                if (!__atomic_load_n(&c->ControlReadsPosted, __ATOMIC_SEQ_CST))
                    return true;
                MPRouteControlMessages(c);
                return false;
            },
            ScaledWait(10000));
        ASSERT_EQ(0, c->ControlReadsPosted);
    }
    // Moves the manual clock in steps until done holds, letting the driver do all that each step
    // allows before the next (its short pauses and 500 ms checks run on the clock); false when
    // it does not hold within the real time-out.
    static bool DriveClock(const std::function<bool()>& done, uint64_t stepMs = 5)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledWait(20000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            LkClockAdvance(stepMs);
            if (!LkWaitQuiet(ScaledWait(10000)))
                return done();
        }
        return true;
    }

    UwDeviceExtension* Layer(LkNdisAdapter* a) { return UwExt(Context(a)->UsbLayer); }

    // The media indications the adapter made so far, in order.
    static std::vector<MediaEvent> Media(LkNdisAdapter* a)
    {
        NDIS_STATUS statuses[64];
        uint64_t times[64];
        int n = LkNdisMediaEvents(a, statuses, times, 64);
        std::vector<MediaEvent> events;
        for (int i = 0; i < n && i < 64; ++i)
            events.push_back({statuses[i], times[i]});
        return events;
    }

    // The adapter's control devices in registration order, the control file first (the records
    // of internal clients have no device).
    static std::vector<ClientFile*> Devices(AdapterContext* c)
    {
        std::vector<ClientFile*> files;
        KIRQL irql;
        KeAcquireSpinLock(&g_mp.GlobalLock->Lock, &irql);
        for (LIST_ENTRY* e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles; e = e->Flink) {
            ClientFile* f = CONTAINING_RECORD(e, ClientFile, Link);
            if (f->Adapter == c && f->DeviceObject)
                files.push_back(f);
        }
        KeReleaseSpinLock(&g_mp.GlobalLock->Lock, irql);
        return files;
    }

    TestRoot root_;
    std::vector<LkNdisAdapter*> adapters_;
    std::vector<UsbModem*> modems_;
};

// An IRP sent to the USB function layer the way the upper edge sends them.
struct LayerRequest
{
    IRP* irp = nullptr;
    KEVENT done;
    NTSTATUS returned = STATUS_SUCCESS;
    std::vector<UCHAR> buffer;
    int* order = nullptr;
    int position = -1;
    int calls = 0;

    static NTSTATUS Completed(DEVICE_OBJECT*, IRP*, void* context)
    {
        auto* r = static_cast<LayerRequest*>(context);
        ++r->calls;
        if (r->order)
            r->position = (*r->order)++;
        KeSetEvent(&r->done, 0, FALSE);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }

    // direct: to a device of the miniport's own (a control device) rather than through the layer
    void Send(DEVICE_OBJECT* layer, UCHAR major, UCHAR minor, ULONG code, const void* in, ULONG inLength,
        ULONG outLength, bool direct = false)
    {
        KeInitializeEvent(&done, NotificationEvent, FALSE);
        buffer.assign(std::max(inLength, outLength) + 1, 0);
        if (in)
            memcpy(buffer.data(), in, inLength);
        irp = IoAllocateIrp(char(layer->StackSize + 1), FALSE);
        irp->AssociatedIrp.SystemBuffer = buffer.data();
        IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
        next->MajorFunction = major;
        next->MinorFunction = minor;
        next->Parameters.DeviceIoControl.IoControlCode = code;
        next->Parameters.DeviceIoControl.InputBufferLength = inLength;
        next->Parameters.DeviceIoControl.OutputBufferLength = outLength;
        if (major == IRP_MJ_WRITE)
            next->Parameters.Write.Length = inLength;
        irp->IoStatus.Status = STATUS_NOT_IMPLEMENTED;
        IoSetCompletionRoutine(irp, Completed, this, TRUE, TRUE, TRUE);
        returned = direct ? IoCallDriver(layer, irp) : UwCallDevice(layer, irp);
    }

    bool Finished()
    {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        return KeWaitForSingleObject(&done, 0, 0, FALSE, &zero) == STATUS_WAIT_0;
    }

    NTSTATUS Wait()
    {
        KeWaitForSingleObject(&done, 0, 0, FALSE, nullptr);
        return irp->IoStatus.Status;
    }

    ~LayerRequest()
    {
        if (irp)
            IoFreeIrp(irp);
    }
};
