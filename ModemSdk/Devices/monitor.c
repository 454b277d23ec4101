/* Network-card monitor and the router conflict check. The registry change
 * notification of the TCP/IP interfaces becomes rtnetlink link/address/route
 * events, or inotify on the simulated adapter folder. */
#define _GNU_SOURCE
#include "devices_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../Common/dv_discovery.h"
#include "../Common/dv_log.h"
#include "../Common/dv_net.h"

atomic_int dvm_conflict;

/* Asks a running worker to give up; it is tested between gateway retries and between adapters. The
   monitor raises it before joining the old worker and lowers it before starting the next. */
static atomic_int g_abort;
static atomic_int g_stop;
/* Lives longer than one worker: the three retries are shared by successive workers until
   dvm_monitor_reset clears the count. */
static unsigned g_gateway_retries;
static int g_exit_pipe[2] = {-1, -1};
static pthread_t g_monitor;
static int g_monitor_running;
static pthread_t g_worker;
/* Needs no atomic: the monitor thread alone changes it while running, and dvm_monitor_stop touches
   it only after joining that thread. */
static int g_worker_running;

int dvm_other_adapters(dvm_other_adapter *out, int max)
{
    dvn_adapter list[DVN_MAX_ADAPTERS];
    int count = dvn_list_adapters(list, DVN_MAX_ADAPTERS);
    int n = 0;
    dvd_state d;
    dvd_snapshot(&d);
    for (int i = 0; i < count && n < max; ++i) {
        /* strstr finds an empty string in any text, so without the first test an unknown modem
           name would skip every adapter. The match is by substring, so a description with a suffix
           after the name is skipped too. */
        if (d.adapter_name[0] && strstr(list[i].description, d.adapter_name))
            continue;
        snprintf(out[n].description, sizeof out[n].description, "%s", list[i].description);
        snprintf(out[n].gateway, sizeof out[n].gateway, "%s", list[i].gateway);
        ++n;
    }
    return n;
}

int dvm_check_conflict_now(void)
{
    if (!dvd_lookup_adapter() || !dvd_gateway_lookup())
        return 0;
    dvd_state d;
    dvd_snapshot(&d);
    dvm_other_adapter others[DVM_MAX_OTHERS];
    int n = dvm_other_adapters(others, DVM_MAX_OTHERS);
    for (int i = 0; i < n; ++i)
        if (strcmp(others[i].gateway, d.gateway) == 0)
            return 1;
    return 0;
}

/* Waits up to ms for the exit event; 1 when it is signalled. */
static int wait_exit(int ms)
{
    struct pollfd p = {g_exit_pipe[0], POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

static void *conflict_worker(void *arg)
{
    (void)arg;
    dvl_line(2, "$$$$%s %d %s %d", DVL_SOURCE, __LINE__, "isInterfaceRouterConflictThread", errno);
    if (dvd_pm_get_port_count() == 0) {
        dvl_line(2, "$$$$AAAA %s  %d bisInterfaceRouterConflict = DV_FALSE", DVL_SOURCE, __LINE__);
        atomic_store(&dvm_conflict, 0);
        goto done;
    }
    while (!dvd_gateway_lookup() && g_gateway_retries < 3) {
        ++g_gateway_retries;
        if (atomic_load(&g_abort)) {
            dvl_line(2, "$$$$%s %d %s ready ", DVL_SOURCE, __LINE__, "isInterfaceRouterConflictThread");
            return NULL;
        }
        /* Serves as a one-second sleep between retries that ends early when the monitor is being
           stopped. */
        if (wait_exit(1000))
            return NULL;
    }
    dvd_state d;
    dvd_snapshot(&d);
    dvm_other_adapter others[DVM_MAX_OTHERS];
    int n = dvm_other_adapters(others, DVM_MAX_OTHERS);
    for (int i = 0; i < n; ++i) {
        if (atomic_load(&g_abort))
            return NULL;
        if (strcmp(others[i].gateway, d.gateway) == 0) {
            dvl_line(2, "$$$$%s %d bisInterfaceRouterConflict = DV_TRUE", DVL_SOURCE, __LINE__);
            atomic_store(&dvm_conflict, 1);
            break;
        }
        /* A non-matching adapter stores 0 and goes on, a match stores 1 and ends the loop; if the
           second of three matches, the flag goes 0, then 1, and the third is not looked at. */
        dvl_line(2, "$$$$%s  %d bisInterfaceRouterConflict = DV_FALSE", DVL_SOURCE, __LINE__);
        atomic_store(&dvm_conflict, 0);
    }
done:
    atomic_store(&g_abort, 0);
    return NULL;
}

static int open_change_source(void)
{
    if (dvn_simulated()) {
        int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd < 0)
            return -1;
        /* The folder is watched and not the file, since a file replaced by a rename would take its
           own watch away with it. */
        if (inotify_add_watch(fd, dvn_sim_folder(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE) < 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    struct sockaddr_nl sa;
    memset(&sa, 0, sizeof sa);
    sa.nl_family = AF_NETLINK;
    sa.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (bind(fd, (struct sockaddr *)&sa, sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

static void drain(int fd)
{
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) { }
}

static void join_worker(void)
{
    if (g_worker_running) {
        pthread_join(g_worker, NULL);
        g_worker_running = 0;
    }
}

static void *monitor_thread(void *arg)
{
    (void)arg;
    /* Opened before the first check, so a change that arrives during a check is already queued and
       ends the poll below at once. */
    int change = open_change_source();
    dvl_line(2, "$$$$%s %s enter", DVL_SOURCE, "MoniterNetCard_Thread");
    if (change < 0) {
        dvl_line(2, "$$$$%s %s %d,%d", DVL_SOURCE, "MoniterNetCard_Thread", -1, errno);
        return NULL;
    }
    while (!atomic_load(&g_stop)) {
        atomic_store(&g_abort, 1);
        if (dvd_pm_get_port_count() >= 1) {
            dvl_line(2, "$$$$%s isInterfaceRouterConflictThread enter", DVL_SOURCE);
            /* Only one worker may exist, as there is a single g_worker handle. The raised abort
               flag keeps this join short, and it is lowered only once the old worker is gone. */
            join_worker();
            atomic_store(&g_abort, 0);
            if (pthread_create(&g_worker, NULL, conflict_worker, NULL) == 0)
                g_worker_running = 1;
        }
        struct pollfd p[2] = {{g_exit_pipe[0], POLLIN, 0}, {change, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR)
            break;
        if (p[0].revents)
            break;
        /* The content of the events is not used; emptying the queue lets a burst of them cause one
           new check. The descriptor is non-blocking, so the read loop ends when nothing is left. */
        drain(change);
    }
    close(change);
    dvl_line(2, "$$$$%s %s end ", DVL_SOURCE, "MoniterNetCard_Thread");
    return NULL;
}

int dvm_monitor_start(void)
{
    if (g_monitor_running)
        return 1;
    if (pipe2(g_exit_pipe, O_CLOEXEC) != 0)
        return 0;
    atomic_store(&g_stop, 0);
    if (pthread_create(&g_monitor, NULL, monitor_thread, NULL) != 0) {
        close(g_exit_pipe[0]);
        close(g_exit_pipe[1]);
        g_exit_pipe[0] = g_exit_pipe[1] = -1;
        return 0;
    }
    g_monitor_running = 1;
    return 1;
}

void dvm_monitor_stop(void)
{
    if (!g_monitor_running)
        return;
    atomic_store(&g_abort, 1);
    atomic_store(&g_stop, 1);
    /* Nothing reads this byte, so the pipe stays readable and the single write wakes both the
       monitor's poll and a worker in wait_exit. */
    ssize_t ignored = write(g_exit_pipe[1], "x", 1);
    (void)ignored;
    /* Joined, not waited for with a time-out: the library may be unloaded next. */
    pthread_join(g_monitor, NULL);
    g_monitor_running = 0;
    /* With the monitor gone no new worker can appear, so this join gets the last one. The pipe is
       closed after it because both threads poll it. */
    join_worker();
    close(g_exit_pipe[0]);
    close(g_exit_pipe[1]);
    g_exit_pipe[0] = g_exit_pipe[1] = -1;
}

void dvm_monitor_reset(void)
{
    dvm_monitor_stop();
    atomic_store(&dvm_conflict, 0);
    atomic_store(&g_abort, 0);
    atomic_store(&g_stop, 0);
    g_gateway_retries = 0;
}
