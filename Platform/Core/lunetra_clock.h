/* The machine's clock as the platform reads it. */
#ifndef LUNETRA_CLOCK_H
#define LUNETRA_CLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds since boot, counting time spent suspended. */
uint64_t lunetra_boot_ms(void);

#ifdef __cplusplus
}
#endif

#endif
