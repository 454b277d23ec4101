/* Process-wide state of the SDK shared by both back-ends. */
#ifndef SDK_CORE_H
#define SDK_CORE_H

#include <stdatomic.h>
#include <stdint.h>

#include "ModemSdk.h"
#include "../Common/dv_log.h"

/* SDK state: 0 not attached ... 6 data session connected. */
enum {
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

extern atomic_int sdk_state;
extern atomic_int sdk_selector;

static inline int sdk_get_state(void) { return atomic_load(&sdk_state); }
static inline void sdk_set_state(int s) { atomic_store(&sdk_state, s); }
static inline int sdk_webform(void) { return atomic_load(&sdk_selector) == SDK_BACKEND_WEBFORM; }

/* Current device name of each back-end. */
extern char sdk_wf_device_name[SDK_DEVICE_NAME_SIZE];
extern char sdk_xml_device_name[SDK_DEVICE_NAME_SIZE];

/* Sleep used by waits between device readings; tests replace it. */
extern void (*sdk_sleep_ms)(unsigned ms);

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

/* Power and PIN status operations that the device start uses; they belong to the
 * identity and PIN families. Weak: while those families are not linked the start
 * reports MSDK_ERROR_NOT_SUPPORTED. */
DV_RESULT DVJ_SetPower(int32_t powerMode) __attribute__((weak));
DV_RESULT DVS_SetPower(int32_t powerMode) __attribute__((weak));
DV_RESULT DVJ_GetPINStatus(int32_t id, int32_t *pStatus, int32_t *pVerify, int32_t *pUnblock)
    __attribute__((weak));
DV_RESULT DVS_GetPINStatus(int32_t id, int32_t *pStatus, int32_t *pVerify, int32_t *pUnblock)
    __attribute__((weak));

/* SDK-internal discovery (not exported: the device manager exports these names). */
DV_RESULT sdk_GetDeviceCount(int32_t *pDeviceCount);
DV_RESULT sdk_GetDeviceName(char *pDevName);

/* Webform network cache reset and session-state notifier of the families;
 * optional hooks, skipped while a family is not linked. */
typedef struct sdk_family_hooks {
    void (*wf_network_reset)(void);
    void (*wf_session_closed)(void); /* gWdsState = 1 and its notifier */
} sdk_family_hooks;
extern sdk_family_hooks sdk_hooks;

#endif
