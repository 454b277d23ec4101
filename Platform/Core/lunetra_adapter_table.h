/* The simulated machine's network adapters and routes: <devices>/network-adapters.ini.
 *
 *   [Network]          available=1  counters64=1  dnsPort=0    (all optional)
 *   [Adapter]          Index, Id, HardwareId, Description, FriendlyName, PhysicalAddress (hex,
 *                      ':' allowed), Up (default 1), Ipv4 (blank-separated), Gateway, RxBytes,
 *                      TxBytes, DriverVersion
 *   [Route]            Destination, Mask, Gateway (dotted), Index, Metric
 *
 * Section and key names ignore case; ';' starts a comment line; unknown keys are skipped. */
#ifndef LUNETRA_ADAPTER_TABLE_H
#define LUNETRA_ADAPTER_TABLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUNETRA_ADAPTER_FILE "network-adapters.ini"
#define LUNETRA_MAX_ADAPTERS 32
#define LUNETRA_MAX_ROUTES 64
#define LUNETRA_MAX_IPV4 8

typedef struct lunetra_adapter
{
    unsigned index;
    char id[128];
    char hardware_id[260]; /* "USB\VID_xxxx&PID_xxxx&MI_nn" style; may be empty */
    char description[260];
    char friendly_name[260];
    unsigned char physical_address[32];
    size_t physical_address_length;
    int up;
    char ipv4[LUNETRA_MAX_IPV4][16];
    int ipv4_count;
    char gateway[16]; /* dotted, may be empty */
    uint64_t received;
    uint64_t sent;
    char driver_version[64];
} lunetra_adapter;

/* Addresses and masks in host byte order. */
typedef struct lunetra_route
{
    uint32_t destination;
    uint32_t mask;
    uint32_t gateway;
    unsigned index;
    unsigned metric;
} lunetra_route;

typedef struct lunetra_adapter_table
{
    int available;
    int counters64;
    unsigned dns_port;
    int adapter_count;
    lunetra_adapter adapters[LUNETRA_MAX_ADAPTERS];
    int route_count;
    lunetra_route routes[LUNETRA_MAX_ROUTES];
} lunetra_adapter_table;

void lunetra_adapter_table_init(lunetra_adapter_table *table);

/* 1 when the whole text reads; 0 with *line set to the first line that does not (a value of the
 * wrong form, a line that is neither section nor key, more adapters or routes than fit). */
int lunetra_adapter_table_parse(const char *text, size_t length, lunetra_adapter_table *table, int *line);

/* The text of the table in a new buffer (free()), NULL when a value cannot be written. */
char *lunetra_adapter_table_format(const lunetra_adapter_table *table, size_t *length);

/* Path of the table file. -1 when it does not fit. */
int lunetra_adapter_table_path(char *out, size_t n);

/* 1 read; 0 no table (the machine's adapters are used); -1 a table that cannot be read. */
int lunetra_adapter_table_read(lunetra_adapter_table *table);
/* Replaces the table in one step. 0 on success. */
int lunetra_adapter_table_write(const lunetra_adapter_table *table);

#ifdef __cplusplus
}
#endif

#endif
