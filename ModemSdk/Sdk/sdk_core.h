/* Process-wide state of the SDK shared by both back-ends. */
#ifndef SDK_CORE_H
#define SDK_CORE_H

#include <stdint.h>

#include "../Common/dv_log.h"
#include "ModemSdk.h"

/* SDK state: 0 not attached ... 6 data session connected. */
enum
{
    SDK_STATE_DETACHED = 0,
    SDK_STATE_ATTACHED = 1,
    SDK_STATE_OPEN = 2,
    SDK_STATE_ONLINE = 3,
    SDK_STATE_SIM_READY = 4,
    SDK_STATE_SERVICE = 5,
    SDK_STATE_CONNECTED = 6
};

#define SDK_BACKEND_WEBFORM 2
#define SDK_DEVICE_NAME_SIZE 255
#define SDK_VERSION_XML "2.1.0.5"
#define SDK_VERSION_WEBFORM "2.1.0.6"

int sdk_get_state(void);

/* Events that move the SDK state; each has one row in the transition table. */
typedef enum sdk_state_ev
{
    SDK_EV_ATTACH,      /* 0 -> 1 */
    SDK_EV_DETACH,      /* 1 -> 0 */
    SDK_EV_OPEN,        /* 1 -> 2 */
    SDK_EV_CLOSE,       /* 2..6 -> 1 */
    SDK_EV_RADIO_ON,    /* 2 -> 3 */
    SDK_EV_RADIO_OFF,   /* 3..6 -> 2 */
    SDK_EV_SIM_READY,   /* 3 -> 4 */
    SDK_EV_SIM_BLOCKED, /* 4..6 -> 3 */
    SDK_EV_SERVICE,     /* 4 -> 5 */
    SDK_EV_NO_SERVICE,  /* 5..6 -> 4 */
    SDK_EV_SESSION_UP,  /* any -> 6 */
    SDK_EV_SESSION_DOWN /* 6 -> 5 */
} sdk_state_ev;

/* The one setter of the SDK state: applies the event's row when the state is in
 * its range (atomically) and logs the change. Returns the state afterwards. */
int sdk_state_event(sdk_state_ev ev);
/* Puts the state where a test needs it (logged like a transition). */
void sdk_set_state(int state);
/* State threshold of an operation: 0 when the SDK state is at least threshold
 * (1 to 4), else that threshold's code: 3 below 1, 7 below 2, 8 below 3, 9 below 4. */
DV_RESULT sdk_require_state(int threshold);

/* Returns the threshold's code, with its result line under name, when the state is below. */
#define SDK_REQUIRE_STATE(name, threshold)                                                                             \
    do {                                                                                                               \
        DV_RESULT required_ = sdk_require_state(threshold);                                                            \
        if (required_ != MSDK_ERROR_SUCCESS)                                                                           \
            return dvl_result((name), required_);                                                                      \
    } while (0)

/* 1 when the selector picks the webform back-end. */
int sdk_webform(void);

/* Current device name of each back-end. */
extern char sdk_wf_device_name[SDK_DEVICE_NAME_SIZE];
extern char sdk_xml_device_name[SDK_DEVICE_NAME_SIZE];

/* Sleep used by waits between device readings: the SDK clock (sdk_clock.h)
 * unless a test replaces it. */
extern void (*sdk_sleep_ms)(unsigned ms);

/* Switching export: the webform operation when the selector is 2, else the XML one. */
#define SDK_SWITCH(op, ...) (sdk_webform() ? DVJ_##op(__VA_ARGS__) : DVS_##op(__VA_ARGS__))

/* Result line under name, then return the code. */
#define SDK_RETURN(name, code) return dvl_result((name), (code))

/* Back-end operations of the device session (defined by the session code). */
DV_RESULT DVJ_SdkAttach(void);
DV_RESULT DVS_SdkAttach(void);
DV_RESULT DVJ_SdkDetach(void);
DV_RESULT DVS_SdkDetach(void);
DV_RESULT DVJ_GetSDKVersion(uint8_t stringSize, char *buffer);
DV_RESULT DVS_GetSDKVersion(uint8_t stringSize, char *buffer);
DV_RESULT DVJ_OpenDevice(const char *pDevName);
DV_RESULT DVS_OpenDevice(const char *pDevName);
DV_RESULT DVJ_CloseDevice(void);
DV_RESULT DVS_CloseDevice(void);
DV_RESULT DVJ_StartDevice(void);
DV_RESULT DVS_StartDevice(void);
DV_RESULT DVJ_GetCurrentDevice(uint8_t stringSize, char *buffer);
DV_RESULT DVS_GetCurrentDevice(uint8_t stringSize, char *buffer);

/* SDK-internal discovery (not exported: the device manager exports these names). */
DV_RESULT sdk_GetDeviceCount(int32_t *pDeviceCount);
DV_RESULT sdk_GetDeviceName(char *pDevName);

typedef DV_RESULT (*sdk_power_op)(int32_t powerMode);
typedef DV_RESULT (*sdk_pin_status_op)(int32_t id, int32_t *pStatus, int32_t *pVerify, int32_t *pUnblock);

/* Operations of the families that the device session calls. The families set
 * them when they are built in; a missing one is skipped (the device start then
 * reports MSDK_ERROR_NOT_SUPPORTED). */
typedef struct sdk_family_hooks
{
    void (*wf_network_reset)(void);
    void (*wf_session_closed)(void);  /* gWdsState = 1 and its notifier */
    sdk_power_op wf_set_power;        /* DVJ_SetPower */
    sdk_power_op xml_set_power;       /* DVS_SetPower */
    sdk_pin_status_op wf_pin_status;  /* DVJ_GetPINStatus */
    sdk_pin_status_op xml_pin_status; /* DVS_GetPINStatus */
} sdk_family_hooks;
extern sdk_family_hooks sdk_hooks;

/* Restores the load-time state of every module of the SDK: workers stopped,
 * state, caches, flags and callbacks cleared. Tests run it between cases. */
void sdk_reset_process_state(void);
void sdk_frame_reset(void);
void sdk_session_reset(void);
void sdk_polling_reset(void);
void sdk_data_reset(void);
void sdk_counters_reset(void);
void sdk_profile_module_reset(void);
void sdk_network_reset(void);
void sdk_netselect_reset(void);
void sdk_ussd_reset(void);
void sdk_stk_reset(void);
void sdk_sms_reset(void);
void sdk_device_reset(void);
void sdk_fota_reset(void);
void sdk_pbm_reset(void);
void sdk_transport_reset(void);

#endif
