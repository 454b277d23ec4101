/* Flat C interface of the vendor SDK device manager (ModemSdkDevices.so).
 * Result codes are the MSDK_ERROR_ values of ModemSdk.h. */
#ifndef MODEMSDKDEVICES_H
#define MODEMSDKDEVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MODEMSDKDEVICES_BUILDING)
#define DVM_API __attribute__((visibility("default")))
#else
#define DVM_API
#endif

typedef int32_t DVM_RESULT;

DVM_API DVM_RESULT DV_InitDeviceManager(void);
DVM_API DVM_RESULT DV_UninitDeviceManager(void);
/* pParam is tested for null and not used otherwise, so any non-null pointer opens the manager. */
DVM_API DVM_RESULT DV_OpenDeviceManager(void *pParam);
DVM_API DVM_RESULT DV_CloseDeviceManager(void);
/* The byte is also read, for the log, before it is written, so give it a value first. */
DVM_API DVM_RESULT DV_DeviceManagerIsOpened(uint8_t *pbIsOpened);
DVM_API DVM_RESULT DV_GetDeviceCount(int32_t *pDeviceCount);
/* The index is held against the count remembered by discovery, not a fresh one; while that count
   is 0 the call fails whatever the index. */
DVM_API DVM_RESULT DV_GetDeviceName(int32_t sDevIndex, char *pDevName, int32_t NameSize);
DVM_API DVM_RESULT DV_GetDeviceCount_Modem(int32_t *pDeviceCount);
DVM_API DVM_RESULT DV_GetDeviceCount_VoUSB(int32_t *pDeviceCount);
DVM_API DVM_RESULT DV_GetDeviceName_Modem(int32_t sDevIndex, char *pDevName, int32_t NameSize);
DVM_API DVM_RESULT DV_GetDeviceName_VoUSB(int32_t sDevIndex, char *pDevName, int32_t NameSize);
DVM_API DVM_RESULT DV_SetReadDataCallback(void *pCallback);
DVM_API DVM_RESULT DV_SendData(const void *pBuffer, uint32_t BufferLength);
DVM_API DVM_RESULT DV_ReadDataWaiting(void *pParam);
DVM_API DVM_RESULT DV_GetDriverVersion(int32_t sDevIndex, char *pBuffer, int32_t NameSize);
/* In server mode this reports the monitor's last finding; otherwise the check runs inside the
   call. */
DVM_API DVM_RESULT DV_CheckIPRouterConflict(uint8_t *pbConflict);

#ifdef __cplusplus
}
#endif

#endif /* MODEMSDKDEVICES_H */
