/* Modem discovery: the USB network adapter of vendor F9D2 and its gateway. */
#ifndef DV_DISCOVERY_H
#define DV_DISCOVERY_H

#include <stddef.h>
#include <stdint.h>

#define DVD_DEVICE_NAME "RNDIS"

typedef struct dvd_state {
    char adapter_name[260];
    char gateway[16];
    volatile int gateway_ready;
    volatile int32_t last_count;
    volatile unsigned char server_mode;
} dvd_state;

extern dvd_state dvd_g;

/* Adapter found in the device list: friendly name (or description) into buf. */
int dvd_setupapi_lookup(char *buf, size_t n);

/* Modem gateway of the adapter named in dvd_g.adapter_name. */
int dvd_gateway_lookup(void);

/* Adapter name and device count through the RNDIS server's registry key. */
int dvd_pm_get_ndis_port_name(char *buf, size_t n);
int32_t dvd_pm_get_port_count(void);

/* Count of the discovery (writes its log lines under name); result code. */
int32_t dvd_get_device_count(const char *name, int32_t *pDeviceCount);

/* Writes the device name, filling exactly size bytes. */
void dvd_fill_name(char *buf, size_t size);

#endif
