/* QoS flows and packet classification (see mp_qos.h). Values in QMI are little-endian; packet
 * fields are in network order. */
#include "mp_qos.h"

#include "mp_adapter.h"
#include "uw_qmux.h"

#include <string.h>

/* Keeps a table of flows driven by QMI indications and queues each packet on the first flow with a
   matching filter, or else on the default flow. MpQosInit must run first; then MpQosEventReport
   creates, changes and deletes flows, MpQosClassify queues packets, MpQosNext hands them out and
   MpQosDrop empties the table. A flow sits on one of the Active, Idle, Disabled and Deleted lists,
   and State has to agree with that list. Filters with a precedence below 256 are also linked into
   one sorted list across flows. No lock is taken here, so callers must serialise calls on a table. */
typedef struct FragmentEntry
{
    LIST_ENTRY Link;
    ULONG Source, Destination;
    UCHAR Protocol;
    USHORT Identification;
} FragmentEntry;

static void InitFlow(MpQosFlow *flow, ULONG id, ULONG state)
{
    flow->Id = id;
    flow->State = state;
    InitializeListHead(&flow->Filters);
    InitializeListHead(&flow->Queue);
}

void MpQosInit(MpQosTable *table, ULONG disableQos)
{
    LIST_ENTRY *lists[] = {&table->Active, &table->Idle, &table->Disabled, &table->Deleted, &table->Precedence};
    for (size_t i = 0; i < sizeof lists / sizeof lists[0]; ++i)
        InitializeListHead(lists[i]);
    /* The default flow lives on the Deleted list: FindFlow never returns it, Enqueue never moves
       it to Active, and MpQosNext serves it together with the leftovers of deleted flows. */
    InitFlow(&table->Default, 0, MP_QOS_DELETED);
    InsertTailList(&table->Deleted, &table->Default.Link);
    table->DefaultEnabled = 1;
    table->DisableQos = disableQos;
}

/* ---- filters ------------------------------------------------------------------------------------------ */

static void ReadPort(MpQosPort *port, const UCHAR *v, USHORT n)
{
    /* A value too short leaves Present at 0, so the filter behaves as if the port condition had
       not been sent. */
    if (n < 4)
        return;
    port->Present = 1;
    port->Port = UwGetU16(v);
    port->Range = UwGetU16(v + 2);
}

static void ReadAddress(ULONG *address, ULONG *mask, const UCHAR *v, USHORT n)
{
    if (n < 8)
        return;
    *address = UwGetU32(v);
    *mask = UwGetU32(v + 4);
}

/* One filter from its TLVs; each advances by its own length, and one that runs past the end ends
 * the walk. */
static MpQosFilter *ParseFilter(const UCHAR *p, size_t length)
{
    MpQosFilter *f = ExAllocatePoolWithTag(NonPagedPool, sizeof *f, MP_TAG_CLIENT);
    if (!f)
        return NULL;
    memset(f, 0, sizeof *f);
    /* 256 is one above the highest value that Attach puts on the sorted list, so a filter without
       TLV 0x22 is tried only in the second pass of MpQosClassify. */
    f->Precedence = 256;
    InitializeListHead(&f->Fragments);
    /* Linked to itself, so that FreeFilter can unlink it whether or not Attach ever put it on the
       sorted list. */
    InitializeListHead(&f->PrecedenceLink);
    const UCHAR *end = p + length;
    /* Three bytes of type and length must be there before the length is read, and the value must
       fit in the rest: with 7 bytes left, a length of 4 passes and 5 ends the walk. */
    while (end - p >= 3 && UwGetU16(p + 1) <= end - p - 3) {
        USHORT n = UwGetU16(p + 1);
        const UCHAR *v = p + 3;
        switch (p[0]) {
        case 0x11:
            if (n >= 1)
                f->IpVersion = v[0];
            break;
        case 0x12:
            ReadAddress(&f->SourceAddress, &f->SourceMask, v, n);
            break;
        case 0x13:
            ReadAddress(&f->DestinationAddress, &f->DestinationMask, v, n);
            break;
        case 0x14:
            if (n >= 1)
                f->Protocol = v[0];
            break;
        case 0x15:
            if (n >= 2) {
                f->TosValue = v[0];
                f->TosMask = v[1];
            }
            break;
        case 0x1B:
            ReadPort(&f->TcpSource, v, n);
            break;
        case 0x1C:
            ReadPort(&f->TcpDestination, v, n);
            break;
        case 0x1D:
            ReadPort(&f->UdpSource, v, n);
            break;
        case 0x1E:
            ReadPort(&f->UdpDestination, v, n);
            break;
        case 0x1F:
            if (n >= 1) {
                f->IcmpTypePresent = 1;
                f->IcmpType = v[0];
            }
            break;
        case 0x20:
            if (n >= 1) {
                f->IcmpCodePresent = 1;
                f->IcmpCode = v[0];
            }
            break;
        case 0x22:
            if (n >= 2)
                f->Precedence = UwGetU16(v);
            break;
        case 0x23:
            if (n >= 2)
                f->Id = UwGetU16(v);
            break;
        case 0x24:
            ReadPort(&f->Source, v, n);
            break;
        case 0x25:
            ReadPort(&f->Destination, v, n);
            break;
        default:
            break;
        }
        p += 3 + n;
    }
    return f;
}

/* The caller must already have taken the filter off the list that holds its Link; only the
   fragment entries and the precedence link are undone here. */
static void FreeFilter(MpQosFilter *f)
{
    while (!IsListEmpty(&f->Fragments))
        ExFreePoolWithTag(CONTAINING_RECORD(RemoveHeadList(&f->Fragments), FragmentEntry, Link), MP_TAG_CLIENT);
    RemoveEntryList(&f->PrecedenceLink);
    ExFreePoolWithTag(f, MP_TAG_CLIENT);
}

static void FreeFilters(LIST_ENTRY *filters)
{
    while (!IsListEmpty(filters))
        FreeFilter(CONTAINING_RECORD(RemoveHeadList(filters), MpQosFilter, Link));
}

/* Empties the given list: each filter moves to the flow, which owns it from then on. Filters of
   equal precedence keep their order of arrival, because only a strictly greater one stops the
   search: 15 put into 10, 15, 20 lands after the existing 15. */
static void Attach(MpQosTable *table, MpQosFlow *flow, LIST_ENTRY *filters)
{
    while (!IsListEmpty(filters)) {
        MpQosFilter *f = CONTAINING_RECORD(RemoveHeadList(filters), MpQosFilter, Link);
        if (f->Precedence < 256) {
            /* If no greater entry is found this stays the list head, and inserting before the head
               appends at the end. */
            LIST_ENTRY *before = &table->Precedence;
            for (LIST_ENTRY *e = table->Precedence.Flink; e != &table->Precedence; e = e->Flink)
                if (CONTAINING_RECORD(e, MpQosFilter, PrecedenceLink)->Precedence > f->Precedence) {
                    before = e;
                    break;
                }
            InsertTailList(before, &f->PrecedenceLink); /* just ahead of the first greater one */
        }
        f->Flow = flow;
        InsertTailList(&flow->Filters, &f->Link);
    }
}

/* ---- the flow table --------------------------------------------------------------------------------------- */

static MpQosFlow *FindFlow(MpQosTable *table, ULONG id)
{
    /* Deleted is left out on purpose of the search, so an id can be activated again while an old
       flow of that id still waits to be drained. */
    LIST_ENTRY *lists[] = {&table->Active, &table->Idle, &table->Disabled};
    for (int i = 0; i < 3; ++i)
        for (LIST_ENTRY *e = lists[i]->Flink; e != lists[i]; e = e->Flink) {
            MpQosFlow *flow = CONTAINING_RECORD(e, MpQosFlow, Link);
            if (flow->Id == id)
                return flow;
        }
    return NULL;
}

static void MoveFlow(MpQosFlow *flow, LIST_ENTRY *list, ULONG state)
{
    RemoveEntryList(&flow->Link);
    InsertTailList(list, &flow->Link);
    flow->State = state;
}

static void ParseFilterSpecs(const UCHAR *p, size_t length, LIST_ENTRY *filters)
{
    const UCHAR *end = p + length;
    while (end - p >= 3 && UwGetU16(p + 1) <= end - p - 3) {
        USHORT n = UwGetU16(p + 1);
        if (p[0] == 0x10) {
            MpQosFilter *f = ParseFilter(p + 3, n);
            if (f)
                InsertTailList(filters, &f->Link);
        }
        p += 3 + n;
    }
}

/* Collects the state and the filters first and acts only after the walk, so the order of the TLVs
   within the event does not matter. Without a usable state TLV nothing changes and the parsed
   filters are freed. */
void MpQosFlowEvent(MpQosTable *table, const UCHAR *p, size_t length)
{
    if (!p) /* an empty value may come without a buffer */
        return;
    int haveState = 0;
    ULONG id = 0;
    UCHAR change = 0;
    LIST_ENTRY filters;
    InitializeListHead(&filters);
    const UCHAR *end = p + length;
    while (end - p >= 3 && UwGetU16(p + 1) <= end - p - 3) {
        USHORT n = UwGetU16(p + 1);
        /* Unlike the other walks, this one stops at a zero length; TLVs read before it still
           count. */
        if (n == 0)
            break;
        if (p[0] == 0x10 && n >= 6) {
            id = UwGetU32(p + 3);
            /* The id takes bytes 0 to 3 of the value and the change code is byte 5; byte 4 is not
               read. Hence the minimum length of 6. */
            change = p[3 + 5];
            haveState = 1;
        } else if (p[0] == 0x13) {
            ParseFilterSpecs(p + 3, n, &filters);
        }
        p += 3 + n;
    }
    MpQosFlow *flow = haveState ? FindFlow(table, id) : NULL;
    switch (haveState ? change : 0) {
    case 1: /* activated */
        /* For an id already in the table nothing is attached, and the existing flow keeps its
           filters. The same cleanup at the end covers a failed allocation. */
        if (!flow && (flow = ExAllocatePoolWithTag(NonPagedPool, sizeof *flow, MP_TAG_CLIENT)) != NULL) {
            InitFlow(flow, id, MP_QOS_IDLE);
            InsertTailList(&table->Idle, &flow->Link);
            Attach(table, flow, &filters);
        }
        break;
    case 2: /* modified */
        if (flow) {
            /* The new set replaces the old one entirely, so an event without filters leaves the
               flow with none. Remembered fragments go with the old filters. */
            FreeFilters(&flow->Filters);
            Attach(table, flow, &filters);
        }
        break;
    case 3: /* deleted */
        if (flow) {
            /* Filters must go before the flow does: the sorted list points back to the flow
               through them, and MpQosNext frees a deleted flow once its queue is empty. Packets
               already queued stay and are sent under id 0. */
            FreeFilters(&flow->Filters);
            MoveFlow(flow, &table->Deleted, MP_QOS_DELETED);
        }
        break;
    case 5: /* enabled */
        /* Id 0 switches the default flow through a flag; its list and State stay as they are. */
        if (id == 0)
            table->DefaultEnabled = 1;
        else if (flow && flow->State == MP_QOS_DISABLED)
            MoveFlow(flow, IsListEmpty(&flow->Queue) ? &table->Idle : &table->Active,
                IsListEmpty(&flow->Queue) ? MP_QOS_IDLE : MP_QOS_ACTIVE);
        break;
    case 6: /* disabled */
        if (id == 0)
            table->DefaultEnabled = 0;
        else if (flow && flow->State != MP_QOS_DISABLED)
            MoveFlow(flow, &table->Disabled, MP_QOS_DISABLED);
        break;
    default:
        break;
    }
    FreeFilters(&filters); /* whatever was not attached */
}

/* Whether the TLVs fill the area exactly, each within what is left. */
static int TlvsFit(const UCHAR *p, size_t length)
{
    /* Eight bytes holding one TLV of length 4 fail, since 7 are used and 1 is left over. */
    const UCHAR *end = p + length;
    while (end - p >= 3 && UwGetU16(p + 1) <= end - p - 3)
        p += 3 + UwGetU16(p + 1);
    return p == end;
}

/* Returns 1 only for an event report that was walked; other valid messages give 0 and are not
   counted as malformed. The whole TLV area is checked before the first event is applied, so a
   badly framed report changes no flow. */
int MpQosEventReport(MpQosTable *table, const UCHAR *sdu, size_t length)
{
    UwQmiMessage m;
    /* In the QMI service flags, bit 1 marks a response and bit 2 an indication, so a masked value
       of 4 selects indications. The fields of m are read only after the parse has succeeded. */
    if (!UwQmiParse(UW_QMI_SERVICE_QOS, sdu, length, &m)
        || ((m.Flags & 6) == 4 && m.MessageId == 0x0001 && !TlvsFit(m.Tlvs, m.TlvLength))) {
        ++table->MalformedReports;
        return 0;
    }
    if ((m.Flags & 6) != 4 || m.MessageId != 0x0001 || m.TlvLength == 0)
        return 0;
    /* This walk has no bounds check of its own and relies on TlvsFit having accepted the area. */
    for (const UCHAR *p = m.Tlvs, *end = m.Tlvs + m.TlvLength; p < end; p += 3 + UwGetU16(p + 1))
        if (p[0] == 0x10)
            MpQosFlowEvent(table, p + 3, UwGetU16(p + 1));
    return 1;
}

/* ---- classification ---------------------------------------------------------------------------------------- */

typedef struct Ipv4Packet
{
    UCHAR Tos, Protocol;
    ULONG Source, Destination; /* host order */
    USHORT Identification;
    int MoreFragments;
    /* Counted in units of 8 bytes; the code only asks whether it is zero, which means a first
       fragment or an unfragmented packet. */
    USHORT Offset;
    int HasPorts;
    USHORT SourcePort, DestinationPort;
    int HasIcmp;
    UCHAR IcmpType, IcmpCode;
} Ipv4Packet;

static ULONG Be32(const UCHAR *p) { return (ULONG)p[0] << 24 | (ULONG)p[1] << 16 | (ULONG)p[2] << 8 | p[3]; }
static USHORT Be16(const UCHAR *p) { return (USHORT)(p[0] << 8 | p[1]); }

static int ReadIpv4(const UCHAR *ip, size_t length, Ipv4Packet *out)
{
    if (length < 20 || (ip[0] >> 4) != 4)
        return 0;
    /* The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, 0x46 gives 24 with
       options. */
    size_t header = (size_t)(ip[0] & 0xF) * 4;
    if (header < 20 || header > length)
        return 0;
    memset(out, 0, sizeof *out);
    out->Tos = ip[1];
    out->Identification = Be16(ip + 4);
    out->MoreFragments = (Be16(ip + 6) & 0x2000) != 0;
    out->Offset = Be16(ip + 6) & 0x1FFF;
    out->Protocol = ip[9];
    out->Source = Be32(ip + 12);
    out->Destination = Be32(ip + 16);
    /* Only the piece at offset 0 carries the transport header; in later fragments these bytes
       would be payload. */
    if (out->Offset == 0 && (out->Protocol == 6 || out->Protocol == 17) && length >= header + 4) {
        out->HasPorts = 1;
        out->SourcePort = Be16(ip + header);
        out->DestinationPort = Be16(ip + header + 2);
    }
    if (out->Offset == 0 && out->Protocol == 1 && length >= header + 2) {
        out->HasIcmp = 1;
        out->IcmpType = ip[header];
        out->IcmpCode = ip[header + 1];
    }
    return 1;
}

/* An absent condition accepts every packet, even one without ports, while a present one needs
   ports to compare. Range is added to Port, not an end value: 5000 with 10 covers 5000 to 5010.
   The sum is taken in 32 bits, so 65530 plus 10 does not wrap. */
static int InRange(const MpQosPort *range, int have, USHORT port)
{
    if (!range->Present)
        return 1;
    return have && range->Port <= port && (ULONG)port <= (ULONG)range->Port + range->Range;
}

static FragmentEntry *FindFragment(MpQosFilter *f, const Ipv4Packet *ip)
{
    for (LIST_ENTRY *e = f->Fragments.Flink; e != &f->Fragments; e = e->Flink) {
        FragmentEntry *x = CONTAINING_RECORD(e, FragmentEntry, Link);
        if (x->Source == ip->Source && x->Destination == ip->Destination && x->Protocol == ip->Protocol
            && x->Identification == ip->Identification)
            return x;
    }
    return NULL;
}

/* Checks one filter, where a zero mask or protocol means no condition, and also changes its
   fragment list. A filter that never received an IP version of 4 matches nothing. */
static int MatchIpv4(MpQosFilter *f, const Ipv4Packet *ip)
{
    if (f->IpVersion != 4)
        return 0;
    if (ip->Offset != 0) {
        /* later fragments follow their first */
        FragmentEntry *x = FindFragment(f, ip);
        /* The piece without the more-fragments flag ends the datagram, so its entry is released
           here. */
        if (x && !ip->MoreFragments) {
            RemoveEntryList(&x->Link);
            ExFreePoolWithTag(x, MP_TAG_CLIENT);
        }
        return x != NULL;
    }
    /* With mask 0xFC and value 0xB8, a packet with 0xBA matches, because the two low bits are
       dropped. */
    if (f->TosMask && (ip->Tos & f->TosMask) != (f->TosValue & f->TosMask))
        return 0;
    /* 0xFD in a filter stands for TCP or UDP; other nonzero values must equal the packet's
       protocol. */
    if (f->Protocol == 0xFD ? !(ip->Protocol == 6 || ip->Protocol == 17)
                            : (f->Protocol != 0 && f->Protocol != ip->Protocol))
        return 0;
    if (f->SourceMask && (ip->Source & f->SourceMask) != (f->SourceAddress & f->SourceMask))
        return 0;
    if (f->DestinationMask && (ip->Destination & f->DestinationMask) != (f->DestinationAddress & f->DestinationMask))
        return 0;
    /* Port and ICMP conditions are looked at only if the filter names a protocol. */
    if (f->Protocol != 0) {
        if (ip->Protocol == 1) {
            if ((f->IcmpTypePresent && (!ip->HasIcmp || ip->IcmpType != f->IcmpType))
                || (f->IcmpCodePresent && (!ip->HasIcmp || ip->IcmpCode != f->IcmpCode)))
                return 0;
        } else if (ip->Protocol == 6 || ip->Protocol == 17) {
            const MpQosPort *source = ip->Protocol == 6 ? &f->TcpSource : &f->UdpSource;
            const MpQosPort *destination = ip->Protocol == 6 ? &f->TcpDestination : &f->UdpDestination;
            /* The TCP or UDP ranges and the protocol-independent ones must all hold. */
            if (!InRange(source, ip->HasPorts, ip->SourcePort) || !InRange(&f->Source, ip->HasPorts, ip->SourcePort)
                || !InRange(destination, ip->HasPorts, ip->DestinationPort)
                || !InRange(&f->Destination, ip->HasPorts, ip->DestinationPort))
                return 0;
        } else {
            return 0;
        }
    }
    /* Later fragments have no ports to test, so the first one leaves its addresses, protocol and
       identification behind. If the allocation fails this packet still matches, but its later
       fragments will not find an entry in this filter. */
    if (ip->MoreFragments) {
        FragmentEntry *x = ExAllocatePoolWithTag(NonPagedPool, sizeof *x, MP_TAG_CLIENT);
        if (x) {
            x->Source = ip->Source;
            x->Destination = ip->Destination;
            x->Protocol = ip->Protocol;
            x->Identification = ip->Identification;
            InsertTailList(&f->Fragments, &x->Link);
        }
    }
    return 1;
}

static MpQosFlow *Enqueue(MpQosTable *table, MpQosFlow *flow, MpQosPacket *packet)
{
    InsertTailList(&flow->Queue, &packet->Link);
    /* Only an idle flow changes list. A disabled one keeps collecting packets until it is enabled,
       and a deleted one, the default included, stays where it is. */
    if (flow->State == MP_QOS_IDLE)
        MoveFlow(flow, &table->Active, MP_QOS_ACTIVE);
    return flow;
}

/* The frame starts with a 14-byte Ethernet header. The packet is always queued somewhere: frames
   that are not valid IPv4 or match no filter go to the default flow. The flow returned is the one
   that took the packet. */
MpQosFlow *MpQosClassify(MpQosTable *table, MpQosPacket *packet, const UCHAR *frame, size_t length)
{
    Ipv4Packet ip;
    int v4 = length > 14 && ReadIpv4(frame + 14, length - 14, &ip);
    if (v4)
        for (LIST_ENTRY *e = table->Precedence.Flink; e != &table->Precedence; e = e->Flink) {
            MpQosFilter *f = CONTAINING_RECORD(e, MpQosFilter, PrecedenceLink);
            if (MatchIpv4(f, &ip))
                return Enqueue(table, f->Flow, packet);
        }
    if (v4 && table->DisableQos == 0) {
        LIST_ENTRY *lists[] = {&table->Active, &table->Idle, &table->Disabled};
        for (int i = 0; i < 3; ++i)
            for (LIST_ENTRY *e = lists[i]->Flink; e != lists[i]; e = e->Flink) {
                MpQosFlow *flow = CONTAINING_RECORD(e, MpQosFlow, Link);
                for (LIST_ENTRY *g = flow->Filters.Flink; g != &flow->Filters; g = g->Flink) {
                    MpQosFilter *f = CONTAINING_RECORD(g, MpQosFilter, Link);
                    /* Lower precedences were already tried above. Enqueue may relink the flow
                       being walked, which is harmless because the function returns at once. */
                    if (f->Precedence >= 256 && MatchIpv4(f, &ip))
                        return Enqueue(table, flow, packet);
                }
            }
    }
    return Enqueue(table, &table->Default, packet);
}

/* ---- serving the flows ------------------------------------------------------------------------------------- */

MpQosPacket *MpQosNext(MpQosTable *table, ULONG *flowId)
{
    while (!IsListEmpty(&table->Active)) {
        MpQosFlow *flow = CONTAINING_RECORD(table->Active.Flink, MpQosFlow, Link);
        /* A flow that ran dry is moved to Idle only on the next visit, so Active may hold flows
           with empty queues. */
        if (IsListEmpty(&flow->Queue)) {
            MoveFlow(flow, &table->Idle, MP_QOS_IDLE);
            continue;
        }
        /* Moving the flow to the tail before taking its packet gives each active flow one packet
           per turn: A and B with two each are served A, B, A, B. */
        MoveFlow(flow, &table->Active, MP_QOS_ACTIVE); /* round robin */
        *flowId = flow->Id;
        return CONTAINING_RECORD(RemoveHeadList(&flow->Queue), MpQosPacket, Link);
    }
    /* Reached only when no active flow has a packet, so the default flow and deleted flows come
       last. */
    if (!table->DefaultEnabled)
        return NULL;
    for (LIST_ENTRY *e = table->Deleted.Flink; e != &table->Deleted;) {
        MpQosFlow *flow = CONTAINING_RECORD(e, MpQosFlow, Link);
        /* The next link is read first because the flow may be freed below. */
        e = e->Flink;
        if (!IsListEmpty(&flow->Queue)) {
            *flowId = 0;
            return CONTAINING_RECORD(RemoveHeadList(&flow->Queue), MpQosPacket, Link);
        }
        /* A deleted flow is freed once found empty; the default flow is part of the table and must
           never go to the pool. */
        if (flow != &table->Default) {
            RemoveEntryList(&flow->Link);
            ExFreePoolWithTag(flow, MP_TAG_CLIENT);
        }
    }
    return NULL;
}

static BOOLEAN AnyQueued(const LIST_ENTRY *flows)
{
    for (const LIST_ENTRY *e = flows->Flink; e != flows; e = e->Flink)
        if (!IsListEmpty(&CONTAINING_RECORD(e, MpQosFlow, Link)->Queue))
            return TRUE;
    return FALSE;
}

/* Applies the same conditions as MpQosNext without changing the table. It looks into the queues
   since a flow on Active may be empty, and packets held by disabled flows do not count. */
BOOLEAN MpQosHasPacket(const MpQosTable *table)
{
    return AnyQueued(&table->Active) || (table->DefaultEnabled && AnyQueued(&table->Deleted));
}

/* Moves the queued packets of every flow to the caller's initialised list, which then has to
   complete them, and frees all flows but the default. */
void MpQosDrop(MpQosTable *table, LIST_ENTRY *failed)
{
    LIST_ENTRY *lists[] = {&table->Active, &table->Idle, &table->Disabled, &table->Deleted};
    for (int i = 0; i < 4; ++i)
        while (!IsListEmpty(lists[i])) {
            MpQosFlow *flow = CONTAINING_RECORD(RemoveHeadList(lists[i]), MpQosFlow, Link);
            FreeFilters(&flow->Filters);
            while (!IsListEmpty(&flow->Queue))
                InsertTailList(failed, RemoveHeadList(&flow->Queue));
            if (flow != &table->Default)
                ExFreePoolWithTag(flow, MP_TAG_CLIENT);
        }
    /* The loop unlinked the default flow too, so it is put back for the table to be usable again. */
    table->Default.State = MP_QOS_DELETED;
    InsertTailList(&table->Deleted, &table->Default.Link);
}
