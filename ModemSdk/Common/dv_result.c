/*
 * Turns a numeric result code into its printable name by searching one constant table. The table
 * is static and read-only, so returned names stay valid, need no freeing and can be fetched from
 * several threads at once.
 */
#include "dv_result.h"

#include <stddef.h>

struct dv_result_entry
{
    int32_t code;
    const char *name;
};

/* The # operator makes a string of the word and the compiler joins it to the prefix, so E(13,
   INVALID_PARAMETER) becomes 13 with "MSDK_ERROR_INVALID_PARAMETER". */
#define E(c, n)                                                                                                        \
    {                                                                                                                  \
        c, "MSDK_ERROR_" #n                                                                                            \
    }
/* Has to be kept in step with the enum in ModemSdk.h by hand, as the codes are typed in both
   places. */
static const struct dv_result_entry k_results[] = {
    E(0, SUCCESS),
    E(1, FALSE),
    E(2, SDK_ALREADY_ATTACHED),
    E(3, NOT_ATTACHED),
    E(4, DEVICE_OPENED),
    E(5, DEVICE_NOT_EXIST),
    E(6, DEVICE_NOT_CLOSED),
    E(7, DEVICE_NOT_OPENED),
    E(8, DEVICE_NOT_ONLINE),
    E(9, SIM_NOT_READY),
    E(10, NO_SERVICE),
    E(11, DATA_DISCONNECTED),
    E(12, DATA_CONNECTED),
    E(13, INVALID_PARAMETER),
    E(14, WRITE_DATA_FAILED),
    E(15, PORT_NOT_OPEN),
    E(16, MODEM_NOT_READY),
    E(17, PTHREAD_OPERATION),
    E(18, STRING_SIZE_TOO_SMALL),
    E(19, BK_FAIL),
    E(20, BK_INVALID_ARG),
    E(21, BK_COMM_NOT_OPEN),
    E(22, BK_SEND_ERROR),
    E(23, BK_PARSE_FAIL),
    E(24, SETTING_CPIN_INCORRECT_PASS),
    E(25, SETTING_CPIN_PUKPASS_REQUIRED),
    E(26, SETTING_CPIN_SIM_FAILURE),
    E(27, SETTING_CPIN_SIM_BUSY),
    E(28, SETTING_CPIN_SIM_NOT_INSERTED),
    E(29, SETTING_UNKNOWN),
    E(30, NOT_SUPPORTED),
    E(31, INVALID_ERROR),
    E(32, COMM_FAILURE),
    E(33, NOT_INITIALIZED),
    E(34, MEMORY_FULL),
    E(35, NOT_STARTED),
    E(600, GPS_DISABLE),
    E(601, INITIALIZED),
    E(602, GPS_SESSION_BUSY),
    E(603, GPS_SESSION_IDLE),
    E(604, XTRA_NOT_INITIALIZED),
    E(605, XTRA_INITIALIZED),
    E(700, ONLY_EMERGENCY_CALL),
    E(701, INVALID_STATE),
    E(800, OTHER_TYPE_INITIALIZED),
    E(801, SMS_NOT_SUPPORTED),
    E(803, PB_NOT_SUPPORTED),
    E(804, CLIENT_NOT_READY),
    E(805, CLIENT_INIT_FAILED),
    E(806, SIM_UNKNOWN),
    E(807, SIM_NOT_INSERTED),
    E(808, SIM_PIN_REQUIRED),
    E(809, SIM_PUK_REQUIRED),
    E(810, SIM_FAILURE),
    E(811, SIM_BUSY),
    E(812, SIM_INVALID),
    E(813, SERVER_START_FAILED),
    E(814, OTHERCLIENT_ISUSING),
};
#undef E

const char *dv_result_name(int32_t code)
{
    /* The codes have gaps, 35 being followed by 600, so they cannot index the table and a linear
       search is used. A code with no entry, such as 802, runs off the end and gets the fallback
       text, so the result is never NULL. */
    for (size_t i = 0; i < sizeof k_results / sizeof k_results[0]; ++i)
        if (k_results[i].code == code)
            return k_results[i].name;
    return "unknown error";
}

int dv_result_table_size(void) { return (int)(sizeof k_results / sizeof k_results[0]); }
