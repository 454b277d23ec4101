/* The SDK's readers of the modem's replies, each over the reply as it came: the SIM toolkit menu,
 * the USSD answer, the firmware states, the network list, the profiles and the phone book. The
 * exports call them after their requests; the fuzz targets call them directly. */
#ifndef SDK_READERS_H
#define SDK_READERS_H

#include "sdk_core.h"
#include "sdk_xml.h"

#include <stddef.h>
#include <stdint.h>

/* A SIM toolkit menu text ("n,\"title\";n,\"item\";...") into the menu record. */
void sdk_read_stk_menu(const char *data, DV_StkMenu *menu);
/* The USSD answer of an XML "Select" reply into the pending answer (message and operation). */
void sdk_read_ussd_answer(const xml_node *select);
/* A firmware state text into its number: which 0 the check state, 1 the upgrade state, 2 the
 * update result. */
int32_t sdk_read_fota_state(const char *text, int which);
/* The networks of an XML "Select" reply into at most capacity entries; the number read. */
uint32_t sdk_read_network_list(const xml_node *select, DV_NetworkScanEntry *entries, uint32_t capacity);
/* The profiles of an XML "Select" reply: how many were read (at most ten). */
int sdk_read_profile_list(const xml_node *select);
/* The contacts of a phone-book reply (webform JSON) into at most capacity contacts. */
uint32_t sdk_read_pbm_contacts(const char *reply, DV_PbmContact *out, uint32_t *ids, uint32_t capacity);

#endif
