// Prints what the IP helper answers for one MAC address, as a process started under a root sees it.
// Usage: TestAdapterLookup <root> <mac>
#include "Network/IpHelper.h"

#include "Platform/Paths.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Platform::Paths::SetRoot(QString::fromLocal8Bit(argv[1]));
    const QString mac = QString::fromLocal8Bit(argv[2]);
    qint64 received = -1, sent = -1;
    bool traffic = Tovik::Network::IpHelper::TryRetrieveTraffic(mac, received, sent);
    std::printf("%s|%s|%s|%lld|%lld\n", qPrintable(Tovik::Network::IpHelper::RetrieveAdapterName(mac)),
        qPrintable(Tovik::Network::IpHelper::RetrieveDefaultGateway(mac)), traffic ? "up" : "none",
        static_cast<long long>(received), static_cast<long long>(sent));
    return 0;
}
