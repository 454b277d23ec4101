#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Tovik {
namespace Network {
namespace Private {

// Results of the Common API entry points, numbered as the libraries return them.
enum WIMAX_API_RET
{
    WIMAX_API_RET_FIRST_COMMON_ERROR = 0,
    WIMAX_API_RET_SUCCESS = 1,
    WIMAX_API_RET_FAILED = 2,
    WIMAX_API_RET_BUFFER_SIZE_TOO_SMALL = 3,
    WIMAX_API_RET_PERMISSION_DENIED = 4,
    WIMAX_API_RET_INVALID_DEVICE = 5,
    WIMAX_API_RET_INVALID_PARAMETER = 6,
    WIMAX_API_RET_ALREADY_CONNECTED = 7,
    WIMAX_API_RET_LINK_NOT_CONNECTED = 8,
    WIMAX_API_RET_NETWORK_PROHIBITED = 9,
    WIMAX_API_RET_DEVICE_MISSING = 10,
    WIMAX_API_RET_INVALID_PROFILE = 11,
    WIMAX_API_RET_ROAMING_NOT_ALLOWED = 12,
    WIMAX_API_RET_CONNECTION_IN_PROGRESS = 13,
    WIMAX_API_RET_LAST_COMMON_ERROR = 14,
    WIMAX_API_RET_INTEL_NO_RF = 15
};

enum WIMAX_API_RF_STATE
{
    WIMAX_API_RF_ON = 0,
    WIMAX_API_RF_OFF = 1
};

QString WIMAX_API_RET_ToString(int value);
QString WIMAX_API_STATUS_REASON_ToString(int value);
QString WIMAX_API_CONNECTION_PROGRESS_INFO_ToString(int value);
QString WIMAX_API_NETWORK_CONNECTION_RESP_ToString(int value);
QString WIMAX_API_RF_STATE_ToString(int value);
QString WIMAX_API_CONNECTION_MODE_ToString(int value);
QString WIMAX_API_COEXISTENCE_MODE_ToString(int value);

// The connecting phase a failed connection is reported with.
QString ConnectingPhaseOfProgress(int progress);
QString ConnectingPhaseOfReason(int reason);

// The device-id record every call takes (24 bytes; the library reads the index at byte 12).
struct CommonApiDeviceId
{
    quint32 structureSize;
    quint32 reserved1;
    quint32 privilege;
    quint8 deviceIndex;
    quint8 padding[3];
    quint32 reserved2;
    quint32 perDevice;
};
static_assert(sizeof(CommonApiDeviceId) == 24, "the library's device-id record is 24 bytes");

// Record sizes of the library's records, which their first word repeats.
namespace CommonApiRecordSize {
const int DeviceListEntry = 524;
const int LinkStatus = 20;
const int ConnectionStatistics = 36;
const int ConnectedNsp = 536;
const int DeviceInformation = 5152;
const int SoftwareInformation = 1032;
const int Nsp = 272;
// No library record of a network list is larger; bounds a walk over a list without a length.
const int MaxNsp = 4096;
}

// A zeroed buffer for a record whose first word carries its size.
QByteArray MakeCommonApiRecord(int size);

struct LinkStatusRecord
{
    quint32 centerFrequency = 0;
    quint8 rssi = 0;
    quint8 cinr = 0;
    quint8 transmitPower = 0;
    unsigned char baseStationId[6] = {};
};

struct NspRecord
{
    QString name;
    quint32 networkId = 0;
    quint8 rssi = 0;
    quint8 cinr = 0;
};

struct DeviceInformationRecord
{
    QString hardwareName;
    QString hardwareVersion;
    QString softwareVersion;
    unsigned char macAddress[6] = {};
};

// Each parser refuses a record whose size word is smaller than the fields read or larger than the
// bytes given; texts are read up to their NUL and never past their field.
bool ParseLinkStatus(const QByteArray& record, LinkStatusRecord* out);
bool ParseConnectionStatistics(const QByteArray& record, quint64* received, quint64* sent);
bool ParseConnectedNsp(const QByteArray& record, QString* name, quint32* networkId);
bool ParseDeviceInformation(const QByteArray& record, DeviceInformationRecord* out);
bool ParseSoftwareInformation(const QByteArray& record, QString* text);
// The indexes of the first `count` entries; false when the count does not fit the buffer.
bool ParseDeviceList(const QByteArray& entries, quint32 count, QList<quint8>* indexes);
// Up to `count` records stepping by their size words; stops at the first refused record.
QList<NspRecord> ParseNspList(const QByteArray& list, quint32 count);

// UTF-16 text of a fixed field, up to its first NUL.
QString ReadBoundedUtf16(const QByteArray& record, int offset, int fieldBytes);
// 8-bit text of a fixed field, up to its first NUL.
QString ReadBoundedLatin1(const QByteArray& record, int offset, int fieldBytes);
quint32 ReadU32(const QByteArray& bytes, int offset);
quint64 ReadU64(const QByteArray& bytes, int offset);
quint16 ReadU16(const QByteArray& bytes, int offset);

}
}
}
