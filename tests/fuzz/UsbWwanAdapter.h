// The miniport loaded on the kernel layer with one adapter record as its initialisation makes it,
// and no modem: its indications reach a host record, and what it would send the modem goes
// nowhere (no USB layer). A misuse the kernel layer notices stops the run.
#pragma once

extern "C" {
#include "lunetra_kernel.h"
#include "lunetra_ndis.h"
#include "mp_adapter.h"
}

#include <cstdlib>
#include <cstring>

namespace UsbWwanFuzz {

inline void Misuse(const char*) { __builtin_trap(); }

// The driver and a host record for the adapters' indications, once per process.
inline LkNdisAdapter* Host()
{
    static LkNdisAdapter* host = [] {
        LkSetFailureHandler(Misuse);
        if (LkNdisLoadDriver(DriverEntry, "\\Registry\\Machine\\System\\Services\\UsbWwan") != STATUS_SUCCESS)
            __builtin_trap();
        // A medium the miniport refuses: the host record stays, and nothing of the miniport's.
        static const NDIS_MEDIUM media[] = {NdisMedium802_5};
        LkNdisAdapterOptions o{};
        o.Media = media;
        o.MediaCount = 1;
        NDIS_STATUS status;
        return LkNdisAddAdapter(&o, &status);
    }();
    return host;
}

// A fresh record, as the stack meets it once it is up: reports on and the modem's rates known.
inline AdapterContext* NewAdapter()
{
    LkNdisAdapter* host = Host();
    auto* a = static_cast<AdapterContext*>(std::calloc(1, sizeof(AdapterContext)));
    IoInitializeRemoveLock(&a->RemoveLock, MP_TAG_ADAPTER, 0, 0);
    MPInitializeAdapterRecord(a, host);
    a->MiniportHandle = host;
    a->ActiveReports = 1;
    a->MaxTxRate = 50000000;
    a->MaxRxRate = 150000000;
    a->MPMaxDataSends = 64;
    // A reconfiguration's timer would fire long after the input is done; it is cancelled first.
    a->ReconfigDelay = 3600000;
    return a;
}

inline void FreeAdapter(AdapterContext* a)
{
    MPCancelReconfig(a);
    BOOLEAN cancelled;
    NdisMCancelTimer(&a->ResetTimer, &cancelled);
    MPFreeQmiClient(a);
    std::free(a);
}

}
