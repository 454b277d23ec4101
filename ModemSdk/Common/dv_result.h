/* Names of the MSDK_ERROR_ result codes, as the log shows them. */
#ifndef DV_RESULT_H
#define DV_RESULT_H

#include <stdint.h>

/* "MSDK_ERROR_<word>" for a known code, "unknown error" otherwise. */
const char *dv_result_name(int32_t code);

/* Number of entries in the result table. */
int dv_result_table_size(void);

#endif
