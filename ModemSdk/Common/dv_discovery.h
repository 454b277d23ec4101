/* Modem discovery: the USB network adapter of vendor F9D2 and its gateway. */
#ifndef DV_DISCOVERY_H
#define DV_DISCOVERY_H

#include <stddef.h>
#include <stdint.h>

#define DVD_DEVICE_NAME "RNDIS"

typedef struct dvd_state
{
    char adapter_name[260];
    char gateway[16];
    int gateway_ready;
    int32_t last_count;
    unsigned char server_mode;
} dvd_state;

/* Discovery state: written by the caller's thread, the polling thread and the
 * workers at once, so every access holds the discovery lock (recursive). */
extern dvd_state dvd_g;
void dvd_lock(void);
void dvd_unlock(void);
/* Copies of single values, each read under the lock. */
int32_t dvd_last_count(void);
int dvd_server_mode(void);
void dvd_set_server_mode(int mode);
void dvd_snapshot(dvd_state *out);
/* Finds the adapter into the state's adapter name (the device-list lookup). */
int dvd_lookup_adapter(void);
/* Back to the load-time state. */
void dvd_reset(void);

/* Adapter found in the device list: friendly name (or description) into buf. */
int dvd_setupapi_lookup(char *buf, size_t n);

/* Modem gateway of the adapter named in dvd_g.adapter_name (takes the lock). */
int dvd_gateway_lookup(void);

/* Adapter name and device count through the RNDIS server's registry key. */
int dvd_pm_get_ndis_port_name(char *buf, size_t n);
int32_t dvd_pm_get_port_count(void);

/* Count of the discovery (writes its log lines under name); result code. */
int32_t dvd_get_device_count(const char *name, int32_t *pDeviceCount);

/* Writes the device name, filling exactly size bytes. */
void dvd_fill_name(char *buf, size_t size);

#endif
