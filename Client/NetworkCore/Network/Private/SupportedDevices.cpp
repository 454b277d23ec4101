#include "Network/Private/SupportedDevices.h"

#include "System/Environment.h"

#include <QDir>

namespace Tovik {
namespace Network {
namespace Private {

namespace {

SupportedDeviceInfo Row(DEVICE_MODEL model, const QStringList& prefixes, const QString& modemName,
    const QString& atPortName, const QStringList& adapters)
{
    SupportedDeviceInfo row;
    row.model = model;
    row.hardwareIdPrefixes = prefixes;
    row.modemNamePattern = QRegExp(modemName, Qt::CaseInsensitive);
    row.atPortNamePattern = QRegExp(atPortName, Qt::CaseInsensitive);
    row.ethernetAdapterNames = adapters;
    return row;
}

QList<SupportedDeviceInfo> CreateSupportedDevices()
{
    QList<SupportedDeviceInfo> rows;
    rows << Row(DEVICE_MODEL_Huawei,
        {QStringLiteral("USB\\VID_12d1&PID_10"), QStringLiteral("USB\\VID_12d1&PID_14"),
            QStringLiteral("USB\\VID_12d1&PID_15"), QStringLiteral("USB\\VID_12d1&PID_16"),
            QStringLiteral("USB\\VID_12d1&PID_1c"), QStringLiteral("USB\\VID_12d1&PID_1e")},
        QStringLiteral("^HUAWEI Mobile Connect"), QStringLiteral("HUAWEI Mobile Connect - .*PC UI Interface"), {});
    rows << Row(DEVICE_MODEL_Dravo,
        {QStringLiteral("USB\\VID_f9d2&PID_0031"), QStringLiteral("USB\\VID_f9d2&PID_2000"),
            QStringLiteral("USB\\VID_f9d2&PID_2002")},
        QStringLiteral("^Dravo Proprietary USB Modem"), QStringLiteral("Dravo NMEA Device"), {});
    // The modem calls itself "... HSPA+ Modem": the plus is literal (and optional, as the name
    // was once matched without it).
    rows << Row(DEVICE_MODEL_DravoIcera, {QStringLiteral("USB\\VID_f9d2&PID_1217")},
        QStringLiteral("^Dravo Mobile Connect HSPA\\+? Modem"), QStringLiteral("Dravo Mobile Connect AT Port"), {});
    rows << Row(DEVICE_MODEL_PelkoWqKavo,
        {QStringLiteral("USB\\VID_0408&PID_ea40"), QStringLiteral("USB\\VID_0408&PID_ea41")},
        QStringLiteral("^PELKO Modem 3G 4G LTE Modem"), QStringLiteral("PELKO Modem 3G 4G LTE AP Control"),
        {QStringLiteral("PELKO Modem 3G 4G LTE Ethernet Adapter")});
    rows << Row(DEVICE_MODEL_LunetraWqKavo, {QStringLiteral("USB\\VID_0408&PID_ea42")},
        QStringLiteral("^Lunetra Mobile Modem"), QStringLiteral("Lunetra Mobile AP Control"),
        {QStringLiteral("Lunetra Mobile Ethernet Adapter")});
    rows << Row(DEVICE_MODEL_ArvelleLteBrisk, {QStringLiteral("USB\\VID_fbbb&PID_011e")},
        QStringLiteral("^Modem Interface"), QStringLiteral("Application2 interface"),
        {QStringLiteral("ArvelleLteNet Wireless Ethernet Adapter")});
    rows << Row(DEVICE_MODEL_ArvelleBrisk, {QStringLiteral("USB\\VID_fbbb&PID_0017")}, QStringLiteral("^3GModem port"),
        QStringLiteral("Application4 port"), {QStringLiteral("ArvelleNet Wireless Ethernet Adapter")});
    rows << Row(DEVICE_MODEL_ArvelleBrisk, {QStringLiteral("USB\\VID_fbbb&PID_00B7")}, QStringLiteral("^3GModem port"),
        QStringLiteral("Application4 port"), {QStringLiteral("ArvelleNet Wireless Ethernet Adapter")});
    return rows;
}

// Built when the library loads, before any device exists.
const QList<SupportedDeviceInfo> comPortDevices = CreateSupportedDevices();

}

QList<SupportedDeviceInfo> SupportedDevices::GetComPortDevices() { return comPortDevices; }

QStringList SupportedDevices::GetHardwareIdPrefixes(const QSet<DEVICE_MODEL>& enabledModels)
{
    QStringList prefixes;
    for (const SupportedDeviceInfo& row : comPortDevices) {
        if (enabledModels.contains(row.model))
            prefixes += row.hardwareIdPrefixes;
    }
    return prefixes;
}

QStringList SupportedDevices::GetDatacardProcessNames()
{
    return {QStringLiteral("DataCard_Setup.exe"), QStringLiteral("DataCard_Setup64.exe"),
        QStringLiteral("DCService.exe"), QStringLiteral("DCSHelper.exe")};
}

QFileInfo SupportedDevices::GetDatacardServiceDir()
{
    return QFileInfo(
        QDir(System::Environment::GetGlobalApplicationDataDirectory()).filePath(QStringLiteral("DatacardService")));
}

QRegExp SupportedDevices::GetVirtualAdapterPattern()
{
    return QRegExp(QStringLiteral("vmware|virtual|cisco|shrew|tap-win32"), Qt::CaseInsensitive);
}

QStringList SupportedDevices::GetHttpDeviceHardwareIdPrefixes()
{
    return {QStringLiteral("USB\\VID_1076&"), QStringLiteral("USB\\VID_216F&PID_0044")};
}

QStringList SupportedDevices::GetDravoApiDeviceIds()
{
    return {QStringLiteral("USB\\VID_F9D2&PID_1225"), QStringLiteral("USB\\VID_F9D2&PID_1403")};
}

QString SupportedDevices::GetHttpReplyOk() { return QStringLiteral("OK"); }
QString SupportedDevices::GetNumberFormat() { return QStringLiteral("%000000000"); }
QString SupportedDevices::GetSamsungNetworkName() { return QStringLiteral("Pelko"); }

System::HttpTimeouts SupportedDevices::GetShortHttpTimeouts() { return System::HttpTimeouts(1000, 1000, 1000, 1000); }
System::HttpTimeouts SupportedDevices::GetNormalHttpTimeouts() { return System::HttpTimeouts(3000, 3000, 3000, 3000); }
System::HttpTimeouts SupportedDevices::GetLongHttpTimeouts()
{
    return System::HttpTimeouts(10000, 10000, 10000, 10000);
}
System::HttpTimeouts SupportedDevices::GetNetworkSearchHttpTimeouts()
{
    return System::HttpTimeouts(10000, 10000, 10000, 180000);
}

}
}
}
