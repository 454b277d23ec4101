/* Requests the data and network families share: webform gets whose trace hides
 * secrets inside values, and the device requests they borrow. */
#ifndef SDK_REQUESTS_H
#define SDK_REQUESTS_H

#include <stddef.h>
#include <stdint.h>

#include "sdk_transport.h"

struct json_object;

/* Webform get like sdk_wf_get, but the trace shows the reply after mask() has
 * rewritten its parsed form (mask may be NULL). 1 when the reply is JSON. */
int sdk_wf_get_masked(const char *name, const sdk_body *body, sdk_reply *reply, void (*mask)(struct json_object *root));

/* Webform get of a comma-separated key list with "&multi_data=1"; 1 when the
 * reply is JSON and holds every key. The reply is left in reply. */
int sdk_wf_get_keys(const char *name, const char *keys, sdk_reply *reply);

/* Copies the text of each key into its buffer; 1 when all were present. */
typedef struct sdk_json_field
{
    const char *key;
    char *buf;
    size_t size;
} sdk_json_field;
int sdk_json_fields(const char *reply, const sdk_json_field *fields, size_t count);

/* Pointer parameter line with the value it points to. */
void sdk_log_u32(const char *name, const char *desc, const uint32_t *p);

/* Start or stop of a service: entry, attached (3), then already on (601) when
 * starting or already off (33) when stopping; -1 when they pass. */
int sdk_service_checks(const char *name, int starting, int running);

/* Home network of the SIM information request: "hmcc", "hmnc", "hplmn". */
int sdk_wf_sim_home(char *hmcc, char *hmnc, char *hplmn, size_t n);

/* XML device information request: its "CurrentRadioAccessTechnology". */
int sdk_rr_device_technology(char *out, size_t n);
/* XML device update of "CurrentRadioAccessTechnology": 0, error code, 1001 or 9999. */
int sdk_rr_device_set_technology(const char *text);

#endif
