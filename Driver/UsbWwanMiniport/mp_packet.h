/* The packet path of the miniport layer: send queues, the QoS header, the raw-IP transformation,
 * the local ARP answer, uplink aggregation (TLP and NCM blocks) and the receive packets posted to
 * the USB function layer. */
#ifndef MP_PACKET_H
#define MP_PACKET_H

#include "mp_adapter.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MP_ETH_HEADER 14
#define MP_QOS_HEADER 6
#define MP_NCM_HEADER 12
#define MP_NCM_MAX_FRAMES 511 /* the room of the staging datagram table, less its terminating entry */
#define MP_AGG_SLACK 1600
#define MP_TAG_AGGREGATION 0x31303031u /* "1001" */
#define MP_TAG_TRANSFER 0x75736242u    /* "Bbsu" */
#define MP_TAG_ARP 0x31303030u         /* "0001" */

typedef struct MpAggregationBuffer
{
    IRP *Request;
    UCHAR *Buffer;
    UCHAR *WritePosition;
    ULONG Used;
    ULONG Free;
    ULONG Frames;
    LIST_ENTRY Packets;
    LIST_ENTRY Link;
    ULONG Index;
    AdapterContext *Adapter;
    UCHAR *BlockHeader;
    UCHAR TableHead[8];
    UCHAR Table[(MP_NCM_MAX_FRAMES + 1) * 4];
} MpAggregationBuffer;

/* ---- framing (no state; also what the tests and the fuzz target drive) ---------------------------- */

void MpWriteQosHeader(UCHAR *out, ULONG flowId);
/* Removes the Ethernet header behind qosBytes of a frame when raw-IP mode passes it on, and
 * returns the new length; 0 when the frame is not passed on. *arp is set for ARP frames. */
ULONG MpRawIpTransform(UCHAR *frame, ULONG length, ULONG qosBytes, ULONG ipv4Address, int ipv6Active, int *arp);
/* The reply to an ARP request that deserves one (1), written to reply (length bytes); 0 for none. */
int MpBuildArpAnswer(const UCHAR *request, ULONG length, ULONG ipv4Address, const UCHAR gateway[6], UCHAR *reply);

/* ---- the adapter's packet path ------------------------------------------------------------------- */

void MPInitializePacketPath(AdapterContext *adapter);
NDIS_STATUS MPAllocatePacketPath(AdapterContext *adapter);
void MPFreePacketPath(AdapterContext *adapter);
/* Uplink aggregation in use: TLP, NCM or the aggregated-uplink flag. */
BOOLEAN MPUplinkAggregated(AdapterContext *adapter);

void MPSendPackets(NDIS_HANDLE adapter, void **packets, ULONG count);
void MPReturnPacket(NDIS_HANDLE adapter, void *packet);
void MPSendPlain(AdapterContext *adapter);
void MPSendAggregated(AdapterContext *adapter);
/* The main thread's turn on its send event: the dispatcher that fits the link format. */
void MPSendDispatch(AdapterContext *adapter);
/* The QoS send thread's turn: the flows served round robin, each frame with its flow's id. */
void MPQosSendTurn(AdapterContext *adapter);
/* The classifier's turn: every pending packet onto its flow (or failed when it cannot be). */
void MPClassifyPending(AdapterContext *adapter);
NDIS_STATUS MPSendOne(AdapterContext *adapter, ULONG flowId, BOOLEAN withFlow, NDIS_PACKET *packet);
void MPCompleteSends(AdapterContext *adapter);
void MPPostReceives(AdapterContext *adapter);
NDIS_STATUS MPAllocateAggregationBuffers(AdapterContext *adapter);
void MPRecycleAggregationBuffers(AdapterContext *adapter, int free);
void MPClearStatistics(AdapterContext *adapter);

#ifdef __cplusplus
}
#endif

#endif
