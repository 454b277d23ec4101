#define _GNU_SOURCE
#include "dv_net.h"
#include "dv_config.h"
#include "dv_paths.h"

#include "lunetra_adapter_table.h"
#include "lunetra_paths.h"
#include "lunetra_registry.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <net/route.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static pthread_once_t g_once = PTHREAD_ONCE_INIT;
static int g_simulated;
static char g_sim_folder[PATH_MAX];
static char g_sim_adapters[PATH_MAX];

static void choose(void)
{
    if (lunetra_folder_path(LUNETRA_DEVICES, g_sim_folder, sizeof g_sim_folder) < 0)
        g_sim_folder[0] = '\0';
    strncat(g_sim_folder, "/", sizeof g_sim_folder - strlen(g_sim_folder) - 1);
    if (lunetra_adapter_table_path(g_sim_adapters, sizeof g_sim_adapters) != 0)
        g_sim_adapters[0] = '\0';
    g_simulated = g_sim_adapters[0] && access(g_sim_adapters, F_OK) == 0;
}

int dvn_simulated(void)
{
    pthread_once(&g_once, choose);
    return g_simulated;
}

const char *dvn_sim_folder(void)
{
    pthread_once(&g_once, choose);
    return g_sim_folder;
}

/* Copies what fits; the SDK's description is shorter than the table's. */
static void copy_text(char *out, size_t n, const char *in)
{
    size_t len = strlen(in);
    if (len > n - 1)
        len = n - 1;
    memcpy(out, in, len);
    out[len] = '\0';
}

static void from_table(const lunetra_adapter *in, dvn_adapter *out)
{
    memset(out, 0, sizeof *out);
    copy_text(out->hardware_id, sizeof out->hardware_id, in->hardware_id);
    copy_text(out->friendly_name, sizeof out->friendly_name, in->friendly_name);
    copy_text(out->description, sizeof out->description, in->description);
    copy_text(out->gateway, sizeof out->gateway, in->gateway);
    out->rx_bytes = in->received;
    out->tx_bytes = in->sent;
    out->oper_up = in->up;
}

int dvn_parse_adapter_table(const char *text, dvn_adapter *out, int max)
{
    lunetra_adapter_table *table = malloc(sizeof *table);
    int count = 0;
    if (table && text && lunetra_adapter_table_parse(text, strlen(text), table, NULL))
        for (; count < table->adapter_count && count < max; ++count)
            from_table(&table->adapters[count], &out[count]);
    free(table);
    return count;
}

static int read_sys_text(const char *path, char *buf, size_t n)
{
    FILE *f = fopen(path, "r");
    if (!f)
        return 0;
    int ok = fgets(buf, (int)n, f) != NULL;
    fclose(f);
    if (ok)
        buf[strcspn(buf, "\r\n")] = '\0';
    return ok;
}

static uint64_t read_sys_u64(const char *ifname, const char *stat)
{
    char path[PATH_MAX], text[64];
    snprintf(path, sizeof path, "/sys/class/net/%s/statistics/%s", ifname, stat);
    return read_sys_text(path, text, sizeof text) ? strtoull(text, NULL, 10) : 0;
}

/* The gateway routes of the route table: one read serves every adapter of a listing. */
typedef struct
{
    char iface[IFNAMSIZ + 1];
    unsigned long gateway;
} route_entry;

static int read_gateway_routes(route_entry *out, int max)
{
    FILE *f = fopen("/proc/net/route", "r");
    if (!f)
        return 0;
    char line[512];
    int count = 0;
    if (fgets(line, sizeof line, f)) {
        while (count < max && fgets(line, sizeof line, f)) {
            unsigned long dest, gw;
            unsigned flags;
            if (sscanf(line, "%16s %lx %lx %x", out[count].iface, &dest, &gw, &flags) != 4 || !(flags & RTF_GATEWAY))
                continue;
            out[count++].gateway = gw;
        }
    }
    fclose(f);
    return count;
}

static void real_gateway(const route_entry *routes, int route_count, const char *ifname, char *out, size_t n)
{
    out[0] = '\0';
    for (int i = 0; i < route_count; ++i) {
        if (strcmp(routes[i].iface, ifname) != 0)
            continue;
        struct in_addr a = {.s_addr = (in_addr_t)routes[i].gateway};
        inet_ntop(AF_INET, &a, out, (socklen_t)n);
        return;
    }
}

static void real_hardware_id(const char *ifname, char *out, size_t n)
{
    char path[PATH_MAX], vid[16], pid[16], mi[16];
    out[0] = '\0';
    snprintf(path, sizeof path, "/sys/class/net/%s/device/../idVendor", ifname);
    if (!read_sys_text(path, vid, sizeof vid))
        return;
    snprintf(path, sizeof path, "/sys/class/net/%s/device/../idProduct", ifname);
    if (!read_sys_text(path, pid, sizeof pid))
        return;
    snprintf(path, sizeof path, "/sys/class/net/%s/device/bInterfaceNumber", ifname);
    if (!read_sys_text(path, mi, sizeof mi))
        snprintf(mi, sizeof mi, "00");
    snprintf(out, n, "USB\\VID_%s&PID_%s&MI_%s", vid, pid, mi);
    for (char *c = out; *c; ++c)
        *c = (char)toupper((unsigned char)*c);
}

static int real_list(dvn_adapter *out, int max)
{
    struct ifaddrs *ifa = NULL;
    if (getifaddrs(&ifa) != 0)
        return 0;
    route_entry routes[64];
    const int route_count = read_gateway_routes(routes, 64);
    int count = 0;
    for (struct ifaddrs *i = ifa; i && count < max; i = i->ifa_next) {
        if (!i->ifa_name || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        int seen = 0;
        for (int k = 0; k < count; ++k)
            if (strcmp(out[k].description, i->ifa_name) == 0)
                seen = 1;
        if (seen)
            continue;
        dvn_adapter *a = &out[count++];
        memset(a, 0, sizeof *a);
        snprintf(a->description, sizeof a->description, "%s", i->ifa_name);
        snprintf(a->friendly_name, sizeof a->friendly_name, "%s", i->ifa_name);
        real_hardware_id(i->ifa_name, a->hardware_id, sizeof a->hardware_id);
        real_gateway(routes, route_count, i->ifa_name, a->gateway, sizeof a->gateway);
        a->oper_up = (i->ifa_flags & IFF_RUNNING) != 0;
    }
    freeifaddrs(ifa);
    return count;
}

int dvn_list_adapters(dvn_adapter *out, int max)
{
    if (!out || max <= 0)
        return 0;
    if (!dvn_simulated())
        return real_list(out, max);
    lunetra_adapter_table *table = malloc(sizeof *table);
    int count = 0;
    if (table && lunetra_adapter_table_read(table) == 1)
        for (; count < table->adapter_count && count < max; ++count)
            from_table(&table->adapters[count], &out[count]);
    free(table);
    return count;
}

/* The counters of the first adapter whose name starts so; only that one's are read. */
static int real_traffic(const char *prefix, size_t plen, uint64_t *rx, uint64_t *tx)
{
    struct ifaddrs *ifa = NULL;
    if (getifaddrs(&ifa) != 0)
        return 1;
    int result = 1;
    for (struct ifaddrs *i = ifa; i; i = i->ifa_next) {
        if (!i->ifa_name || (i->ifa_flags & IFF_LOOPBACK) || strncmp(i->ifa_name, prefix, plen) != 0)
            continue;
        *rx = read_sys_u64(i->ifa_name, "rx_bytes");
        *tx = read_sys_u64(i->ifa_name, "tx_bytes");
        result = 0;
        break;
    }
    freeifaddrs(ifa);
    return result;
}

int dvn_adapter_traffic(const char *prefix, uint64_t *rx, uint64_t *tx)
{
    size_t plen = prefix ? strlen(prefix) : 0;
    if (!plen)
        return 1;
    if (!dvn_simulated())
        return real_traffic(prefix, plen, rx, tx);
    dvn_adapter list[DVN_MAX_ADAPTERS];
    int count = dvn_list_adapters(list, DVN_MAX_ADAPTERS);
    for (int i = 0; i < count; ++i) {
        if (strncmp(list[i].description, prefix, plen) == 0) {
            *rx = list[i].rx_bytes;
            *tx = list[i].tx_bytes;
            return 0;
        }
    }
    return 1;
}

int dvn_registry_string(const char *key, const char *name, char *buf, size_t n)
{
    /* No registry on this system: only the simulated machine's hive answers. */
    if (!dvn_simulated() || !key || !name || !buf || n == 0)
        return 0;
    return lunetra_registry_get_string(LUNETRA_HIVE_MACHINE, key, name, buf, n);
}

int dvn_registry_dword(const char *key, const char *name, uint32_t *value)
{
    if (!value || !dvn_simulated() || !key || !name)
        return 0;
    return lunetra_registry_get_dword(LUNETRA_HIVE_MACHINE, key, name, value);
}
