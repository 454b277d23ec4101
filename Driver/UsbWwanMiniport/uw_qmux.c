/* QMUX and QMI message reading and writing, bounded by what was received. */
#include "uw_qmux.h"

#include <string.h>

uint16_t UwGetU16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

uint32_t UwGetU32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void UwPutU16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void UwPutU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

int UwQmuxParse(const uint8_t *data, size_t length, UwQmux *out)
{
    if (length < UW_QMUX_HEADER || data[0] != 1)
        return 0;
    size_t declared = UwGetU16(data + 1);
    if (declared + 1 > length || declared + 1 < UW_QMUX_HEADER)
        return 0;
    out->Flags = data[3];
    out->Service = data[4];
    out->ClientId = data[5];
    out->Sdu = data + UW_QMUX_HEADER;
    out->SduLength = declared + 1 - UW_QMUX_HEADER;
    return 1;
}

int UwQmiParse(uint8_t service, const uint8_t *sdu, size_t length, UwQmiMessage *out)
{
    size_t header = service == UW_QMI_SERVICE_CTL ? UW_QMI_CTL_HEADER : UW_QMI_SDU_HEADER;
    if (length < header)
        return 0;
    out->Flags = sdu[0];
    if (service == UW_QMI_SERVICE_CTL) {
        out->TransactionId = sdu[1];
        out->MessageId = UwGetU16(sdu + 2);
        out->TlvLength = UwGetU16(sdu + 4);
    } else {
        out->TransactionId = UwGetU16(sdu + 1);
        out->MessageId = UwGetU16(sdu + 3);
        out->TlvLength = UwGetU16(sdu + 5);
    }
    if (out->TlvLength > length - header)
        return 0;
    out->Tlvs = sdu + header;
    return 1;
}

int UwQmiFindTlv(const uint8_t *tlvs, size_t length, uint8_t type, const uint8_t **value, uint16_t *valueLength)
{
    size_t at = 0;
    while (at < length) {
        if (length - at < 3)
            return -1;
        uint16_t n = UwGetU16(tlvs + at + 1);
        if (n > length - at - 3)
            return -1;
        if (tlvs[at] == type) {
            *value = tlvs + at + 3;
            *valueLength = n;
            return 1;
        }
        at += 3u + n;
    }
    return 0;
}

int UwQmiResult(const UwQmiMessage *message, uint16_t *result, uint16_t *error)
{
    const uint8_t *v;
    uint16_t n;
    if (UwQmiFindTlv(message->Tlvs, message->TlvLength, 0x02, &v, &n) != 1 || n < 4)
        return 0;
    *result = UwGetU16(v);
    *error = UwGetU16(v + 2);
    return 1;
}

static void Put(UwQmiWriter *w, const void *data, size_t n)
{
    if (!w->Ok || w->Capacity - w->Length < n) {
        w->Ok = 0;
        return;
    }
    if (n)
        memcpy(w->Buffer + w->Length, data, n);
    w->Length += n;
}

void UwQmiBegin(UwQmiWriter *w, uint8_t *buffer, size_t capacity, uint8_t qmuxFlags, uint8_t service, uint8_t clientId,
    uint8_t flags, uint16_t transactionId, uint16_t messageId)
{
    w->Buffer = buffer;
    w->Capacity = capacity;
    w->Length = 0;
    w->Ok = 1;
    uint8_t header[UW_QMUX_HEADER + UW_QMI_SDU_HEADER] = {1, 0, 0, qmuxFlags, service, clientId, flags};
    size_t n = UW_QMUX_HEADER + 1;
    if (service == UW_QMI_SERVICE_CTL) {
        header[n++] = (uint8_t)transactionId;
    } else {
        UwPutU16(header + n, transactionId);
        n += 2;
    }
    UwPutU16(header + n, messageId);
    n += 4; /* the message id and the TLV length, patched at the end */
    Put(w, header, n);
    w->TlvStart = w->Length;
}

void UwQmiAddTlv(UwQmiWriter *w, uint8_t type, const void *value, uint16_t length)
{
    uint8_t head[3] = {type, (uint8_t)length, (uint8_t)(length >> 8)};
    Put(w, head, 3);
    Put(w, value, length);
}

void UwQmiAddU8(UwQmiWriter *w, uint8_t type, uint8_t value) { UwQmiAddTlv(w, type, &value, 1); }

void UwQmiAddU16(UwQmiWriter *w, uint8_t type, uint16_t value)
{
    uint8_t b[2];
    UwPutU16(b, value);
    UwQmiAddTlv(w, type, b, 2);
}

void UwQmiAddU32(UwQmiWriter *w, uint8_t type, uint32_t value)
{
    uint8_t b[4];
    UwPutU32(b, value);
    UwQmiAddTlv(w, type, b, 4);
}

void UwQmiAddResult(UwQmiWriter *w, uint16_t result, uint16_t error)
{
    uint8_t b[4];
    UwPutU16(b, result);
    UwPutU16(b + 2, error);
    UwQmiAddTlv(w, 0x02, b, 4);
}

size_t UwQmiEnd(UwQmiWriter *w)
{
    if (!w->Ok || w->Length > 0x10000)
        return 0;
    UwPutU16(w->Buffer + 1, (uint16_t)(w->Length - 1));
    UwPutU16(w->Buffer + w->TlvStart - 2, (uint16_t)(w->Length - w->TlvStart));
    return w->Length;
}
