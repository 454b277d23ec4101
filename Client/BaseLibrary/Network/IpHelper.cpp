/*
 * Finds a network adapter in a fresh system list and reads its traffic, addresses, names or state.
 * Most public methods reject an empty key, then go through TryFindIpAdapterAddresses and pick one
 * field of the adapter it copies out. RetrieveDefaultGateway walks the list itself because it has
 * an extra condition. Nothing is kept between calls, so two calls in a row can see different
 * adapters. Failure shows as false or an empty text.
 */
#include "Network/IpHelper.h"

#include "System/Logger.h"
#include "System/Type.h"

#include "Platform/Network.h"

#include <QHostAddress>

namespace Tovik {
namespace Network {

namespace {

// Bit 32 of the lookup flags. It is set in 46 (32 + 14) and not in 14, which is the difference
// between the two flag constants of the class.
const unsigned kSkipFriendlyName = 0x20;

QString MacText(const QByteArray& address, QString (*format)(const unsigned char*))
{
    // The formatter reads exactly six bytes, so another length gives an empty text. An empty text
    // never equals the MAC address searched for, as callers compare only with one that is not
    // empty.
    if (address.size() != 6)
        return QString();
    return format(reinterpret_cast<const unsigned char*>(address.constData()));
}

}

// Needs six readable bytes. Each arg() call fills the lowest numbered marker left, so the bytes
// land in order, padded to two digits: 0, 26, 43 begins "00:1A:2B".
QString IpHelper::FormatMacAddress(const unsigned char* bytes)
{
    QString text = QStringLiteral("%0:%1:%2:%3:%4:%5");
    for (int i = 0; i < 6; ++i)
        text = text.arg(bytes[i], 2, 16, QLatin1Char('0'));
    return text.toUpper();
}

// An adapter matches if any one of the given criteria fits, not all of them. Empty texts and index
// 0 mean that a criterion is not used. The result is written only when the method returns true.
bool IpHelper::TryFindIpAdapterAddresses(const QString& macAddress, const QString& adapterId,
    const QString& description, unsigned int interfaceIndex, unsigned flags, Platform::NetworkAdapter& result)
{
    // Without a criterion nothing could match, so the system is not asked for its list.
    if (macAddress.isEmpty() && adapterId.isEmpty() && description.isEmpty() && interfaceIndex == 0)
        return false;
    std::vector<Platform::NetworkAdapter> adapters;
    int error = 0;
    if (!Platform::Network::ListAdapters(adapters, &error)) {
        TOVIK_LOG_ERROR("GetAdaptersAddresses() failed. Error code: " << error);
        return false;
    }
    bool found = false;
    for (Platform::NetworkAdapter& adapter : adapters) {
        // The list is a local copy, so the name can be cleared in place; the description search
        // below then sees only the adapter's description.
        if (flags & kSkipFriendlyName)
            adapter.friendlyName.clear();
        // The MAC address must be equal including case, hence upper case. Description and friendly
        // name match by prefix and the id by any part of it, all ignoring case, so a short text
        // can match several adapters.
        bool matches = (!macAddress.isEmpty() && MacText(adapter.physicalAddress, &FormatMacAddress) == macAddress)
            || (!description.isEmpty()
                && (adapter.description.startsWith(description, Qt::CaseInsensitive)
                    || adapter.friendlyName.startsWith(description, Qt::CaseInsensitive)))
            || (!adapterId.isEmpty() && adapter.id.contains(adapterId, Qt::CaseInsensitive))
            || (interfaceIndex != 0 && adapter.index == interfaceIndex);
        if (!matches)
            continue;
        // A second match is logged, but the first adapter in the list stays the result and the
        // method still returns true.
        if (found) {
            TOVIK_LOG_ERROR(System::Type::GetShortName<IpHelper>()
                << ": Duplicate when matching the specified criteria (macAddress = " << macAddress
                << ", adapterId = " << adapterId << ", description = " << description << ")");
            break;
        }
        result = adapter;
        found = true;
    }
    return found;
}

// Both outputs are left untouched on failure. An adapter that is found but not up counts as a
// failure.
bool IpHelper::TryFindTraffic(const QString& macAddress, const QString& adapterId, qint64& received, qint64& sent)
{
    if (!Platform::Network::IsAvailable())
        return false;
    Platform::NetworkAdapter adapter;
    if (!TryFindIpAdapterAddresses(macAddress, adapterId, QString(), 0, FLAGS_SKIP_ADDRESSES, adapter) || !adapter.up)
        return false;
    Platform::NetworkAdapter counters;
    int error = 0;
    // Decides which pair of counters is valid below, as well as the name used in the log.
    bool wide = Platform::Network::Has64BitCounters();
    if (!Platform::Network::ReadCounters(adapter.index, counters, &error)) {
        if (wide)
            TOVIK_LOG_ERROR("GetIfEntry2() failed. Error code: " << error);
        else
            TOVIK_LOG_ERROR("GetIfEntry() failed. Error code: " << error);
        return false;
    }
    // Both branches are brought to quint64 first, so the choice has one type before it becomes
    // signed.
    received = static_cast<qint64>(wide ? counters.received64 : static_cast<quint64>(counters.received32));
    sent = static_cast<qint64>(wide ? counters.sent64 : static_cast<quint64>(counters.sent32));
    return true;
}

bool IpHelper::TryRetrieveTraffic(const QString& macAddress, qint64& received, qint64& sent)
{
    // The check on the key comes first, so an empty MAC address never reaches the search.
    return !macAddress.isEmpty() && TryFindTraffic(macAddress, QString(), received, sent);
}

bool IpHelper::TryRetrieveTrafficByAdapterId(const QString& adapterId, qint64& received, qint64& sent)
{
    return !adapterId.isEmpty() && TryFindTraffic(QString(), adapterId, received, sent);
}

// Each output pointer may be null if the caller does not want that value. The result tells whether
// the MAC address or the description was stored; the driver version does not count towards it.
bool IpHelper::RetrieveAdapterInfoByAdapterId(
    const QString& adapterId, QString* macAddress, QString* driverVersion, QString*, QString* description, QString*)
{
    if (adapterId.isEmpty())
        return false;
    bool written = false;
    Platform::NetworkAdapter adapter;
    if (TryFindIpAdapterAddresses(QString(), adapterId, QString(), 0, FLAGS_SKIP_ADDRESSES_AND_NAMES, adapter)) {
        // Checking the length here keeps the caller's text from being replaced by the empty one
        // that MacText gives for other lengths.
        if (macAddress && adapter.physicalAddress.size() == 6) {
            *macAddress = MacText(adapter.physicalAddress, &FormatMacAddress);
            written = true;
        }
        if (description) {
            *description = adapter.description;
            written = true;
        }
    }
    // Looked up by id independently of the search above, so a version can be stored even when no
    // adapter matched. An empty version leaves the caller's text alone.
    if (driverVersion) {
        QString version = Platform::Network::DriverVersion(adapterId);
        if (!version.isEmpty())
            *driverVersion = version;
    }
    return written;
}

// False means either that the adapter is not up or that it was not found.
bool IpHelper::RetrieveConnectionStatusByAdapterId(const QString& adapterId)
{
    Platform::NetworkAdapter adapter;
    return !adapterId.isEmpty()
        && TryFindIpAdapterAddresses(QString(), adapterId, QString(), 0, FLAGS_SKIP_ADDRESSES_AND_NAMES, adapter)
        && adapter.up;
}

// The name is matched as a prefix of the description or the friendly name, so the flags must not
// skip friendly names here.
QString IpHelper::RetrieveAdapterIdByAdapterName(const QString& name)
{
    Platform::NetworkAdapter adapter;
    if (name.isEmpty() || !TryFindIpAdapterAddresses(QString(), QString(), name, 0, FLAGS_SKIP_ADDRESSES, adapter))
        return QString();
    return adapter.id;
}

QString IpHelper::RetrieveAdapterName(const QString& macAddress)
{
    if (macAddress.isEmpty())
        return QString();
    Platform::NetworkAdapter adapter;
    if (!TryFindIpAdapterAddresses(macAddress, QString(), QString(), 0, FLAGS_SKIP_ADDRESSES_AND_NAMES, adapter)) {
        TOVIK_LOG_ERROR("Cannot retrieve adapter name for device with MAC: " << macAddress);
        return QString();
    }
    // This is the adapter's description, not its friendly name, which the flags have cleared.
    return adapter.description;
}

// Shared by the two public address methods, which check the key before the call and log the
// failure after it.
QString IpHelper::FindIpAddress(const QString& macAddress, const QString& adapterId)
{
    Platform::NetworkAdapter adapter;
    if (!TryFindIpAdapterAddresses(macAddress, adapterId, QString(), 0, FLAGS_SKIP_ADDRESSES, adapter)
        || adapter.ipv4Addresses.isEmpty())
        return QString();
    // An adapter can have several IPv4 addresses; the first one listed is taken.
    QString address = adapter.ipv4Addresses.first();
    TOVIK_LOG_INFO(System::Type::GetShortName<IpHelper>() << ": IP: " << address);
    return address;
}

QString IpHelper::RetrieveIpAddress(const QString& macAddress)
{
    if (macAddress.isEmpty())
        return QString();
    QString address = FindIpAddress(macAddress, QString());
    if (address.isEmpty())
        TOVIK_LOG_ERROR("Cannot retrieve IP address for device with MAC: " << macAddress);
    return address;
}

QString IpHelper::RetrieveIpAddressByAdapterId(const QString& adapterId)
{
    if (adapterId.isEmpty())
        return QString();
    QString address = FindIpAddress(QString(), adapterId);
    if (address.isEmpty())
        TOVIK_LOG_ERROR("Cannot retrieve IP address for device with adapter ID: " << adapterId);
    return address;
}

QString IpHelper::RetrieveDefaultGateway(const QString& macAddress)
{
    if (macAddress.isEmpty())
        return QString();
    std::vector<Platform::NetworkAdapter> adapters;
    int error = 0;
    if (!Platform::Network::ListAdapters(adapters, &error)) {
        TOVIK_LOG_ERROR("GetAdaptersInfo() failed. Error code: " << error);
        return QString();
    }
    for (const Platform::NetworkAdapter& adapter : adapters) {
        // Adapters without a gateway are passed over, so if two share a MAC address the search
        // goes on to the one that has a gateway.
        if (!adapter.gateway.isEmpty() && MacText(adapter.physicalAddress, &FormatMacAddress) == macAddress) {
            TOVIK_LOG_INFO(System::Type::GetShortName<IpHelper>() << ": Gateway: " << adapter.gateway);
            return adapter.gateway;
        }
    }
    TOVIK_LOG_ERROR("Cannot retrieve Default Gateway address for device with MAC: " << macAddress);
    return QString();
}

// Does nothing, and says nothing to the caller, if the MAC address is empty or matches no adapter.
void IpHelper::RefreshIpAddress(const QString& macAddress)
{
    Platform::NetworkAdapter adapter;
    if (!macAddress.isEmpty()
        && TryFindIpAdapterAddresses(macAddress, QString(), QString(), 0, FLAGS_SKIP_ADDRESSES_AND_NAMES, adapter))
        Platform::Network::RenewAddress(adapter.index);
}

QString IpHelper::RetrieveAdapterIdByInterfaceIndex(unsigned int interfaceIndex)
{
    Platform::NetworkAdapter adapter;
    // Index 0 stands for an unused criterion in the search, so it cannot name an adapter.
    if (interfaceIndex == 0
        || !TryFindIpAdapterAddresses(QString(), QString(), QString(), interfaceIndex, FLAGS_SKIP_ADDRESSES, adapter))
        return QString();
    return adapter.id;
}

// Asks the system which interface it would use to reach the host and returns that adapter's id.
// Host names are not resolved here.
QString IpHelper::RetrieveAdapterIdForTargetHost(const QString& host)
{
    QHostAddress parsed;
    const quint32 address = parsed.setAddress(host) && parsed.protocol() == QAbstractSocket::IPv4Protocol
        ? parsed.toIPv4Address()
        : 0xFFFFFFFFu;
    unsigned index = 0;
    if (!Platform::Network::BestInterface(address, index, nullptr))
        return QString();
    return RetrieveAdapterIdByInterfaceIndex(index);
}

}
}
