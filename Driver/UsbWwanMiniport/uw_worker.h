/* What the bulk read and write paths share: the worker thread with its control events (kick,
 * purge, pause, resume and their acknowledgements), its creation by one caller at a time, the
 * queueing of a request for it, the list of requests it finished for the interrupt thread to
 * complete, and the building of a bulk transfer. */
#ifndef UW_WORKER_H
#define UW_WORKER_H

/* Included by uw_read.h and uw_write.h after UwThread. */

#ifdef __cplusplus
extern "C" {
#endif

struct UwDeviceExtension;

typedef struct UwWorker
{
    UwThread Thread;
    struct UwDeviceExtension *Extension;
    volatile LONG Creating; /* keeps two callers from creating the thread twice */
    KSPIN_LOCK FinishLock;  /* requests waiting for the interrupt thread */
    LIST_ENTRY Finished;
    KEVENT *FinishedEvent;   /* the interrupt thread's turn for them */
    volatile LONG *Requests; /* the device's count of this path's requests */
    KEVENT Kick;
    KEVENT Purge;
    KEVENT PurgeDone;
    KEVENT Pause;
    KEVENT Resume;
    KEVENT PauseAck;
} UwWorker;

typedef void (*UwCancelQueue)(struct UwDeviceExtension *x);

void UwInitializeWorker(UwWorker *w, struct UwDeviceExtension *x, KEVENT *finishedEvent, volatile LONG *requests);
/* Creates the thread unless it runs (at PASSIVE_LEVEL only); prepare runs first, on the one
 * caller that creates it. */
NTSTATUS UwCreateWorker(UwWorker *w, NTSTATUS (*prepare)(struct UwDeviceExtension *x), PKSTART_ROUTINE routine);
/* Stops the thread, then cancels what is left in the path's queue. */
NTSTATUS UwStopWorker(UwWorker *w, UwCancelQueue cancelQueue);
/* Cancels the path's queue: through the thread when it runs (waited for at PASSIVE_LEVEL),
 * otherwise here. */
void UwPurgeWorker(UwWorker *w, UwCancelQueue cancelQueue);
/* Sends a pause (1) or resume (0) while `running` runs; a resume is not sent during removal. The
 * acknowledgement is cleared first when clearAck is set. FALSE when nothing was sent. */
BOOLEAN UwSignalPause(UwWorker *w, UwThread *running, int pause, int clearAck);
/* Waits for the pause acknowledgement in 100 ms steps while the thread runs. */
void UwWaitPauseAck(UwWorker *w);

/* Queues a request under the path's lock with its cancel routine (and marker in DriverContext[3]
 * when given), signalling wake when the queue was empty: STATUS_PENDING, or STATUS_CANCELLED for
 * a request being cancelled, which the caller completes. */
NTSTATUS UwQueueRequest(
    KSPIN_LOCK *lock, LIST_ENTRY *queue, IRP *irp, PDRIVER_CANCEL cancel, void *marker, KEVENT *wake);
/* Moves a request to the finished list (no information for STATUS_CANCELLED) and wakes the
 * interrupt thread. */
void UwFinishRequest(UwWorker *w, IRP *irp, NTSTATUS status, ULONG_PTR information);
/* Completes the finished requests (the interrupt thread's turn). */
void UwCompleteFinished(UwWorker *w);
/* Completes a request the path did not take, with no information. */
void UwCompleteRequestNow(UwWorker *w, IRP *irp, NTSTATUS status);
/* Lets a request into the path: the remove lock is held on return of an extension; otherwise
 * the request was completed with *status. */
struct UwDeviceExtension *UwAdmitRequest(DEVICE_OBJECT *device, IRP *irp, NTSTATUS *status);

/* Readies a transfer IRP for the bulk pipe pipeIndex of the data interface. */
void UwBuildBulkTransfer(struct UwDeviceExtension *x, IRP *irp, URB *urb, UCHAR pipeIndex, ULONG flags, void *buffer,
    ULONG length, PIO_COMPLETION_ROUTINE done, void *context);

#ifdef __cplusplus
}
#endif

#endif
