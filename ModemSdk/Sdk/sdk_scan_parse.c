#define _GNU_SOURCE
#include "sdk_scan_parse.h"
#include "sdk_data.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SCAN_ENTRY 128

void sdk_scan_parse_entry(const char *text, DV_NetworkScanEntry *e)
{
    memset(e, 0, sizeof *e);
    char fields[4][64] = {"", "", "", ""};
    const char *p = text;
    for (int i = 0; i < 4; ++i) {
        size_t len = i < 3 ? strcspn(p, ",") : strlen(p);
        snprintf(fields[i], sizeof fields[i], "%.*s", (int)(len < 63 ? len : 63), p);
        p += len;
        if (*p != ',')
            break;
        ++p;
    }
    e->status = (uint32_t)strtoul(fields[0], NULL, 10);
    /* The name may run on over the full-name field that follows it. */
    sdk_cut((char *)e + offsetof(DV_NetworkScanEntry, shortName), 64, fields[1]);
    SDK_CUT(e->networkCode, fields[2]);
    e->accessTechnology = (uint32_t)strtoul(fields[3], NULL, 10);
}

uint32_t sdk_scan_parse_list(const char *contents, DV_NetworkScanEntry *out, uint32_t capacity)
{
    uint32_t written = 0;
    for (const char *p = contents; *p && written < capacity;) {
        size_t len = strcspn(p, ";");
        char entry[SCAN_ENTRY];
        snprintf(entry, sizeof entry, "%.*s", (int)(len < SCAN_ENTRY - 1 ? len : SCAN_ENTRY - 1), p);
        if (len)
            sdk_scan_parse_entry(entry, &out[written++]);
        p += len + (p[len] == ';');
    }
    return written;
}
