/* Flat C interface of the vendor modem SDK (ModemSdk.so).
 * The C++ device back-end includes this same header, so every record size
 * and offset below is checked at compile time on both sides. */
#ifndef MODEMSDK_H
#define MODEMSDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MODEMSDK_BUILDING)
/* Keeps the exports visible even when the library is built with hidden visibility. A client does
   not define MODEMSDK_BUILDING and gets plain declarations. */
#define DV_API __attribute__((visibility("default")))
#else
#define DV_API
#endif

#ifdef __cplusplus
/* C++ knows static_assert as a keyword while C11 spells it _Static_assert; one macro lets both
   compilers check the same layouts. */
#define DV_STATIC_ASSERT static_assert
#else
#define DV_STATIC_ASSERT _Static_assert
#endif

/* Result of every export. */
typedef int32_t DV_RESULT;

/* UTF-16 code unit (never wchar_t, which is 32-bit here). */
typedef uint16_t DV_WCHAR;

/* The numbers are part of the binary interface, so each is written out and a new constant cannot
   shift its neighbours. A code added here without an entry in the k_results table of dv_result.c
   makes dv_result_name return "unknown error". */
enum
{
    /* Zero is the one success value, so compare with this constant: a plain truth test reads the
       wrong way round in C. */
    MSDK_ERROR_SUCCESS = 0,
    MSDK_ERROR_FALSE = 1,
    MSDK_ERROR_SDK_ALREADY_ATTACHED = 2,
    MSDK_ERROR_NOT_ATTACHED = 3,
    MSDK_ERROR_DEVICE_OPENED = 4,
    MSDK_ERROR_DEVICE_NOT_EXIST = 5,
    MSDK_ERROR_DEVICE_NOT_CLOSED = 6,
    MSDK_ERROR_DEVICE_NOT_OPENED = 7,
    MSDK_ERROR_DEVICE_NOT_ONLINE = 8,
    MSDK_ERROR_SIM_NOT_READY = 9,
    MSDK_ERROR_NO_SERVICE = 10,
    MSDK_ERROR_DATA_DISCONNECTED = 11,
    MSDK_ERROR_DATA_CONNECTED = 12,
    /* In the device manager this answers a null pointer, a negative name size and an index at or
       past the last count. */
    MSDK_ERROR_INVALID_PARAMETER = 13,
    MSDK_ERROR_WRITE_DATA_FAILED = 14,
    MSDK_ERROR_PORT_NOT_OPEN = 15,
    MSDK_ERROR_MODEM_NOT_READY = 16,
    MSDK_ERROR_PTHREAD_OPERATION = 17,
    MSDK_ERROR_STRING_SIZE_TOO_SMALL = 18,
    MSDK_ERROR_BK_FAIL = 19,
    MSDK_ERROR_BK_INVALID_ARG = 20,
    MSDK_ERROR_BK_COMM_NOT_OPEN = 21,
    MSDK_ERROR_BK_SEND_ERROR = 22,
    MSDK_ERROR_BK_PARSE_FAIL = 23,
    MSDK_ERROR_SETTING_CPIN_INCORRECT_PASS = 24,
    MSDK_ERROR_SETTING_CPIN_PUKPASS_REQUIRED = 25,
    MSDK_ERROR_SETTING_CPIN_SIM_FAILURE = 26,
    MSDK_ERROR_SETTING_CPIN_SIM_BUSY = 27,
    MSDK_ERROR_SETTING_CPIN_SIM_NOT_INSERTED = 28,
    MSDK_ERROR_SETTING_UNKNOWN = 29,
    /* The device manager's answer from exports that do no work. Arguments may still be tested
       first: DV_SendData gives 13 for a null buffer and 30 for any other. */
    MSDK_ERROR_NOT_SUPPORTED = 30,
    MSDK_ERROR_INVALID_ERROR = 31,
    MSDK_ERROR_COMM_FAILURE = 32,
    /* Returned by DV_UninitDeviceManager when no init came before it, so also by the second of two
       calls in a row. */
    MSDK_ERROR_NOT_INITIALIZED = 33,
    MSDK_ERROR_MEMORY_FULL = 34,
    MSDK_ERROR_NOT_STARTED = 35,
    /* The numbering jumps from 35 to 600 here, and later to 700 and 800, so the codes cannot serve
       as array indices. */
    MSDK_ERROR_GPS_DISABLE = 600,
    /* Returned by DV_InitDeviceManager when it has already run; nothing is started a second time
       and the manager stays usable. */
    MSDK_ERROR_INITIALIZED = 601,
    MSDK_ERROR_GPS_SESSION_BUSY = 602,
    MSDK_ERROR_GPS_SESSION_IDLE = 603,
    MSDK_ERROR_XTRA_NOT_INITIALIZED = 604,
    MSDK_ERROR_XTRA_INITIALIZED = 605,
    MSDK_ERROR_ONLY_EMERGENCY_CALL = 700,
    MSDK_ERROR_INVALID_STATE = 701,
    MSDK_ERROR_OTHER_TYPE_INITIALIZED = 800,
    MSDK_ERROR_SMS_NOT_SUPPORTED = 801,
    MSDK_ERROR_PB_NOT_SUPPORTED = 803,
    MSDK_ERROR_CLIENT_NOT_READY = 804,
    MSDK_ERROR_CLIENT_INIT_FAILED = 805,
    MSDK_ERROR_SIM_UNKNOWN = 806,
    MSDK_ERROR_SIM_NOT_INSERTED = 807,
    MSDK_ERROR_SIM_PIN_REQUIRED = 808,
    MSDK_ERROR_SIM_PUK_REQUIRED = 809,
    MSDK_ERROR_SIM_FAILURE = 810,
    MSDK_ERROR_SIM_BUSY = 811,
    MSDK_ERROR_SIM_INVALID = 812,
    MSDK_ERROR_SERVER_START_FAILED = 813,
    MSDK_ERROR_OTHERCLIENT_ISUSING = 814
};

/* ---- Exported records (little-endian, fixed layout) ---------------------- */

typedef struct DV_SmsMessage
{
    uint32_t concatReference; /* 0 */
    uint32_t reportReference; /* 4 */
    uint32_t status;          /* 8 */
    /* 3400 units of 2 bytes take 6800 bytes, so the field ends at 6811. The room is in UTF-16
       units, and a character outside the basic plane, such as an emoji, uses two of them. */
    DV_WCHAR text[3400];      /* 12 */
    DV_WCHAR address[41];     /* 6812 */
    /* The address ends at 6812 + 41 * 2 = 6894, which is not a multiple of 4. These two bytes
       spell out the gap that alignment needs, so that the next uint32_t lands on 6896. */
    uint8_t padding[2];       /* 6894 */
    uint32_t partsReceived;   /* 6896 */
    uint32_t partsTotal;      /* 6900 */
    uint32_t reserved1;       /* 6904 */
    uint32_t reserved2;       /* 6908 */
    uint32_t year;            /* 6912 */
    uint32_t month;           /* 6916 */
    uint32_t day;             /* 6920 */
    uint32_t hour;            /* 6924 */
    uint32_t minute;          /* 6928 */
    uint32_t second;          /* 6932 */
    uint32_t reserved3;       /* 6936 */
    /* Signed, because zones lie on both sides of UTC, and in minutes, because some are not whole
       hours away: five and a half hours is 330. */
    int32_t timeZoneMinutes;  /* 6940 */
} DV_SmsMessage;

/* Three groups of 12 + 4 + 4 = 20 bytes make the 60 checked below, so the second group starts at
   20 and the third at 40. The check covers the size alone: swapping a used with a total member
   would still compile. */
typedef struct DV_SmsStorability
{
    char mem1[12];
    uint32_t used1;
    uint32_t total1;
    char mem2[12];
    uint32_t used2;
    uint32_t total2;
    char mem3[12];
    uint32_t used3;
    uint32_t total3;
} DV_SmsStorability;

typedef struct DV_SmsConfig
{
    char serviceCentre[20];  /* 0 */
    uint32_t validityPeriod; /* 20 */
    uint32_t deliveryReport; /* 24 */
    uint32_t storage;        /* 28 */
} DV_SmsConfig;

/* Five numbers of one type, 20 bytes together. Both sides rely on their order, and the size check
   cannot notice two of them changing places. */
typedef struct DV_NewSmsIndication
{
    uint32_t mode;
    uint32_t mt;
    uint32_t bm;
    uint32_t ds;
    uint32_t bfr;
} DV_NewSmsIndication;

typedef struct DV_PbmInfo
{
    uint32_t recordsUsed;       /* 0 */
    uint32_t recordsTotal;      /* 4 */
    uint32_t reserved1;         /* 8 */
    uint32_t reserved2;         /* 12 */
    uint8_t extendedFields;     /* 16 */
    uint8_t reservedFlag;       /* 17 */
    uint8_t extendedFieldsCopy; /* 18 */
    uint8_t padding;            /* 19 */
    /* Each pair takes 8 bytes, so entry i starts at 20 + 8 * i and the e-mail entry, index 5, at
       60. The position in the array is what tells the kind of field, so entries must not be
       reordered. */
    struct
    {
        uint32_t type;
        uint32_t maxLength;
    } fields[6]; /* 20: number, name, additional number,
                                       second additional number, second name,
                                       e-mail */
} DV_PbmInfo;

/* DV_SavePbmContact takes this record by value, all 568 bytes, so the caller and the library must
   be built with the same layout. The order of members differs from DV_PbmContact; copy between the
   two member by member. */
typedef struct DV_PbmContactInput
{
    uint32_t storage;       /* 0 */
    DV_WCHAR name[64];      /* 4 */
    char mobileNumber[100]; /* 132 */
    uint32_t index;         /* 232 */
    char homeNumber[100];   /* 236 */
    char officeNumber[100]; /* 336 */
    DV_WCHAR email[64];     /* 436 */
    /* A number here, while DV_PbmContact carries its group as text, so the one cannot be assigned
       to the other. */
    uint32_t group;         /* 564 */
} DV_PbmContactInput;

/* DV_Get_PbmDataTotal takes an array of these, so contact i lies 700 * i bytes from the start. 700
   is a multiple of 4, which keeps the 32-bit members aligned in each element. */
typedef struct DV_PbmContact
{
    uint32_t id;                      /* 0 */
    uint32_t index;                   /* 4 */
    uint32_t location;                /* 8 */
    DV_WCHAR name[64];                /* 12 */
    char number[100];                 /* 140 */
    uint32_t type;                    /* 240 */
    char additionalNumber[100];       /* 244 */
    char secondAdditionalNumber[100]; /* 344 */
    DV_WCHAR email[64];               /* 444 */
    /* Held in 8-bit chars, unlike name, so it takes 64 bytes and not 128: 572 + 64 = 636 is where
       group begins. */
    char secondName[64];              /* 572 */
    char group[64];                   /* 636 */
} DV_PbmContact;

/* Seven 32-bit integers end at 28, where the text starts, and 28 + 20 gives the 48 bytes checked
   below. The integers are signed, so negative levels fit. */
typedef struct DV_XrssiInfo
{
    int32_t rssi;       /* 0 */
    int32_t zero;       /* 4 */
    int32_t rscp;       /* 8 */
    int32_t lteRsrq;    /* 12 */
    int32_t lteRsrp;    /* 16 */
    int32_t lteSnr;     /* 20 */
    int32_t radioClass; /* 24 */
    char ecio[20];      /* 28 */
} DV_XrssiInfo;

typedef struct DV_CregInfo
{
    uint32_t zero1;
    uint32_t zero2;
    char locationArea[36];
    char cell[36];
} DV_CregInfo;

/* Texts of 12, 20 and 68 bytes put the last two members at 104 and 108. An entry is 112 bytes,
   which is also the step between neighbours in an array. */
typedef struct DV_NetworkScanEntry
{
    int32_t id;                /* 0 */
    char networkCode[12];      /* 4 */
    char shortName[20];        /* 16 */
    char fullName[68];         /* 36 */
    uint32_t accessTechnology; /* 104: 0 GSM, 2 UTRAN, 7 E-UTRAN */
    uint32_t status;           /* 108 */
} DV_NetworkScanEntry;

/* Passed by value; its content is not interpreted by the SDK. */
typedef struct DV_SpnInfo
{
    uint8_t bytes[148];
} DV_SpnInfo;

/* The title and the first number take 516 bytes and an item 4 + 48 = 52, so item i starts at 516 +
   52 * i. Twenty items bring the record to 516 + 1040 = 1556; a longer menu does not fit. */
typedef struct DV_StkMenu
{
    char title[512];
    int32_t firstLineNumber;
    struct
    {
        int32_t number;
        char text[48];
    } items[20];
} DV_StkMenu;

/* This and the next two records share one shape, 512 bytes of text and a 32-bit integer, 516 in
   all. DV_GetCATEventResult takes an untyped pointer, so the compiler will not notice one being
   passed for another. */
typedef struct DV_StkDisplayText
{
    char text[512];
    int32_t immediate_rsp_required;
} DV_StkDisplayText;

typedef struct DV_StkSmsrText
{
    char text[512];
    int32_t parsed;
} DV_StkSmsrText;

typedef struct DV_StkInkey
{
    char text[512];
    int32_t value;
} DV_StkInkey;

/* Three integers follow the text, giving 512 + 12 = 524 bytes. A buffer sized for one of the
   516-byte records above is 8 bytes too small for this one. */
typedef struct DV_StkInput
{
    char text[512];
    int32_t encoding;
    int32_t value2;
    int32_t value3;
} DV_StkInput;

/* A failed check stops the build, at no cost at run time. The total alone can stay right when two
   equal members trade places or two mistakes cancel out, so the offsets checked beside it narrow
   down what can slip through. */
DV_STATIC_ASSERT(sizeof(DV_SmsMessage) == 6944, "DV_SmsMessage size");
DV_STATIC_ASSERT(offsetof(DV_SmsMessage, text) == 12, "DV_SmsMessage.text");
DV_STATIC_ASSERT(offsetof(DV_SmsMessage, address) == 6812, "DV_SmsMessage.address");
DV_STATIC_ASSERT(offsetof(DV_SmsMessage, partsReceived) == 6896, "DV_SmsMessage.partsReceived");
DV_STATIC_ASSERT(offsetof(DV_SmsMessage, year) == 6912, "DV_SmsMessage.year");
DV_STATIC_ASSERT(offsetof(DV_SmsMessage, timeZoneMinutes) == 6940, "DV_SmsMessage.timeZone");
DV_STATIC_ASSERT(sizeof(DV_SmsStorability) == 60, "DV_SmsStorability size");
DV_STATIC_ASSERT(sizeof(DV_SmsConfig) == 32, "DV_SmsConfig size");
DV_STATIC_ASSERT(offsetof(DV_SmsConfig, storage) == 28, "DV_SmsConfig.storage");
DV_STATIC_ASSERT(sizeof(DV_NewSmsIndication) == 20, "DV_NewSmsIndication size");
DV_STATIC_ASSERT(sizeof(DV_PbmInfo) == 68, "DV_PbmInfo size");
DV_STATIC_ASSERT(offsetof(DV_PbmInfo, extendedFields) == 16, "DV_PbmInfo.extendedFields");
DV_STATIC_ASSERT(offsetof(DV_PbmInfo, fields) == 20, "DV_PbmInfo.fields");
DV_STATIC_ASSERT(sizeof(DV_PbmContactInput) == 568, "DV_PbmContactInput size");
DV_STATIC_ASSERT(offsetof(DV_PbmContactInput, mobileNumber) == 132, "DV_PbmContactInput.mobileNumber");
DV_STATIC_ASSERT(offsetof(DV_PbmContactInput, index) == 232, "DV_PbmContactInput.index");
DV_STATIC_ASSERT(offsetof(DV_PbmContactInput, email) == 436, "DV_PbmContactInput.email");
DV_STATIC_ASSERT(offsetof(DV_PbmContactInput, group) == 564, "DV_PbmContactInput.group");
DV_STATIC_ASSERT(sizeof(DV_PbmContact) == 700, "DV_PbmContact size");
DV_STATIC_ASSERT(offsetof(DV_PbmContact, number) == 140, "DV_PbmContact.number");
DV_STATIC_ASSERT(offsetof(DV_PbmContact, type) == 240, "DV_PbmContact.type");
DV_STATIC_ASSERT(offsetof(DV_PbmContact, email) == 444, "DV_PbmContact.email");
DV_STATIC_ASSERT(offsetof(DV_PbmContact, secondName) == 572, "DV_PbmContact.secondName");
DV_STATIC_ASSERT(offsetof(DV_PbmContact, group) == 636, "DV_PbmContact.group");
DV_STATIC_ASSERT(sizeof(DV_XrssiInfo) == 48, "DV_XrssiInfo size");
DV_STATIC_ASSERT(offsetof(DV_XrssiInfo, radioClass) == 24, "DV_XrssiInfo.radioClass");
DV_STATIC_ASSERT(offsetof(DV_XrssiInfo, ecio) == 28, "DV_XrssiInfo.ecio");
DV_STATIC_ASSERT(sizeof(DV_CregInfo) == 80, "DV_CregInfo size");
DV_STATIC_ASSERT(sizeof(DV_NetworkScanEntry) == 112, "DV_NetworkScanEntry size");
DV_STATIC_ASSERT(offsetof(DV_NetworkScanEntry, fullName) == 36, "DV_NetworkScanEntry.fullName");
DV_STATIC_ASSERT(offsetof(DV_NetworkScanEntry, accessTechnology) == 104, "DV_NetworkScanEntry.act");
DV_STATIC_ASSERT(sizeof(DV_SpnInfo) == 148, "DV_SpnInfo size");
DV_STATIC_ASSERT(sizeof(DV_StkMenu) == 1556, "DV_StkMenu size");
DV_STATIC_ASSERT(sizeof(DV_StkDisplayText) == 516, "DV_StkDisplayText size");
DV_STATIC_ASSERT(sizeof(DV_StkInput) == 524, "DV_StkInput size");

/* ---- Callback types (called on SDK worker threads) ----------------------- */

typedef void (*DV_SessionStateCallback)(uint32_t state, uint32_t endReason);
/* Take the length from dataLen, as the type promises no NUL at the end of pData. Data shared with
   the application's own threads needs a lock. */
typedef void (*DV_UssdEventCallback)(uint32_t enableResponse, uint32_t dataLen, const char *pData, uint32_t dcs);
typedef void (*DV_CatEventCallback)(uint32_t eventId);
typedef void (*DV_NewSmsCallback)(uint32_t storageType, uint32_t isReport, uint32_t messageId);
/* The type does not say how long the record lives, so copy what is needed before returning. The
   full record is 6944 bytes. */
typedef void (*DV_NewClass0SmsHttpCallback)(const DV_SmsMessage *message);
typedef void (*DV_CellBroadcastCallback)(uint32_t unused1, uint32_t unused2);
typedef void (*DV_CregNotifyCallback)(uint32_t value);
typedef void (*DV_FotaUpdateStateCallback)(int32_t state);
/* Slots that are stored but never called. */
typedef void (*DV_StoredCallback)(void);

/* ---- Frame, device session and log --------------------------------------- */

DV_API DV_RESULT DV_IsAlreadyRun(uint8_t *pbAlreadyRun);
DV_API DV_RESULT DV_CloseRun(void);
DV_API DV_RESULT DV_SdkAttach(void);
DV_API DV_RESULT DV_SdkDetach(void);
/* stringSize is 8 bits wide, so 255 is the largest size that can be stated. A larger argument
   loses its upper bits: 256 arrives as 0 and 300 as 44. The same goes for the other exports below
   that take a uint8_t size. */
DV_API DV_RESULT DV_GetSDKVersion(uint8_t stringSize, char *buffer);
DV_API DV_RESULT DV_OpenDevice(const char *pDevName);
DV_API DV_RESULT DV_CloseDevice(void);
DV_API DV_RESULT DV_StartDevice(void);
DV_API DV_RESULT DV_GetCurrentDevice(uint8_t stringSize, char *buffer);
/* An L"" literal does not fit here, as wchar_t has 32 bits; in C a u"" literal has the right
   width. */
DV_API DV_RESULT DV_SetLogPath(const DV_WCHAR *pLogPath);
DV_API DV_RESULT DV_GetDeviceCapabilities(void);

/* ---- Network service ----------------------------------------------------- */

DV_API DV_RESULT DV_InitNetWorkService(void);
DV_API DV_RESULT DV_UninitNetWorkService(void);
DV_API DV_RESULT DV_GetNetworkBandPreference(uint32_t *pBandMask);
DV_API DV_RESULT DV_SetNetworkBandPreference(uint32_t bandMask);
DV_API DV_RESULT DV_GetSignalStrength(uint8_t *pSignal, uint8_t *pSecond, uint32_t *pRat);
/* pTime: a buffer of at least 64 bytes; a longer device text is refused. */
DV_API DV_RESULT DV_GetCurrentNetworkTime(char *pTime);
DV_API DV_RESULT DV_GetRFInfo(uint32_t *pRat, uint32_t *pSecond, uint32_t *pThird);
DV_API DV_RESULT DV_GetServingNetwork(uint32_t *pRegistrationState, uint32_t *pCSDomain, uint32_t *pPSDomain,
    uint32_t *pRAN, uint32_t *pRoaming, uint16_t *pMCC, uint16_t *pMNC, uint8_t nameSize, char *pName,
    uint8_t RplmnSize, char *pRplmnName, uint32_t *pRoamType);
/* A number keeps no leading zeros, so the network codes 01 and 001 both read as 1 in pMNC. */
DV_API DV_RESULT DV_GetHomeNetwork(uint16_t *pMCC, uint16_t *pMNC, uint8_t nameSize, char *pName);
DV_API DV_RESULT DV_GetNetworkSelectionMode(uint32_t *pMode);
DV_API DV_RESULT DV_GetNetworkPreference(uint32_t *pTechnologyPref);
DV_API DV_RESULT DV_SetNetworkPreference(uint32_t technologyPref);
DV_API DV_RESULT DV_ScanNetwork(DV_NetworkScanEntry *pEntries, uint32_t *pCount);
DV_API DV_RESULT DV_SetNetworkRegistrationMode(uint32_t mode, const char *pCode, uint32_t Status, uint32_t dwAcT);
DV_API DV_RESULT DV_SetDomainAttachMode(uint32_t mode);
DV_API DV_RESULT DV_SetCregMode(uint32_t cregType);
DV_API DV_RESULT DV_GetCregMode(DV_CregInfo *pCregInfo);
DV_API DV_RESULT DV_SetCregNotifyCallback(DV_CregNotifyCallback pCallback);
DV_API DV_RESULT DV_GetSpnInfo(uint32_t *pSpnStatus, uint8_t spnSize, DV_WCHAR *pSpn);
DV_API DV_RESULT DV_GetXRSSIInfo(DV_XrssiInfo *pInfo);

/* ---- Device identity, power, PIN, lock, firmware over the air ------------- */

DV_API DV_RESULT DV_GetManufacturer(uint8_t stringSize, char *buffer);
DV_API DV_RESULT DV_GetProductType(uint8_t stringSize, char *buffer);
DV_API DV_RESULT DV_GetSerialNumber(uint8_t stringSize, char *buffer);
DV_API DV_RESULT DV_GetModelID(uint8_t stringSize, char *buffer);
DV_API DV_RESULT DV_GetFirmwareRevision(uint8_t stringSize, char *buffer);
DV_API DV_RESULT DV_GetVoiceNumber(uint8_t voiceNumberSize, char *buffer);
DV_API DV_RESULT DV_GetIMSI(uint8_t stringSize, char *buffer);
DV_API DV_RESULT DV_GetIMEI(uint8_t stringSize, char *buffer);
DV_API DV_RESULT DV_GetHardwareRevision(uint8_t stringSize, char *buffer);
DV_API DV_RESULT DV_GetICCID(uint8_t stringSize, char *buffer);
DV_API DV_RESULT DV_SetPower(int32_t powerMode);
DV_API DV_RESULT DV_GetPower(int32_t *pPowerMode);
DV_API DV_RESULT DV_SetSMSPPDownloadMode(int32_t iMode);
DV_API DV_RESULT DV_GetSMSPPDownloadMode(int32_t *piMode);
DV_API DV_RESULT DV_GetLockStatus(int32_t *pStatus);
DV_API DV_RESULT DV_SetLockCode(const char *strcode);
DV_API DV_RESULT DV_GetLockRetriesLeft(int32_t *pRetries);
DV_API DV_RESULT DV_SetPINProtection(const char *sFac, int32_t bEnable, const char *pValue, int32_t classNumber,
    int32_t unused, int32_t *pVerifyRetriesLeft, int32_t *pUnblockRetriesLeft);
/* A SIM counts tries for the PIN and for the code that unblocks it separately, hence two outputs.
   Both are int32_t pointers, so passing them in the wrong order compiles. */
DV_API DV_RESULT DV_VerifyPIN(
    int32_t id, const char *pValue, int32_t *pVerifyRetriesLeft, int32_t *pUnblockRetriesLeft);
DV_API DV_RESULT DV_GetPINStatus(
    int32_t id, int32_t *pStatus, int32_t *pVerifyRetriesLeft, int32_t *pUnblockRetriesLeft);
DV_API DV_RESULT DV_SetFacilityLock(const char *strFac, int32_t iMode, const char *strPasswd, int32_t iClass);
DV_API DV_RESULT DV_UnblockPIN(int32_t id, const char *pPUKValue, const char *pNewValue, int32_t *pVerifyRetriesLeft,
    int32_t *pUnblockRetriesLeft);
DV_API DV_RESULT DV_ChangePIN(int32_t id, const char *pOldValue, const char *pNewValue, int32_t *pVerifyRetriesLeft,
    int32_t *pUnblockRetriesLeft);
DV_API DV_RESULT DV_GetHardLockStatus(void);
DV_API DV_RESULT DV_SetXRSDL(void);
/* Differs from DV_GetSpnInfo only in the case of its letters, so a slip in typing picks another
   export. The 148-byte record goes in by value, so nothing can come back to the caller through it. */
DV_API DV_RESULT DV_GetSPNInfo(DV_SpnInfo spnInfo);
DV_API DV_RESULT DV_GetDeviceType(uint32_t *pDeviceType);
DV_API DV_RESULT DV_SetDeviceDownloadMode(void);
DV_API DV_RESULT DV_GetUpdateAddress(
    uint16_t addressSize, char *pWinUpdateAddress, char *pMacUpdateAddress, char *pLinuxUpdateAddress);
DV_API DV_RESULT DV_FotaUpdateOperate(int32_t operate);
DV_API DV_RESULT DV_GetCheckVersionState(int32_t *pState);
DV_API DV_RESULT DV_GetCurrentUpgradeState(int32_t *pState);
DV_API DV_RESULT DV_GetUpdateResult(int32_t *pResult);
DV_API DV_RESULT DV_SetFotaUpdateStateCallback(DV_FotaUpdateStateCallback pCallback);
DV_API DV_RESULT DV_GetDownloadPackageProgress(int32_t *pTotalSize, int32_t *pDownloadSize);
DV_API DV_RESULT DV_GetUpgAutoSetting(int32_t *pUpgMode, int32_t *pUpgIntervalDay, int32_t *pUpgRoamPermission);
DV_API DV_RESULT DV_SetUpgAutoSetting(int32_t UpgMode, int32_t UpgIntervalDay, int32_t UpgRoamPermission);
/* Buffers of at least 255, 1024 and 257 bytes. */
DV_API DV_RESULT DV_GetCurrentUpdateInfo(char *szFileName, char *szDescription, char *szVersion, int32_t *pFileSize);

/* ---- Data service -------------------------------------------------------- */

DV_API DV_RESULT DV_InitDataService(int32_t connectType);
DV_API DV_RESULT DV_UninitDataService(void);
DV_API DV_RESULT DV_StopDataSession(void);
DV_API DV_RESULT DV_GetSessionState(uint32_t *pState);
DV_API DV_RESULT DV_GetSessionStateIpv6(uint32_t *pState);
DV_API DV_RESULT DV_GetAutoconnectState(int32_t *pSetting);
DV_API DV_RESULT DV_SetAutoconnectState(int32_t setting);
DV_API DV_RESULT DV_GetDormancyState(uint32_t *pState);
DV_API DV_RESULT DV_GetDataBearerTechnology(uint32_t *pDataBearer);
DV_API DV_RESULT DV_GetSessionDuration(uint64_t *pDuration);
DV_API DV_RESULT DV_SetSessionStateCallback(DV_SessionStateCallback pCallback);
DV_API DV_RESULT DV_SetSessionStateCallbackIpv6(DV_SessionStateCallback pCallback);
/* Addresses as 32-bit integers hold the first octet in the most significant byte. */
DV_API DV_RESULT DV_StartDataSession(uint32_t *pConnectType, uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS,
    uint32_t *pPrimaryNBNS, uint32_t *pSecondaryNBNS, const char *pAPNName, const char *pDialNum, uint32_t *pIPAddress,
    uint32_t *pAuthentication, uint32_t *pPDPType, const char *pUsername, const char *pPassword,
    uint32_t *pFailureReason);
/* With the first octet on top, a.b.c.d is a << 24 | b << 16 | c << 8 | d. Socket structures hold
   network byte order, so convert with htonl before filling one. */
DV_API DV_RESULT DV_GetIPAddress(uint8_t macSize, char *pMacAddress, uint32_t *pIPV4Address, uint32_t *pSubNetMask,
    uint32_t *pDHCPStatus, uint32_t *pDHCPServer, uint32_t *pGatewayAddress);
DV_API DV_RESULT DV_GetIPAddressIPv6(
    uint8_t IPv6AddressSize, char *pIPv6Address, uint8_t GatewayAddressSize, char *pGatewayAddress);
DV_API DV_RESULT DV_GetConnectionRate(uint32_t *pCurrentChannelTXRate, uint32_t *pCurrentChannelRXRate);
/* Sent comes before received, the reverse of dvn_adapter_traffic; the types are equal, so swapped
   arguments compile. The 64-bit width matters, since a 32-bit byte count wraps at 4294967296. */
DV_API DV_RESULT DV_GetByteTotals(uint64_t *pTXTotalBytes, uint64_t *pRXTotalBytes);
DV_API DV_RESULT DV_SetDefaultProfile(int32_t profileType, uint32_t *pPDPType, uint32_t *pIPAddress,
    uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS, uint32_t *pAuthentication, const char *pName, const char *pAPNName,
    const char *pDialNum, const char *pUsername, const char *pPassword);
DV_API DV_RESULT DV_SetDefaultProfileIpv6(int32_t profileType, uint32_t *pPDPType, uint32_t *pIPAddress,
    uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS, uint32_t *pAuthentication, const char *pName, const char *pAPNName,
    const char *pDialNum, const char *pUsername, const char *pPassword);
/* Three size and buffer pairs, each size standing just before its buffer. The password that
   DV_SetDefaultProfile accepts has no counterpart among these outputs. */
DV_API DV_RESULT DV_GetDefaultProfile(int32_t *pProfileType, uint32_t *pPDPType, uint32_t *pIPAddress,
    uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS, uint32_t *pAuthentication, uint8_t nameSize, char *pName,
    uint8_t apnSize, char *pAPNName, uint8_t userSize, char *pUsername);

/* ---- SMS, SMS settings, cell broadcast, phone book ------------------------ */

DV_API DV_RESULT DV_InitSmsService(void);
DV_API DV_RESULT DV_UninitSmsService(void);
DV_API DV_RESULT DV_SetCharacterSetType(void);
DV_API DV_RESULT DV_DeleteSMS(uint32_t storageType, uint32_t MessageIndex, uint32_t MessageTag);
/* *pMessageListSize: on entry the room of pMessageList in identifiers, on return
 * the number written (never more than that room). */
DV_API DV_RESULT DV_GetSMSIndexList(uint32_t storageType, uint32_t *pMessageListSize, uint32_t *pMessageList);
DV_API DV_RESULT DV_ModifySMSStatus(uint32_t storageType, uint32_t *pMessageIndex, uint32_t messageTag);
DV_API DV_RESULT DV_SendSMS(uint32_t messageFormat, uint32_t messageSize, const void *pMessage);
DV_API DV_RESULT DV_GetSMS(uint32_t storageType, uint32_t messageIndex, void *p1, void *p2, void *p3, void *p4);
DV_API DV_RESULT DV_SaveSMS(uint32_t storageType, uint32_t messageFormat, uint32_t unused, uint32_t messageSize,
    const void *pMessage, void *pSixth);
DV_API DV_RESULT DV_GetSMS_Http(
    uint32_t storageType, uint32_t messageIndex, uint32_t *pStatus, uint32_t *pFormat, DV_SmsMessage *pMessage);
/* pRecipients is an array of recipientCount pointers, one UTF-16 text for each recipient, not a
   single joined string. */
DV_API DV_RESULT DV_SendSMS_Http(uint32_t textLength, const DV_WCHAR *pMessage, const DV_WCHAR *const *pRecipients,
    uint32_t recipientCount, uint32_t *pMessageRef);
/* The order differs from DV_SendSMS_Http: recipients stand before the message here and after it
   there. The pointer types expose that mix-up, but the four leading numbers share one type and can
   be swapped unnoticed. */
DV_API DV_RESULT DV_SaveSMS_Http(uint32_t storageType, uint32_t recipientCount, uint32_t status, uint32_t messageSize,
    const DV_WCHAR *const *pRecipients, const DV_WCHAR *pMessage, const char *pTime, int32_t *pIndex);
DV_API DV_RESULT DV_GetSMSCAddress(uint8_t addressSize, char *pSMSCAddress, uint8_t typeSize, char *pSMSCType);
DV_API DV_RESULT DV_SetSMSCAddress(const char *pSMSCAddress, const char *pSMSCType);
DV_API DV_RESULT DV_GetSmsStorability(uint32_t storageType, DV_SmsStorability *pSmsStorability);
DV_API DV_RESULT DV_SetNewSMSCallback(DV_NewSmsCallback pCallback);
DV_API DV_RESULT DV_SetCellBroadcastCallback(DV_CellBroadcastCallback pCallback);
DV_API DV_RESULT DV_SetNewClass0SmsCallback(DV_StoredCallback pCallback);
DV_API DV_RESULT DV_SetNewClass0SmsHttpCallback(DV_NewClass0SmsHttpCallback pCallback);
DV_API DV_RESULT DV_SetNewSmsReportCallback(DV_StoredCallback pCallback);
DV_API DV_RESULT DV_SetNewSMSStorageType(uint32_t storageType);
DV_API DV_RESULT DV_GetStorageForNewSms(int32_t *piLocation);
DV_API DV_RESULT DV_SetStorageForNewSms(int32_t iLocation);
DV_API DV_RESULT DV_GetSmsServiceMode(int32_t *piSmsServiceMode);
DV_API DV_RESULT DV_SetSmsServiceMode(int32_t iSmsServiceMode);
DV_API DV_RESULT DV_SetNewSmsIndication(const DV_NewSmsIndication *pNewSmsIndication);
DV_API DV_RESULT DV_InitPhoneBookService(void);
DV_API DV_RESULT DV_UninitPhoneBookService(void);
DV_API DV_RESULT DV_GetPhonebookInfo(uint32_t storageType, DV_PbmInfo *pInfo);
DV_API DV_RESULT DV_Delete_PbmContact(uint32_t count, const uint32_t *pIds);
/* *pCount: on entry the room of pContacts (and of pIds when given), on return the
 * number of contacts written. */
DV_API DV_RESULT DV_Get_PbmDataTotal(
    const char *pbmGroup, int32_t pbmLocation, DV_PbmContact *pContacts, uint32_t *pIds, uint32_t *pCount);
DV_API DV_RESULT DV_SavePbmContact(DV_PbmContactInput contact, int32_t *iSavedID);
DV_API DV_RESULT DV_GetSMSConfig(DV_SmsConfig *pConfig);
/* The whole record is handed over, so to change one member, fill it with DV_GetSMSConfig first and
   alter that member. */
DV_API DV_RESULT DV_SetSMSConfig(const DV_SmsConfig *pConfig);
/* pBroadcastList: room for 10 identifiers. */
DV_API DV_RESULT DV_GetCellBroadcastIndexList(uint32_t *pBroadcastListSize, uint32_t *pBroadcastList);
DV_API DV_RESULT DV_DeleteCellBroadcastList(uint32_t indexNum, const uint32_t *indexList);
/* cellBroadContent: room for 3361 units. */
DV_API DV_RESULT DV_GetCellBroadcastInfo(DV_WCHAR *cellBroadContent, uint32_t *pId, uint32_t *pChannel);

/* ---- SIM toolkit and USSD ------------------------------------------------- */

DV_API DV_RESULT DV_InitStkService(void);
DV_API DV_RESULT DV_CATGetMainMenu(void);
DV_API DV_RESULT DV_UninitStkService(void);
DV_API DV_RESULT DV_CATSendMenuCommand(int32_t menuType, int32_t menuID);
/* pData is untyped, so the caller has to match the record to the event; eventLen is the one size
   in the signature. */
DV_API DV_RESULT DV_GetCATEventResult(uint32_t eventID, uint32_t eventLen, void *pData);
DV_API DV_RESULT DV_CATSendTerminalResponse(uint32_t refID, uint32_t dataLen, const void *pData);
DV_API DV_RESULT DV_CATSendMenuBackCommand(int32_t menuID);
DV_API DV_RESULT DV_SetCATEventCallback(DV_CatEventCallback pCallback);
DV_API DV_RESULT DV_InitUssdService(void);
DV_API DV_RESULT DV_UninitUssdService(void);
DV_API DV_RESULT DV_USSDCancel(void);
DV_API DV_RESULT DV_USSDSendResponse(uint32_t dataLen, const char *pData, uint32_t requestKind);
/* The callback arrives on a worker thread, so have whatever it uses ready before registering it. */
DV_API DV_RESULT DV_SetUSSDEventCallback(DV_UssdEventCallback pCallback);

#ifdef __cplusplus
}
#endif

#endif /* MODEMSDK_H */
