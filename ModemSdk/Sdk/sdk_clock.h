/* Time source of the SDK's waits: the monotonic clock, or a manual clock that
 * tests advance, so that no test waits in real time. */
#ifndef SDK_CLOCK_H
#define SDK_CLOCK_H

#include <stdint.h>

/* Milliseconds of the clock in use. */
uint64_t sdk_clock_now_ms(void);

/* Manual mode: time stands still until sdk_clock_advance. */
void sdk_clock_set_manual(int manual);
int sdk_clock_is_manual(void);
void sdk_clock_advance(unsigned ms);

/* Waits up to ms; returns 1 as soon as stopping(arg) is true (checked at the
 * start and after every wake-up), else 0 when the time is up. stopping may be NULL. */
int sdk_clock_wait(unsigned ms, int (*stopping)(void *), void *arg);

/* Wakes every wait so that it checks its stop condition again. */
void sdk_clock_wake_all(void);

/* The default of sdk_sleep_ms: a wait on this clock. */
void sdk_clock_sleep_ms(unsigned ms);

/* A pause inside an operation: on a worker thread it ends early, returning 1,
 * when the worker is asked to stop; elsewhere it is sdk_sleep_ms. */
int sdk_pause_ms(unsigned ms);

#endif
