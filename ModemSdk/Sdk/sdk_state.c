/* The SDK state and its transition table. */
#include "sdk_clock.h"
#include "sdk_core.h"

#include "../Common/dv_discovery.h"

#include <stdatomic.h>

static atomic_int g_state;

typedef struct state_row
{
    int from_min, from_max, to;
    const char *cause;
} state_row;

/* Indexed by sdk_state_event. */
static const state_row k_rows[] = {
    [SDK_EV_ATTACH] = {SDK_STATE_DETACHED, SDK_STATE_DETACHED, SDK_STATE_ATTACHED, "attach"},
    [SDK_EV_DETACH] = {SDK_STATE_ATTACHED, SDK_STATE_ATTACHED, SDK_STATE_DETACHED, "detach"},
    [SDK_EV_OPEN] = {SDK_STATE_ATTACHED, SDK_STATE_ATTACHED, SDK_STATE_OPEN, "open"},
    [SDK_EV_CLOSE] = {SDK_STATE_OPEN, SDK_STATE_CONNECTED, SDK_STATE_ATTACHED, "close"},
    [SDK_EV_RADIO_ON] = {SDK_STATE_OPEN, SDK_STATE_OPEN, SDK_STATE_ONLINE, "radio on"},
    [SDK_EV_RADIO_OFF] = {SDK_STATE_ONLINE, SDK_STATE_CONNECTED, SDK_STATE_OPEN, "radio off"},
    [SDK_EV_SIM_READY] = {SDK_STATE_ONLINE, SDK_STATE_ONLINE, SDK_STATE_SIM_READY, "SIM ready"},
    [SDK_EV_SIM_BLOCKED] = {SDK_STATE_SIM_READY, SDK_STATE_CONNECTED, SDK_STATE_ONLINE, "SIM blocked"},
    [SDK_EV_SERVICE] = {SDK_STATE_SIM_READY, SDK_STATE_SIM_READY, SDK_STATE_SERVICE, "service"},
    [SDK_EV_NO_SERVICE] = {SDK_STATE_SERVICE, SDK_STATE_CONNECTED, SDK_STATE_SIM_READY, "no service"},
    [SDK_EV_SESSION_UP] = {SDK_STATE_DETACHED, SDK_STATE_CONNECTED, SDK_STATE_CONNECTED, "session up"},
    [SDK_EV_SESSION_DOWN] = {SDK_STATE_CONNECTED, SDK_STATE_CONNECTED, SDK_STATE_SERVICE, "session down"},
};

int sdk_get_state(void) { return atomic_load(&g_state); }

int sdk_state_event(sdk_state_ev ev)
{
    if ((unsigned)ev >= sizeof k_rows / sizeof k_rows[0])
        return atomic_load(&g_state);
    const state_row *r = &k_rows[ev];
    int cur = atomic_load(&g_state);
    for (;;) {
        if (cur < r->from_min || cur > r->from_max || cur == r->to)
            return cur;
        if (atomic_compare_exchange_weak(&g_state, &cur, r->to))
            break;
    }
    dvl_line(2, "SDK state %d -> %d (%s)", cur, r->to, r->cause);
    return r->to;
}

void sdk_set_state(int state)
{
    int old = atomic_exchange(&g_state, state);
    if (old != state)
        dvl_line(2, "SDK state %d -> %d (set)", old, state);
}

void sdk_reset_process_state(void)
{
    /* Workers first, so that nothing writes what is cleared after them. */
    sdk_polling_reset();
    sdk_ussd_reset();
    sdk_stk_reset();
    sdk_netselect_reset();
    sdk_network_reset();
    sdk_counters_reset();
    sdk_data_reset();
    sdk_profile_module_reset();
    sdk_sms_reset();
    sdk_device_reset();
    sdk_fota_reset();
    sdk_pbm_reset();
    sdk_transport_reset();
    sdk_session_reset();
    sdk_frame_reset();
    sdk_clock_set_manual(0);
    dvd_reset();
    dvl_reset();
}
