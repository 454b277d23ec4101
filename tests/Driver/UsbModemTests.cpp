// The simulated modem as the driver meets it: descriptor sets, control requests, notifications
// and the QMI engine, driven by raw URBs on its bus device.
#include "KernelHarness.h"

extern "C" {
#include "usb_modem.h"
#include "uw_qmux.h"
}

#include <cstring>
#include <vector>

namespace {

struct Submitted
{
    KEVENT done;
    IO_STATUS_BLOCK iosb{};
    NTSTATUS returned = STATUS_SUCCESS;
};

void SubmitAsync(DEVICE_OBJECT* bus, URB* urb, Submitted* s, IRP** out = nullptr)
{
    KeInitializeEvent(&s->done, NotificationEvent, FALSE);
    IRP* irp = IoBuildDeviceIoControlRequest(
        IOCTL_INTERNAL_USB_SUBMIT_URB, bus, nullptr, 0, nullptr, 0, TRUE, &s->done, &s->iosb);
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = urb;
    if (out)
        *out = irp;
    s->returned = IoCallDriver(bus, irp);
}

NTSTATUS Submit(DEVICE_OBJECT* bus, URB* urb)
{
    Submitted s;
    SubmitAsync(bus, urb, &s);
    KeWaitForSingleObject(&s.done, 0, 0, FALSE, nullptr);
    return s.iosb.Status;
}

NTSTATUS ClassRequest(
    DEVICE_OBJECT* bus, UCHAR request, USHORT value, USHORT index, void* data, ULONG length, ULONG* moved = nullptr)
{
    URB urb{};
    urb.Hdr.Function = URB_FUNCTION_CLASS_INTERFACE;
    urb.u.UrbControlVendorClassRequest.Request = request;
    urb.u.UrbControlVendorClassRequest.Value = value;
    urb.u.UrbControlVendorClassRequest.Index = index;
    urb.u.UrbControlVendorClassRequest.TransferBuffer = data;
    urb.u.UrbControlVendorClassRequest.TransferBufferLength = length;
    NTSTATUS status = Submit(bus, &urb);
    if (moved)
        *moved = urb.u.UrbControlVendorClassRequest.TransferBufferLength;
    return status;
}

struct Shape
{
    int interfaces;
    int endpoints;
};

Shape ShapeOf(const UsbModemOptions& o)
{
    UCHAR config[256];
    size_t n = UsbModemConfigurationDescriptor(&o, 0, config, sizeof config);
    Shape s{0, 0};
    for (size_t at = 0; at + 2 <= n && config[at] >= 2; at += config[at]) {
        s.interfaces += config[at + 1] == USB_INTERFACE_DESCRIPTOR_TYPE;
        s.endpoints += config[at + 1] == USB_ENDPOINT_DESCRIPTOR_TYPE;
    }
    EXPECT_EQ(n, size_t(config[2] | config[3] << 8)) << "wTotalLength covers the whole set";
    return s;
}

}

class UsbModemTest : public KernelTest
{
};

TEST_F(UsbModemTest, DescriptorSetsHaveTheirInterfacesAndEndpoints)
{
    struct
    {
        UsbModemKind kind;
        int interfaces, endpoints;
    } cases[] = {
        {USB_MODEM_CDC, 2, 3},
        {USB_MODEM_BULK_ONLY, 1, 2},
        {USB_MODEM_ECM, 3, 3},
        {USB_MODEM_COMPOSITE, 3, 5},
    };
    for (const auto& c : cases) {
        UsbModemOptions o;
        UsbModemDefaultOptions(&o, c.kind);
        Shape s = ShapeOf(o);
        EXPECT_EQ(c.interfaces, s.interfaces) << c.kind;
        EXPECT_EQ(c.endpoints, s.endpoints) << c.kind;
    }
}

TEST_F(UsbModemTest, AQmiRequestIsAnsweredThroughANotificationAndAnEncapsulatedResponse)
{
    UsbModemOptions o;
    UsbModemDefaultOptions(&o, USB_MODEM_CDC);
    UsbModem* modem = UsbModemCreate(&o);
    DEVICE_OBJECT* bus = UsbModemBusDevice(modem);

    UCHAR notification[16]{};
    URB interrupt{};
    interrupt.Hdr.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
    interrupt.u.UrbBulkOrInterruptTransfer.PipeHandle = (USBD_PIPE_HANDLE)(uintptr_t)(0x1000 | 0x81);
    interrupt.u.UrbBulkOrInterruptTransfer.TransferBuffer = notification;
    interrupt.u.UrbBulkOrInterruptTransfer.TransferBufferLength = sizeof notification;
    Submitted pending;
    SubmitAsync(bus, &interrupt, &pending);
    EXPECT_EQ(STATUS_PENDING, pending.returned);

    UCHAR request[64];
    UwQmiWriter w;
    UwQmiBegin(&w, request, sizeof request, 0, UW_QMI_SERVICE_CTL, 0, 0, 7, 0x0022);
    UwQmiAddU8(&w, 0x01, UW_QMI_SERVICE_WDS);
    size_t n = UwQmiEnd(&w);
    ASSERT_EQ(STATUS_SUCCESS, ClassRequest(bus, 0x00, 0, 1, request, ULONG(n)));

    KeWaitForSingleObject(&pending.done, 0, 0, FALSE, nullptr);
    EXPECT_EQ(STATUS_SUCCESS, pending.iosb.Status);
    EXPECT_EQ(8u, interrupt.u.UrbBulkOrInterruptTransfer.TransferBufferLength);
    EXPECT_EQ(0x01, notification[1]); // RESPONSE_AVAILABLE
    EXPECT_EQ(1, notification[4]);    // on the data interface

    UCHAR reply[4096];
    ULONG moved = 0;
    ASSERT_EQ(STATUS_SUCCESS, ClassRequest(bus, 0x01, 0, 1, reply, sizeof reply, &moved));
    UwQmux q;
    UwQmiMessage m;
    ASSERT_TRUE(UwQmuxParse(reply, moved, &q));
    ASSERT_TRUE(UwQmiParse(q.Service, q.Sdu, q.SduLength, &m));
    EXPECT_EQ(0x80, q.Flags);
    EXPECT_EQ(7, m.TransactionId);
    uint16_t result = 9, error = 9;
    ASSERT_TRUE(UwQmiResult(&m, &result, &error));
    EXPECT_EQ(0, result);
    const uint8_t* value;
    uint16_t length;
    ASSERT_EQ(1, UwQmiFindTlv(m.Tlvs, m.TlvLength, 0x01, &value, &length));
    ASSERT_EQ(2, length);
    EXPECT_EQ(UW_QMI_SERVICE_WDS, value[0]);
    EXPECT_EQ(1, value[1]);
    UsbModemDestroy(modem);
}

TEST_F(UsbModemTest, FaultsFailOrHoldRequestsAndAHeldOneCanBeCancelled)
{
    UsbModemOptions o;
    UsbModemDefaultOptions(&o, USB_MODEM_CDC);
    UsbModem* modem = UsbModemCreate(&o);
    DEVICE_OBJECT* bus = UsbModemBusDevice(modem);
    UCHAR d[18];
    URB urb{};
    urb.Hdr.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
    urb.u.UrbControlDescriptorRequest.DescriptorType = USB_DEVICE_DESCRIPTOR_TYPE;
    urb.u.UrbControlDescriptorRequest.TransferBuffer = d;
    urb.u.UrbControlDescriptorRequest.TransferBufferLength = sizeof d;

    struct
    {
        UsbModemFault fault;
        NTSTATUS status;
        int32_t usb;
    } cases[] = {
        {USB_FAULT_GONE, STATUS_NO_SUCH_DEVICE, USBD_STATUS_DEVICE_GONE},
        {USB_FAULT_STALL, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID},
        {USB_FAULT_NONE, STATUS_SUCCESS, USBD_STATUS_SUCCESS},
    };
    for (const auto& c : cases) {
        UsbModemInjectFault(modem, c.fault, 1);
        EXPECT_EQ(c.status, Submit(bus, &urb)) << c.fault;
        EXPECT_EQ(c.usb, urb.Hdr.Status) << c.fault;
    }
    EXPECT_EQ(STATUS_SUCCESS, Submit(bus, &urb)) << "a counted fault ends";

    UsbModemInjectFault(modem, USB_FAULT_SILENCE, -1);
    Submitted held;
    IRP* irp = nullptr;
    SubmitAsync(bus, &urb, &held, &irp);
    EXPECT_EQ(STATUS_PENDING, held.returned);
    EXPECT_TRUE(IoCancelIrp(irp));
    KeWaitForSingleObject(&held.done, 0, 0, FALSE, nullptr);
    EXPECT_EQ(STATUS_CANCELLED, held.iosb.Status);
    EXPECT_EQ(USBD_STATUS_CANCELED, urb.Hdr.Status);
    UsbModemDestroy(modem);
}
