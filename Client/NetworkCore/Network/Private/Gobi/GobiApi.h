/*
 * Declares the C-linkage functions, callback types and device record through which the modem
 * library is driven; nothing is defined here. A caller enumerates devices, connects with the node
 * and key of one record, registers callbacks, and then queries, opens data sessions or works on
 * SIM codes until it disconnects. Argument types and their order are a binary contract with the
 * library, so a change on this side alone would make the two disagree about the arguments.
 */
#pragma once

// The flat interface of the Gobi modem library as this system calls it: every function answers a
// result code (0 success) and hands its values back through pointers; texts are 8-bit buffers.
// Our own declarations, written from how the device calls the library.

#include <cstdint>

extern "C" {

// Non-zero is not always a plain failure: the SIM calls also answer this way when a code is
// refused, and the tries left are then still read.
typedef uint32_t GobiResult;

typedef void (*GobiDeviceRemovalCallback)();
typedef void (*GobiSessionStateCallback)(uint32_t state, uint32_t sessionEndReason);
typedef void (*GobiDataBearerCallback)(uint32_t dataBearerTechnology);
typedef void (*GobiByteTotalsCallback)(uint64_t totalBytesSent, uint64_t totalBytesReceived);
typedef void (*GobiPowerCallback)(uint32_t operatingMode);

// Plain character arrays without padding, 272 bytes a record, because the library writes straight
// into the caller's array.
struct GobiDeviceRecord
{
    char deviceNode[256];
    char deviceKey[16];
};

// The caller sets deviceCount to the room in devices and reads it afterwards as the number found.
GobiResult QCWWAN2kEnumerateDevices(uint8_t* deviceCount, GobiDeviceRecord* devices);
GobiResult QCWWAN2kConnect(const char* deviceNode, const char* deviceKey);
GobiResult QCWWANDisconnect();
GobiResult GetIMSI(uint8_t size, char* imsi);
GobiResult UIMGetICCID(uint8_t size, char* iccid);
// Each size belongs to the buffer right after it; being 8-bit, it can announce at most 255 bytes.
GobiResult GetSerialNumbers(uint8_t esnSize, char* esn, uint8_t imeiSize, char* imei, uint8_t meidSize, char* meid);
GobiResult GetManufacturer(uint8_t size, char* manufacturer);
GobiResult GetModelID(uint8_t size, char* model);
GobiResult GetFirmwareRevision(uint8_t size, char* revision);
GobiResult PerformNetworkRATScan(uint8_t* instanceSize, uint8_t* instances, uint8_t technology);
// The caller sets radioInterfaceCount to the room in radioInterfaces before the call.
GobiResult GetServingNetwork(uint32_t* registrationState, uint32_t* csDomain, uint32_t* psDomain, uint32_t* ran,
    uint8_t* radioInterfaceCount, uint8_t* radioInterfaces, uint32_t* roaming, uint16_t* mcc, uint16_t* mnc,
    uint8_t nameSize, char* name);
GobiResult GetHomeNetwork(uint16_t* mcc, uint16_t* mnc, uint8_t nameSize, char* name, uint16_t* sid, uint16_t* nid);
// The device passes null for the settings it leaves open. The sessionId handed back is what
// StopDataSession needs later.
GobiResult StartDataSession2(uint32_t* technology, uint32_t* primaryDns, uint32_t* secondaryDns, uint32_t* primaryNbns,
    uint32_t* secondaryNbns, char* apn, uint32_t* ipAddress, uint32_t* authentication, char* userName, char* password,
    uint32_t* sessionId, uint32_t* failureReason);
GobiResult StopDataSession(uint32_t sessionId);
GobiResult GetEnhancedAutoconnect(uint32_t* setting, uint32_t* roamingSetting);
GobiResult SetEnhancedAutoconnect(uint32_t setting, uint32_t* roamingSetting);
GobiResult SetDefaultProfile(uint32_t profileType, uint32_t* pdpType, uint32_t* ipAddress, uint32_t* primaryDns,
    uint32_t* secondaryDns, uint32_t* authentication, char* name, char* apn, char* userName, char* password);
// The two arrays run in parallel: entry 0 of strengths belongs to entry 0 of radioInterfaces.
GobiResult GetSignalStrengths(uint32_t* count, int8_t* strengths, uint32_t* radioInterfaces);
GobiResult UIMGetPINStatus(uint32_t id, uint32_t* status, uint32_t* verifyTriesLeft, uint32_t* unblockTriesLeft);
GobiResult UIMChangePIN(
    uint32_t id, char* oldValue, char* newValue, uint32_t* verifyTriesLeft, uint32_t* unblockTriesLeft);
GobiResult UIMUnblockPIN(
    uint32_t id, char* pukValue, char* newValue, uint32_t* verifyTriesLeft, uint32_t* unblockTriesLeft);
GobiResult UIMVerifyPIN(uint32_t id, char* value, uint32_t* verifyTriesLeft, uint32_t* unblockTriesLeft);
GobiResult UIMSetPINProtection(
    uint32_t id, uint32_t enable, char* value, uint32_t* verifyTriesLeft, uint32_t* unblockTriesLeft);
// Signal of each radio; the device reads the GSM, UMTS and LTE values.
GobiResult SwiGetSignalStrengthInfo(int8_t* cdmaRssi, int16_t* cdmaEcio, int8_t* hdrRssi, int16_t* hdrEcio,
    uint8_t* hdrSinr, int32_t* hdrIo, int8_t* gsmRssi, int8_t* umtsRssi, int16_t* umtsEcio, int8_t* lteRssi,
    int8_t* lteRsrq, int16_t* lteRsrp, uint8_t* lteSinr);
GobiResult GetIPAddress(uint32_t* ipv4Address);
GobiResult GetByteTotals(uint64_t* totalBytesSent, uint64_t* totalBytesReceived);
GobiResult SetByteTotalsCallback(GobiByteTotalsCallback callback, uint8_t interval);
GobiResult SetPowerCallback(GobiPowerCallback callback);
GobiResult SetPower(uint32_t operatingMode);
GobiResult GetPower(uint32_t* operatingMode);
GobiResult SetDeviceRemovalCallback(GobiDeviceRemovalCallback callback);
GobiResult SetSessionStateCallback(GobiSessionStateCallback callback);
GobiResult SetDataBearerCallback(GobiDataBearerCallback callback);
}
