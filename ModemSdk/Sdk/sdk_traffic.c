/*
 * Measures how much an adapter has carried since a session began, and a moving average over five
 * readings. A reset picks the adapter and stores its counters as the baseline; each later reading
 * subtracts that baseline, takes off the SDK's own HTTP traffic when that is being counted, and
 * updates the shared sdk_traffic_g. No lock guards that state here, so callers must keep resets
 * and readings apart.
 */
#define _GNU_SOURCE
#include "sdk_traffic.h"
#include "sdk_transport.h"

#include <string.h>
#include <time.h>

#include "../Common/dv_config.h"
#include "../Common/dv_discovery.h"
#include "../Common/dv_net.h"

sdk_traffic sdk_traffic_g;

/* CLOCK_BOOTTIME also runs during suspend and ignores changes of the wall clock, so elapsed time
   covers sleep. */
static uint64_t boot_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

uint64_t (*sdk_tick_ms)(void) = boot_ms;

void sdk_traffic_reset(void)
{
    sdk_traffic *t = &sdk_traffic_g;
    char name[260] = "";
    int found;
    if (dvd_server_mode())
        found = dvd_pm_get_ndis_port_name(name, sizeof name);
    else
        found = dvd_setupapi_lookup(name, sizeof name)
            || dvc_read_string(DV_SDK_CONFIG_FILE, "BI_DEV_SECTION", "NDIS_DEVICE_NAME", name, sizeof name);
    /* When no lookup succeeds, the name from an earlier reset stays in use. */
    if (found)
        memcpy(t->adapter_name, name, sizeof t->adapter_name);
    t->total_rx = t->total_tx = t->last_rx = t->last_tx = 0;
    t->elapsed_ms = t->avg_rx = t->avg_tx = 0;
    memset(t->ring_rx, 0, sizeof t->ring_rx);
    memset(t->ring_tx, 0, sizeof t->ring_tx);
    t->ring_pos = -1;
    t->baseline_rx = t->baseline_tx = 0;
    dvn_adapter_traffic(t->adapter_name, &t->baseline_rx, &t->baseline_tx);
    t->start_ms = sdk_tick_ms();
}

/* Growth never falls: with baseline 1000, a counter of 1500 gives 500, and a later counter of 200
   still returns 500. */
static uint64_t grow(uint64_t counter, uint64_t baseline, uint64_t *last)
{
    if (counter < baseline)
        counter = baseline;
    uint64_t v = counter - baseline;
    if (v > *last)
        *last = v;
    return *last;
}

static void update_totals(void)
{
    sdk_traffic *t = &sdk_traffic_g;
    uint64_t elapsed = sdk_tick_ms() - t->start_ms;
    if (elapsed > t->elapsed_ms)
        t->elapsed_ms = elapsed;
    uint64_t rx = 0, tx = 0;
    uint64_t v_rx, v_tx;
    if (dvn_adapter_traffic(t->adapter_name, &rx, &tx) == 0) {
        v_rx = grow(rx, t->baseline_rx, &t->last_rx);
        v_tx = grow(tx, t->baseline_tx, &t->last_tx);
    } else {
        v_rx = t->last_rx;
        v_tx = t->last_tx;
    }
    if (sdk_own_traffic_enabled()) {
        uint64_t own_sent, own_received;
        sdk_own_traffic_get(&own_sent, &own_received);
        v_tx = v_tx > own_sent ? v_tx - own_sent : 0;
        v_rx = v_rx > own_received ? v_rx - own_received : 0;
    }
    /* Totals only rise, even when the own-traffic share grows faster than the adapter counter. */
    if (v_rx > t->total_rx)
        t->total_rx = v_rx;
    if (v_tx > t->total_tx)
        t->total_tx = v_tx;
}

void sdk_traffic_read(void)
{
    sdk_traffic *t = &sdk_traffic_g;
    uint64_t before_rx = t->total_rx, before_tx = t->total_tx;
    update_totals();
    uint64_t d_rx = t->total_rx > before_rx ? t->total_rx - before_rx : 0;
    uint64_t d_tx = t->total_tx > before_tx ? t->total_tx - before_tx : 0;
    /* The first reading fills all five slots, so the average is right at once: a first delta of
       100 averages 100, and a second of 200 gives (200 + 4 * 100) / 5 = 120. The averages are per
       reading, not per second. */
    if (t->ring_pos < 0) {
        for (int i = 0; i < 5; ++i) {
            t->ring_rx[i] = d_rx;
            t->ring_tx[i] = d_tx;
        }
    } else {
        t->ring_rx[t->ring_pos % 5] = d_rx;
        t->ring_tx[t->ring_pos % 5] = d_tx;
    }
    /* Kept within the ring: a 16-bit position would wrap to "empty" after 32767 readings. */
    t->ring_pos = (int16_t)((t->ring_pos + 1) % 5);
    uint64_t s_rx = 0, s_tx = 0;
    for (int i = 0; i < 5; ++i) {
        s_rx += t->ring_rx[i];
        s_tx += t->ring_tx[i];
    }
    t->avg_rx = s_rx / 5;
    t->avg_tx = s_tx / 5;
}
