/* State shared by the device manager's exports and its network-card monitor. */
#ifndef DEVICES_INTERNAL_H
#define DEVICES_INTERNAL_H

#include <stdatomic.h>

#define DVM_MAX_OTHERS 20

typedef struct dvm_other_adapter
{
    char description[132];
    char gateway[16];
} dvm_other_adapter;

/* Adapters other than the modem's, in system order; returns the count. */
int dvm_other_adapters(dvm_other_adapter *out, int max);

/* 1 when the last check found another adapter with the modem's gateway. */
extern atomic_int dvm_conflict;

/* Starts the monitor (server mode); 0 on failure. */
int dvm_monitor_start(void);
/* Sets the abort and stop flags, wakes the monitor and joins it and its worker. */
void dvm_monitor_stop(void);
/* One conflict check outside server mode. */
int dvm_check_conflict_now(void);
/* Stops the monitor and clears its flags and the gateway retry count. */
void dvm_monitor_reset(void);

/* The library as just loaded: no monitor, no flags, no discovery or log
 * settings kept. Not exported; for programs that link the objects. */
void dvm_reset_process_state(void);

#endif
