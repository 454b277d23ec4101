/* Control devices as Unix stream sockets: see lunetra_devsock.h. */
#define _GNU_SOURCE
#include "lunetra_devsock.h"

#include "lunetra_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

/* a QMUX header and the longest message a read returns; also the longest frame taken */
#define LK_FRAME_MAX (LK_DEVICE_READ_MAX + 6)

typedef struct LkConnection LkConnection;

/* One registered device, from NdisMRegisterDevice to NdisMDeregisterDevice. Lock guards the
   Connections list and the Done flag of each connection in it. */
typedef struct LkDevice
{
    DEVICE_OBJECT Device; /* first: the device object leads to the record */
    DRIVER_OBJECT Driver; /* holds this device's dispatch table */
    /* As large as sun_path, so the path can be copied into a socket address without a further
       check. */
    char Path[sizeof(((struct sockaddr_un *)0)->sun_path)];
    int Listen;
    /* A pipe: a byte written to Wake[1] ends the acceptor's poll. */
    int Wake[2];
    pthread_t Acceptor;
    pthread_mutex_t Lock;
    LkConnection *Connections;
    struct LkDevice *Next;
} LkDevice;

/* One accepted peer, which the driver sees as one open file. Thread runs Serve; Reader runs
   ReadLoop if the peer gets as far as ServeFile. Its own Lock guards HaveHeader, Ending, Service
   and ClientId. */
struct LkConnection
{
    LkDevice *Owner;
    int Fd;
    FILE_OBJECT File;
    pthread_t Thread;
    pthread_t Reader;
    /* Touched by the Serve thread alone, so it needs no lock. */
    int ReaderStarted;
    pthread_mutex_t Lock;
    pthread_cond_t Changed;
    int HaveHeader;
    int Ending;
    UCHAR Service;
    UCHAR ClientId;
    /* Guarded by the owner's Lock, not by the one above, because Reap reads it while walking the
       list. */
    int Done;
    LkConnection *Next;
};

/* Guards the list and the count. Registration holds it from the name check to the insertion, so
   two devices in this process cannot both claim one name. */
static pthread_mutex_t g_devicesLock = PTHREAD_MUTEX_INITIALIZER;
static LkDevice *g_devices;
static long g_deviceCount;

int LkDeviceSocketPath(const char *linkName, char *out, size_t n)
{
    const char *slash = strrchr(linkName, '\\');
    /* Just the part after the last backslash counts: "\DosDevices\abc" becomes "abc" in the qmi
       folder. The folder is created on the way if need be. */
    const char *name = slash ? slash + 1 : linkName;
    if (!*name || strchr(name, '/') || !strcmp(name, ".") || !strcmp(name, ".."))
        return -1;
    char folder[512];
    if (lunetra_folder_file(LUNETRA_RUNTIME, "qmi", folder, sizeof folder) < 0)
        return -1;
    if (lunetra_make_dirs(folder, 0700) < 0)
        return -1;
    int written = snprintf(out, n, "%s/%s", folder, name);
    return written < 0 || (size_t)written >= n ? -1 : written;
}

long LkDevicesRegistered(void)
{
    pthread_mutex_lock(&g_devicesLock);
    long n = g_deviceCount;
    pthread_mutex_unlock(&g_devicesLock);
    return n;
}

/* ---- requests to the driver ------------------------------------------------------------------- */

static NTSTATUS Done(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    (void)irp;
    /* Wakes Call. The status returned next stops further completion, so the IRP remains Call's to
       read and free. */
    KeSetEvent(context, 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

/* Sends one request on the connection's file and waits for its completion. */
static NTSTATUS Call(
    LkConnection *c, UCHAR major, ULONG code, void *buffer, ULONG inLength, ULONG outLength, ULONG_PTR *information)
{
    /* One stack location is enough, matching the StackSize set at registration. */
    IRP *irp = IoAllocateIrp(1, FALSE);
    if (!irp)
        return STATUS_INSUFFICIENT_RESOURCES;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    /* Input and output share the caller's buffer, so it must hold the larger of the two and stay
       valid until Call returns. */
    irp->AssociatedIrp.SystemBuffer = buffer;
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = major;
    next->FileObject = &c->File;
    if (major == IRP_MJ_DEVICE_CONTROL) {
        next->Parameters.DeviceIoControl.IoControlCode = code;
        next->Parameters.DeviceIoControl.InputBufferLength = inLength;
        next->Parameters.DeviceIoControl.OutputBufferLength = outLength;
    } else if (major == IRP_MJ_WRITE) {
        next->Parameters.Write.Length = inLength;
    } else if (major == IRP_MJ_READ) {
        next->Parameters.Read.Length = outLength;
    }
    irp->IoStatus.Status = STATUS_NOT_IMPLEMENTED;
    /* The three TRUEs ask for the routine on success, error and cancellation; were one missing,
       that outcome would leave the wait below without an end. */
    IoSetCompletionRoutine(irp, Done, &done, TRUE, TRUE, TRUE);
    IoCallDriver(&c->Owner->Device, irp);
    /* Waits without a timeout, as the event lives on this stack and the driver may still use the
       buffer. A read thus holds its thread until the driver completes it. */
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, NULL);
    NTSTATUS status = irp->IoStatus.Status;
    if (information)
        *information = irp->IoStatus.Information;
    IoFreeIrp(irp);
    return status;
}

static int SendAll(int fd, const UCHAR *data, size_t length)
{
    while (length) {
        /* MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE for the
           process. A short send goes round again with the rest. */
        ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        data += n;
        length -= (size_t)n;
    }
    return 0;
}

/* ---- a connection ---------------------------------------------------------------------------------- */

static void ServeControl(LkConnection *c)
{
    UCHAR buffer[LK_DEVICE_SERVICE_NAME_MAX];
    /* Loops only over interrupted receives: a control connection carries one request and at most
       one reply, and a failed request gets just the end of the stream. */
    for (;;) {
        ssize_t n = recv(c->Fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        ULONG_PTR information = 0;
        NTSTATUS status = Call(c, IRP_MJ_DEVICE_CONTROL, LK_DEVICE_GET_SERVICE_FILE, buffer, (ULONG)n,
            LK_DEVICE_SERVICE_NAME_MAX, &information);
        if (NT_SUCCESS(status) && information <= sizeof buffer)
            SendAll(c->Fd, buffer, information);
        return;
    }
}

static void *ReadLoop(void *context)
{
    LkConnection *c = context;
    pthread_mutex_lock(&c->Lock);
    /* A frame sent to the peer needs the service and client bytes, which are known once the peer's
       first frame has arrived. Ending also wakes this wait, so a peer that sends nothing does not
       strand the reader. */
    while (!c->HaveHeader && !c->Ending)
        pthread_cond_wait(&c->Changed, &c->Lock);
    pthread_mutex_unlock(&c->Lock);
    UCHAR *frame = malloc(LK_FRAME_MAX);
    while (frame) {
        pthread_mutex_lock(&c->Lock);
        int ending = c->Ending;
        UCHAR service = c->Service, client = c->ClientId;
        pthread_mutex_unlock(&c->Lock);
        if (ending)
            break;
        ULONG_PTR information = 0;
        /* The driver writes behind the six header bytes, so header and message go out as one
           piece. */
        NTSTATUS status = Call(c, IRP_MJ_READ, 0, frame + 6, 0, LK_DEVICE_READ_MAX, &information);
        if (!NT_SUCCESS(status) || information > LK_DEVICE_READ_MAX)
            break;
        frame[0] = 1;
        /* The length is little-endian and counts everything but the first byte. A message of 300
           bytes gives 305, sent as 31 01 in hex, in a frame of 306 bytes. */
        frame[1] = (UCHAR)((information + 5) & 0xFF);
        frame[2] = (UCHAR)((information + 5) >> 8);
        frame[3] = 0x80;
        frame[4] = service;
        frame[5] = client;
        if (SendAll(c->Fd, frame, information + 6) < 0)
            break;
    }
    free(frame);
    /* the peer sees the end; its hang-up then closes the file */
    shutdown(c->Fd, SHUT_RDWR);
    return NULL;
}

static void ServeFile(LkConnection *c)
{
    /* The reader gets a thread of its own because its reads block in the driver while this thread
       goes on taking frames. */
    if (pthread_create(&c->Reader, NULL, ReadLoop, c) != 0)
        return;
    c->ReaderStarted = 1;
    size_t capacity = LK_FRAME_MAX, have = 0;
    UCHAR *buffer = malloc(capacity);
    while (buffer) {
        ssize_t n = recv(c->Fd, buffer + have, capacity - have, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += (size_t)n;
        int bad = 0;
        /* A stream keeps no message borders: one receive may bring several frames or part of one.
           Three bytes are needed to know a frame's length. */
        while (have >= 3) {
            /* The bytes 01 0F 00 announce 15 more, so total is 16, of which 10 are passed to the
               driver. */
            size_t total = (size_t)(buffer[1] | (buffer[2] << 8)) + 1;
            /* Below 6 the header itself would not fit, and a frame above capacity could never be
               completed in this buffer. */
            if (buffer[0] != 1 || total < 6 || total > capacity) {
                bad = 1;
                break;
            }
            if (have < total)
                break;
            pthread_mutex_lock(&c->Lock);
            c->Service = buffer[4];
            c->ClientId = buffer[5];
            /* Set together with the two bytes under the lock, then announced, since the reader may
               be waiting for it. */
            c->HaveHeader = 1;
            pthread_cond_broadcast(&c->Changed);
            pthread_mutex_unlock(&c->Lock);
            Call(c, IRP_MJ_WRITE, 0, buffer + 6, (ULONG)(total - 6), 0, NULL);
            /* Moves the start of the next frame to the front; the areas may overlap, which memcpy
               would not allow. */
            memmove(buffer, buffer + total, have - total);
            have -= total;
        }
        if (bad)
            break;
    }
    free(buffer);
}

static void *Serve(void *context)
{
    LkConnection *c = context;
    /* A create that fails opens no file, so neither cleanup nor close is sent for it. */
    if (NT_SUCCESS(Call(c, IRP_MJ_CREATE, 0, NULL, 0, 0, NULL))) {
        UCHAR clientId = 0;
        /* The driver's answer picks the kind of connection: with a client id, frames flow both
           ways; without one, a service file is being asked for. */
        if (NT_SUCCESS(Call(c, IRP_MJ_DEVICE_CONTROL, LK_DEVICE_GET_CLIENT_ID, &clientId, 0, 1, NULL)))
            ServeFile(c);
        else
            ServeControl(c);
        shutdown(c->Fd, SHUT_RDWR);
        pthread_mutex_lock(&c->Lock);
        /* Set before the cleanup, so that a reader still waiting for its header wakes and one
           whose read returns posts no other. */
        c->Ending = 1;
        pthread_cond_broadcast(&c->Changed);
        pthread_mutex_unlock(&c->Lock);
        /* cleanup fails the posted read, which lets the reader end */
        Call(c, IRP_MJ_CLEANUP, 0, NULL, 0, 0, NULL);
        /* Joined before the close request, because the reader uses the file object until it ends. */
        if (c->ReaderStarted)
            pthread_join(c->Reader, NULL);
        Call(c, IRP_MJ_CLOSE, 0, NULL, 0, 0, NULL);
    }
    shutdown(c->Fd, SHUT_RDWR);
    pthread_mutex_lock(&c->Owner->Lock);
    /* The last thing done with the connection: once this is set, Reap may take it off the list and
       join this thread. */
    c->Done = 1;
    pthread_mutex_unlock(&c->Owner->Lock);
    return NULL;
}

static void FreeConnection(LkConnection *c)
{
    /* The join comes first, as Serve uses the descriptor and the lock to its end. Closing here
       alone for a listed connection keeps its descriptor number from being reused while a thread
       still holds it. */
    pthread_join(c->Thread, NULL);
    close(c->Fd);
    pthread_mutex_destroy(&c->Lock);
    pthread_cond_destroy(&c->Changed);
    free(c);
}

/* Joins the connections that ended; all of them with everything set. */
static void Reap(LkDevice *d, int everything)
{
    for (;;) {
        LkConnection *found = NULL;
        pthread_mutex_lock(&d->Lock);
        for (LkConnection **p = &d->Connections; *p; p = &(*p)->Next) {
            if ((*p)->Done || everything) {
                found = *p;
                *p = found->Next;
                break;
            }
        }
        /* Released before the join: Serve needs this lock to set Done, and joining under it would
           deadlock. */
        pthread_mutex_unlock(&d->Lock);
        if (!found)
            return;
        FreeConnection(found);
    }
}

static void *Accept(void *context)
{
    LkDevice *d = context;
    for (;;) {
        struct pollfd fds[2] = {{d->Listen, POLLIN, 0}, {d->Wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return NULL;
        }
        /* Looked at before the listening socket, so a waiting peer cannot delay deregistration. */
        if (fds[1].revents)
            return NULL;
        /* Ended connections are collected when the next peer arrives, or at deregistration. */
        Reap(d, 0);
        int fd = accept4(d->Listen, NULL, NULL, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        LkConnection *c = calloc(1, sizeof *c);
        if (!c) {
            close(fd);
            continue;
        }
        c->Owner = d;
        c->Fd = fd;
        c->File.DeviceObject = &d->Device;
        pthread_mutex_init(&c->Lock, NULL);
        pthread_cond_init(&c->Changed, NULL);
        /* Held over thread start and insertion, so a connection that ends at once cannot set Done
           before it is in the list. */
        pthread_mutex_lock(&d->Lock);
        if (pthread_create(&c->Thread, NULL, Serve, c) != 0) {
            pthread_mutex_unlock(&d->Lock);
            close(fd);
            free(c);
            continue;
        }
        c->Next = d->Connections;
        d->Connections = c;
        pthread_mutex_unlock(&d->Lock);
    }
}

/* ---- registration ------------------------------------------------------------------------------------ */

static int NameTaken(const char *path)
{
    /* Walks the list without locking; the caller holds g_devicesLock. */
    for (LkDevice *d = g_devices; d; d = d->Next)
        if (!strcmp(d->Path, path))
            return 1;
    /* a live socket of another process keeps its name; a stale file does not */
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, path);
    int live = connect(probe, (struct sockaddr *)&address, sizeof address) == 0;
    close(probe);
    return live;
}

NDIS_STATUS NdisMRegisterDevice(NDIS_HANDLE wrapper, NDIS_STRING *deviceName, NDIS_STRING *symbolicName,
    PDRIVER_DISPATCH majorFunctions[], DEVICE_OBJECT **device, NDIS_HANDLE *deviceHandle)
{
    (void)wrapper;
    (void)deviceName;
    *device = NULL;
    *deviceHandle = NULL;
    ANSI_STRING link;
    /* TRUE makes the conversion allocate the buffer, which is released as soon as the path is
       built. */
    if (!NT_SUCCESS(RtlUnicodeStringToAnsiString(&link, symbolicName, TRUE)))
        return STATUS_INSUFFICIENT_RESOURCES;
    LkDevice *d = calloc(1, sizeof *d);
    int pathOk = d && LkDeviceSocketPath(link.Buffer, d->Path, sizeof d->Path) >= 0;
    RtlFreeAnsiString(&link);
    if (!pathOk) {
        free(d);
        return d ? STATUS_INVALID_PARAMETER : STATUS_INSUFFICIENT_RESOURCES;
    }
    pthread_mutex_lock(&g_devicesLock);
    if (NameTaken(d->Path)) {
        pthread_mutex_unlock(&g_devicesLock);
        free(d);
        return STATUS_OBJECT_NAME_COLLISION;
    }
    /* bind fails on an existing path, so a leftover file is removed, after the check that nobody
       answers on it. */
    unlink(d->Path);
    d->Listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, d->Path);
    if (d->Listen < 0 || bind(d->Listen, (struct sockaddr *)&address, sizeof address) < 0 || listen(d->Listen, 16) < 0
        || pipe2(d->Wake, O_CLOEXEC) < 0) {
        pthread_mutex_unlock(&g_devicesLock);
        if (d->Listen >= 0)
            close(d->Listen);
        unlink(d->Path);
        free(d);
        return STATUS_UNSUCCESSFUL;
    }
    pthread_mutex_init(&d->Lock, NULL);
    /* The dispatch table is copied, so the caller's array need not outlive this call. */
    for (int i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i)
        d->Driver.MajorFunction[i] = majorFunctions[i];
    d->Device.DriverObject = &d->Driver;
    d->Device.DeviceType = FILE_DEVICE_UNKNOWN;
    d->Device.StackSize = 1;
    /* Started once the device is filled in, because a peer's requests may reach the driver
       straight away. */
    if (pthread_create(&d->Acceptor, NULL, Accept, d) != 0) {
        pthread_mutex_unlock(&g_devicesLock);
        close(d->Listen);
        close(d->Wake[0]);
        close(d->Wake[1]);
        unlink(d->Path);
        pthread_mutex_destroy(&d->Lock);
        free(d);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    d->Next = g_devices;
    g_devices = d;
    ++g_deviceCount;
    pthread_mutex_unlock(&g_devicesLock);
    *device = &d->Device;
    *deviceHandle = d;
    return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS NdisMDeregisterDevice(NDIS_HANDLE deviceHandle)
{
    /* The order matters: the acceptor stops first, so the list can no longer grow, then the peers
       are cut off, their threads joined, and the record freed. */
    LkDevice *d = deviceHandle;
    if (!d)
        return STATUS_INVALID_PARAMETER;
    pthread_mutex_lock(&g_devicesLock);
    for (LkDevice **p = &g_devices; *p; p = &(*p)->Next) {
        if (*p == d) {
            *p = d->Next;
            --g_deviceCount;
            break;
        }
    }
    pthread_mutex_unlock(&g_devicesLock);
    const char wake = 1;
    (void)!write(d->Wake[1], &wake, 1);
    pthread_join(d->Acceptor, NULL);
    close(d->Listen);
    unlink(d->Path);
    pthread_mutex_lock(&d->Lock);
    /* Shutdown makes the blocked receives return, and each Serve thread then sends its own cleanup
       and close. The descriptors stay open until FreeConnection. */
    for (LkConnection *c = d->Connections; c; c = c->Next)
        shutdown(c->Fd, SHUT_RDWR);
    pthread_mutex_unlock(&d->Lock);
    /* Returns when every thread is joined, and so waits for requests the driver has not completed. */
    Reap(d, 1);
    close(d->Wake[0]);
    close(d->Wake[1]);
    pthread_mutex_destroy(&d->Lock);
    /* The device object lies inside this record, so the pointer handed out at registration ends
       here too. */
    free(d);
    return NDIS_STATUS_SUCCESS;
}
