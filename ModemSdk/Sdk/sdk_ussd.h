/* USSD and SIM toolkit workers: periods and the pieces tests reach. */
#ifndef SDK_USSD_H
#define SDK_USSD_H

#include <stddef.h>
#include <stdint.h>

/* Period of the USSD worker's poll steps (1000 ms). */
extern unsigned sdk_ussd_period_ms;
/* Period of the SIM toolkit worker's poll steps (1000 ms). */
extern unsigned sdk_stk_period_ms;

/* A status key as the hexadecimal digits of its UTF-16 big-endian code units,
 * zero-filled to n bytes. */
void sdk_ussd_encode_status(const char *key, char *out, size_t n);
void sdk_ussd_poll_step(void);
/* UTF-8 text as the hexadecimal digits of its UTF-16 big-endian code units
 * (a byte that is not UTF-8 becomes U+FFFD), whole units only, zero-filled to
 * n bytes; returns the digits written. */
size_t sdk_ussd_encode_text(const char *utf8, char *out, size_t n);

/* SIM toolkit field rules: splits text into fields; returns the count. */
int sdk_stk_fields(const char *text, char fields[][512], int max);

#endif
