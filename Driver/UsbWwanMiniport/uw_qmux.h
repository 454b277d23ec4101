/* QMUX messages and the QMI service messages inside them, as the driver and the simulated modem
 * exchange them on the control channel (little-endian):
 *   QMUX: interface type 1, length (u16, the message without its first byte), control flags
 *         (0 from the host, 0x80 from the modem), service type, client id, service message.
 *   CTL service message: flags (u8), transaction id (u8), message id (u16), TLV length (u16), TLVs.
 *   other services:      flags (u8), transaction id (u16), message id (u16), TLV length (u16), TLVs.
 *   TLV: type (u8), length (u16), value.
 * Every reader checks each announced length against the bytes that were received. */
#ifndef UW_QMUX_H
#define UW_QMUX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UW_QMUX_HEADER 6
#define UW_QMI_CTL_HEADER 6
#define UW_QMI_SDU_HEADER 7

#define UW_QMI_SERVICE_CTL 0
#define UW_QMI_SERVICE_WDS 1
#define UW_QMI_SERVICE_DMS 2
#define UW_QMI_SERVICE_QOS 4
#define UW_QMI_SERVICE_WDA 26
#define UW_QMI_BROADCAST 0xFF

typedef struct UwQmux
{
    uint8_t Flags;
    uint8_t Service;
    uint8_t ClientId;
    const uint8_t *Sdu;
    size_t SduLength;
} UwQmux;

typedef struct UwQmiMessage
{
    uint8_t Flags;
    uint16_t TransactionId;
    uint16_t MessageId;
    const uint8_t *Tlvs;
    size_t TlvLength;
} UwQmiMessage;

/* 1 for a whole QMUX message at the start of data (length field + 1 <= length), 0 otherwise. The
 * SDU is what the length field covers after the header. */
int UwQmuxParse(const uint8_t *data, size_t length, UwQmux *out);
/* The service message of a service (CTL has the shorter header); 1 when its header and the TLV
 * length it announces fit in length. */
int UwQmiParse(uint8_t service, const uint8_t *sdu, size_t length, UwQmiMessage *out);
/* Finds a TLV: 1 found, 0 absent, -1 when a TLV runs past the end before it is found. */
int UwQmiFindTlv(const uint8_t *tlvs, size_t length, uint8_t type, const uint8_t **value, uint16_t *valueLength);
/* The result TLV (0x02) of a reply: 1 with result and error set, 0 when absent or short. */
int UwQmiResult(const UwQmiMessage *message, uint16_t *result, uint16_t *error);

/* Builds a QMUX message in a caller buffer; Ok turns 0 when something did not fit. */
typedef struct UwQmiWriter
{
    uint8_t *Buffer;
    size_t Capacity;
    size_t Length;
    size_t TlvStart;
    int Ok;
} UwQmiWriter;

void UwQmiBegin(UwQmiWriter *w, uint8_t *buffer, size_t capacity, uint8_t qmuxFlags, uint8_t service, uint8_t clientId,
    uint8_t flags, uint16_t transactionId, uint16_t messageId);
void UwQmiAddTlv(UwQmiWriter *w, uint8_t type, const void *value, uint16_t length);
void UwQmiAddU8(UwQmiWriter *w, uint8_t type, uint8_t value);
void UwQmiAddU16(UwQmiWriter *w, uint8_t type, uint16_t value);
void UwQmiAddU32(UwQmiWriter *w, uint8_t type, uint32_t value);
void UwQmiAddResult(UwQmiWriter *w, uint16_t result, uint16_t error);
/* Patches the lengths; the message's total length, 0 when it did not fit. */
size_t UwQmiEnd(UwQmiWriter *w);

uint16_t UwGetU16(const uint8_t *p);
uint32_t UwGetU32(const uint8_t *p);
void UwPutU16(uint8_t *p, uint16_t v);
void UwPutU32(uint8_t *p, uint32_t v);

#ifdef __cplusplus
}
#endif

#endif
