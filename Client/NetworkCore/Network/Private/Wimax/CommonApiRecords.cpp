#include "Network/Private/Wimax/CommonApiRecords.h"

#include "Network/Device.h"

#include <QtEndian>

namespace Tovik {
namespace Network {
namespace Private {

namespace {

QString FromTable(const char* const* table, int size, int value)
{
    return value >= 0 && value < size ? QString::fromLatin1(table[value]) : QStringLiteral("unknown");
}

template <int N> QString FromTable(const char* const (&table)[N], int value) { return FromTable(table, N, value); }

bool HasSize(const QByteArray& record, int needed)
{
    if (record.size() < needed || record.size() < 4)
        return false;
    const quint32 declared = ReadU32(record, 0);
    return declared >= quint32(needed) && declared <= quint32(record.size());
}

}

quint16 ReadU16(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

quint32 ReadU32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

quint64 ReadU64(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint64>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

QString WIMAX_API_RET_ToString(int value)
{
    static const char* const texts[] = {"WIMAX_API_RET_FIRST_COMMON_ERROR", "WIMAX_API_RET_SUCCESS",
        "WIMAX_API_RET_FAILED", "WIMAX_API_RET_BUFFER_SIZE_TOO_SMALL", "WIMAX_API_RET_PERMISSION_DENIED",
        "WIMAX_API_RET_INVALID_DEVICE", "WIMAX_API_RET_INVALID_PARAMETER", "WIMAX_API_RET_ALREADY_CONNECTED",
        "WIMAX_API_RET_LINK_NOT_CONNECTED", "WIMAX_API_RET_NETWORK_PROHIBITED", "WIMAX_API_RET_DEVICE_MISSING",
        "WIMAX_API_RET_INVALID_PROFILE", "WIMAX_API_RET_ROAMING_NOT_ALLOWED", "WIMAX_API_RET_CONNECTION_IN_PROGRESS",
        "WIMAX_API_RET_LAST_COMMON_ERROR", "WIMAX_API_RET_INTEL_NO_RF"};
    return FromTable(texts, value);
}

QString WIMAX_API_STATUS_REASON_ToString(int value)
{
    static const char* const texts[] = {"WIMAX_API_STATUS_REASON_Normal",
        "WIMAX_API_STATUS_REASON_Fail_to_connect_to_NW", "WIMAX_API_STATUS_REASON_Fail_to_connect_Ranging",
        "WIMAX_API_STATUS_REASON_Fail_to_connect_SBC", "WIMAX_API_STATUS_REASON_Fail_to_connect_EAP_AUTH_Device",
        "WIMAX_API_STATUS_REASON_Fail_to_connect_EAP_AUTH_user",
        "WIMAX_API_STATUS_REASON_Fail_to_connect_3_Way_Handshake", "WIMAX_API_STATUS_REASON_Fail_to_connect_REG",
        "WIMAX_API_STATUS_REASON_Fail_to_connect_datapath"};
    return FromTable(texts, value);
}

QString WIMAX_API_CONNECTION_PROGRESS_INFO_ToString(int value)
{
    static const char* const texts[] = {"WIMAX_API_DEVICE_CONNECTION_PROGRESS_Ranging",
        "WIMAX_API_DEVICE_CONNECTION_PROGRESS_SBC", "WIMAX_API_DEVICE_CONNECTION_PROGRESS_EAP_authentication_Device",
        "WIMAX_API_DEVICE_CONNECTION_PROGRESS_EAP_authentication_User",
        "WIMAX_API_DEVICE_CONNECTION_PROGRESS_3_way_handshake", "WIMAX_API_DEVICE_CONNECTION_PROGRESS_Registration",
        "WIMAX_API_DEVICE_CONNECTION_PROGRESS_De_registration", "WIMAX_API_DEVICE_CONNECTION_PROGRESS_Registered"};
    return FromTable(texts, value);
}

QString WIMAX_API_NETWORK_CONNECTION_RESP_ToString(int value)
{
    static const char* const texts[] = {"WIMAX_API_CONNECTION_SUCCESS", "WIMAX_API_CONNECTION_FAILURE"};
    return FromTable(texts, value);
}

QString WIMAX_API_RF_STATE_ToString(int value)
{
    static const char* const texts[] = {"WIMAX_API_RF_ON", "WIMAX_API_RF_OFF"};
    return FromTable(texts, value);
}

QString WIMAX_API_CONNECTION_MODE_ToString(int value)
{
    static const char* const texts[] = {"WIMAX_API_CONNECTION_SEMI_MANUAL_SCAN_MANUAL_CONNECT",
        "WIMAX_API_CONNECTION_SEMI_MANUAL_SCAN_AUTO_CONNECT", "WIMAX_API_CONNECTION_AUTO_SCAN_MANUAL_CONNECT",
        "WIMAX_API_CONNECTION_AUTO_SCAN_AUTO_CONNECT", "WIMAX_API_CONNECTION_MANUAL_SCAN_MANUAL_CONNECT"};
    return FromTable(texts, value);
}

QString WIMAX_API_COEXISTENCE_MODE_ToString(int value)
{
    static const char* const texts[] = {"MODE_XOR", "MODE_CM"};
    return FromTable(texts, value);
}

QString ConnectingPhaseOfProgress(int progress)
{
    switch (progress) {
    case 0:
        return Device::CONNECTING_PHASE_Ranging;
    case 1:
        return Device::CONNECTING_PHASE_SBC;
    case 2:
    case 3:
    case 4:
        return Device::CONNECTING_PHASE_Auth;
    case 5:
        return Device::CONNECTING_PHASE_Registration;
    default:
        return Device::CONNECTING_PHASE_Unknown;
    }
}

// The reasons from 2 to 7 name the failed step in the order of the progress steps; 8 is the data path after them.
QString ConnectingPhaseOfReason(int reason)
{
    if (reason == 8)
        return Device::CONNECTING_PHASE_DSx;
    return reason >= 2 ? ConnectingPhaseOfProgress(reason - 2) : Device::CONNECTING_PHASE_Unknown;
}

QByteArray MakeCommonApiRecord(int size)
{
    QByteArray record(size, '\0');
    qToLittleEndian<quint32>(quint32(size), reinterpret_cast<uchar*>(record.data()));
    return record;
}

QString ReadBoundedUtf16(const QByteArray& record, int offset, int fieldBytes)
{
    if (offset < 0 || offset >= record.size())
        return QString();
    const int bytes = qMin(fieldBytes, record.size() - offset) & ~1;
    QString text;
    for (int i = 0; i < bytes; i += 2) {
        const quint16 unit = ReadU16(record, offset + i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

QString ReadBoundedLatin1(const QByteArray& record, int offset, int fieldBytes)
{
    if (offset < 0 || offset >= record.size())
        return QString();
    const QByteArray field = record.mid(offset, qMin(fieldBytes, record.size() - offset));
    const int end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

bool ParseLinkStatus(const QByteArray& record, LinkStatusRecord* out)
{
    if (!HasSize(record, CommonApiRecordSize::LinkStatus))
        return false;
    out->centerFrequency = ReadU32(record, 4);
    out->rssi = quint8(record[8]);
    out->cinr = quint8(record[9]);
    out->transmitPower = quint8(record[10]);
    for (int i = 0; i < 6; ++i)
        out->baseStationId[i] = uchar(record[11 + i]);
    return true;
}

bool ParseConnectionStatistics(const QByteArray& record, quint64* received, quint64* sent)
{
    if (!HasSize(record, CommonApiRecordSize::ConnectionStatistics))
        return false;
    *received = ReadU64(record, 4);
    *sent = ReadU64(record, 12);
    return true;
}

bool ParseConnectedNsp(const QByteArray& record, QString* name, quint32* networkId)
{
    if (!HasSize(record, CommonApiRecordSize::ConnectedNsp))
        return false;
    *name = ReadBoundedUtf16(record, 4, 516);
    *networkId = ReadU32(record, 520);
    return true;
}

bool ParseDeviceInformation(const QByteArray& record, DeviceInformationRecord* out)
{
    if (!HasSize(record, CommonApiRecordSize::DeviceInformation))
        return false;
    out->hardwareName = ReadBoundedUtf16(record, 8, 512);
    out->hardwareVersion = ReadBoundedUtf16(record, 520, 512);
    out->softwareVersion = ReadBoundedUtf16(record, 1548, 512);
    for (int i = 0; i < 6; ++i)
        out->macAddress[i] = uchar(record[4116 + i]);
    return true;
}

bool ParseSoftwareInformation(const QByteArray& record, QString* text)
{
    if (!HasSize(record, CommonApiRecordSize::SoftwareInformation))
        return false;
    *text = ReadBoundedUtf16(record, 520, 512);
    return true;
}

bool ParseDeviceList(const QByteArray& entries, quint32 count, QList<quint8>* indexes)
{
    const int size = CommonApiRecordSize::DeviceListEntry;
    if (count > quint32(entries.size() / size))
        return false;
    indexes->clear();
    for (quint32 i = 0; i < count; ++i)
        indexes->append(quint8(entries[int(i) * size + 4]));
    return true;
}

QList<NspRecord> ParseNspList(const QByteArray& list, quint32 count)
{
    QList<NspRecord> records;
    int offset = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (list.size() - offset < 4)
            break;
        const quint32 size = ReadU32(list, offset);
        if (size < 270 || size > quint32(CommonApiRecordSize::MaxNsp) || size > quint32(list.size() - offset))
            break;
        const QByteArray record = list.mid(offset, int(size));
        NspRecord nsp;
        nsp.name = ReadBoundedUtf16(record, 4, 260);
        nsp.networkId = ReadU32(record, 264);
        nsp.rssi = quint8(record[268]);
        nsp.cinr = quint8(record[269]);
        records.append(nsp);
        offset += int(size);
    }
    return records;
}

}
}
}
