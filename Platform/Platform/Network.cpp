#include "Platform/Network.h"

#include "Platform/Paths.h"

#include "lunetra_adapter_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <ifaddrs.h>
#include <linux/errqueue.h>
#include <linux/ethtool.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <resolv.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace Platform {

namespace {

std::mutex simLock;
std::unique_ptr<SimulatedNetwork> simulated;
std::vector<unsigned> renewals;
bool backEndChosen = false;
bool fromFile = false;

void ConvertJsonTable();

bool Simulated(SimulatedNetwork* copy)
{
    std::lock_guard<std::mutex> guard(simLock);
    if (!backEndChosen) {
        ConvertJsonTable();
        fromFile = QFile::exists(Network::SimulatedTableFile());
        backEndChosen = true;
    }
    if (!simulated && fromFile) {
        SimulatedNetwork table;
        if (!Network::ReadSimulatedTable(Network::SimulatedTableFile(), table))
            table.listError = EIO;
        if (copy)
            *copy = table;
        return true;
    }
    if (!simulated)
        return false;
    if (copy)
        *copy = *simulated;
    return true;
}

uint32_t HostOrderAddress(const QJsonValue& value)
{
    in_addr a;
    if (::inet_pton(AF_INET, value.toString().toLatin1().constData(), &a) != 1)
        return 0;
    return ntohl(a.s_addr);
}

QByteArray ReadSysFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll().trimmed();
}

QString SysNet(const QString& name, const QString& leaf)
{
    return QStringLiteral("/sys/class/net/") + name + QLatin1Char('/') + leaf;
}

// The USB product name for modems, else the driver's name, else the interface name.
QString DescribeInterface(const QString& name)
{
    QByteArray product = ReadSysFile(SysNet(name, QStringLiteral("device/../product")));
    if (!product.isEmpty())
        return QString::fromUtf8(product);
    QByteArray usbInterface = ReadSysFile(SysNet(name, QStringLiteral("device/interface")));
    if (!usbInterface.isEmpty())
        return QString::fromUtf8(usbInterface);
    QFileInfo driver(SysNet(name, QStringLiteral("device/driver")));
    if (driver.isSymLink())
        return QFileInfo(driver.symLinkTarget()).fileName();
    return name;
}

QString InterfaceDriverVersion(const QString& name)
{
    QByteArray interface = name.toLocal8Bit();
    if (interface.size() >= IFNAMSIZ)
        return QString();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString();
    ethtool_drvinfo info;
    memset(&info, 0, sizeof(info));
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request;
    memset(&request, 0, sizeof(request));
    memcpy(request.ifr_name, interface.constData(), static_cast<size_t>(interface.size()));
    request.ifr_data = reinterpret_cast<char*>(&info);
    QString version;
    if (::ioctl(fd, SIOCETHTOOL, &request) == 0)
        version = QString::fromLatin1(info.version, static_cast<int>(strnlen(info.version, sizeof(info.version))));
    ::close(fd);
    return version;
}

QByteArray ReadProcRoute()
{
    QFile file(QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString Dotted(uint32_t hostOrder)
{
    in_addr a;
    a.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof(text));
    return QString::fromLatin1(text);
}

bool MachineAdapters(std::vector<NetworkAdapter>& adapters, int* error)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        if (error)
            *error = errno;
        return false;
    }
    std::map<QString, NetworkAdapter> byName;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        QString name = QString::fromLocal8Bit(entry->ifa_name);
        NetworkAdapter& adapter = byName[name];
        adapter.id = name;
        if (!entry->ifa_addr)
            continue;
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            auto* ll = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            adapter.index = static_cast<unsigned>(ll->sll_ifindex);
            if (!(entry->ifa_flags & IFF_LOOPBACK))
                adapter.physicalAddress = QByteArray(reinterpret_cast<const char*>(ll->sll_addr), ll->sll_halen);
            QByteArray state = ReadSysFile(SysNet(name, QStringLiteral("operstate")));
            bool running = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
            adapter.up = state == "up" || (state == "unknown" && running);
        } else if (entry->ifa_addr->sa_family == AF_INET) {
            auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            adapter.ipv4Addresses.append(Dotted(ntohl(in->sin_addr.s_addr)));
        }
    }
    ::freeifaddrs(list);

    for (auto& pair : byName) {
        NetworkAdapter& adapter = pair.second;
        if (adapter.index == 0)
            adapter.index = ::if_nametoindex(adapter.id.toLocal8Bit().constData());
        adapter.friendlyName = adapter.id;
        adapter.description = DescribeInterface(adapter.id);
        adapter.driverVersion = InterfaceDriverVersion(adapter.id);
    }
    std::vector<NetworkAdapter> unordered;
    for (auto& pair : byName)
        unordered.push_back(pair.second);
    for (const NetworkRoute& route : Network::ParseRouteTable(ReadProcRoute(), unordered)) {
        if (route.destination != 0 || route.mask != 0 || route.gateway == 0)
            continue;
        for (auto& pair : byName)
            if (pair.second.index == route.interfaceIndex && pair.second.gateway.isEmpty())
                pair.second.gateway = Dotted(route.gateway);
    }
    adapters.clear();
    for (auto& pair : byName)
        adapters.push_back(pair.second);
    std::sort(adapters.begin(), adapters.end(),
        [](const NetworkAdapter& a, const NetworkAdapter& b) { return a.index < b.index; });
    return true;
}

uint64_t ReadCounter(const QString& name, const char* leaf)
{
    return ReadSysFile(SysNet(name, QStringLiteral("statistics/") + QLatin1String(leaf))).toULongLong();
}

uint16_t Checksum(const unsigned char* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Asks the kernel which interface it would send to address on (every routing table counts).
int MachineRouteInterface(uint32_t address, unsigned& index)
{
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return errno;
    struct
    {
        nlmsghdr header;
        rtmsg route;
        char attributes[64];
    } request;
    memset(&request, 0, sizeof(request));
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;
    request.route.rtm_dst_len = 32;
    auto* destination =
        reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
    destination->rta_type = RTA_DST;
    destination->rta_len = RTA_LENGTH(4);
    uint32_t networkOrder = htonl(address);
    memcpy(RTA_DATA(destination), &networkOrder, 4);
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_LENGTH(4);
    if (::send(fd, &request, request.header.nlmsg_len, 0) < 0) {
        int code = errno;
        ::close(fd);
        return code;
    }
    alignas(nlmsghdr) char answer[8192];
    ssize_t length = ::recv(fd, answer, sizeof(answer), 0);
    int code = length < 0 ? errno : ENETUNREACH;
    ::close(fd);
    int left = static_cast<int>(length);
    for (auto* h = reinterpret_cast<nlmsghdr*>(answer); length > 0 && NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == NLMSG_ERROR) {
            auto* failure = static_cast<nlmsgerr*>(NLMSG_DATA(h));
            return failure->error != 0 ? -failure->error : ENETUNREACH;
        }
        if (h->nlmsg_type != RTM_NEWROUTE)
            continue;
        auto* route = static_cast<rtmsg*>(NLMSG_DATA(h));
        int attributesLeft = static_cast<int>(RTM_PAYLOAD(h));
        for (rtattr* a = RTM_RTA(route); RTA_OK(a, attributesLeft); a = RTA_NEXT(a, attributesLeft)) {
            if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int)) {
                int oif = 0;
                memcpy(&oif, RTA_DATA(a), sizeof(oif));
                index = static_cast<unsigned>(oif);
                return 0;
            }
        }
    }
    return code;
}

EchoStatus StatusOfIcmpError(int type, int code)
{
    if (type == ICMP_DEST_UNREACH && code == ICMP_NET_UNREACH)
        return EchoStatus::DestinationNetUnreachable;
    if (type == ICMP_DEST_UNREACH && code == ICMP_HOST_UNREACH)
        return EchoStatus::DestinationHostUnreachable;
    if (type == ICMP_TIME_EXCEEDED && code == ICMP_EXC_TTL)
        return EchoStatus::TtlExpiredTransit;
    return EchoStatus::GeneralFailure;
}

}

QString Network::SimulatedTableFile()
{
    return Paths::DevicesDir() + QStringLiteral("/") + QLatin1String(LUNETRA_ADAPTER_FILE);
}

namespace {

SimulatedNetwork FromCore(const lunetra_adapter_table& t)
{
    SimulatedNetwork table;
    table.available = t.available != 0;
    table.counters64 = t.counters64 != 0;
    table.dnsPort = static_cast<uint16_t>(t.dns_port);
    for (int i = 0; i < t.adapter_count; ++i) {
        const lunetra_adapter& c = t.adapters[i];
        NetworkAdapter a;
        a.index = c.index;
        a.id = QString::fromUtf8(c.id);
        a.hardwareId = QString::fromUtf8(c.hardware_id);
        a.description = QString::fromUtf8(c.description);
        a.friendlyName = QString::fromUtf8(c.friendly_name);
        a.physicalAddress =
            QByteArray(reinterpret_cast<const char*>(c.physical_address), static_cast<int>(c.physical_address_length));
        a.up = c.up != 0;
        for (int k = 0; k < c.ipv4_count; ++k)
            a.ipv4Addresses.append(QString::fromLatin1(c.ipv4[k]));
        a.gateway = QString::fromLatin1(c.gateway);
        a.received64 = c.received;
        a.sent64 = c.sent;
        a.received32 = static_cast<uint32_t>(a.received64);
        a.sent32 = static_cast<uint32_t>(a.sent64);
        a.driverVersion = QString::fromUtf8(c.driver_version);
        table.adapters.push_back(a);
    }
    for (int i = 0; i < t.route_count; ++i) {
        const lunetra_route& c = t.routes[i];
        table.routes.push_back({c.destination, c.mask, c.index, c.metric, c.gateway});
    }
    return table;
}

template <size_t N> bool Put(char (&field)[N], const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    if (static_cast<size_t>(utf8.size()) >= N || utf8.contains('\0'))
        return false;
    memcpy(field, utf8.constData(), static_cast<size_t>(utf8.size()) + 1);
    return true;
}

bool ToCore(const SimulatedNetwork& table, lunetra_adapter_table* t)
{
    lunetra_adapter_table_init(t);
    t->available = table.available;
    t->counters64 = table.counters64;
    t->dns_port = table.dnsPort;
    if (table.adapters.size() > LUNETRA_MAX_ADAPTERS || table.routes.size() > LUNETRA_MAX_ROUTES)
        return false;
    for (const NetworkAdapter& a : table.adapters) {
        lunetra_adapter& c = t->adapters[t->adapter_count++];
        c.index = a.index;
        c.up = a.up;
        c.received = a.received64;
        c.sent = a.sent64;
        if (!Put(c.id, a.id) || !Put(c.hardware_id, a.hardwareId) || !Put(c.description, a.description)
            || !Put(c.friendly_name, a.friendlyName) || !Put(c.gateway, a.gateway)
            || !Put(c.driver_version, a.driverVersion)
            || static_cast<size_t>(a.physicalAddress.size()) > sizeof c.physical_address
            || a.ipv4Addresses.size() > LUNETRA_MAX_IPV4)
            return false;
        memcpy(c.physical_address, a.physicalAddress.constData(), static_cast<size_t>(a.physicalAddress.size()));
        c.physical_address_length = static_cast<size_t>(a.physicalAddress.size());
        for (const QString& address : a.ipv4Addresses)
            if (!Put(c.ipv4[c.ipv4_count++], address))
                return false;
    }
    for (const NetworkRoute& r : table.routes)
        t->routes[t->route_count++] = {r.destination, r.mask, r.gateway, r.interfaceIndex, r.metric};
    return true;
}

// The table as the C++ side kept it before: JSON.
bool ReadJsonTable(const QString& path, SimulatedNetwork& table)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    QJsonObject root = document.object();
    table = SimulatedNetwork();
    table.available = root.value("available").toBool(true);
    table.counters64 = root.value("counters64").toBool(true);
    table.dnsPort = static_cast<uint16_t>(root.value("dnsPort").toInt(0));
    for (const QJsonValue& item : root.value("adapters").toArray()) {
        QJsonObject o = item.toObject();
        NetworkAdapter a;
        a.index = static_cast<unsigned>(o.value("index").toInt());
        a.id = o.value("id").toString();
        a.description = o.value("description").toString();
        a.friendlyName = o.value("friendlyName").toString();
        a.physicalAddress = QByteArray::fromHex(o.value("mac").toString().remove(QLatin1Char(':')).toLatin1());
        a.up = o.value("up").toBool();
        for (const QJsonValue& address : o.value("ipv4").toArray())
            a.ipv4Addresses.append(address.toString());
        a.gateway = o.value("gateway").toString();
        a.received64 = static_cast<uint64_t>(o.value("received").toDouble());
        a.sent64 = static_cast<uint64_t>(o.value("sent").toDouble());
        a.driverVersion = o.value("driverVersion").toString();
        table.adapters.push_back(a);
    }
    for (const QJsonValue& item : root.value("routes").toArray()) {
        QJsonObject o = item.toObject();
        NetworkRoute r;
        r.destination = HostOrderAddress(o.value("destination"));
        r.mask = HostOrderAddress(o.value("mask"));
        r.gateway = HostOrderAddress(o.value("gateway"));
        r.interfaceIndex = static_cast<unsigned>(o.value("index").toInt());
        r.metric = static_cast<unsigned>(o.value("metric").toInt());
        table.routes.push_back(r);
    }
    return true;
}

void ConvertJsonTable()
{
    const QString json = Paths::DevicesDir() + QStringLiteral("/network-adapters.json");
    if (!QFile::exists(json) || QFile::exists(Network::SimulatedTableFile()))
        return;
    SimulatedNetwork table;
    if (ReadJsonTable(json, table) && Network::WriteSimulatedTable(table))
        QFile::remove(json);
}

}

bool Network::ReadSimulatedTable(const QString& path, SimulatedNetwork& table)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.read(1 << 20);
    std::unique_ptr<lunetra_adapter_table> parsed(new lunetra_adapter_table);
    if (!lunetra_adapter_table_parse(text.constData(), static_cast<size_t>(text.size()), parsed.get(), nullptr))
        return false;
    table = FromCore(*parsed);
    return true;
}

bool Network::WriteSimulatedTable(const SimulatedNetwork& table)
{
    std::unique_ptr<lunetra_adapter_table> t(new lunetra_adapter_table);
    return ToCore(table, t.get()) && lunetra_adapter_table_write(t.get()) == 0;
}

void Network::UseSimulated(const SimulatedNetwork& table)
{
    std::lock_guard<std::mutex> guard(simLock);
    simulated.reset(new SimulatedNetwork(table));
    renewals.clear();
}

void Network::ResetBackEnd()
{
    std::lock_guard<std::mutex> guard(simLock);
    backEndChosen = false;
    fromFile = false;
    simulated.reset();
    renewals.clear();
}

void Network::UseMachine()
{
    std::lock_guard<std::mutex> guard(simLock);
    backEndChosen = true;
    fromFile = false;
    simulated.reset();
    renewals.clear();
}

bool Network::IsSimulated() { return Simulated(nullptr); }

std::vector<unsigned> Network::SimulatedRenewals()
{
    std::lock_guard<std::mutex> guard(simLock);
    return renewals;
}

bool Network::IsAvailable()
{
    SimulatedNetwork sim;
    return Simulated(&sim) ? sim.available : true;
}

bool Network::Has64BitCounters()
{
    SimulatedNetwork sim;
    return Simulated(&sim) ? sim.counters64 : true;
}

bool Network::ListAdapters(std::vector<NetworkAdapter>& adapters, int* error)
{
    SimulatedNetwork sim;
    if (!Simulated(&sim))
        return MachineAdapters(adapters, error);
    if (sim.listError != 0) {
        if (error)
            *error = sim.listError;
        return false;
    }
    adapters = sim.adapters;
    return true;
}

bool Network::ReadCounters(unsigned index, NetworkAdapter& counters, int* error)
{
    SimulatedNetwork sim;
    std::vector<NetworkAdapter> adapters;
    if (Simulated(&sim))
        adapters = sim.adapters;
    else if (!MachineAdapters(adapters, error))
        return false;
    for (const NetworkAdapter& adapter : adapters) {
        if (adapter.index != index)
            continue;
        counters = adapter;
        if (!Simulated(nullptr)) {
            counters.received64 = ReadCounter(adapter.id, "rx_bytes");
            counters.sent64 = ReadCounter(adapter.id, "tx_bytes");
            counters.received32 = static_cast<uint32_t>(counters.received64);
            counters.sent32 = static_cast<uint32_t>(counters.sent64);
        }
        return true;
    }
    if (error)
        *error = ENODEV;
    return false;
}

QString Network::DriverVersion(const QString& adapterId)
{
    SimulatedNetwork sim;
    if (Simulated(&sim)) {
        for (const NetworkAdapter& adapter : sim.adapters)
            if (adapter.id.contains(adapterId, Qt::CaseInsensitive) && !adapter.driverVersion.isEmpty())
                return adapter.driverVersion;
        return QString();
    }
    for (const QString& name : QDir(QStringLiteral("/sys/class/net")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!name.contains(adapterId, Qt::CaseInsensitive))
            continue;
        QString version = InterfaceDriverVersion(name);
        if (!version.isEmpty())
            return version;
    }
    return QString();
}

bool Network::BestInterface(uint32_t address, unsigned& index, int* error)
{
    index = 0;
    SimulatedNetwork sim;
    if (Simulated(&sim)) {
        index = PickRoute(sim.routes, address);
    } else {
        int code = MachineRouteInterface(address, index);
        if (code != 0) {
            if (error)
                *error = code;
            return false;
        }
    }
    if (index == 0 && error)
        *error = ENETUNREACH;
    return index != 0;
}

void Network::RenewAddress(unsigned index)
{
    if (Simulated(nullptr)) {
        std::lock_guard<std::mutex> guard(simLock);
        renewals.push_back(index);
        return;
    }
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(index, name))
        return;
    QString interface = QString::fromLocal8Bit(name);
    auto run = [](const QString& program, const QStringList& args) {
        QProcess process;
        process.start(program, args);
        process.waitForFinished(15000);
    };
    QString tool = QStandardPaths::findExecutable(QStringLiteral("networkctl"));
    if (!tool.isEmpty()) {
        run(tool, {QStringLiteral("renew"), interface});
        return;
    }
    tool = QStandardPaths::findExecutable(QStringLiteral("dhclient"));
    if (!tool.isEmpty()) {
        run(tool, {QStringLiteral("-r"), interface});
        run(tool, {QStringLiteral("-nw"), interface});
    }
}

unsigned Network::PickRoute(const std::vector<NetworkRoute>& routes, uint32_t address)
{
    const NetworkRoute* best = nullptr;
    for (const NetworkRoute& route : routes) {
        if ((address & route.mask) != (route.destination & route.mask))
            continue;
        if (!best || route.mask > best->mask || (route.mask == best->mask && route.metric < best->metric))
            best = &route;
    }
    return best ? best->interfaceIndex : 0;
}

std::vector<NetworkRoute> Network::ParseRouteTable(
    const QByteArray& procNetRoute, const std::vector<NetworkAdapter>& adapters)
{
    std::vector<NetworkRoute> routes;
    for (const QByteArray& line : procNetRoute.split('\n')) {
        QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 8)
            continue;
        bool okDestination = false, okFlags = false, okMetric = false, okMask = false;
        uint32_t destination = f[1].toUInt(&okDestination, 16);
        unsigned flags = f[3].toUInt(&okFlags, 16);
        unsigned metric = f[6].toUInt(&okMetric, 10);
        uint32_t mask = f[7].toUInt(&okMask, 16);
        if (!okDestination || !okFlags || !okMetric || !okMask || !(flags & RTF_UP))
            continue;
        QString name = QString::fromLocal8Bit(f[0]);
        for (const NetworkAdapter& adapter : adapters) {
            if (adapter.id == name) {
                uint32_t gateway = (flags & RTF_GATEWAY) ? ntohl(f[2].toUInt(nullptr, 16)) : 0;
                routes.push_back({ntohl(destination), ntohl(mask), adapter.index, metric, gateway});
                break;
            }
        }
    }
    return routes;
}

bool Network::IsValidHostName(const QString& name)
{
    QString host = name.endsWith(QLatin1Char('.')) ? name.left(name.size() - 1) : name;
    if (host.isEmpty() || host.size() > 253)
        return false;
    bool allNumeric = true;
    for (const QString& label : host.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label) {
            ushort u = c.unicode();
            bool digit = u >= '0' && u <= '9';
            bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
            if (!digit && !letter && u != '-')
                return false;
            if (!digit)
                allNumeric = false;
        }
    }
    return !allNumeric;
}

bool Network::QueryA(const QString& host, QStringList& addresses, int* error)
{
    addresses.clear();
    SimulatedNetwork sim;
    bool isSimulated = Simulated(&sim);
    struct __res_state state;
    memset(&state, 0, sizeof(state));
    if (res_ninit(&state) != 0) {
        if (error)
            *error = NETDB_INTERNAL;
        return false;
    }
    if (isSimulated && sim.dnsPort != 0) {
        state.nscount = 1;
        state.nsaddr_list[0].sin_family = AF_INET;
        state.nsaddr_list[0].sin_port = htons(sim.dnsPort);
        state.nsaddr_list[0].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        state.retry = 1;
    }
    unsigned char answer[NS_PACKETSZ * 8];
    int length = res_nquery(&state, host.toUtf8().constData(), ns_c_in, ns_t_a, answer, sizeof(answer));
    if (length < 0) {
        if (error)
            *error = state.res_h_errno;
        res_nclose(&state);
        return false;
    }
    ns_msg message;
    if (ns_initparse(answer, length, &message) != 0) {
        if (error)
            *error = NO_RECOVERY;
        res_nclose(&state);
        return false;
    }
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr record;
        if (ns_parserr(&message, ns_s_an, i, &record) != 0)
            break;
        if (ns_rr_type(record) != ns_t_a || ns_rr_rdlen(record) != 4)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, ns_rr_rdata(record), text, sizeof(text));
        addresses.append(QString::fromLatin1(text));
    }
    res_nclose(&state);
    return true;
}

bool Network::CanSendEcho()
{
    IcmpEcho echo;
    return echo.Open(nullptr);
}

IcmpEcho::~IcmpEcho() { Close(nullptr); }

bool IcmpEcho::Open(int* error)
{
    Close(nullptr);
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw_ = false;
    if (fd_ < 0) {
        int datagramError = errno;
        fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw_ = fd_ >= 0;
        if (fd_ < 0) {
            if (error)
                *error = datagramError;
            return false;
        }
    }
    int on = 1;
    if (!raw_)
        ::setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof(on));
    std::random_device random;
    sequence_ = static_cast<uint16_t>(random());
    return true;
}

int IcmpEcho::Send(uint32_t address, const QByteArray& payload, unsigned timeoutMs, EchoStatus& status, unsigned& rttMs)
{
    status = EchoStatus::GeneralFailure;
    rttMs = 0;
    if (fd_ < 0)
        return 0;
    const uint16_t id = static_cast<uint16_t>(::getpid() ^ reinterpret_cast<uintptr_t>(this));
    const uint16_t sequence = ++sequence_;
    QByteArray packet(8, '\0');
    packet[0] = static_cast<char>(ICMP_ECHO);
    packet[4] = static_cast<char>(id >> 8);
    packet[5] = static_cast<char>(id & 0xFF);
    packet[6] = static_cast<char>(sequence >> 8);
    packet[7] = static_cast<char>(sequence & 0xFF);
    packet.append(payload);
    uint16_t sum = Checksum(reinterpret_cast<const unsigned char*>(packet.constData()), packet.size());
    packet[2] = static_cast<char>(sum >> 8);
    packet[3] = static_cast<char>(sum & 0xFF);

    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    auto start = std::chrono::steady_clock::now();
    if (::sendto(fd_, packet.constData(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0)
        return 0;
    auto deadline = start + std::chrono::milliseconds(timeoutMs);

    unsigned char buffer[1500];
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return 0;
        pollfd p = {fd_, POLLIN, 0};
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        int ready = ::poll(&p, 1, std::max(left, 1));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        auto elapsed = [&] {
            return static_cast<unsigned>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count());
        };
        if (!raw_ && (p.revents & POLLERR)) {
            char control[512];
            msghdr message;
            memset(&message, 0, sizeof(message));
            iovec io = {buffer, sizeof(buffer)};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            ssize_t length = ::recvmsg(fd_, &message, MSG_ERRQUEUE);
            if (length < 0)
                continue;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                    continue;
                auto* err = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
                if (err->ee_origin == SO_EE_ORIGIN_ICMP && length >= 8 && (buffer[6] << 8 | buffer[7]) == sequence) {
                    status = StatusOfIcmpError(err->ee_type, err->ee_code);
                    return 1;
                }
            }
            continue;
        }
        ssize_t length = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (length <= 0 || !ClassifyReply(buffer, static_cast<size_t>(length), raw_, id, sequence, status))
            continue;
        if (status == EchoStatus::Success)
            rttMs = elapsed();
        return 1;
    }
}

bool IcmpEcho::ClassifyReply(
    const unsigned char* data, size_t length, bool raw, uint16_t id, uint16_t sequence, EchoStatus& status)
{
    // The datagram socket's kernel replaces the identifier with its own and filters by it.
    auto ours = [&](const unsigned char* echo) {
        return (!raw || (echo[4] << 8 | echo[5]) == id) && (echo[6] << 8 | echo[7]) == sequence;
    };
    const unsigned char* icmp = data;
    if (raw) {
        size_t header = length >= 1 ? static_cast<size_t>(data[0] & 0x0F) * 4 : 0;
        if (header < 20 || length < header + 8)
            return false;
        icmp = data + header;
        length -= header;
    }
    if (length < 8)
        return false;
    if (icmp[0] == ICMP_ECHOREPLY && ours(icmp)) {
        status = EchoStatus::Success;
        return true;
    }
    // Errors quote the IP header and the first 8 bytes of the echo request they answer.
    if (raw && (icmp[0] == ICMP_DEST_UNREACH || icmp[0] == ICMP_TIME_EXCEEDED) && length >= 8 + 20 + 8) {
        const unsigned char* inner = icmp + 8;
        size_t innerHeader = static_cast<size_t>(inner[0] & 0x0F) * 4;
        if (innerHeader >= 20 && length >= 8 + innerHeader + 8 && inner[9] == IPPROTO_ICMP
            && inner[innerHeader] == ICMP_ECHO && ours(inner + innerHeader)) {
            status = StatusOfIcmpError(icmp[0], icmp[1]);
            return true;
        }
    }
    return false;
}

bool IcmpEcho::Close(int* error)
{
    if (fd_ < 0)
        return true;
    int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) {
        if (error)
            *error = errno;
        return false;
    }
    return true;
}

bool ShutdownSocketWrite(intptr_t descriptor)
{
    return descriptor >= 0 && ::shutdown(static_cast<int>(descriptor), SHUT_WR) == 0;
}

}
