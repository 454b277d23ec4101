/* SIM requests that the device family shares with the other families. */
#ifndef SDK_DEVICE_H
#define SDK_DEVICE_H

#include <stdint.h>

/* XML SIM status record. */
typedef struct RrSimStatus
{
    char imsi[50];
    char iccid[50];
    char msisdn[50];
    char home_operator[50];
    int32_t sim_state; /* 4 Accessable, 1 NoSim, 2 PinRequired, 3 PukRequired, 5 other */
    int32_t pin_state; /* 1 PinEnabled, 2 other */
    int32_t pin_left;
    int32_t puk_left;
    int32_t unlock_left;
    int32_t unlock_max;
} RrSimStatus;

/* SIM status select: 0, the device's error code, 1001 or 9999. */
int rr_sim_get_status(RrSimStatus *status);
/* Webform modem main state 1..6; 1 when the key was present. */
int wf_dev_rr_get_modem_main_state(int32_t *state);

#endif
