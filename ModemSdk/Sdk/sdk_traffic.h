/* Adapter traffic counters that the data service reads while a session runs. */
#ifndef SDK_TRAFFIC_H
#define SDK_TRAFFIC_H

#include <stdint.h>

typedef struct sdk_traffic
{
    char adapter_name[260];
    uint64_t baseline_rx, baseline_tx;
    uint64_t last_rx, last_tx;
    uint64_t total_rx, total_tx;
    uint64_t start_ms, elapsed_ms;
    uint64_t ring_rx[5], ring_tx[5];
    int16_t ring_pos;
    uint64_t avg_rx, avg_tx;
} sdk_traffic;

extern sdk_traffic sdk_traffic_g;

/* Milliseconds of the boot-time clock; tests replace it. */
extern uint64_t (*sdk_tick_ms)(void);

/* Picks the adapter, clears the counters and takes the baseline. */
void sdk_traffic_reset(void);
/* One reading: totals, elapsed time and average rates. */
void sdk_traffic_read(void);

#endif
