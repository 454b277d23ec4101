/* Parsers of the messages that the device lists: webform folder elements
 * (JSON) and XML "SmsMessage" elements, and their conversion into the
 * exported record. Values out of range are taken as missing. */
#ifndef SDK_SMS_PARSE_H
#define SDK_SMS_PARSE_H

#include <stdint.h>

#include "ModemSdk.h"
#include "sdk_xml.h"

#define SMS_CONTENT_CHARS 13439 /* hexadecimal text of a message */
#define SMS_TEXT_UNITS 3360     /* longest text sent, and decoded with its terminator */

/* One webform message as the device lists it. */
typedef struct WfSmsNode
{
    uint32_t id;
    uint32_t report_ref;
    uint32_t submit_ref;
    int32_t tag;
    char *content;
    char number[41];
    int32_t all_received;
    int32_t parts_total;
    int32_t parts_received;
    int32_t sms_class;
    int32_t date[7];
    int32_t has_date; /* a date in range was read */
    struct WfSmsNode *next;
} WfSmsNode;

/* One XML message of a page or of the news poll. */
typedef struct RrSmsNode
{
    uint32_t id;
    uint32_t unread;
    char content[1024];
    char phone[41];
    char date[39];
    struct RrSmsNode *next;
} RrSmsNode;

struct json_object;

/* Highest part count of a concatenated message. */
#define SMS_MAX_PARTS 255

/* One element of a folder reply into n (zeroed by the caller; content is
 * allocated). report_refs reads the two message references. Returns 1 for a
 * message, 0 for an element without a usable identifier, -1 without memory. */
int sms_parse_wf_message(struct json_object *e, int report_refs, WfSmsNode *n);

/* "yy,mm,dd,hh,mi,ss,tz" (tz in quarter hours east of UTC, signed): 1 when all
 * seven are numbers in range, date then filled; else 0 and date untouched. */
int sms_parse_wf_date(const char *text, int32_t date[7]);

/* A webform message of storage type storage into the caller's record. */
void sms_wf_to_record(const WfSmsNode *n, int storage, int report_refs, DV_SmsMessage *m);

/* The XML message element e into n (zeroed by the caller). */
void sms_parse_xml_message(const xml_node *e, RrSmsNode *n);

/* "mm.dd.yyyy hh:mi:ss" into month, day, year, hour, minute, second: 1 when
 * all six are in range, else 0 and out untouched. */
int sms_parse_xml_date(const char *text, uint32_t out[6]);

/* An XML message into the caller's record (text, address, date when valid). */
void sms_xml_to_record(const RrSmsNode *n, DV_SmsMessage *m);

#endif
