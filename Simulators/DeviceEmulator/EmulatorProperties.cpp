/*
 * Holds the table of default properties and the conversions between typed values and console text.
 * Each entry couples a name with a ValueType and a QVariant, and ParseValue and FormatValue choose
 * their branch by that same ValueType, so the type and the variant of an entry must agree. The
 * small helpers guarantee this for single values; the two list entries are spelled out in place.
 * Nothing here keeps state: DefaultProperties builds a new vector on each call, and the
 * conversions depend on their arguments alone.
 */
#include "EmulatorProperties.h"

namespace DeviceEmulatorSimulator {

namespace {

// The helpers fill Property by position (name, type, value, pushRank), so a change in the order of
// its fields must be followed here. Rank 0, the default, marks a plain value.
Property Text(const char* name, const QString& value, int rank = 0)
{
    return {QString::fromLatin1(name), ValueType::Text, value, rank};
}

// Flags and enumerations are stored as their number: 2 | 4 | 8 for SupportedNetworkTechnologies
// becomes 14.
Property Int(const char* name, int value, int rank = 0)
{
    return {QString::fromLatin1(name), ValueType::Int, value, rank};
}

// Takes no rank, as the doubles in the table are plain settings of rank 0.
Property Double(const char* name, double value) { return {QString::fromLatin1(name), ValueType::Double, value, 0}; }

Property Bool(const char* name, bool value, int rank = 0)
{
    return {QString::fromLatin1(name), ValueType::Bool, value, rank};
}

}

// Entries stand in ascending rank, and a new one belongs in the block of its rank. A value the
// devices act on needs rank 1 or more, or it loses the promise that the settings it relies on came
// first, as ConnectingSucceeds relies on ConnectingDuration. The type given here also decides
// which text ParseValue accepts for the property.
QVector<Property> DefaultProperties()
{
    // Rank 1: values that drive the state; rank 2: presence, pushed last.
    return {
        // The modem: what it is.
        Int("DeviceModel", 0),
        Text("DriverVersion", QStringLiteral("1.0.0")),
        Text("ModelName", QStringLiteral("Emulated Modem")),
        Text("FirmwareVersion", QStringLiteral("11.608.01.00")),
        Text("MacAddress", QStringLiteral("02:00:00:00:00:01")),
        Text("Imei", QStringLiteral("356938035643809")),
        Text("Iccid", QStringLiteral("8970199000000000001")),
        Text("Imsi", QStringLiteral("250990000000001")),
        Text("WebGuiUrl", QString()),
        {QStringLiteral("SupportedConnectingPhases"), ValueType::TextList,
            QStringList{QStringLiteral("Initiating"), QStringLiteral("Registration"), QStringLiteral("Auth")}, 0},
        Int("SupportedNetworkTechnologies", 2 | 4 | 8),
        Bool("SupportsReadyToConnect", true),
        Bool("SupportsManualScan", true),
        Bool("SupportsLed", true),
        Bool("SupportsTurnOff", true),
        Bool("SupportsFirmwareUpdate", true),
        Bool("Supports3gpp", true),
        Bool("SupportsBattery", false),
        Bool("SupportsSignalThresholdLimitation", false),
        Bool("SupportsExclusiveDevices", false),
        // The network.
        Int("TurningOnDuration", 2),
        Int("TurningOffDuration", 1),
        Int("ScanningDuration", 2),
        Int("NoNetworkDuration", 10),
        Int("ConnectionMode", 11),
        Text("NetworkName", QStringLiteral("Emulated Operator")),
        Int("NetworkId", 25099),
        Text("BaseStationId", QStringLiteral("1A2B")),
        Int("SignalQuality", 20),
        Int("SignalStrength", -70),
        Double("ReferenceSignalQuality", -8.5),
        Int("ReferenceSignalStrength", -95),
        Double("TransmitPower", 10.0),
        Int("CenterFrequency", 1800),
        Int("ConnectingDuration", 3),
        Int("LastConnectingPhaseIndex", 0),
        Int("ObtainingIpDuration", 1),
        Text("DefaultGateway", QStringLiteral("10.64.64.1")),
        Int("DownloadSpeed", 20000000),
        Int("UploadSpeed", 5000000),
        Int("RegistrationStatus", 0),
        // The SIM.
        Text("Puk", QStringLiteral("12345678")),
        Text("UnlockCode", QStringLiteral("1234")),
        // Messages.
        Int("SmsSendingDuration", 2),
        Bool("SmsSendingSucceeds", true),
        Int("SmsDeliveringDuration", 3),
        Bool("SmsDeliveringSucceeds", true),
        Int("UssdSendingDuration", 1),
        Int("UssdSendingResult", 0),
        Int("IncomingUssdAnswerEncoding", 15),
        Text("IncomingUssdAnswer", QStringLiteral("Your balance is 100.00")),
        // Firmware update.
        Int("FirmwareDownloadingDuration", 5),
        Bool("FirmwareDownloadingSucceeds", true),
        Int("FirmwareInstallingDuration", 10),
        Bool("FirmwareInstallingSucceeds", true),
        // Manual network selection: "<operator id>:<home|available|forbidden>:<name>".
        {QStringLiteral("NetworkList"), ValueType::TextList,
            QStringList{QStringLiteral("25099:home:Emulated Operator"),
                QStringLiteral("25001:forbidden:Barred Operator"),
                QStringLiteral("25002:available:Neighbour Operator")},
            0},
        Int("NetworkListResult", 0),
        Int("NetworkListDuration", 2),
        Int("NetworkSelectionDuration", 2),
        // The Wi-Fi adapter.
        Text("WifiMacAddress", QStringLiteral("02:00:00:00:00:02")),
        Bool("SupportsWifiTurningOff", true),
        Int("WifiTurningOnDuration", 1),
        Int("WifiTurningOffDuration", 1),
        Text("AvailableWifiNetworks", QStringLiteral("EmulatedNet,Guest")),
        Int("WifiSignalStrength", -55),
        Text("WifiBssid", QStringLiteral("02:00:00:00:10:01")),
        Text("WifiNetworkName", QStringLiteral("EmulatedNet")),
        Int("WifiDownloadSpeed", 50000000),
        Int("WifiUploadSpeed", 10000000),
        // What the devices act on at once.
        Bool("HardwareOff", false, 1),
        Bool("SimCardAbsent", false, 1),
        Bool("SimCardLocked", false, 1),
        Bool("NetworkAvailable", true, 1),
        Bool("ConnectingSucceeds", true, 1),
        Text("IpAddress", QStringLiteral("10.64.64.64"), 1),
        Bool("FirmwareUpdateAvailable", false, 1),
        Bool("BatteryDischarging", false, 1),
        Int("BatteryLevel", 100, 1),
        Bool("WifiHardwareOff", false, 1),
        Bool("WifiNetworkAvailable", true, 1),
        Bool("WifiConnected", false, 1),
        Text("WifiIpAddress", QStringLiteral("192.168.1.20"), 1),
        Bool("DeviceAvailable", true, 2),
        Bool("WifiDeviceAvailable", true, 2),
    };
}

// None of these names occurs in DefaultProperties, so an event and a property cannot be confused
// by name.
QStringList EventNames()
{
    return {QStringLiteral("DoHardReset"), QStringLiteral("UssdReceived"), QStringLiteral("SmsReceived"),
        QStringLiteral("RawSmsPduReceived")};
}

// A number that fails to parse still overwrites *value, with 0, so the caller must check the
// result before using it. A refused bool leaves *value as it was.
bool ParseValue(ValueType type, const QString& text, QVariant* value)
{
    // Used by every type except Text, where leading and trailing spaces belong to the value.
    const QString trimmed = text.trimmed();
    bool ok = true;
    switch (type) {
    case ValueType::Text:
        *value = text;
        return true;
    // Base 0 lets the prefix choose the base: "25" gives 25, "0x1F" gives 31 and "010" is octal,
    // giving 8. Empty text, trailing letters and numbers beyond 32 bits are refused.
    case ValueType::Int:
        *value = trimmed.toInt(&ok, 0);
        return ok;
    case ValueType::Double:
        *value = trimmed.toDouble(&ok);
        return ok;
    case ValueType::Bool: {
        // Case is ignored, so "On" and "YES" are true. A word in neither list is refused rather
        // than taken as false.
        const QString lower = trimmed.toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("on")
            || lower == QLatin1String("yes")) {
            *value = true;
            return true;
        }
        if (lower == QLatin1String("false") || lower == QLatin1String("0") || lower == QLatin1String("off")
            || lower == QLatin1String("no")) {
            *value = false;
            return true;
        }
        return false;
    }
    // Only the ends of the whole text are trimmed: "a, b" gives "a" and " b", and "a,,b" keeps an
    // empty middle item. Empty text is handled apart because split would return one empty item
    // instead of an empty list.
    case ValueType::TextList:
        *value = trimmed.isEmpty() ? QStringList() : trimmed.split(QLatin1Char(','));
        return true;
    }
    // Reached only when type holds a number outside the enumeration.
    return false;
}

// Gives text that ParseValue reads back, though not always the text typed: "on" comes back as
// "true" and "0x1F" as "31".
QString FormatValue(ValueType type, const QVariant& value)
{
    switch (type) {
    case ValueType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Once joined, a comma inside an item looks like a separator, so items must not contain one;
    // NetworkList separates its fields with colons.
    case ValueType::TextList:
        return value.toStringList().join(QLatin1Char(','));
    // The default format keeps six significant digits: 1234.5678 is shown as 1234.57.
    case ValueType::Double:
        return QString::number(value.toDouble());
    default:
        return value.toString();
    }
}

QString TypeName(ValueType type)
{
    switch (type) {
    case ValueType::Text:
        return QStringLiteral("text");
    case ValueType::Int:
        return QStringLiteral("int");
    case ValueType::Double:
        return QStringLiteral("double");
    case ValueType::Bool:
        return QStringLiteral("bool");
    case ValueType::TextList:
        return QStringLiteral("list");
    }
    return QString();
}

}
