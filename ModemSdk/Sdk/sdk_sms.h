/* Messaging family: webform message lists, XML tables and the operation wait
 * shared by reading, sending and the notifications. */
#ifndef SDK_SMS_H
#define SDK_SMS_H

#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>

#include "ModemSdk.h"
#include "sdk_xml.h"

#include "sdk_sms_parse.h"

extern pthread_mutex_t sms_list_lock;
extern atomic_int sms_service;     /* SMS service flag */
extern atomic_int sms_busy;        /* webform operation flag */
extern atomic_int sms_new_storage; /* storage for new messages, -1 none */

/* Checks: SMS service flag, then SDK state 4; -1 when they pass. */
DV_RESULT sms_checks(const char *name);

/* "SmsIsReportIndex" of the settings. */
int sms_report_index(void);

/* Claims the operation flag; 0 when another operation holds it. */
int sms_claim(void);
void sms_release(void);
/* Operation wait for code; the flag must be held. Returns the last result (3 success). */
int sms_op_wait(int code);

/* Folder query of the webform back-end; 1 on success (list in reply order). */
int sms_wf_folder(const char *name, int mem_store, int tags, WfSmsNode **out);
void sms_free_nodes(WfSmsNode *list);
/* List of a storage type (device, SIM or report), or NULL. */
WfSmsNode **sms_list_of(int storage);
/* Unlinks and frees the node with id from a list; lock held. */
void sms_remove_node(WfSmsNode **list, uint32_t id);
/* Webform delete request of one message: 0, 1001 or 9999. */
int sms_wf_delete_request(uint32_t id);
/* Reads the settings and sets the storage for new messages: 0 or 1. */
DV_RESULT sms_read_config(const char *name, DV_SmsConfig *out);

/* UTF-16 text to UTF-8 into out (n bytes with the terminator), whole characters only. */
void sms_utf8_encode(const DV_WCHAR *in, char *out, size_t n);

#endif
