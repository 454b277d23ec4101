/*
 * Declares static lookups that answer one question about one adapter per call, with no state of
 * their own.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace Platform {
// Declared only, as the header uses it by reference; code that needs its fields has to include the
// platform header.
struct NetworkAdapter;
}

namespace Tovik {
namespace Network {

// Questions about the network adapter behind a device, asked of the system afresh each time.
// Adapters are found by MAC text ("00:1A:2B:3C:4D:5E", upper case), adapter id or description.
class IpHelper
{
public:
    // The outputs are set only when this returns true, which also requires the adapter to be up.
    static bool TryRetrieveTraffic(const QString& macAddress, qint64& received, qint64& sent);
    static bool TryRetrieveTrafficByAdapterId(const QString& adapterId, qint64& received, qint64& sent);
    // The third and fifth outputs are never written.
    static bool RetrieveAdapterInfoByAdapterId(const QString& adapterId, QString* macAddress, QString* driverVersion,
        QString* unused1, QString* description, QString* unused2);
    static bool RetrieveConnectionStatusByAdapterId(const QString& adapterId);
    // Takes the beginning of a description or friendly name, in any case.
    static QString RetrieveAdapterIdByAdapterName(const QString& name);
    static QString RetrieveAdapterName(const QString& macAddress);
    static QString RetrieveIpAddress(const QString& macAddress);
    static QString RetrieveIpAddressByAdapterId(const QString& adapterId);
    // Considers only adapters that have a gateway.
    static QString RetrieveDefaultGateway(const QString& macAddress);
    static void RefreshIpAddress(const QString& macAddress);
    static QString RetrieveAdapterIdByInterfaceIndex(unsigned int interfaceIndex);
    // Expects an IPv4 address as text.
    static QString RetrieveAdapterIdForTargetHost(const QString& host);

private:
    static const unsigned FLAGS_SKIP_ADDRESSES = 14;
    // The value above plus 32, the bit that makes the search drop friendly names. Use it only
    // where no search by friendly name is needed.
    static const unsigned FLAGS_SKIP_ADDRESSES_AND_NAMES = 46;

    static QString FormatMacAddress(const unsigned char* bytes);
    // The common search: unused criteria are passed empty or as 0, and one fitting criterion is
    // enough.
    static bool TryFindIpAdapterAddresses(const QString& macAddress, const QString& adapterId,
        const QString& description, unsigned int interfaceIndex, unsigned flags, Platform::NetworkAdapter& result);
    static bool TryFindTraffic(const QString& macAddress, const QString& adapterId, qint64& received, qint64& sent);
    static QString FindIpAddress(const QString& macAddress, const QString& adapterId);
};

}
}
