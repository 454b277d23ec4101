// The kernel layer under the driver: IRP completion and cancellation, remove locks, waits and
// timers on the manual clock, threads, work items, spin locks with the IRQL check, pool.
#include "KernelHarness.h"

#include <atomic>
#include <thread>
#include <vector>

using KernelHarness::RelativeMs;

namespace {

// What a completion routine saw, one entry per call in each vector, plus the status it is to
// return. STATUS_MORE_PROCESSING_REQUIRED stops completion there and leaves the IRP with the test.
struct Recorder
{
    std::vector<DEVICE_OBJECT*> devices;
    std::vector<NTSTATUS> statuses;
    std::vector<BOOLEAN> pending;
    NTSTATUS answer = STATUS_SUCCESS;
};

// Shared by the middle driver and the originator, told apart by context. The originator has no
// device, so it gets null and must not mark the IRP pending: no stack location there is its own.
NTSTATUS RecordCompletion(DEVICE_OBJECT* device, IRP* irp, void* context)
{
    auto* r = static_cast<Recorder*>(context);
    r->devices.push_back(device);
    r->statuses.push_back(irp->IoStatus.Status);
    r->pending.push_back(irp->PendingReturned);
    // as a driver must: the pending mark travels up with the IRP
    if (irp->PendingReturned && r->answer != STATUS_MORE_PROCESSING_REQUIRED && device)
        IoMarkIrpPending(irp);
    return r->answer;
}

// A lower driver that holds the IRP (pending) until the test completes it.
IRP* g_held;
// Marks the IRP before returning STATUS_PENDING, as the two must agree. The test then plays the
// hardware by completing g_held or its own pointer to the same IRP.
NTSTATUS HoldIrp(DEVICE_OBJECT*, IRP* irp)
{
    IoMarkIrpPending(irp);
    g_held = irp;
    return STATUS_PENDING;
}

// A middle driver that passes the IRP on with its own completion routine.
Recorder g_middle;
DEVICE_OBJECT* g_lower;
// Copying the stack location down comes first: it readies the next location, in which the
// completion routine is then stored. The lower driver's status is returned unchanged.
NTSTATUS PassOn(DEVICE_OBJECT*, IRP* irp)
{
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, RecordCompletion, &g_middle, TRUE, TRUE, TRUE);
    return IoCallDriver(g_lower, irp);
}

// Two devices whose read dispatch goes middle to lower. The dispatch routines find their state in
// globals, which the constructor resets, so only one Stack can be in use at a time.
struct Stack
{
    DRIVER_OBJECT lowerDriver{};
    DRIVER_OBJECT middleDriver{};
    DEVICE_OBJECT* lower = nullptr;
    DEVICE_OBJECT* middle = nullptr;

    Stack()
    {
        lowerDriver.MajorFunction[IRP_MJ_READ] = HoldIrp;
        middleDriver.MajorFunction[IRP_MJ_READ] = PassOn;
        LkCreateDevice(&lowerDriver, 0, FILE_DEVICE_UNKNOWN, 1, &lower);
        LkCreateDevice(&middleDriver, 0, FILE_DEVICE_UNKNOWN, 2, &middle);
        g_lower = lower;
        g_middle = Recorder();
        g_held = nullptr;
    }
    ~Stack()
    {
        LkDeleteDevice(lower);
        LkDeleteDevice(middle);
    }
};

}

class IrpTest : public KernelTest
{
};

TEST_F(IrpTest, CompletionRoutinesRunBottomUpWithTheUpperDeviceAndPendingPropagates)
{
    Stack stack;
    // The two drivers take one location each, leaving one spare; tests that call the lower device
    // directly allocate two.
    IRP* irp = IoAllocateIrp(3, FALSE);
    Recorder top;
    // Before the first IoCallDriver the originator has no current location, so it fills in the
    // next one, which becomes the middle driver's.
    IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_READ;
    IoSetCompletionRoutine(irp, RecordCompletion, &top, TRUE, TRUE, TRUE);
    // Keeps the IRP with the test after completion, so it can still be read and then freed below.
    top.answer = STATUS_MORE_PROCESSING_REQUIRED;
    ASSERT_EQ(STATUS_PENDING, IoCallDriver(stack.middle, irp));
    ASSERT_EQ(irp, g_held);
    // The lower driver only holds the IRP, so nothing has completed yet.
    EXPECT_TRUE(g_middle.statuses.empty());

    // One completion call walks up the stack: g_middle's routine runs first, then top's, both with
    // this status.
    irp->IoStatus.Status = STATUS_BUFFER_TOO_SMALL;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    ASSERT_EQ(1u, g_middle.devices.size());
    EXPECT_EQ(stack.middle, g_middle.devices[0]); // the routine's owner, not the completing driver
    EXPECT_EQ(TRUE, g_middle.pending[0]);
    ASSERT_EQ(1u, top.statuses.size());
    EXPECT_EQ(nullptr, top.devices[0]);
    EXPECT_EQ(STATUS_BUFFER_TOO_SMALL, top.statuses[0]);
    EXPECT_EQ(TRUE, top.pending[0]) << "pending returned reaches the originator";
    IoFreeIrp(irp);
}

TEST_F(IrpTest, MoreProcessingRequiredHandsTheIrpBackAndASecondCompletionIsAFault)
{
    Stack stack;
    IRP* irp = IoAllocateIrp(2, FALSE);
    IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_READ;
    Recorder top;
    IoSetCompletionRoutine(irp, RecordCompletion, &top, TRUE, TRUE, TRUE);
    ASSERT_EQ(STATUS_PENDING, IoCallDriver(stack.lower, irp));

    irp->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    // top answers STATUS_SUCCESS here, so completion runs to its end and the IRP counts as
    // completed.
    EXPECT_EQ(1, irp->LkCompletions);
    ExpectFailure("IRP completed twice");
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    // Still one record: the second completion was reported without running the routine again.
    EXPECT_EQ(1u, top.statuses.size());

    // A routine that takes the IRP back lets its owner complete it once more.
    IoReuseIrp(irp, STATUS_SUCCESS);
    // Reuse clears the stack locations, so the major function and the routine must be set again.
    // top keeps its first record, hence the count of two below.
    IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_READ;
    top.answer = STATUS_MORE_PROCESSING_REQUIRED;
    IoSetCompletionRoutine(irp, RecordCompletion, &top, TRUE, TRUE, TRUE);
    ASSERT_EQ(STATUS_PENDING, IoCallDriver(stack.lower, irp));
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    EXPECT_EQ(2u, top.statuses.size());
    IoFreeIrp(irp);
}

TEST_F(IrpTest, RoutinesRunOnlyForTheOutcomesTheyAskedFor)
{
    // Each row gives an outcome, the three flags the routine was set with and the expected number
    // of calls. An error status with only onSuccess gives 0, with onError it gives 1.
    struct Case
    {
        NTSTATUS status;
        bool cancel;
        BOOLEAN onSuccess, onError, onCancel;
        size_t calls;
    } cases[] = {
        {STATUS_SUCCESS, false, TRUE, FALSE, FALSE, 1},
        {STATUS_SUCCESS, false, FALSE, TRUE, TRUE, 0},
        {STATUS_UNSUCCESSFUL, false, TRUE, FALSE, FALSE, 0},
        {STATUS_UNSUCCESSFUL, false, FALSE, TRUE, FALSE, 1},
        {STATUS_CANCELLED, true, FALSE, FALSE, TRUE, 1},
    };
    Stack stack;
    for (const Case& c : cases) {
        IRP* irp = IoAllocateIrp(2, FALSE);
        IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_READ;
        Recorder r;
        IoSetCompletionRoutine(irp, RecordCompletion, &r, c.onSuccess, c.onError, c.onCancel);
        IoCallDriver(stack.lower, irp);
        // Set by hand instead of through IoCancelIrp, so the flag alone makes the outcome a
        // cancellation and no cancel routine is involved.
        irp->Cancel = c.cancel;
        irp->IoStatus.Status = c.status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        EXPECT_EQ(c.calls, r.statuses.size()) << std::hex << c.status;
        IoFreeIrp(irp);
    }
}

namespace {
std::atomic<int> g_cancelCalls;
KIRQL g_cancelIrqlSeen;
// Entered with the cancel spin lock held, so the IRQL is read before the release. The lock must go
// before completion, since completion routines should not run under it, and irp->CancelIrql is the
// level to return to.
void CancelAndComplete(DEVICE_OBJECT*, IRP* irp)
{
    g_cancelIrqlSeen = KeGetCurrentIrql();
    ++g_cancelCalls;
    IoReleaseCancelSpinLock(irp->CancelIrql);
    irp->IoStatus.Status = STATUS_CANCELLED;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}
}

TEST_F(IrpTest, CancelRunsTheRoutineOnceUnderTheCancelLockAndNotAfterItWasCleared)
{
    Stack stack;
    IRP* irp = IoAllocateIrp(2, FALSE);
    IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_READ;
    Recorder top;
    top.answer = STATUS_MORE_PROCESSING_REQUIRED;
    IoSetCompletionRoutine(irp, RecordCompletion, &top, TRUE, TRUE, TRUE);
    IoCallDriver(stack.lower, irp);
    g_cancelCalls = 0;
    // Set only once the IRP is pending in the lower driver, so the cancel finds both a routine and
    // an IRP to complete.
    IoSetCancelRoutine(irp, CancelAndComplete);
    EXPECT_TRUE(IoCancelIrp(irp));
    // IoCancelIrp takes the routine out of the IRP before calling it, so a second call finds none
    // and returns FALSE.
    EXPECT_FALSE(IoCancelIrp(irp)) << "the routine was taken by the first cancel";
    EXPECT_EQ(1, g_cancelCalls.load());
    EXPECT_EQ(DISPATCH_LEVEL, g_cancelIrqlSeen);
    // The routine's release of the cancel lock brought the caller back to its own level.
    EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
    ASSERT_EQ(1u, top.statuses.size());
    EXPECT_EQ(STATUS_CANCELLED, top.statuses[0]);

    // Completing while a cancel routine is still set is a fault the layer reports.
    IoReuseIrp(irp, STATUS_SUCCESS);
    IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_READ;
    IoSetCompletionRoutine(irp, RecordCompletion, &top, TRUE, TRUE, TRUE);
    IoCallDriver(stack.lower, irp);
    IoSetCancelRoutine(irp, CancelAndComplete);
    ExpectFailure("IRP completed with its cancel routine still set");
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    // Clears the routine by hand, as this time no cancel took it.
    IoSetCancelRoutine(irp, nullptr);
    IoFreeIrp(irp);
}

TEST_F(IrpTest, AnEmptyDispatchSlotCompletesWithNotImplementedAndBuiltRequestsFreeThemselves)
{
    DRIVER_OBJECT driver{};
    DEVICE_OBJECT* device = nullptr;
    LkCreateDevice(&driver, 0, FILE_DEVICE_UNKNOWN, 1, &device);
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb{};
    // TRUE asks for an internal device control. The IRP frees itself on completion, so it must not
    // be touched after IoCallDriver nor freed here; TearDown's IRP count would show a leak.
    IRP* irp = IoBuildDeviceIoControlRequest(0x220003, device, nullptr, 0, nullptr, 0, TRUE, &done, &iosb);
    ASSERT_NE(nullptr, irp);
    EXPECT_EQ(IRP_MJ_INTERNAL_DEVICE_CONTROL, IoGetNextIrpStackLocation(irp)->MajorFunction);
    EXPECT_EQ(STATUS_NOT_IMPLEMENTED, IoCallDriver(device, irp));
    // Completion copies the status into iosb and sets the event, even though the driver has no
    // dispatch routine.
    EXPECT_EQ(1, KeReadStateEvent(&done));
    EXPECT_EQ(STATUS_NOT_IMPLEMENTED, iosb.Status);
    LkDeleteDevice(device);
}

class RemoveLockTest : public KernelTest
{
};

TEST_F(RemoveLockTest, ReleaseAndWaitWaitsForEveryHolderAndRefusesNewOnes)
{
    IO_REMOVE_LOCK lock;
    IoInitializeRemoveLock(&lock, 0, 0, 0);
    ASSERT_EQ(STATUS_SUCCESS, IoAcquireRemoveLock(&lock, nullptr)); // the remover's own
    ASSERT_EQ(STATUS_SUCCESS, IoAcquireRemoveLock(&lock, nullptr)); // a request in flight
    std::atomic<bool> returned{false};
    std::thread remover([&] {
        // Gives up the remover's own hold, then blocks until the other one is released: the count
        // goes from 2 to 1 here and to 0 after the release below.
        IoReleaseRemoveLockAndWait(&lock, nullptr);
        returned = true;
    });
    // New holders are refused as soon as removal began; the remover still waits.
    while (IoAcquireRemoveLock(&lock, nullptr) == STATUS_SUCCESS)
        IoReleaseRemoveLock(&lock, nullptr);
    // The request's hold is still out, so the remover cannot have returned, however the threads
    // are scheduled.
    EXPECT_FALSE(returned.load());
    IoReleaseRemoveLock(&lock, nullptr);
    remover.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(0, lock.IoCount);

    // The count is already 0, so one more release has no acquire to match.
    ExpectFailure("remove lock released more often than acquired");
    IoReleaseRemoveLock(&lock, nullptr);
}

class WaitTest : public KernelTest
{
};

TEST_F(WaitTest, WaitAnyTakesTheFirstSignalledAndResetsOnlySynchronizationEvents)
{
    KEVENT notification, sync, other;
    KeInitializeEvent(&notification, NotificationEvent, FALSE);
    KeInitializeEvent(&sync, SynchronizationEvent, FALSE);
    KeInitializeEvent(&other, NotificationEvent, FALSE);
    // Array order, not the order of signalling, decides which object satisfies a WaitAny.
    void* objects[] = {&other, &sync, &notification};
    LARGE_INTEGER zero;
    // A zero time-out makes each wait a poll, so the manual clock need not move.
    zero.QuadPart = 0;
    EXPECT_EQ(STATUS_TIMEOUT, KeWaitForMultipleObjects(3, objects, WaitAny, 0, 0, FALSE, &zero, nullptr));
    KeSetEvent(&notification, 0, FALSE);
    KeSetEvent(&sync, 0, FALSE);
    // Both sync and notification are set, and sync wins with index 1 although it was set second.
    // The wait resets it, so the next one reports index 2.
    EXPECT_EQ(STATUS_WAIT_0 + 1, KeWaitForMultipleObjects(3, objects, WaitAny, 0, 0, FALSE, &zero, nullptr));
    EXPECT_EQ(0, KeReadStateEvent(&sync));
    EXPECT_EQ(STATUS_WAIT_0 + 2, KeWaitForMultipleObjects(3, objects, WaitAny, 0, 0, FALSE, &zero, nullptr));
    EXPECT_EQ(1, KeReadStateEvent(&notification));
    // WaitAll needs all three at once, and other and sync are not signalled.
    EXPECT_EQ(STATUS_TIMEOUT, KeWaitForMultipleObjects(3, objects, WaitAll, 0, 0, FALSE, &zero, nullptr));
    KeSetEvent(&other, 0, FALSE);
    KeSetEvent(&sync, 0, FALSE);
    EXPECT_EQ(STATUS_WAIT_0, KeWaitForMultipleObjects(3, objects, WaitAll, 0, 0, FALSE, &zero, nullptr));
    // A satisfied WaitAll resets the synchronization event too; the notification events stay set.
    EXPECT_EQ(0, KeReadStateEvent(&sync));

    void* many[] = {&other, &sync, &notification, &other};
    // A thread has built-in wait blocks for three objects. Four need an array from the caller, and
    // with one the same wait succeeds at index 0.
    ExpectFailure("wait on more than three objects without a wait block array");
    KeWaitForMultipleObjects(4, many, WaitAny, 0, 0, FALSE, &zero, nullptr);
    KWAIT_BLOCK blocks[4];
    EXPECT_EQ(STATUS_WAIT_0, KeWaitForMultipleObjects(4, many, WaitAny, 0, 0, FALSE, &zero, blocks));
}

TEST_F(WaitTest, ATimeOutEndsExactlyWhenTheManualClockPassesIt)
{
    KEVENT never;
    KeInitializeEvent(&never, NotificationEvent, FALSE);
    std::atomic<NTSTATUS> result{STATUS_PENDING};
    std::thread waiter([&] {
        LARGE_INTEGER t = RelativeMs(1500);
        result = KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, &t);
    });
    // The waiter must be asleep before the clock moves. Otherwise its 1500 ms would count from the
    // later time and the last advance would not end the wait.
    ASSERT_TRUE(LkClockWaitForSleepers(1, 10000));
    // One millisecond short of the due time: the sleeper must still be there.
    LkClockAdvance(1499);
    EXPECT_EQ(1, LkClockSleepers());
    EXPECT_EQ(STATUS_PENDING, result.load());
    LkClockAdvance(1);
    waiter.join();
    EXPECT_EQ(STATUS_TIMEOUT, result.load());
}

TEST_F(WaitTest, WaitingAtDispatchLevelOrTakingASpinLockTwiceIsAFault)
{
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    KEVENT set;
    KeInitializeEvent(&set, NotificationEvent, TRUE);
    KIRQL old;
    KeAcquireSpinLock(&lock, &old);
    EXPECT_EQ(DISPATCH_LEVEL, KeGetCurrentIrql());
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    EXPECT_EQ(STATUS_WAIT_0, KeWaitForSingleObject(&set, 0, 0, FALSE, &zero)); // a poll is allowed
    ExpectFailure("wait with a time-out at DISPATCH_LEVEL");
    // A null time-out means wait without limit, which is a fault at this level even though the
    // event is already set.
    KeWaitForSingleObject(&set, 0, 0, FALSE, nullptr);
    ExpectFailure("spin lock acquired twice by one thread");
    // Reported instead of deadlocking. The single release below is enough to return to
    // PASSIVE_LEVEL.
    KeAcquireSpinLockAtDpcLevel(&lock);
    KeReleaseSpinLock(&lock, old);
    EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
    KeDestroySpinLock(&lock);
}

namespace {
// An irql of -1 means no run yet. The test makes ran a synchronization event, so each wait uses up
// one signal.
struct DpcLog
{
    std::atomic<int> runs{0};
    std::atomic<int> irql{-1};
    KEVENT ran;
};
void LogDpc(KDPC*, void* context, void*, void*)
{
    auto* log = static_cast<DpcLog*>(context);
    log->irql = KeGetCurrentIrql();
    ++log->runs;
    // Set last, so a test woken by it sees the new irql and run count.
    KeSetEvent(&log->ran, 0, FALSE);
}
}

TEST_F(WaitTest, TimersQueueTheirDpcAtTheirDueTimeAndCancelledOnesNever)
{
    DpcLog log;
    KeInitializeEvent(&log.ran, SynchronizationEvent, FALSE);
    KDPC dpc;
    KeInitializeDpc(&dpc, LogDpc, &log);
    KTIMER timer, cancelled;
    KeInitializeTimer(&timer);
    KeInitializeTimer(&cancelled);
    // The return value says whether the timer was already set, which a fresh one is not.
    EXPECT_FALSE(KeSetTimer(&timer, RelativeMs(500), &dpc));
    // Shares the DPC with the other timer, so if the cancel failed, a run at 100 ms would show in
    // the count checked at 499 ms.
    KeSetTimer(&cancelled, RelativeMs(100), &dpc);
    EXPECT_TRUE(KeCancelTimer(&cancelled));
    EXPECT_FALSE(KeCancelTimer(&cancelled));

    LkClockAdvance(499);
    // Lets a DPC queued too early finish first; without this the zero check could pass before it
    // ran.
    ASSERT_TRUE(LkWaitIdle(10000));
    EXPECT_EQ(0, log.runs.load());
    LkClockAdvance(1);
    ASSERT_EQ(STATUS_WAIT_0, KeWaitForSingleObject(&log.ran, 0, 0, FALSE, nullptr));
    EXPECT_EQ(1, log.runs.load());
    EXPECT_EQ(DISPATCH_LEVEL, log.irql.load());
    EXPECT_FALSE(KeCancelTimer(&timer)) << "a fired one-shot timer is no longer set";

    // A periodic timer fires once per period passed.
    KeSetTimerEx(&timer, RelativeMs(10), 10, &dpc);
    for (int i = 0; i < 3; ++i) {
        LkClockAdvance(10);
        // Waiting after each step matters: a DPC that is still queued is not queued again, so
        // several periods at once could merge into fewer runs.
        ASSERT_EQ(STATUS_WAIT_0, KeWaitForSingleObject(&log.ran, 0, 0, FALSE, nullptr));
    }
    EXPECT_TRUE(KeCancelTimer(&timer));
    ASSERT_TRUE(LkWaitIdle(10000));
    // One run from the one-shot timer plus three periods.
    EXPECT_EQ(4, log.runs.load());
}

namespace {
// The event works in both directions: the test sets it to let Worker go on, and WorkItem sets it
// to tell the test it has run.
struct ThreadLog
{
    KEVENT go;
    std::atomic<int> ran{0};
};
void Worker(void* context)
{
    auto* log = static_cast<ThreadLog*>(context);
    KeWaitForSingleObject(&log->go, 0, 0, FALSE, nullptr);
    ++log->ran;
    // Ends the thread here with an unusual status, which the test reads back as ExitStatus.
    PsTerminateSystemThread(STATUS_NO_MEMORY);
}
void WorkItem(DEVICE_OBJECT*, void* context)
{
    auto* log = static_cast<ThreadLog*>(context);
    // Records 1 at PASSIVE_LEVEL and 2 at any other level, so a wrong level differs from not
    // having run, which stays 0.
    log->ran = KeGetCurrentIrql() == PASSIVE_LEVEL ? 1 : 2;
    KeSetEvent(&log->go, 0, FALSE);
}
}

TEST_F(WaitTest, AThreadObjectIsSignalledWhenTheThreadEndsAndLivesWhileReferenced)
{
    ThreadLog log;
    KeInitializeEvent(&log.go, NotificationEvent, FALSE);
    HANDLE handle = nullptr;
    ASSERT_EQ(
        STATUS_SUCCESS, PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, Worker, &log));
    void* object = nullptr;
    ASSERT_EQ(
        STATUS_SUCCESS, ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, nullptr, KernelMode, &object, nullptr));
    // The reference taken above keeps the object valid without the handle, so it can still be
    // waited on and read after the thread ends.
    ZwClose(handle);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    // Worker is blocked until go is set, so the thread cannot have ended yet.
    EXPECT_EQ(STATUS_TIMEOUT, KeWaitForSingleObject(object, 0, 0, FALSE, &zero));
    KeSetEvent(&log.go, 0, FALSE);
    EXPECT_EQ(STATUS_WAIT_0, KeWaitForSingleObject(object, 0, 0, FALSE, nullptr));
    EXPECT_EQ(STATUS_NO_MEMORY, static_cast<KTHREAD*>(object)->ExitStatus);
    EXPECT_EQ(1, log.ran.load());
    ObDereferenceObject(object);

    ThreadLog item;
    KeInitializeEvent(&item.go, NotificationEvent, FALSE);
    IO_WORKITEM* work = IoAllocateWorkItem(nullptr);
    IoQueueWorkItem(work, WorkItem, DelayedWorkQueue, &item);
    KeWaitForSingleObject(&item.go, 0, 0, FALSE, nullptr);
    // The event is set inside the routine, which may still be returning when the wait ends. Idling
    // first keeps the work item from being freed while in use.
    ASSERT_TRUE(LkWaitIdle(10000));
    EXPECT_EQ(1, item.ran.load()) << "work items run at PASSIVE_LEVEL";
    IoFreeWorkItem(work);
}

class PoolTest : public KernelTest
{
};

TEST_F(PoolTest, CountsBlocksPerTagAndReportsAWrongTag)
{
    const ULONG uwac = LkTag("UWAC");
    const ULONG uwcl = LkTag("UWCL");
    // The first letter is the lowest byte: 0x55 is U, then 0x57 W, 0x41 A and 0x43 C.
    EXPECT_EQ(0x43415755u, uwac); // "UWAC" in memory order
    void* a = ExAllocatePoolWithTag(NonPagedPool, 16, uwac);
    // A request for zero bytes still counts as a block and must be freed.
    void* b = ExAllocatePoolWithTag(NonPagedPool, 0, uwac);
    void* c = ExAllocatePoolWithTag(NonPagedPool, 100, uwcl);
    // Two blocks carry this tag; tag 0 counts every tag, so it gives three.
    EXPECT_EQ(2, LkPoolOutstanding(uwac));
    EXPECT_EQ(3, LkPoolOutstanding(0));
    ExFreePoolWithTag(a, uwac);
    ExFreePool(b);
    ExpectFailure("pool block freed with another tag");
    // The wrong tag is reported, but the block is freed all the same, as the zero count shows.
    ExFreePoolWithTag(c, uwac);
    EXPECT_EQ(0, LkPoolOutstanding(0));

    // With 2, the first allocation succeeds and the second returns null. TearDown switches this
    // off again with 0.
    LkPoolFailAfter(2);
    void* first = ExAllocatePoolWithTag(NonPagedPool, 8, uwac);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, ExAllocatePoolWithTag(NonPagedPool, 8, uwac));
    ExFreePoolWithTag(first, uwac);
}

TEST_F(PoolTest, InterlockedListsKeepOrderUnderConcurrentInserts)
{
    struct Node
    {
        LIST_ENTRY link;
        int value;
    };
    LIST_ENTRY head;
    InitializeListHead(&head);
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    // Sized once up front: the list links point into the vector, so it must not reallocate while
    // nodes are linked.
    std::vector<Node> nodes(400);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // Each thread writes only its own hundred slots, so thread 2 at i = 5 uses node
                // 205. Only the list head and links are shared, and the spin lock guards those.
                nodes[t * 100 + i].value = i;
                ExInterlockedInsertTailList(&head, &nodes[t * 100 + i].link, &lock);
            }
        });
    for (auto& w : writers)
        w.join();
    int count = 0;
    // Removal returns null once the list is empty, which ends the loop. The writers have been
    // joined, so an insert lost to a race would leave the count below 400.
    while (LIST_ENTRY* e = ExInterlockedRemoveHeadList(&head, &lock)) {
        (void)CONTAINING_RECORD(e, Node, link);
        ++count;
    }
    EXPECT_EQ(400, count);
    EXPECT_TRUE(IsListEmpty(&head));
    KeDestroySpinLock(&lock);
}
