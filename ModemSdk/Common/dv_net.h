/* Network adapters, gateways, counters and the few registry values discovery reads.
 * Real back-end: getifaddrs, /sys/class/net, /proc/net/route. Simulated back-end: the
 * simulated machine's adapter table and machine hive (Platform/Core), chosen once per
 * process by the presence of the adapter table. */
#ifndef DV_NET_H
#define DV_NET_H

#include <stddef.h>
#include <stdint.h>

#define DVN_MAX_ADAPTERS 32

typedef struct dvn_adapter
{
    char hardware_id[260]; /* "USB\VID_xxxx&PID_xxxx&MI_nn" style */
    char friendly_name[260];
    char description[132];
    char gateway[16]; /* first gateway, dotted IPv4, may be empty */
    uint64_t rx_bytes;
    uint64_t tx_bytes;
    int oper_up;
} dvn_adapter;

/* 1 when the simulated back-end is in use. */
int dvn_simulated(void);

/* Fills up to max adapters in system order; returns the count (0 on failure). On the real
 * machine the byte counters are left 0: dvn_adapter_traffic reads them for the one adapter it is
 * asked about, and the listing runs every second. */
int dvn_list_adapters(dvn_adapter *out, int max);

/* Counters of the first adapter whose description begins with prefix.
 * 0 when written; 1 when no such adapter. */
int dvn_adapter_traffic(const char *prefix, uint64_t *rx, uint64_t *tx);

/* Values of the simulated machine hive (case-insensitive key and name); a dword may also be
 * kept as a string holding the number. */
int dvn_registry_string(const char *key, const char *name, char *buf, size_t n);
int dvn_registry_dword(const char *key, const char *name, uint32_t *value);

/* Parses the simulated adapter table text; returns the count. */
int dvn_parse_adapter_table(const char *text, dvn_adapter *out, int max);

/* Path of the folder the simulated back-end reads, with trailing '/'. */
const char *dvn_sim_folder(void);

#endif
