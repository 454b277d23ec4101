/* QoS flows from the modem's flow reports, the filters that sort outgoing IP packets into them and
 * the round-robin order in which the flows' queues are served. The caller holds the send lock. */
#ifndef MP_QOS_H
#define MP_QOS_H

#include "lunetra_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    MP_QOS_ACTIVE = 0,
    MP_QOS_IDLE = 1,
    MP_QOS_DISABLED = 2,
    MP_QOS_DELETED = 3
};

/* A queued packet: only its link, which the caller keeps in the packet's own memory. */
typedef struct MpQosPacket
{
    LIST_ENTRY Link;
} MpQosPacket;

typedef struct MpQosPort
{
    UCHAR Present;
    USHORT Port;
    USHORT Range;
} MpQosPort;

typedef struct MpQosFlow MpQosFlow;

typedef struct MpQosFilter
{
    LIST_ENTRY Link; /* in its flow's filter list */
    UCHAR IpVersion;
    ULONG SourceAddress, SourceMask, DestinationAddress, DestinationMask; /* host order */
    UCHAR Protocol;
    UCHAR TosValue, TosMask;
    MpQosPort TcpSource, TcpDestination, UdpSource, UdpDestination, Source, Destination;
    UCHAR IcmpTypePresent, IcmpType, IcmpCodePresent, IcmpCode;
    MpQosFlow *Flow;
    USHORT Precedence; /* 256: none given */
    USHORT Id;
    LIST_ENTRY PrecedenceLink; /* linked only below 256 */
    LIST_ENTRY Fragments;
} MpQosFilter;

struct MpQosFlow
{
    LIST_ENTRY Link;
    ULONG Id;
    LIST_ENTRY Filters;
    LIST_ENTRY Queue;
    ULONG State;
};

typedef struct MpQosTable
{
    LIST_ENTRY Active, Idle, Disabled, Deleted;
    LIST_ENTRY Precedence;
    MpQosFlow Default;
    UCHAR DefaultEnabled;
    ULONG DisableQos;       /* "UWDevDisableQoS" */
    ULONG MalformedReports; /* event reports dropped because their TLVs did not fit */
} MpQosTable;

void MpQosInit(MpQosTable *table, ULONG disableQos);
/* A QOS service message: an event report indication applies each of its flow information TLVs;
 * other messages are passed over. A message whose header does not fit in what was received, or a
 * report whose TLVs do not fill it exactly, is dropped whole and counted in MalformedReports.
 * 1 when flows were applied. */
int MpQosEventReport(MpQosTable *table, const UCHAR *sdu, size_t length);
/* Applies one flow information TLV value. */
void MpQosFlowEvent(MpQosTable *table, const UCHAR *value, size_t length);
/* Queues the packet on the flow its Ethernet frame belongs to; that flow. */
MpQosFlow *MpQosClassify(MpQosTable *table, MpQosPacket *packet, const UCHAR *frame, size_t length);
/* The next packet to send, round robin over the active flows, then the default and deleted flows;
 * *flowId the id for its QoS header (0: none). NULL when nothing may be sent. */
MpQosPacket *MpQosNext(MpQosTable *table, ULONG *flowId);
/* Whether MpQosNext would give a packet. */
BOOLEAN MpQosHasPacket(const MpQosTable *table);
/* Empties the table; the queued packets are appended to failed. */
void MpQosDrop(MpQosTable *table, LIST_ENTRY *failed);

#ifdef __cplusplus
}
#endif

#endif
