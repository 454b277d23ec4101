/* Parser of the webform scan result: entries "status,name,code,technology"
 * separated by ";". */
#ifndef SDK_SCAN_PARSE_H
#define SDK_SCAN_PARSE_H

#include <stdint.h>

#include "ModemSdk.h"

/* One entry into e (zeroed first). */
void sdk_scan_parse_entry(const char *text, DV_NetworkScanEntry *e);
/* Up to capacity entries of a whole result, empty entries skipped; returns the count. */
uint32_t sdk_scan_parse_list(const char *contents, DV_NetworkScanEntry *out, uint32_t capacity);

#endif
