/* The kernel services of lunetra_kernel.h. Every dispatcher object (event, thread, timer) is
 * guarded by one layer-wide mutex with one condition variable: a wait re-checks its objects
 * whenever anything is signalled, which keeps multi-object waits simple and exact. */
#define _POSIX_C_SOURCE 200809L
#include "lunetra_kernel.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The first two values are the EVENT_TYPE values themselves, so KeInitializeEvent can store its
   type argument unchanged in the header; threads and timers use numbers of their own. */
enum
{
    TypeNotificationEvent = NotificationEvent,
    TypeSynchronizationEvent = SynchronizationEvent,
    TypeThread = 2,
    TypeTimer = 3
};

/* Functions whose names end in Locked expect their caller to hold this mutex. It can be
   initialised statically, but g_cond needs a clock attribute and is therefore set up in InitOnce. */
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_cond;
static pthread_once_t g_once = PTHREAD_ONCE_INIT;

static LkFailureHandler g_failure;
static int g_manual;
/* The manual time in milliseconds. It counts only while g_manual is set, and then moves only
   through LkClockUseManual and LkClockAdvance. */
static uint64_t g_manualNow;
/* Number of timed waits currently blocked on the manual clock; WaitLocked raises and lowers it,
   and LkClockWaitForSleepers watches it. */
static int g_sleepers;

static LIST_ENTRY g_timers;
static LIST_ENTRY g_waiters; /* system threads blocked in a wait */
/* Length of g_waiters, kept beside the list so that QuietLocked can compare it with g_threads
   without walking the list. */
static int g_waiterCount;
static LIST_ENTRY g_dpcs;
static LIST_ENTRY g_work;
/* Set while a DPC routine runs with g_lock released. An empty g_dpcs alone does not mean the work
   is finished, because the entry leaves the list before its routine is called. */
static int g_dpcRunning;
static int g_workRunning;
static int g_dpcThreadStarted;
static int g_workThreadStarted;
static pthread_t g_dpcThread;

static volatile LONG g_irps;
static volatile LONG g_threads;
/* Countdown to one deliberate allocation failure; zero or less means that no failure is due. */
static long g_poolFailAfter;

/* The IRQL is only a number kept per thread. It masks nothing and stops no other thread; it exists
   so that calls made at a forbidden level can be reported. */
static _Thread_local KIRQL t_irql;
/* NULL on threads that PsCreateSystemThread did not start, including the DPC and work-item
   threads. Waits on those threads are not entered in g_waiters. */
static _Thread_local KTHREAD *t_thread;

/* Runs once, from the first Lock. The condition variable must measure deadlines on CLOCK_MONOTONIC
   because RealDeadline reads that clock; with the default realtime clock the absolute times would
   not match. */
static void InitOnce(void)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&g_cond, &attr);
    pthread_condattr_destroy(&attr);
    InitializeListHead(&g_timers);
    InitializeListHead(&g_waiters);
    InitializeListHead(&g_dpcs);
    InitializeListHead(&g_work);
}

/* Entry points take the mutex through here, so the lists and g_cond are initialised before their
   first use. The mutex is not recursive: code that already holds it must not call functions that
   lock again, such as KeSetEvent. */
static void Lock(void)
{
    pthread_once(&g_once, InitOnce);
    pthread_mutex_lock(&g_lock);
}

static void Unlock(void) { pthread_mutex_unlock(&g_lock); }

/* ---- failures ---------------------------------------------------------------------------------- */

void LkSetFailureHandler(LkFailureHandler handler) { g_failure = handler; }

/* Returns to its caller when a handler is installed and returns, so code after a call to LkFail
   does run and has to cope. Without a handler the process aborts. */
void LkFail(const char *what)
{
    LkFailureHandler handler = g_failure;
    if (handler) {
        handler(what);
        return;
    }
    fprintf(stderr, "kernel layer: %s\n", what);
    abort();
}

/* ---- clock ------------------------------------------------------------------------------------- */

static uint64_t MachineMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    /* Nanoseconds are cut down to whole milliseconds: 5 s and 1,999,999 ns give 5001. */
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

/* Added to the machine's milliseconds while the manual clock is off. It is signed because the
   manual clock may stand behind the machine: manual 1000 against machine 50000 gives -49000, so
   time continues from 1000. */
static int64_t g_machineOffset;

static uint64_t NowLocked(void) { return g_manual ? g_manualNow : (uint64_t)((int64_t)MachineMs() + g_machineOffset); }

static void ExpireTimersLocked(void);

/* Timers and deadlines already set keep their absolute values and are now measured against
   startMs. The broadcast makes the waiters and the DPC thread look at the clock again; due timers
   are expired by the DPC thread, not here. */
void LkClockUseManual(uint64_t startMs)
{
    Lock();
    g_manual = 1;
    g_manualNow = startMs;
    pthread_cond_broadcast(&g_cond);
    Unlock();
}

void LkClockUseMachine(void)
{
    Lock();
    /* time goes on from where the manual clock stood, so deadlines already set keep their meaning */
    if (g_manual)
        g_machineOffset = (int64_t)g_manualNow - (int64_t)MachineMs();
    g_manual = 0;
    /* Under the manual clock the DPC thread sleeps without a limit. This wakes it, so that it sees
       g_manual cleared and sleeps only until the earliest timer. */
    pthread_cond_broadcast(&g_cond);
    Unlock();
}

int LkClockIsManual(void)
{
    Lock();
    int manual = g_manual;
    Unlock();
    return manual;
}

uint64_t LkClockNow(void)
{
    Lock();
    uint64_t now = NowLocked();
    Unlock();
    return now;
}

/* Converts milliseconds to units of 100 ns, so 1500 ms becomes 15,000,000. The value comes from
   the layer's own clock, manual or machine, and is not a calendar date. */
void KeQuerySystemTime(LARGE_INTEGER *time) { time->QuadPart = (int64_t)LkClockNow() * 10000; }

/* Moves time only in manual mode. Due timers are signalled before this returns, but their DPCs are
   merely queued and run later on the DPC thread; use LkWaitIdle or KeFlushQueuedDpcs to wait for
   them. */
void LkClockAdvance(uint64_t ms)
{
    Lock();
    if (g_manual) {
        g_manualNow += ms;
        ExpireTimersLocked();
    }
    pthread_cond_broadcast(&g_cond);
    Unlock();
}

int LkClockSleepers(void)
{
    Lock();
    int n = g_sleepers;
    Unlock();
    return n;
}

static void RealDeadline(struct timespec *ts, uint64_t ms)
{
    clock_gettime(CLOCK_MONOTONIC, ts);
    ts->tv_sec += (time_t)(ms / 1000u);
    ts->tv_nsec += (long)(ms % 1000u) * 1000000L;
    /* pthread_cond_timedwait requires nanoseconds below one second. With 700,000,000 ns on the
       clock and 1400 ms to add, the sum is 1,100,000,000, which becomes one more second and
       100,000,000. Both parts are below a second, so one carry is enough. */
    if (ts->tv_nsec >= 1000000000L) {
        ts->tv_sec += 1;
        ts->tv_nsec -= 1000000000L;
    }
}

/* The time-out is real time even while the manual clock stands still. The count is read once more
   after the loop, so a sleeper that arrives together with the time-out still gives success. */
int LkClockWaitForSleepers(int n, int realTimeoutMs)
{
    struct timespec until;
    RealDeadline(&until, (uint64_t)realTimeoutMs);
    Lock();
    int rc = 0;
    while (g_sleepers < n && rc != ETIMEDOUT)
        rc = pthread_cond_timedwait(&g_cond, &g_lock, &until);
    int ok = g_sleepers >= n;
    Unlock();
    return ok;
}

/* Idle covers queued and running DPCs and work items only. Pending timers and system threads that
   are still busy do not count; LkWaitQuiet looks at the threads too. */
int LkWaitIdle(int realTimeoutMs)
{
    struct timespec until;
    RealDeadline(&until, (uint64_t)realTimeoutMs);
    Lock();
    int rc = 0;
    while ((!IsListEmpty(&g_dpcs) || g_dpcRunning || !IsListEmpty(&g_work) || g_workRunning) && rc != ETIMEDOUT)
        rc = pthread_cond_timedwait(&g_cond, &g_lock, &until);
    int idle = IsListEmpty(&g_dpcs) && !g_dpcRunning && IsListEmpty(&g_work) && !g_workRunning;
    Unlock();
    return idle;
}

/* ---- IRQL, spin locks, interlocked ---------------------------------------------------------------- */

KIRQL KeGetCurrentIrql(void) { return t_irql; }

void KeRaiseIrql(KIRQL newIrql, KIRQL *oldIrql)
{
    if (newIrql < t_irql)
        LkFail("IRQL raised to a lower level");
    *oldIrql = t_irql;
    t_irql = newIrql;
}

void KeLowerIrql(KIRQL newIrql)
{
    if (newIrql > t_irql)
        LkFail("IRQL lowered to a higher level");
    t_irql = newIrql;
}

/* An error-checking mutex returns an error when its owner locks it again or when another thread
   unlocks it. TakeSpinLock and DropSpinLock turn these results into failure reports; a default
   mutex gives no such guarantee. */
void KeInitializeSpinLock(KSPIN_LOCK *lock)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&lock->Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    lock->Initialized = 1;
}

/* Clearing Initialized makes a second destroy do nothing and lets TakeSpinLock report a later use. */
void KeDestroySpinLock(KSPIN_LOCK *lock)
{
    if (lock->Initialized)
        pthread_mutex_destroy(&lock->Mutex);
    lock->Initialized = 0;
}

static void TakeSpinLock(KSPIN_LOCK *lock)
{
    if (!lock->Initialized) {
        LkFail("spin lock used before it was initialised");
        return;
    }
    if (pthread_mutex_lock(&lock->Mutex) == EDEADLK)
        LkFail("spin lock acquired twice by one thread");
}

static void DropSpinLock(KSPIN_LOCK *lock)
{
    if (pthread_mutex_unlock(&lock->Mutex) != 0)
        LkFail("spin lock released by a thread that does not hold it");
}

/* The previous level goes to the caller, who must hand it back to KeReleaseSpinLock on the same
   thread: both the level and the ownership of the mutex belong to the thread. */
void KeAcquireSpinLock(KSPIN_LOCK *lock, KIRQL *oldIrql)
{
    if (t_irql > DISPATCH_LEVEL)
        LkFail("spin lock acquired above DISPATCH_LEVEL");
    *oldIrql = t_irql;
    t_irql = DISPATCH_LEVEL;
    TakeSpinLock(lock);
}

void KeReleaseSpinLock(KSPIN_LOCK *lock, KIRQL oldIrql)
{
    DropSpinLock(lock);
    t_irql = oldIrql;
}

/* Saves no level, so the thread must already be at DISPATCH_LEVEL, as it is inside a DPC or while
   holding another spin lock. The matching release leaves the level alone. */
void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK *lock)
{
    if (t_irql != DISPATCH_LEVEL)
        LkFail("spin lock acquired at DPC level from another level");
    TakeSpinLock(lock);
}

void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK *lock) { DropSpinLock(lock); }

LONG InterlockedIncrement(volatile LONG *value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG *value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG *value, LONG newValue)
{
    return __atomic_exchange_n(value, newValue, __ATOMIC_SEQ_CST);
}
/* Returns the value before the addition, whereas InterlockedIncrement and InterlockedDecrement
   return the value after the change. */
LONG InterlockedExchangeAdd(volatile LONG *value, LONG add) { return __atomic_fetch_add(value, add, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(volatile LONG *value, LONG exchange, LONG comparand)
{
    /* On a mismatch the builtin writes the current value into comparand; on a match comparand
       already equals the old value. Returning it therefore gives the old value both ways: with 7
       stored and comparand 3 the result is 7 and nothing changes. */
    __atomic_compare_exchange_n(value, &comparand, exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
void *InterlockedCompareExchangePointer(void *volatile *target, void *exchange, void *comparand)
{
    __atomic_compare_exchange_n(target, &comparand, exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

void *InterlockedExchangePointer(void *volatile *target, void *value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

/* ---- lists -------------------------------------------------------------------------------------- */

void InitializeListHead(LIST_ENTRY *head) { head->Flink = head->Blink = head; }
BOOLEAN IsListEmpty(const LIST_ENTRY *head) { return head->Flink == head; }

void InsertTailList(LIST_ENTRY *head, LIST_ENTRY *entry)
{
    LIST_ENTRY *last = head->Blink;
    entry->Flink = head;
    entry->Blink = last;
    last->Flink = entry;
    head->Blink = entry;
}

void InsertHeadList(LIST_ENTRY *head, LIST_ENTRY *entry)
{
    LIST_ENTRY *first = head->Flink;
    entry->Flink = first;
    entry->Blink = head;
    first->Blink = entry;
    head->Flink = entry;
}

/* Returns TRUE when the list is empty afterwards, because then both neighbours were the head. The
   entry is left pointing at itself, so removing it a second time does not disturb the list. */
BOOLEAN RemoveEntryList(LIST_ENTRY *entry)
{
    LIST_ENTRY *next = entry->Flink;
    LIST_ENTRY *prev = entry->Blink;
    prev->Flink = next;
    next->Blink = prev;
    entry->Flink = entry->Blink = entry;
    return next == prev;
}

/* Gives back the head itself, not NULL, when the list is empty. Callers here test IsListEmpty
   first, since CONTAINING_RECORD on the head would yield a bogus object. */
LIST_ENTRY *RemoveHeadList(LIST_ENTRY *head)
{
    LIST_ENTRY *entry = head->Flink;
    if (entry != head)
        RemoveEntryList(entry);
    return entry;
}

LIST_ENTRY *RemoveTailList(LIST_ENTRY *head)
{
    LIST_ENTRY *entry = head->Blink;
    if (entry != head)
        RemoveEntryList(entry);
    return entry;
}

/* Returns the entry that was at that end before the insertion, or NULL if the list was empty, so
   the caller can tell that it added the first entry. */
static LIST_ENTRY *InterlockedInsert(LIST_ENTRY *head, LIST_ENTRY *entry, KSPIN_LOCK *lock, int atTail)
{
    KIRQL irql;
    KeAcquireSpinLock(lock, &irql);
    LIST_ENTRY *old = IsListEmpty(head) ? NULL : (atTail ? head->Blink : head->Flink);
    if (atTail)
        InsertTailList(head, entry);
    else
        InsertHeadList(head, entry);
    KeReleaseSpinLock(lock, irql);
    return old;
}

LIST_ENTRY *ExInterlockedInsertTailList(LIST_ENTRY *head, LIST_ENTRY *entry, KSPIN_LOCK *lock)
{
    return InterlockedInsert(head, entry, lock, 1);
}

LIST_ENTRY *ExInterlockedInsertHeadList(LIST_ENTRY *head, LIST_ENTRY *entry, KSPIN_LOCK *lock)
{
    return InterlockedInsert(head, entry, lock, 0);
}

LIST_ENTRY *ExInterlockedRemoveHeadList(LIST_ENTRY *head, KSPIN_LOCK *lock)
{
    KIRQL irql;
    KeAcquireSpinLock(lock, &irql);
    LIST_ENTRY *entry = IsListEmpty(head) ? NULL : RemoveHeadList(head);
    KeReleaseSpinLock(lock, irql);
    return entry;
}

/* ---- pool --------------------------------------------------------------------------------------- */

typedef struct PoolHeader
{
    ULONG Tag;
    /* Holds PoolMagic while the block is allocated and is overwritten with PoolFreed just before
       the memory is released. */
    ULONG Magic;
    size_t Size;
    uint64_t Pad;
} PoolHeader;

enum
{
    PoolMagic = 0x4C6B506Fu,
    PoolFreed = 0x46524545u,
    TagSlots = 64
};

/* Live blocks per tag. A slot whose Count is zero is free for another tag, so its Tag may be a
   leftover and means nothing on its own. */
static struct
{
    ULONG Tag;
    long Count;
} g_tags[TagSlots];
/* Takes the changes that found no slot in g_tags. It is added only to the total over all tags,
   never to the figure of one tag. */
static long g_untracked;

/* The first character goes into the lowest byte: "AB" gives 0x4241. A string shorter than four
   characters leaves the upper bytes zero. */
ULONG LkTag(const char *four)
{
    ULONG tag = 0;
    for (int i = 0; i < 4 && four[i]; ++i)
        tag |= (ULONG)(unsigned char)four[i] << (8 * i);
    return tag;
}

/* Looks first for the tag's own slot, then, for an allocation only, claims an empty one. A free
   must find a slot with a live count; otherwise it goes to g_untracked, which keeps the grand
   total right even after the table was full. */
static void CountTagLocked(ULONG tag, long delta)
{
    for (int i = 0; i < TagSlots; ++i) {
        if (g_tags[i].Tag == tag && (g_tags[i].Count != 0 || delta > 0)) {
            g_tags[i].Count += delta;
            return;
        }
    }
    if (delta > 0) {
        for (int i = 0; i < TagSlots; ++i) {
            if (g_tags[i].Count == 0) {
                g_tags[i].Tag = tag;
                g_tags[i].Count = delta;
                return;
            }
        }
    }
    g_untracked += delta;
}

/* With n = 3 the next two allocations go through, the third returns NULL and later ones succeed
   again. Zero turns a pending failure off. */
void LkPoolFailAfter(long n)
{
    Lock();
    g_poolFailAfter = n;
    Unlock();
}

void *ExAllocatePoolWithTag(POOL_TYPE type, size_t size, ULONG tag)
{
    (void)type;
    Lock();
    if (g_poolFailAfter > 0 && --g_poolFailAfter == 0) {
        Unlock();
        return NULL;
    }
    Unlock();
    /* A request for zero bytes still gets one byte after the header, so the pointer handed out
       lies within the allocation. Size keeps the requested zero. */
    PoolHeader *header = malloc(sizeof(PoolHeader) + (size ? size : 1));
    if (!header)
        return NULL;
    header->Tag = tag;
    header->Magic = PoolMagic;
    header->Size = size;
    /* Pool is not zeroed: code that relies on it reads the pattern. */
    memset(header + 1, 0xA5, size);
    Lock();
    CountTagLocked(tag, 1);
    Unlock();
    return header + 1;
}

/* Tag 0 skips the tag comparison, which is how ExFreePool uses it. After a reported tag mismatch
   the block is still freed and counted under the tag it was allocated with; a block with the wrong
   Magic is left untouched. */
void ExFreePoolWithTag(void *block, ULONG tag)
{
    if (!block)
        return;
    PoolHeader *header = (PoolHeader *)block - 1;
    if (header->Magic != PoolMagic) {
        LkFail("pool block freed twice or not from the pool");
        return;
    }
    if (tag != 0 && header->Tag != tag)
        LkFail("pool block freed with another tag");
    header->Magic = PoolFreed;
    Lock();
    CountTagLocked(header->Tag, -1);
    Unlock();
    free(header);
}

void ExFreePool(void *block) { ExFreePoolWithTag(block, 0); }

/* Tag 0 means all tags and includes g_untracked. Leftover slots add zero, so they need no special
   case. */
long LkPoolOutstanding(ULONG tag)
{
    long n = 0;
    Lock();
    for (int i = 0; i < TagSlots; ++i)
        if (tag == 0 || g_tags[i].Tag == tag)
            n += g_tags[i].Count;
    if (tag == 0)
        n += g_untracked;
    Unlock();
    return n;
}

/* ---- dispatcher objects and waits ------------------------------------------------------------------- */

void KeInitializeEvent(KEVENT *event, EVENT_TYPE type, BOOLEAN state)
{
    /* Written without the lock, so an event must be initialised before another thread can wait on
       it or set it. */
    event->Header.Type = type;
    event->Header.SignalState = state ? 1 : 0;
}

/* The state is a flag, not a count: setting a synchronization event twice before anyone waits lets
   only one wait through. The broadcast wakes all waiters, and each checks its own objects again
   under the lock. */
LONG KeSetEvent(KEVENT *event, LONG increment, BOOLEAN wait)
{
    (void)increment;
    (void)wait;
    Lock();
    LONG old = event->Header.SignalState;
    event->Header.SignalState = 1;
    pthread_cond_broadcast(&g_cond);
    Unlock();
    return old;
}

LONG KeResetEvent(KEVENT *event)
{
    Lock();
    LONG old = event->Header.SignalState;
    event->Header.SignalState = 0;
    Unlock();
    return old;
}

void KeClearEvent(KEVENT *event) { (void)KeResetEvent(event); }

LONG KeReadStateEvent(KEVENT *event)
{
    Lock();
    LONG state = event->Header.SignalState;
    Unlock();
    return state;
}

/* A finished wait consumes only synchronization events. Notification events stay set until they
   are reset, timers until they are armed again, and a thread that has ended stays signalled. */
static void Satisfy(DISPATCHER_HEADER *header)
{
    if (header->Type == TypeSynchronizationEvent)
        header->SignalState = 0;
}

/* Milliseconds of a time-out; -1 without limit. */
static int64_t TimeoutMs(const LARGE_INTEGER *timeout, uint64_t now)
{
    if (!timeout)
        return -1;
    int64_t q = timeout->QuadPart;
    /* Zero and negative values are relative, in units of 100 ns, and are rounded up so that a
       short wait does not become a poll: -15000 gives 2 ms, -1 gives 1 ms, 0 gives 0. */
    if (q <= 0)
        return (-q + 9999) / 10000;
    /* Positive values are absolute times on the layer's clock. 50,000,000 means 5000 ms, so at
       4200 the wait lasts 800 ms; a time already past gives 0. */
    uint64_t at = (uint64_t)q / 10000u;
    return at > now ? (int64_t)(at - now) : 0;
}

/* A system thread's wait, registered while it blocks so that a test can tell when every such
 * thread waits for something that has not happened yet. */
typedef struct Waiter
{
    /* The record lives on the stack of the waiting thread, so WaitLocked must unlink it before
       returning. */
    LIST_ENTRY Link;
    ULONG Count;
    DISPATCHER_HEADER **Objects;
    WAIT_TYPE Type;
    int Timed;
    /* Absolute time on the layer's clock; meaningful only when Timed is set. */
    uint64_t Deadline;
} Waiter;

/* The index of the object that ends the wait (count for a WaitAll), -1 while none does. */
static int SatisfiedLocked(ULONG count, DISPATCHER_HEADER **objects, WAIT_TYPE waitType)
{
    if (waitType == WaitAny) {
        /* When several objects are signalled the lowest index wins, and only that one is consumed. */
        for (ULONG i = 0; i < count; ++i)
            if (objects[i]->SignalState > 0)
                return (int)i;
        return -1;
    }
    /* Without this check an empty WaitAll would count as satisfied at once. With no objects,
       either wait type can end only through its deadline. */
    if (count == 0)
        return -1;
    for (ULONG i = 0; i < count; ++i)
        if (objects[i]->SignalState <= 0)
            return -1;
    return (int)count;
}

/* Entered and left with g_lock held; the lock is released only while blocked on g_cond. A negative
   ms waits without limit, zero polls once and a positive value sets a deadline. Objects are
   checked before the deadline, so a signal that arrives together with the time-out wins. */
static NTSTATUS WaitLocked(ULONG count, DISPATCHER_HEADER **objects, WAIT_TYPE waitType, int64_t ms)
{
    /* The deadline on the layer's clock decides whether the wait has timed out; realUntil only
       limits how long the thread sleeps before it looks again. */
    uint64_t deadline = NowLocked() + (ms > 0 ? (uint64_t)ms : 0);
    struct timespec realUntil;
    if (ms > 0)
        RealDeadline(&realUntil, (uint64_t)ms);
    int counted = 0;
    Waiter waiter = {{NULL, NULL}, count, objects, waitType, ms >= 0, deadline};
    int registered = 0;
    NTSTATUS result = STATUS_TIMEOUT;
    for (;;) {
        int satisfied = SatisfiedLocked(count, objects, waitType);
        if (satisfied >= 0) {
            if (waitType == WaitAny) {
                /* The check and the consumption happen under one hold of the lock, so two waiters
                   cannot both take the same synchronization event. */
                Satisfy(objects[satisfied]);
                result = STATUS_WAIT_0 + (NTSTATUS)satisfied;
            } else {
                for (ULONG i = 0; i < count; ++i)
                    Satisfy(objects[i]);
                result = STATUS_WAIT_0;
            }
            goto done;
        }
        if (ms >= 0 && NowLocked() >= deadline)
            goto done;
        /* Reached only when the thread is about to block, so a wait satisfied at once never
           appears in g_waiters. The broadcast lets LkWaitQuiet evaluate its condition again. */
        if (t_thread && !registered) {
            registered = 1;
            InsertTailList(&g_waiters, &waiter.Link);
            ++g_waiterCount;
            pthread_cond_broadcast(&g_cond);
        }
        if (ms < 0) {
            pthread_cond_wait(&g_cond, &g_lock);
        } else if (g_manual) {
            /* counted once per wait, so that sleepers do not wake each other in turn */
            if (!counted) {
                counted = 1;
                ++g_sleepers;
                pthread_cond_broadcast(&g_cond);
            }
            /* No real time limit applies here: the thread sleeps until a broadcast, for instance
               from LkClockAdvance, and then compares the manual time with its deadline. */
            pthread_cond_wait(&g_cond, &g_lock);
        } else {
            /* A poll never gets this far, because its deadline has already passed at the check
               above; realUntil is therefore always set when it is used. */
            pthread_cond_timedwait(&g_cond, &g_lock, &realUntil);
        }
    }
/* Every exit from the loop comes through here with the lock held, so the sleeper count and the
   waiter list are restored before another thread can see them. */
done:
    if (counted)
        --g_sleepers;
    if (registered) {
        RemoveEntryList(&waiter.Link);
        --g_waiterCount;
        pthread_cond_broadcast(&g_cond);
    }
    return result;
}

/* Quiet means that no DPC or work item is queued or running, that every live system thread is
   registered as waiting, and that none of those waits could end now. The last check matters
   because a thread whose event was just set stays in g_waiters until it gets the lock back. */
static int QuietLocked(void)
{
    if (!IsListEmpty(&g_dpcs) || g_dpcRunning || !IsListEmpty(&g_work) || g_workRunning
        || g_waiterCount != __atomic_load_n(&g_threads, __ATOMIC_SEQ_CST))
        return 0;
    uint64_t now = NowLocked();
    for (LIST_ENTRY *e = g_waiters.Flink; e != &g_waiters; e = e->Flink) {
        Waiter *w = CONTAINING_RECORD(e, Waiter, Link);
        if (SatisfiedLocked(w->Count, w->Objects, w->Type) >= 0 || (w->Timed && now >= w->Deadline))
            return 0;
    }
    return 1;
}

int LkWaitQuiet(int realTimeoutMs)
{
    struct timespec until;
    RealDeadline(&until, (uint64_t)realTimeoutMs);
    Lock();
    int rc = 0;
    while (!QuietLocked() && rc != ETIMEDOUT)
        rc = pthread_cond_timedwait(&g_cond, &g_lock, &until);
    int quiet = QuietLocked();
    Unlock();
    return quiet;
}

/* A poll with ms 0 is allowed at DISPATCH_LEVEL. An endless wait arrives as -1 and is reported
   like a timed one. */
static void CheckWaitLevel(int64_t ms)
{
    if (ms != 0 && t_irql >= DISPATCH_LEVEL)
        LkFail("wait with a time-out at DISPATCH_LEVEL");
}

NTSTATUS KeWaitForMultipleObjects(ULONG count, void *objects[], WAIT_TYPE waitType, int reason, int mode,
    BOOLEAN alertable, LARGE_INTEGER *timeout, KWAIT_BLOCK *waitBlocks)
{
    (void)reason;
    (void)mode;
    (void)alertable;
    if (count > MAXIMUM_WAIT_OBJECTS) {
        LkFail("wait on more objects than a wait may hold");
        return STATUS_INVALID_PARAMETER;
    }
    if (count > THREAD_WAIT_OBJECTS && !waitBlocks)
        LkFail("wait on more than three objects without a wait block array");
    /* The time-out is worked out under one hold of the lock and the wait runs under another, so
       that CheckWaitLevel can call the failure handler without g_lock held. */
    Lock();
    int64_t ms = TimeoutMs(timeout, NowLocked());
    Unlock();
    CheckWaitLevel(ms);
    Lock();
    /* The cast relies on each object starting with its DISPATCHER_HEADER, so a pointer to the
       object is also a pointer to its header. */
    NTSTATUS status = WaitLocked(count, (DISPATCHER_HEADER **)objects, waitType, ms);
    Unlock();
    return status;
}

NTSTATUS KeWaitForSingleObject(void *object, int reason, int mode, BOOLEAN alertable, LARGE_INTEGER *timeout)
{
    void *objects[1] = {object};
    return KeWaitForMultipleObjects(1, objects, WaitAny, reason, mode, alertable, timeout, NULL);
}

/* Built on a wait without objects, which only its deadline can end; the STATUS_TIMEOUT that
   results is the normal outcome and is not passed on. A NULL interval is checked as a blocking
   wait but then delays by nothing. */
NTSTATUS KeDelayExecutionThread(int mode, BOOLEAN alertable, LARGE_INTEGER *interval)
{
    (void)mode;
    (void)alertable;
    Lock();
    int64_t ms = TimeoutMs(interval, NowLocked());
    Unlock();
    CheckWaitLevel(ms < 0 ? 1 : ms);
    if (ms < 0)
        ms = 0;
    Lock();
    (void)WaitLocked(0, NULL, WaitAny, ms);
    Unlock();
    return STATUS_SUCCESS;
}

/* ---- DPCs and timers ------------------------------------------------------------------------------ */

static void *DpcThread(void *unused);

/* This thread also expires timers, so KeSetTimerEx needs it even for a timer without a DPC. The
   caller holds g_lock, which keeps the new thread waiting in Lock until the caller is done. After
   a failed start the flag is cleared, so the next call tries again. */
static void StartDpcThreadLocked(void)
{
    if (g_dpcThreadStarted)
        return;
    g_dpcThreadStarted = 1;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&g_dpcThread, &attr, DpcThread, NULL) != 0) {
        g_dpcThreadStarted = 0;
        LkFail("the DPC thread cannot be started");
    }
    pthread_attr_destroy(&attr);
}

/* Must not be used on a queued DPC: clearing the structure would break its links in g_dpcs. */
void KeInitializeDpc(KDPC *dpc, PKDEFERRED_ROUTINE routine, void *context)
{
    memset(dpc, 0, sizeof *dpc);
    dpc->Routine = routine;
    dpc->Context = context;
    InitializeListHead(&dpc->Link);
}

/* A DPC that is still queued is not queued again and keeps the arguments of the first call. Queued
   is cleared before the routine runs, so a routine may queue its own DPC again. */
static BOOLEAN QueueDpcLocked(KDPC *dpc, void *arg1, void *arg2)
{
    if (dpc->Queued)
        return FALSE;
    dpc->Queued = 1;
    dpc->Arg1 = arg1;
    dpc->Arg2 = arg2;
    InsertTailList(&g_dpcs, &dpc->Link);
    StartDpcThreadLocked();
    pthread_cond_broadcast(&g_cond);
    return TRUE;
}

BOOLEAN KeInsertQueueDpc(KDPC *dpc, void *arg1, void *arg2)
{
    Lock();
    BOOLEAN queued = QueueDpcLocked(dpc, arg1, arg2);
    Unlock();
    return queued;
}

/* Only takes back a DPC that has not started. FALSE can also mean that its routine is running
   right now; KeFlushQueuedDpcs waits for that. */
BOOLEAN KeRemoveQueueDpc(KDPC *dpc)
{
    Lock();
    BOOLEAN removed = FALSE;
    if (dpc->Queued) {
        RemoveEntryList(&dpc->Link);
        dpc->Queued = 0;
        removed = TRUE;
    }
    Unlock();
    return removed;
}

void KeFlushQueuedDpcs(void)
{
    /* Called from a DPC, the loop below would wait for g_dpcRunning to clear, which cannot happen
       before that same DPC returns. */
    if (g_dpcThreadStarted && pthread_equal(pthread_self(), g_dpcThread)) {
        LkFail("DPCs flushed from a DPC");
        return;
    }
    Lock();
    while (!IsListEmpty(&g_dpcs) || g_dpcRunning)
        pthread_cond_wait(&g_cond, &g_lock);
    Unlock();
}

void KeInitializeTimer(KTIMER *timer)
{
    memset(timer, 0, sizeof *timer);
    timer->Header.Type = TypeTimer;
    InitializeListHead(&timer->Link);
}

/* Arming a pending timer replaces its due time, period and DPC, and returns TRUE. A DPC queued by
   an earlier expiry stays queued. A due time of zero expires as soon as the DPC thread wakes, not
   inside this call. */
BOOLEAN KeSetTimerEx(KTIMER *timer, LARGE_INTEGER dueTime, LONG periodMs, KDPC *dpc)
{
    Lock();
    uint64_t now = NowLocked();
    int64_t ms = TimeoutMs(&dueTime, now);
    BOOLEAN was = (BOOLEAN)timer->Inserted;
    if (timer->Inserted)
        RemoveEntryList(&timer->Link);
    timer->Header.SignalState = 0;
    timer->DueMs = now + (uint64_t)(ms < 0 ? 0 : ms);
    timer->PeriodMs = periodMs > 0 ? (uint32_t)periodMs : 0;
    timer->Dpc = dpc;
    timer->Inserted = 1;
    InsertTailList(&g_timers, &timer->Link);
    StartDpcThreadLocked();
    pthread_cond_broadcast(&g_cond);
    Unlock();
    return was;
}

BOOLEAN KeSetTimer(KTIMER *timer, LARGE_INTEGER dueTime, KDPC *dpc) { return KeSetTimerEx(timer, dueTime, 0, dpc); }

/* Stops future expiries but neither clears the signal state nor removes a DPC that is already
   queued. To be sure the routine no longer runs, follow with KeRemoveQueueDpc and
   KeFlushQueuedDpcs. A periodic timer stays inserted, so cancelling it returns TRUE. */
BOOLEAN KeCancelTimer(KTIMER *timer)
{
    Lock();
    BOOLEAN was = (BOOLEAN)timer->Inserted;
    if (timer->Inserted) {
        RemoveEntryList(&timer->Link);
        timer->Inserted = 0;
    }
    Unlock();
    return was;
}

static void ExpireTimersLocked(void)
{
    uint64_t now = NowLocked();
    int expired = 0;
    LIST_ENTRY *entry = g_timers.Flink;
    while (entry != &g_timers) {
        KTIMER *timer = CONTAINING_RECORD(entry, KTIMER, Link);
        /* The next entry is taken before a removal, because RemoveEntryList makes the removed
           entry point to itself and the walk would not get past it. */
        entry = entry->Flink;
        if (timer->DueMs > now)
            continue;
        timer->Header.SignalState = 1;
        if (timer->PeriodMs) {
            /* Missed periods are skipped, not made up: due 100, period 10 and now 125 move the due
               time to 130 and queue the DPC once. */
            while (timer->DueMs <= now)
                timer->DueMs += timer->PeriodMs;
        } else {
            RemoveEntryList(&timer->Link);
            timer->Inserted = 0;
        }
        if (timer->Dpc)
            QueueDpcLocked(timer->Dpc, NULL, NULL);
        expired = 1;
    }
    if (expired)
        pthread_cond_broadcast(&g_cond);
}

/* The timer list is in order of arming, not of due time, so the whole list is searched. The result
   is written only when there is a timer; the return value tells. */
static int EarliestTimerLocked(uint64_t *due)
{
    int any = 0;
    for (LIST_ENTRY *e = g_timers.Flink; e != &g_timers; e = e->Flink) {
        KTIMER *timer = CONTAINING_RECORD(e, KTIMER, Link);
        if (!any || timer->DueMs < *due)
            *due = timer->DueMs;
        any = 1;
    }
    return any;
}

static void *DpcThread(void *unused)
{
    (void)unused;
    Lock();
    for (;;) {
        ExpireTimersLocked();
        if (!IsListEmpty(&g_dpcs)) {
            KDPC *dpc = CONTAINING_RECORD(RemoveHeadList(&g_dpcs), KDPC, Link);
            /* Everything needed is copied before the lock is released. From then on another thread
               may queue the DPC again with new arguments, or the routine may free it, so the
               structure is not read after the call. */
            dpc->Queued = 0;
            PKDEFERRED_ROUTINE routine = dpc->Routine;
            void *context = dpc->Context, *a1 = dpc->Arg1, *a2 = dpc->Arg2;
            g_dpcRunning = 1;
            Unlock();
            t_irql = DISPATCH_LEVEL;
            routine(dpc, context, a1, a2);
            if (t_irql != DISPATCH_LEVEL)
                LkFail("a DPC returned at another IRQL");
            t_irql = PASSIVE_LEVEL;
            Lock();
            g_dpcRunning = 0;
            pthread_cond_broadcast(&g_cond);
            continue;
        }
        uint64_t due = 0;
        /* In manual mode no timer can fall due by itself, so the thread sleeps until a broadcast.
           In machine mode it sleeps until the earliest timer, and arming a new timer wakes it to
           work out the time again. */
        if (!g_manual && EarliestTimerLocked(&due)) {
            uint64_t now = NowLocked();
            struct timespec until;
            RealDeadline(&until, due > now ? due - now : 0);
            pthread_cond_timedwait(&g_cond, &g_lock, &until);
        } else {
            pthread_cond_wait(&g_cond, &g_lock);
        }
    }
    return NULL;
}

/* ---- threads ------------------------------------------------------------------------------------ */

static void EndThread(KTHREAD *thread, NTSTATUS status)
{
    if (t_irql != PASSIVE_LEVEL)
        LkFail("a system thread ended above PASSIVE_LEVEL");
    Lock();
    thread->ExitStatus = status;
    /* The exit status is stored before the object is signalled, and the thread count falls under
       the same hold of the lock, so whoever sees the signal also sees both. */
    thread->Header.SignalState = 1;
    InterlockedDecrement(&g_threads);
    pthread_cond_broadcast(&g_cond);
    Unlock();
    /* Gives up the running thread's reference and may free the object if the handle is already
       closed, so it has to come last. */
    ObDereferenceObject(thread);
}

static void *ThreadTrampoline(void *argument)
{
    KTHREAD *thread = argument;
    t_thread = thread;
    t_irql = PASSIVE_LEVEL;
    /* A routine may leave through PsTerminateSystemThread instead of returning. That function ends
       the pthread, so the EndThread below does not run a second time. */
    thread->Start(thread->Context);
    EndThread(thread, STATUS_SUCCESS);
    return NULL;
}

NTSTATUS PsCreateSystemThread(HANDLE *handle, ULONG access, OBJECT_ATTRIBUTES *attributes, HANDLE process,
    void *clientId, PKSTART_ROUTINE start, void *context)
{
    (void)access;
    (void)attributes;
    (void)process;
    (void)clientId;
    if (t_irql != PASSIVE_LEVEL) {
        LkFail("thread created above PASSIVE_LEVEL");
        return STATUS_UNSUCCESSFUL;
    }
    KTHREAD *thread = calloc(1, sizeof *thread);
    if (!thread)
        return STATUS_INSUFFICIENT_RESOURCES;
    thread->Header.Type = TypeThread;
    thread->References = 2; /* the handle and the running thread */
    thread->Start = start;
    thread->Context = context;
    thread->Priority = 8;
    /* Counted before the thread exists; otherwise a thread that ends at once could lower the count
       first, and LkWaitForThreadsToEnd could miss one that is just starting. */
    InterlockedIncrement(&g_threads);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_create(&thread->Thread, &attr, ThreadTrampoline, thread);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        InterlockedDecrement(&g_threads);
        /* Freed directly in spite of its two references: the thread never ran and the handle was
           not given out. */
        free(thread);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *handle = thread;
    return STATUS_SUCCESS;
}

void PsTerminateSystemThread(NTSTATUS status)
{
    KTHREAD *thread = t_thread;
    if (!thread) {
        LkFail("PsTerminateSystemThread outside a system thread");
        return;
    }
    t_thread = NULL;
    EndThread(thread, status);
    pthread_exit(NULL);
}

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ULONG access, void *type, int mode, void **object, void *info)
{
    (void)access;
    (void)type;
    (void)mode;
    (void)info;
    if (!handle)
        return STATUS_INVALID_PARAMETER;
    /* The handle is the KTHREAD pointer itself. The reference added here belongs to the caller,
       who gives it back with ObDereferenceObject independently of ZwClose. */
    ObReferenceObject(handle);
    *object = handle;
    return STATUS_SUCCESS;
}

/* The cast makes this usable for thread objects only; events and timers carry no reference count
   here. */
void ObReferenceObject(void *object) { InterlockedIncrement(&((KTHREAD *)object)->References); }

void ObDereferenceObject(void *object)
{
    KTHREAD *thread = object;
    LONG left = InterlockedDecrement(&thread->References);
    if (left == 0)
        free(thread);
    else if (left < 0)
        LkFail("object dereferenced more often than referenced");
}

/* Drops the reference of the handle. A thread that is still running holds its own, so closing the
   handle early does not end it. */
NTSTATUS ZwClose(HANDLE handle)
{
    if (!handle)
        return STATUS_INVALID_PARAMETER;
    ObDereferenceObject(handle);
    return STATUS_SUCCESS;
}

PKTHREAD KeGetCurrentThread(void) { return t_thread; }

/* The priority is only recorded; it does not change how the pthread is scheduled. */
LONG KeSetPriorityThread(PKTHREAD thread, LONG priority)
{
    if (!thread)
        return 0;
    LONG old = thread->Priority;
    thread->Priority = priority;
    return old;
}

long LkThreadsRunning(void) { return __atomic_load_n(&g_threads, __ATOMIC_SEQ_CST); }

/* The count falls in EndThread, slightly before the pthread itself has exited. */
int LkWaitForThreadsToEnd(int realTimeoutMs)
{
    struct timespec until;
    RealDeadline(&until, (uint64_t)realTimeoutMs);
    Lock();
    int rc = 0;
    while (g_threads != 0 && rc != ETIMEDOUT)
        rc = pthread_cond_timedwait(&g_cond, &g_lock, &until);
    int ended = g_threads == 0;
    Unlock();
    return ended;
}

/* ---- IRPs ----------------------------------------------------------------------------------------- */

static KSPIN_LOCK g_cancelLock;
static pthread_once_t g_cancelOnce = PTHREAD_ONCE_INIT;

static void InitCancelLock(void) { KeInitializeSpinLock(&g_cancelLock); }

void IoAcquireCancelSpinLock(KIRQL *irql)
{
    pthread_once(&g_cancelOnce, InitCancelLock);
    KeAcquireSpinLock(&g_cancelLock, irql);
}

void IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&g_cancelLock, irql); }

IRP *IoAllocateIrp(char stackSize, BOOLEAN chargeQuota)
{
    (void)chargeQuota;
    if (stackSize < 1)
        stackSize = 1;
    IRP *irp = calloc(1, offsetof(IRP, Stack) + (size_t)stackSize * sizeof(IO_STACK_LOCATION));
    if (!irp)
        return NULL;
    irp->StackCount = stackSize;
    /* Stack locations are numbered from 1 and the IRP starts one past the top. With two locations
       it starts at 3: there is no current location yet, and the next one is Stack[1]. */
    irp->CurrentLocation = (signed char)(stackSize + 1);
    InitializeListHead(&irp->Tail.Overlay.ListEntry);
    InterlockedIncrement(&g_irps);
    return irp;
}

void IoFreeIrp(IRP *irp)
{
    if (!irp)
        return;
    if (irp->CancelRoutine)
        LkFail("IRP freed with a cancel routine set");
    free(irp->LkOwnBuffer);
    InterlockedDecrement(&g_irps);
    free(irp);
}

/* Keeps the stack size, the layer's own buffer and the completion count. Clearing LkCompleted is
   what lets the IRP be completed again without being reported as completed twice. */
void IoReuseIrp(IRP *irp, NTSTATUS status)
{
    signed char count = irp->StackCount;
    memset(irp->Stack, 0, (size_t)count * sizeof(IO_STACK_LOCATION));
    irp->CurrentLocation = (signed char)(count + 1);
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = 0;
    irp->Cancel = 0;
    irp->PendingReturned = 0;
    irp->CancelRoutine = NULL;
    irp->LkCompleted = 0;
    InitializeListHead(&irp->Tail.Overlay.ListEntry);
}

long LkIrpsOutstanding(void) { return __atomic_load_n(&g_irps, __ATOMIC_SEQ_CST); }

IO_STACK_LOCATION *IoGetCurrentIrpStackLocation(IRP *irp)
{
    if (irp->CurrentLocation < 1 || irp->CurrentLocation > irp->StackCount + 1) {
        LkFail("IRP stack location out of range");
        return &irp->Stack[0];
    }
    /* The IRP is still with its originator, who has no location of its own; callers have to expect
       NULL here. */
    if (irp->CurrentLocation == irp->StackCount + 1)
        return NULL;
    return &irp->Stack[irp->CurrentLocation - 1];
}

IO_STACK_LOCATION *IoGetNextIrpStackLocation(IRP *irp)
{
    if (irp->CurrentLocation < 2) {
        LkFail("IRP has no next stack location");
        return &irp->Stack[0];
    }
    return &irp->Stack[irp->CurrentLocation - 2];
}

void IoSetNextIrpStackLocation(IRP *irp)
{
    if (irp->CurrentLocation < 2)
        LkFail("IRP has no next stack location");
    else
        irp->CurrentLocation--;
}

/* IoCallDriver moves one location down, so stepping up first makes the next driver receive this
   same location with its parameters and any completion routine set by the driver above. */
void IoSkipCurrentIrpStackLocation(IRP *irp) { irp->CurrentLocation++; }

void IoCopyCurrentIrpStackLocationToNext(IRP *irp)
{
    IO_STACK_LOCATION *current = IoGetCurrentIrpStackLocation(irp);
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    if (!current)
        return;
    *next = *current;
    /* The routine belongs to the driver above. Left in the copy, it would run once for each of the
       two locations. A driver that wants its own must call IoSetCompletionRoutine after the copy. */
    next->CompletionRoutine = NULL;
    next->Context = NULL;
    next->Control = 0;
}

void IoSetCompletionRoutine(
    IRP *irp, PIO_COMPLETION_ROUTINE routine, void *context, BOOLEAN onSuccess, BOOLEAN onError, BOOLEAN onCancel)
{
    /* The routine is stored in the location of the next lower driver, where IoCompleteRequest
       finds it on the way up. It must therefore be set before IoCallDriver. */
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->CompletionRoutine = routine;
    next->Context = context;
    next->Control = (UCHAR)((onSuccess ? SL_INVOKE_ON_SUCCESS : 0) | (onError ? SL_INVOKE_ON_ERROR : 0)
        | (onCancel ? SL_INVOKE_ON_CANCEL : 0));
}

void IoMarkIrpPending(IRP *irp)
{
    IO_STACK_LOCATION *current = IoGetCurrentIrpStackLocation(irp);
    if (current)
        current->Control |= SL_PENDING_RETURNED;
}

NTSTATUS IoCallDriver(DEVICE_OBJECT *device, IRP *irp)
{
    if (irp->CurrentLocation < 2) {
        LkFail("IRP passed on without a stack location for the next driver");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    irp->CurrentLocation--;
    irp->LkCompleted = 0;
    IO_STACK_LOCATION *location = &irp->Stack[irp->CurrentLocation - 1];
    /* Remembered so that IoCompleteRequest can pass it to a completion routine and IoCancelIrp to
       a cancel routine. */
    location->DeviceObject = device;
    PDRIVER_DISPATCH routine = NULL;
    if (device && device->DriverObject && location->MajorFunction <= IRP_MJ_MAXIMUM_FUNCTION)
        routine = device->DriverObject->MajorFunction[location->MajorFunction];
    if (!routine) {
        irp->IoStatus.Status = STATUS_NOT_IMPLEMENTED;
        irp->IoStatus.Information = 0;
        /* Without a dispatch routine the request is completed here as a driver would do it, so
           completion routines and the originator still hear of it. The IRP may be freed by then,
           which is why a constant is returned. */
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_NOT_IMPLEMENTED;
    }
    return routine(device, irp);
}

NTSTATUS IofCallDriver(DEVICE_OBJECT *device, IRP *irp) { return IoCallDriver(device, irp); }

static void CompleteToOriginator(IRP *irp)
{
    InterlockedIncrement(&irp->LkCompletions);
    /* An IRP from IoAllocateIrp stays with its owner, who frees it. One from
       IoBuildDeviceIoControlRequest is finished and freed here. */
    if (!irp->LkBuilt)
        return;
    if (irp->UserBuffer && irp->LkOwnBuffer && NT_SUCCESS(irp->IoStatus.Status))
        memcpy(irp->UserBuffer, irp->LkOwnBuffer, irp->IoStatus.Information);
    if (irp->UserIosb)
        *irp->UserIosb = irp->IoStatus;
    /* The event is read before the IRP is freed and set last: once it is signalled the originator
       may go on and reuse the buffer, status block and event. */
    KEVENT *event = irp->UserEvent;
    IoFreeIrp(irp);
    if (event)
        KeSetEvent(event, 0, FALSE);
}

void IoCompleteRequest(IRP *irp, char priorityBoost)
{
    (void)priorityBoost;
    if (InterlockedExchange(&irp->LkCompleted, 1) == 1) {
        LkFail("IRP completed twice");
        return;
    }
    if (irp->IoStatus.Status == STATUS_PENDING)
        LkFail("IRP completed with STATUS_PENDING");
    /* a cancel may run at the same time: it finds no routine once the completer took it back */
    if (__atomic_load_n(&irp->CancelRoutine, __ATOMIC_SEQ_CST))
        LkFail("IRP completed with its cancel routine still set");
    /* Walks from the completing driver up to the originator. With two locations and a completion
       at location 1, the routine in Stack[0] gets the device of Stack[1], the one in Stack[1] gets
       NULL, and location 3 ends the loop. */
    while (irp->CurrentLocation <= irp->StackCount) {
        IO_STACK_LOCATION *location = &irp->Stack[irp->CurrentLocation - 1];
        PIO_COMPLETION_ROUTINE routine = location->CompletionRoutine;
        void *context = location->Context;
        UCHAR control = location->Control;
        irp->PendingReturned = (control & SL_PENDING_RETURNED) ? 1 : 0;
        location->CompletionRoutine = NULL;
        location->Control = 0;
        /* Moved up before the routine is called, so that inside it the current location is that of
           the driver that set the routine. */
        irp->CurrentLocation++;
        DEVICE_OBJECT *upper =
            irp->CurrentLocation <= irp->StackCount ? irp->Stack[irp->CurrentLocation - 1].DeviceObject : NULL;
        NTSTATUS status = irp->IoStatus.Status;
        int invoke = routine
            && ((NT_SUCCESS(status) && (control & SL_INVOKE_ON_SUCCESS))
                || (!NT_SUCCESS(status) && (control & SL_INVOKE_ON_ERROR))
                || (__atomic_load_n(&irp->Cancel, __ATOMIC_SEQ_CST) && (control & SL_INVOKE_ON_CANCEL)));
        if (invoke) {
            /* A routine that takes the IRP back hands it to its owner, who may complete it
             * again or free it at once: the IRP is not touched after such a routine. */
            irp->LkCompleted = 0;
            if (routine(upper, irp, context) == STATUS_MORE_PROCESSING_REQUIRED)
                return;
            irp->LkCompleted = 1;
        } else if (irp->PendingReturned && irp->CurrentLocation <= irp->StackCount) {
            /* Without a routine the pending mark is carried up to the next location. When a
               routine does run, it has to do this itself by calling IoMarkIrpPending if
               PendingReturned is set. */
            irp->Stack[irp->CurrentLocation - 1].Control |= SL_PENDING_RETURNED;
        }
    }
    CompleteToOriginator(irp);
}

void IofCompleteRequest(IRP *irp, char priorityBoost) { IoCompleteRequest(irp, priorityBoost); }

/* The exchange is atomic, so when a completer and IoCancelIrp both take the routine, only one gets
   it and the other sees NULL. Whoever gets it decides what happens to the IRP. */
PDRIVER_CANCEL IoSetCancelRoutine(IRP *irp, PDRIVER_CANCEL routine)
{
    return __atomic_exchange_n(&irp->CancelRoutine, routine, __ATOMIC_SEQ_CST);
}

BOOLEAN IoCancelIrp(IRP *irp)
{
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    /* Set before the routine is taken, so a driver that installs its routine too late to be called
       can still find the flag set. */
    __atomic_store_n(&irp->Cancel, 1, __ATOMIC_SEQ_CST);
    PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, NULL);
    if (!routine) {
        IoReleaseCancelSpinLock(irql);
        return FALSE;
    }
    /* On this path the cancel spin lock is still held: the cancel routine must release it, passing
       CancelIrql to IoReleaseCancelSpinLock. */
    irp->CancelIrql = irql;
    IO_STACK_LOCATION *current = IoGetCurrentIrpStackLocation(irp);
    routine(current ? current->DeviceObject : NULL, irp);
    return TRUE;
}

IRP *IoBuildDeviceIoControlRequest(ULONG code, DEVICE_OBJECT *device, void *inBuffer, ULONG inLength, void *outBuffer,
    ULONG outLength, BOOLEAN internal, KEVENT *event, IO_STATUS_BLOCK *iosb)
{
    IRP *irp = IoAllocateIrp(device ? device->StackSize : 1, FALSE);
    if (!irp)
        return NULL;
    /* One buffer serves both directions and so takes the larger length: 4 bytes in and 261 out
       give 261. The driver overwrites the input with its output, which is copied to outBuffer on
       success. */
    size_t size = inLength > outLength ? inLength : outLength;
    if (size) {
        irp->LkOwnBuffer = calloc(1, size);
        if (!irp->LkOwnBuffer) {
            IoFreeIrp(irp);
            return NULL;
        }
        if (inBuffer && inLength)
            memcpy(irp->LkOwnBuffer, inBuffer, inLength);
        irp->AssociatedIrp.SystemBuffer = irp->LkOwnBuffer;
    }
    irp->UserBuffer = outBuffer;
    irp->UserEvent = event;
    irp->UserIosb = iosb;
    /* Hands ownership to the completion path, which frees the IRP; the caller must not touch it
       once it has been completed. */
    irp->LkBuilt = 1;
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = code;
    next->Parameters.DeviceIoControl.InputBufferLength = inLength;
    next->Parameters.DeviceIoControl.OutputBufferLength = outLength;
    return irp;
}

NTSTATUS LkCreateDevice(
    DRIVER_OBJECT *driver, ULONG extensionSize, ULONG deviceType, char stackSize, DEVICE_OBJECT **device)
{
    DEVICE_OBJECT *object = calloc(1, sizeof *object + extensionSize);
    if (!object)
        return STATUS_INSUFFICIENT_RESOURCES;
    object->DriverObject = driver;
    object->DeviceType = deviceType;
    object->StackSize = stackSize < 1 ? 1 : stackSize;
    object->Flags = DO_DEVICE_INITIALIZING;
    /* The extension lies directly behind the device in the same allocation, so LkDeleteDevice
       frees both together. */
    object->DeviceExtension = extensionSize ? (void *)(object + 1) : NULL;
    *device = object;
    return STATUS_SUCCESS;
}

void LkDeleteDevice(DEVICE_OBJECT *device) { free(device); }

/* ---- remove locks ----------------------------------------------------------------------------------- */

void IoInitializeRemoveLock(IO_REMOVE_LOCK *lock, ULONG tag, ULONG maxLockedMinutes, ULONG highWatermark)
{
    (void)tag;
    (void)maxLockedMinutes;
    (void)highWatermark;
    lock->Removed = 0;
    /* The extra count stands for the device not being removed. It keeps ordinary releases from
       reaching zero and setting RemoveEvent too early. */
    lock->IoCount = 1;
    KeInitializeEvent(&lock->RemoveEvent, NotificationEvent, FALSE);
}

NTSTATUS IoAcquireRemoveLock(IO_REMOVE_LOCK *lock, void *tag)
{
    (void)tag;
    /* Counted before Removed is checked. The other way round, a removal could finish between the
       check and the count, and the caller would go on with a device that is gone. */
    InterlockedIncrement(&lock->IoCount);
    if (__atomic_load_n(&lock->Removed, __ATOMIC_SEQ_CST)) {
        if (InterlockedDecrement(&lock->IoCount) == 0)
            KeSetEvent(&lock->RemoveEvent, 0, FALSE);
        return STATUS_DELETE_PENDING;
    }
    return STATUS_SUCCESS;
}

void IoReleaseRemoveLock(IO_REMOVE_LOCK *lock, void *tag)
{
    (void)tag;
    LONG left = InterlockedDecrement(&lock->IoCount);
    if (left < 0)
        LkFail("remove lock released more often than acquired");
    else if (left == 0)
        KeSetEvent(&lock->RemoveEvent, 0, FALSE);
}

void IoReleaseRemoveLockAndWait(IO_REMOVE_LOCK *lock, void *tag)
{
    if (__atomic_exchange_n(&lock->Removed, 1, __ATOMIC_SEQ_CST))
        LkFail("remove lock released and waited for twice");
    /* the initial count, then the caller's own hold */
    InterlockedDecrement(&lock->IoCount);
    IoReleaseRemoveLock(lock, tag);
    /* With two other holders the count is 4 (initial, caller and two). The two decrements leave 2,
       and this wait ends when both have released. */
    KeWaitForSingleObject(&lock->RemoveEvent, Executive, KernelMode, FALSE, NULL);
}

/* ---- work items ----------------------------------------------------------------------------------- */

static void *WorkThread(void *unused)
{
    (void)unused;
    Lock();
    for (;;) {
        if (IsListEmpty(&g_work)) {
            /* g_cond is shared by the whole layer, so most wake-ups may have nothing to do with
               work items; the list is checked again each time. */
            pthread_cond_wait(&g_cond, &g_lock);
            continue;
        }
        IO_WORKITEM *item = CONTAINING_RECORD(RemoveHeadList(&g_work), IO_WORKITEM, Link);
        PIO_WORKITEM_ROUTINE routine = item->Routine;
        DEVICE_OBJECT *device = item->Device;
        void *context = item->Context;
        /* Cleared, and the fields copied, before the routine runs, so the routine may free its
           item or queue it again. */
        item->Queued = 0;
        g_workRunning = 1;
        Unlock();
        /* Set for each item, so a routine that returned at a raised level does not pass that level
           on to the next one. */
        t_irql = PASSIVE_LEVEL;
        routine(device, context);
        if (t_irql != PASSIVE_LEVEL)
            LkFail("a work item returned above PASSIVE_LEVEL");
        Lock();
        g_workRunning = 0;
        pthread_cond_broadcast(&g_cond);
    }
    return NULL;
}

IO_WORKITEM *IoAllocateWorkItem(DEVICE_OBJECT *device)
{
    IO_WORKITEM *item = calloc(1, sizeof *item);
    if (item) {
        item->Device = device;
        InitializeListHead(&item->Link);
    }
    return item;
}

/* An item whose routine is already running no longer counts as queued and may be freed, even by
   that routine. */
void IoFreeWorkItem(IO_WORKITEM *item)
{
    if (!item)
        return;
    Lock();
    int queued = item->Queued;
    Unlock();
    if (queued)
        LkFail("work item freed while queued");
    free(item);
}

void IoQueueWorkItem(IO_WORKITEM *item, PIO_WORKITEM_ROUTINE routine, int queueType, void *context)
{
    (void)queueType;
    Lock();
    /* An item has a single link and one set of arguments, so it can wait in the queue only once;
       the second request is dropped after the report. */
    if (item->Queued) {
        Unlock();
        LkFail("work item queued twice");
        return;
    }
    item->Queued = 1;
    item->Routine = routine;
    item->Context = context;
    InsertTailList(&g_work, &item->Link);
    /* The thread is started with the first item. It blocks in Lock until this function releases
       g_lock and then finds the item in the list. After a failed start the item stays queued and
       the next call tries again. */
    if (!g_workThreadStarted) {
        pthread_t thread;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        if (pthread_create(&thread, &attr, WorkThread, NULL) == 0)
            g_workThreadStarted = 1;
        else
            LkFail("the work-item thread cannot be started");
        pthread_attr_destroy(&attr);
    }
    pthread_cond_broadcast(&g_cond);
    Unlock();
}
