/* Data service shared by the session, counter and profile families. */
#ifndef SDK_DATA_H
#define SDK_DATA_H

#include <stddef.h>
#include <stdint.h>

#include "ModemSdk.h"

/* Session states reported to callers; gWdsState adds 5 (IPv6) and 6 (both). */
enum
{
    SDK_SESSION_DISCONNECTED = 1,
    SDK_SESSION_CONNECTED = 2,
    SDK_SESSION_CONNECTING = 3,
    SDK_SESSION_DISCONNECTING = 4,
    SDK_SESSION_IPV6 = 5,
    SDK_SESSION_DUAL = 6
};

#define SDK_IPV4_TEXT 16
#define SDK_IPV6_TEXT 64

int sdk_data_initialised(void);
/* Entry, initialisation (33) and open-device (7) checks; -1 when they pass. */
DV_RESULT sdk_data_checks(const char *name);
int32_t sdk_wds_state(void);
int32_t sdk_xml_session_state(void);
/* 1 when gWdsState is 2, 5 or 6. */
int sdk_wf_connected(void);

/* Sets gWdsState and runs the webform notifier as one step. */
void sdk_wf_session_set(int32_t state);
/* Network refresh: a "State" code (6 to 9) of the current network. */
void sdk_xml_session_from_network(int32_t state_code);

/* Copies of the session's WAN address texts. */
void sdk_data_ipv4_text(char out[SDK_IPV4_TEXT]);
void sdk_data_ipv6_text(char out[SDK_IPV6_TEXT]);

/* Copies at most n - 1 bytes of src and a terminator: longer texts are cut. */
void sdk_cut(char *dst, size_t n, const char *src);
#define SDK_CUT(dst, src) sdk_cut((dst), sizeof(dst), (src))

/* Dotted text into an address with the first octet in the high byte; each
 * number modulo 256, missing numbers 0. */
uint32_t sdk_text_to_address(const char *text);
/* Address into "%u.%u.%u.%u" from the high byte down. */
void sdk_address_to_text(uint32_t address, char *out, size_t n);

/* Session counters (addresses, rates and totals family). */
extern int32_t sdk_statistic_type;
/* Starts the counter thread unless still_up (when given) says the session ended. */
void sdk_counters_session_start(int (*still_up)(void));
void sdk_counters_session_end(void);
void sdk_counters_stop_thread(void);
void sdk_counters_refresh(void);
void sdk_counters_wf_rates(uint32_t *tx, uint32_t *rx);
void sdk_counters_xml(int32_t values[7]);
/* Period of the traffic counter thread's ticks (200 ms). */
extern unsigned sdk_traffic_tick_ms;

/* Profiles family: clears the back-end's default profile, name "default". */
void sdk_profile_reset(int webform);
/* The XML default profile's current name (for the session start). */
void sdk_profile_xml_name(char *out, size_t n);

DV_RESULT DVS_SetDefaultProfile(int32_t profileType, uint32_t *pPDPType, uint32_t *pIPAddress, uint32_t *pPrimaryDNS,
    uint32_t *pSecondaryDNS, uint32_t *pAuthentication, const char *pName, const char *pAPNName, const char *pDialNum,
    const char *pUsername, const char *pPassword);

/* Network family, used by the bearer query. */
DV_RESULT DVS_GetRFInfo(uint32_t *pRat, uint32_t *pSecond, uint32_t *pThird);
int32_t sdk_wf_rat_code(const char *network_type, int bearer_table);
/* Webform network base information: the "network_type" text; 1 on success. */
int sdk_wf_network_type(char *out, size_t n);

/* Webform device information request: WAN address texts; 1 on success. */
int sdk_wf_wan_addresses(char *v4, size_t n4, char *v6, size_t n6);

#endif
