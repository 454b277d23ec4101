// What a user-mode program asks the adapter's control devices: device-control requests of any
// code with buffers of any length (the buffer exactly the larger of the two), opens, cleanups and
// closes, on the control file and on a service file already handed out. Every request completes
// once, none reports more output than its buffer holds, a request left waiting ends with the
// file's cleanup, and no IRP or pool is left. Input: the MEID and the version label the modem
// gave (each a length byte and its bytes), the service file's client id, then requests of an
// operation byte (bit 0: the service file; bits 1-2: device control, create, cleanup or close;
// bit 3: no buffer), a code byte (an index into the known codes), the input and output lengths
// (two bytes each, little-endian) and the input.
#include "UsbWwanAdapter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

const ULONG kCodes[] = {IOCTL_UWDEV_WAIT_NOTIFY, IOCTL_UW_GET_VERSION_INFO, IOCTL_UW_SET_DEBUG_MASK,
    IOCTL_UW_GET_SERVICE_FILE, IOCTL_UW_GET_CLIENT_ID, IOCTL_UW_GET_SERVICE_VERSION, IOCTL_UW_GET_MEID, 0x222000};
const UCHAR kMajors[] = {IRP_MJ_DEVICE_CONTROL, IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE};

struct Request
{
    IRP* irp = nullptr;
    std::vector<UCHAR> buffer;
    ULONG out = 0;
    int completions = 0;

    static NTSTATUS Completed(DEVICE_OBJECT*, IRP*, void* context)
    {
        ++static_cast<Request*>(context)->completions;
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
};

DRIVER_OBJECT* ControlDriver()
{
    static DRIVER_OBJECT driver = [] {
        DRIVER_OBJECT d{};
        for (UCHAR major : kMajors)
            d.MajorFunction[major] = MPControlDispatch;
        return d;
    }();
    return &driver;
}

// A file as registration leaves it: listed, with a device of its own.
ClientFile* File(AdapterContext* a, UCHAR kind)
{
    ClientFile* file = MPCreateInternalFile(a, kind);
    LkCreateDevice(ControlDriver(), 0, FILE_DEVICE_UNKNOWN, 1, &file->DeviceObject);
    file->Ready = 1;
    return file;
}

void Send(Request& r, ClientFile* file, UCHAR major, ULONG code, const uint8_t* in, ULONG inLength, ULONG out,
    bool noBuffer)
{
    r.out = out;
    r.buffer.assign(std::max(inLength, out), 0);
    std::copy(in, in + inLength, r.buffer.begin());
    r.irp = IoAllocateIrp(2, FALSE);
    r.irp->AssociatedIrp.SystemBuffer = noBuffer || r.buffer.empty() ? nullptr : r.buffer.data();
    IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(r.irp);
    next->MajorFunction = major;
    next->Parameters.DeviceIoControl.IoControlCode = code;
    next->Parameters.DeviceIoControl.InputBufferLength = inLength;
    next->Parameters.DeviceIoControl.OutputBufferLength = out;
    IoSetCompletionRoutine(r.irp, Request::Completed, &r, TRUE, TRUE, TRUE);
    const NTSTATUS status = IoCallDriver(file->DeviceObject, r.irp);
    if (status != STATUS_PENDING && r.completions != 1)
        __builtin_trap();
}

// A length byte and up to that many bytes, into a string of the given room.
void TakeText(const uint8_t*& at, const uint8_t* end, char* text, size_t room)
{
    if (at == end)
        return;
    const size_t length = std::min<size_t>({*at++, size_t(end - at), room - 1});
    std::memcpy(text, at, length);
    text[length] = 0;
    at += length;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UsbWwanFuzz::Host();
    const long pool = LkPoolOutstanding(0);
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    AdapterContext* a = UsbWwanFuzz::NewAdapter();
    for (int s = 0; s < 255; ++s)
        a->ServiceVersions[s] = MpServiceVersion{USHORT(s), USHORT(s + 1), USHORT(s + 2), USHORT(s + 3), 1};
    TakeText(at, end, a->Meid, sizeof a->Meid);
    TakeText(at, end, a->VersionLabel, sizeof a->VersionLabel);
    ClientFile* files[2] = {File(a, MP_FILE_CONTROL), File(a, MP_FILE_SERVICE)};
    // handed out already, so that no request sets up a client with the modem
    files[1]->InUse = 1;
    files[1]->ClientId = at < end ? std::max<UCHAR>(*at++, 1) : 1;

    std::vector<Request> requests(std::min<size_t>(size_t(end - at) / 6 + 2, 64));
    size_t count = 0;
    while (end - at >= 6 && count + 2 < requests.size()) {
        const uint8_t op = at[0];
        const ULONG code = kCodes[at[1] % (sizeof kCodes / sizeof kCodes[0])];
        ULONG inLength = at[2] | at[3] << 8;
        const ULONG out = at[4] | at[5] << 8;
        at += 6;
        inLength = std::min<ULONG>(inLength, ULONG(end - at));
        ClientFile* file = files[op & 1];
        UCHAR major = kMajors[(op >> 1) & 3];
        // the service file's open would start its writer, its close give its client back
        if ((op & 1) && (major == IRP_MJ_CREATE || major == IRP_MJ_CLOSE))
            major = IRP_MJ_CLEANUP;
        Request& r = requests[count++];
        Send(r, file, major, code, at, inLength, out, op & 8);
        at += inLength;
        if (r.completions && NT_SUCCESS(r.irp->IoStatus.Status) && r.irp->IoStatus.Information > r.out)
            __builtin_trap();
    }
    // what waits for a notice ends with its file's cleanup
    for (ClientFile* file : files)
        Send(requests[count++], file, IRP_MJ_CLEANUP, 0, nullptr, 0, 0, true);
    for (size_t i = 0; i < count; ++i) {
        if (requests[i].completions != 1)
            __builtin_trap();
        IoFreeIrp(requests[i].irp);
    }
    for (ClientFile* file : files) {
        DEVICE_OBJECT* device = file->DeviceObject;
        MPDeregisterControlDevices(a, file, nullptr);
        LkDeleteDevice(device);
    }
    UsbWwanFuzz::FreeAdapter(a);
    if (LkPoolOutstanding(0) != pool || LkIrpsOutstanding() != 0)
        __builtin_trap();
    return 0;
}
