/* The adapter's registry parameters with their defaults and ranges, and the USB function layer's
 * vendor configuration. */
#include "mp_adapter.h"
#include "uw_device.h"

#include <stdio.h>
#include <string.h>

VendorConfig g_vendorConfig;

typedef struct AdapterValue
{
    const char *Name;
    size_t Field;
    ULONG Default;
    ULONG Minimum;
    ULONG Maximum;
} AdapterValue;

#define FIELD(f) offsetof(AdapterContext, f)

/* In reading order; the index in this table is the value's index in the name table. */
static const AdapterValue AdapterValues[] = {
    {"MPMaxDataSends", FIELD(MPMaxDataSends), 5, 1, 100},
    {"MPMaxDataReceives", FIELD(MPMaxDataReceives), 40, 1, 100},
    {"MPMaxCtrlSends", FIELD(MPMaxCtrlSends), 5, 1, 100},
    {"MPCtrlSendSize", FIELD(MPCtrlSendSize), 1024, 1, 65535},
    {"MPMaxCtrlReceives", FIELD(MPMaxCtrlReceives), 5, 1, 100},
    {"MPCtrlReceiveSize", FIELD(MPCtrlReceiveSize), 4096, 1, 65535},
    {"MPLLHeaderBytes", FIELD(MPLLHeaderBytes), 0, 0, 1024},
    {"UwDriverDebugMask", FIELD(UwDriverDebugMask), 0, 0, 0xFFFFFFFFu},
    {"MPNumClients", FIELD(MPNumClients), 16, 1, 255},
    {"MPReconfigDelay", FIELD(ReconfigDelay), 500, 200, 5000},
    {"VlanId", FIELD(VlanId), 0, 0, 0xFFFFFFFFu},
    {"MPQosPendingPackets", FIELD(MPQosPendingPackets), 4, 3, 2147483647u},
    {"UWDevDisableQoS", FIELD(UWDevDisableQoS), 0, 0, 3},
    {"UWDevDisableIPMode", FIELD(UWDevDisableIPMode), 0, 0, 1},
    {"UWDriverTLPSize", FIELD(UWDriverTLPSize), 6000, 1600, 32768},
    {"UWMPEnableTLP", FIELD(UWMPEnableTLP), 1, 0, 1},
    {"UWMPEnableMBIMUL", FIELD(UWMPEnableMBIMUL), 1, 0, 1},
    {"UWMPEnableMBIMDL", FIELD(UWMPEnableMBIMDL), 1, 0, 1},
};
enum
{
    AdapterValueCount = sizeof AdapterValues / sizeof AdapterValues[0],
    NameCapacity = 32
};

enum VendorIndex
{
    VendorDriverVersion,
    VendorConfigBits,
    VendorRetries,
    VendorMaxPipeXfer,
    VendorL2Buffers,
    VendorDebugMask,
    VendorControlFile,
    VendorCount
};

static const char *const VendorNames[VendorCount] = {"DriverVersion", "UWDriverConfig", "UWDriverRetriesOnError",
    "UWDriverMaxPipeXferSize", "UWDriverL2Buffers", "UWDriverDebugMask", "UWDeviceControlFile"};

static NDIS_STRING g_adapterNames[AdapterValueCount + 1];
static uint16_t g_adapterText[AdapterValueCount + 1][NameCapacity];
static NDIS_STRING g_vendorNames[VendorCount];
static uint16_t g_vendorText[VendorCount][NameCapacity];
static int g_namesReady;

static void PrepareNames(void)
{
    if (g_namesReady)
        return;
    for (int i = 0; i < AdapterValueCount; ++i)
        LkInitConstString(&g_adapterNames[i], g_adapterText[i], NameCapacity, AdapterValues[i].Name);
    LkInitConstString(
        &g_adapterNames[AdapterValueCount], g_adapterText[AdapterValueCount], NameCapacity, "NetCfgInstanceId");
    for (int i = 0; i < VendorCount; ++i)
        LkInitConstString(&g_vendorNames[i], g_vendorText[i], NameCapacity, VendorNames[i]);
    g_namesReady = 1;
}

static NTSTATUS ReadAdapterDword(NDIS_HANDLE configuration, int index, ULONG *field, ULONG def, ULONG min, ULONG max)
{
    NDIS_STATUS status;
    NDIS_CONFIGURATION_PARAMETER *p;
    NdisReadConfiguration(&status, &p, configuration, &g_adapterNames[index], NdisParameterInteger);
    if (status != NDIS_STATUS_SUCCESS) {
        *field = def;
        return STATUS_UNSUCCESSFUL;
    }
    ULONG v = p->ParameterData.IntegerData;
    *field = v < min ? min : v > max ? max : v;
    return STATUS_SUCCESS;
}

NTSTATUS ReadAdapterParameters(NDIS_HANDLE errorLog, NDIS_HANDLE wrapperContext, AdapterContext *adapter)
{
    PrepareNames();
    adapter->MPLLHeaderBytes = 0;
    adapter->UwDriverDebugMask = 0;
    adapter->VlanId = 0;
    for (int i = 0; i <= 9; ++i)
        if (AdapterValues[i].Default != 0)
            *(ULONG *)((char *)adapter + AdapterValues[i].Field) = AdapterValues[i].Default;
    NDIS_STATUS status;
    NDIS_HANDLE configuration;
    NdisOpenConfiguration(&status, &configuration, wrapperContext);
    if (status != NDIS_STATUS_SUCCESS) {
        NdisWriteErrorLogEntry(
            errorLog, NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION, 3, (ULONG)status, 163u, 0x52455755u);
        return STATUS_UNSUCCESSFUL;
    }
    for (int i = 0; i < AdapterValueCount; ++i) {
        const AdapterValue *v = &AdapterValues[i];
        (void)ReadAdapterDword(
            configuration, i, (ULONG *)((char *)adapter + v->Field), v->Default, v->Minimum, v->Maximum);
    }
    adapter->AggregatedUplink = (LONG)adapter->UWDevDisableQoS >= 3 ? 1 : 0;

    NDIS_CONFIGURATION_PARAMETER *p;
    NdisReadConfiguration(&status, &p, configuration, &g_adapterNames[AdapterValueCount], NdisParameterString);
    if (status == NDIS_STATUS_SUCCESS && p->ParameterType == NdisParameterString) {
        NDIS_STRING copy;
        copy.Length = p->ParameterData.StringData.Length;
        copy.MaximumLength = p->ParameterData.StringData.MaximumLength;
        copy.Buffer = ExAllocatePoolWithTag(NonPagedPool, copy.MaximumLength ? copy.MaximumLength : 2, MP_TAG_ADAPTER);
        if (copy.Buffer) {
            memcpy(copy.Buffer, p->ParameterData.StringData.Buffer, copy.Length);
            if (!NT_SUCCESS(RtlUnicodeStringToAnsiString(&adapter->NetCfgInstanceId, &copy, TRUE)))
                memset(&adapter->NetCfgInstanceId, 0, sizeof adapter->NetCfgInstanceId);
            ExFreePoolWithTag(copy.Buffer, MP_TAG_ADAPTER);
        }
    }
    NdisCloseConfiguration(configuration);
    return STATUS_SUCCESS;
}

/* ---- vendor configuration --------------------------------------------------------------------------- */

static NTSTATUS ReadVendorDword(NDIS_HANDLE configuration, int index, ULONG *field)
{
    NDIS_STATUS status;
    NDIS_CONFIGURATION_PARAMETER *p;
    NdisReadConfiguration(&status, &p, configuration, &g_vendorNames[index], NdisParameterInteger);
    if (status != NDIS_STATUS_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    *field = p->ParameterData.IntegerData;
    return STATUS_SUCCESS;
}

NTSTATUS WriteVendorString(NDIS_HANDLE configuration, int index, const char *text)
{
    PrepareNames();
    ANSI_STRING a;
    RtlInitAnsiString(&a, text);
    NDIS_CONFIGURATION_PARAMETER value;
    value.ParameterType = NdisParameterString;
    NTSTATUS status = RtlAnsiStringToUnicodeString(&value.ParameterData.StringData, &a, TRUE);
    if (!NT_SUCCESS(status))
        return status;
    NDIS_STATUS written;
    NdisWriteConfiguration(&written, configuration, &g_vendorNames[index], &value);
    RtlFreeUnicodeString(&value.ParameterData.StringData);
    return written;
}

NTSTATUS WriteControlFileName(NDIS_HANDLE configuration, const char *linkName)
{
    return WriteVendorString(configuration, VendorControlFile, linkName);
}

static void DumpVendorConfig(const VendorConfig *c)
{
    fprintf(stderr, "<%s> Vendor Config Info ------ \n", "UsbWwanMiniport");
    fprintf(stderr, "    ContinueOnOverflow:  0x%x\n", c->ContinueOnOverflow);
    fprintf(stderr, "    ContinueOnDataError: 0x%x\n", c->ContinueOnDataError);
    fprintf(stderr, "    Use1600ByteInPkt:    0x%x\n", c->Use1600ByteInPkt);
    fprintf(stderr, "    Use2048ByteInPkt:    0x%x\n", c->Use2048ByteInPkt);
    fprintf(stderr, "    Use4096ByteInPkt:    0x%x\n", c->Use4096ByteInPkt);
    fprintf(stderr, "    NoTimeoutOnCtlReq:   0x%x\n", c->NoTimeoutOnCtlReq);
    fprintf(stderr, "    EnableLogging:       0x%x\n", c->EnableLogging);
    fprintf(stderr, "    UseMultiReads        0x%x\n", c->UseMultiReads);
    fprintf(stderr, "    UseMultiWrites       0x%x\n", c->UseMultiWrites);
    fprintf(stderr, "    MinInPktSize:        %ld\n", (long)c->MinInPktSize);
    fprintf(stderr, "    MaxPipeXferSize      %ld\n", (long)c->MaxPipeXferSize);
    fprintf(stderr, "    NumOfRetriesOnError: %ld\n", (long)c->NumOfRetriesOnError);
    fprintf(stderr, "    NumberOfL2Buffers:   %ld\n", (long)c->NumberOfL2Buffers);
    fprintf(stderr, "    DebugMask:           0x%x\n", c->DebugMask);
    fprintf(stderr, "    DebugLevel:          %ld\n", (long)c->DebugLevel);
}

NTSTATUS ReadVendorConfig(NDIS_HANDLE wrapperContext)
{
    PrepareNames();
    VendorConfig *c = &g_vendorConfig;
    memset(c, 0, sizeof *c);
    c->UseMultiReads = 1;
    c->UseMultiWrites = 1;
    c->MinInPktSize = 64;
    c->NumOfRetriesOnError = 500;
    c->MaxPipeXferSize = 1600;
    c->NumberOfL2Buffers = 8;
    NDIS_STATUS status;
    NDIS_HANDLE configuration;
    NdisOpenConfiguration(&status, &configuration, wrapperContext);
    if (status != NDIS_STATUS_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    (void)WriteVendorString(configuration, VendorDriverVersion, "1.0.4.1");

    ULONG v;
    if (ReadVendorDword(configuration, VendorRetries, &v) == STATUS_SUCCESS)
        c->NumOfRetriesOnError = v < 6 ? 6 : v > 1000 ? 1000 : v;
    if (ReadVendorDword(configuration, VendorMaxPipeXfer, &v) == STATUS_SUCCESS)
        c->MaxPipeXferSize = v;
    if (ReadVendorDword(configuration, VendorL2Buffers, &v) == STATUS_SUCCESS)
        c->NumberOfL2Buffers = v < 2 ? 2 : v > 50 ? 50 : v;
    if (ReadVendorDword(configuration, VendorDebugMask, &v) == STATUS_SUCCESS)
        c->DebugMask = v;
    c->DebugLevel = (UCHAR)(c->DebugMask & 0xF);
    if (ReadVendorDword(configuration, VendorConfigBits, &v) == STATUS_SUCCESS) {
        if (v & 0x1)
            c->ContinueOnOverflow = 1;
        if (v & 0x2)
            c->ContinueOnDataError = 1;
        if (v & 0x10) {
            c->Use1600ByteInPkt = 1;
            c->MinInPktSize = 1600;
        }
        if (v & 0x20) {
            c->Use2048ByteInPkt = 1;
            c->MinInPktSize = 2048;
        }
        if (v & 0x40) {
            c->Use4096ByteInPkt = 1;
            c->MinInPktSize = 4096;
        }
        if (v & 0x1000)
            c->NoTimeoutOnCtlReq = 1;
        if (v & 0x80000000u)
            c->EnableLogging = 1;
        if (v & 0x4000)
            c->UseMultiReads = 1;
        if (v & 0x8000)
            c->UseMultiWrites = 1;
    }
    if (c->UseMultiReads) {
        if (c->MaxPipeXferSize < 4096)
            c->MaxPipeXferSize = 4096;
        if (c->MaxPipeXferSize > 32768)
            c->MaxPipeXferSize = 32768;
    } else {
        c->MaxPipeXferSize &= ~63u;
        if (c->MaxPipeXferSize > 4096)
            c->MaxPipeXferSize = 4096;
        if (c->MaxPipeXferSize < 1600)
            c->MaxPipeXferSize = 1600;
        if (c->MaxPipeXferSize < c->MinInPktSize)
            c->MaxPipeXferSize = c->MinInPktSize;
    }
    if (c->DebugLevel > 0)
        DumpVendorConfig(c);
    NdisCloseConfiguration(configuration);
    return STATUS_SUCCESS;
}
