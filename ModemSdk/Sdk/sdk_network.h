/* Network service shared by the registration and selection families. */
#ifndef SDK_NETWORK_H
#define SDK_NETWORK_H

#include <stdint.h>

#include "ModemSdk.h"

int sdk_network_on(void);
/* Entry, service flag (33) and device-online (8) checks; -1 when they pass. */
DV_RESULT sdk_network_checks(const char *name);

/* Scan-busy flags of each back-end (registration state 2 while set). */
void sdk_wf_scan_busy_set(int busy);
int sdk_wf_scan_busy(void);
void sdk_xml_scan_busy_set(int busy);

/* Webform selection state, reset by the service start and stop. */
void sdk_selection_reset(void);
/* Starts and stops the webform selection monitor thread. */
void sdk_selection_start(void);
void sdk_selection_stop(void);
/* Period of the selection monitor's steps (1000 ms). */
extern unsigned sdk_selection_period_ms;

/* One XML network refresh (the worker runs it every 2 s). */
void sdk_xml_network_refresh(void);
/* Period of the XML refresh worker's ticks (100 ms, a refresh every 20th). */
extern unsigned sdk_network_tick_ms;

#endif
