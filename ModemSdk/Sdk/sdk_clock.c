#define _GNU_SOURCE
#include "sdk_clock.h"
#include "sdk_core.h"
#include "sdk_polling.h"

#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <time.h>

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_cond;
static pthread_once_t g_once = PTHREAD_ONCE_INIT;
static atomic_int g_manual;
static uint64_t g_manual_now; /* under g_lock */

static void init_cond(void)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&g_cond, &attr);
    pthread_condattr_destroy(&attr);
}

static uint64_t monotonic_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

uint64_t sdk_clock_now_ms(void)
{
    if (!atomic_load(&g_manual))
        return monotonic_ms();
    pthread_mutex_lock(&g_lock);
    uint64_t now = g_manual_now;
    pthread_mutex_unlock(&g_lock);
    return now;
}

void sdk_clock_set_manual(int manual)
{
    pthread_once(&g_once, init_cond);
    pthread_mutex_lock(&g_lock);
    atomic_store(&g_manual, manual != 0);
    pthread_mutex_unlock(&g_lock);
    pthread_cond_broadcast(&g_cond);
}

int sdk_clock_is_manual(void) { return atomic_load(&g_manual); }

void sdk_clock_advance(unsigned ms)
{
    pthread_once(&g_once, init_cond);
    pthread_mutex_lock(&g_lock);
    g_manual_now += ms;
    pthread_mutex_unlock(&g_lock);
    pthread_cond_broadcast(&g_cond);
}

void sdk_clock_wake_all(void)
{
    pthread_once(&g_once, init_cond);
    pthread_mutex_lock(&g_lock);
    pthread_mutex_unlock(&g_lock);
    pthread_cond_broadcast(&g_cond);
}

int sdk_clock_wait(unsigned ms, int (*stopping)(void *), void *arg)
{
    pthread_once(&g_once, init_cond);
    pthread_mutex_lock(&g_lock);
    int manual = atomic_load(&g_manual);
    uint64_t until = (manual ? g_manual_now : monotonic_ms()) + ms;
    int stopped = 0;
    for (;;) {
        if (stopping && stopping(arg)) {
            stopped = 1;
            break;
        }
        if (atomic_load(&g_manual) != manual)
            break; /* the mode changed under the wait: end it */
        if (manual) {
            if (g_manual_now >= until)
                break;
            pthread_cond_wait(&g_cond, &g_lock);
        } else {
            struct timespec ts = {(time_t)(until / 1000u), (long)(until % 1000u) * 1000000L};
            if (pthread_cond_timedwait(&g_cond, &g_lock, &ts) == ETIMEDOUT && monotonic_ms() >= until) {
                stopped = stopping && stopping(arg);
                break;
            }
        }
    }
    pthread_mutex_unlock(&g_lock);
    return stopped;
}

void sdk_clock_sleep_ms(unsigned ms) { sdk_clock_wait(ms, NULL, NULL); }

void (*sdk_sleep_ms)(unsigned ms) = sdk_clock_sleep_ms;

static int worker_stopping(void *w) { return sdk_worker_stopping(w); }

int sdk_pause_ms(unsigned ms)
{
    sdk_worker *w = sdk_worker_current();
    if (!w) {
        sdk_sleep_ms(ms);
        return 0;
    }
    if (sdk_sleep_ms != sdk_clock_sleep_ms) {
        /* A test's own sleep stands in for the time; the stop is still honoured. */
        if (sdk_worker_stopping(w))
            return 1;
        sdk_sleep_ms(ms);
        return sdk_worker_stopping(w);
    }
    return sdk_clock_wait(ms, worker_stopping, w);
}
