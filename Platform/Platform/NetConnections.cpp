#include "Platform/NetConnections.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Before the kernel's headers, which then leave out what this one declares.
#include <net/if.h>

#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace Platform {

namespace {

enum class Choice
{
    Unset,
    Simulated,
    Machine,
};

std::mutex choiceLock;
Choice choice = Choice::Unset;
// The simulated file is rewritten by connect and disconnect: one writer at a time in this process.
std::mutex simulatedLock;

bool Simulated()
{
    std::lock_guard<std::mutex> guard(choiceLock);
    if (choice == Choice::Unset)
        choice = QFile::exists(NetConnections::SimulatedFile()) ? Choice::Simulated : Choice::Machine;
    return choice == Choice::Simulated;
}

// --- the simulated connections --------------------------------------------------------------

struct SimulatedLink
{
    NetConnection connection;
    bool up = false;
    bool carrier = true;
    int status = -1; // a status of its own (any the layer knows), until the next connect or disconnect
};

int StatusOf(bool up, bool carrier)
{
    if (!up)
        return NetConnection::Disconnected;
    return carrier ? NetConnection::Connected : NetConnection::MediaDisconnected;
}

bool ReadSimulated(std::vector<SimulatedLink>& links)
{
    links.clear();
    QByteArray data;
    if (!Files::ReadAll(NetConnections::SimulatedFile(), &data))
        return false;
    for (const QByteArray& raw : data.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            if (line.toLower() != "[connection]")
                return false;
            links.emplace_back();
            continue;
        }
        const int equals = line.indexOf('=');
        if (equals <= 0 || links.empty())
            return false;
        const QByteArray key = line.left(equals).trimmed().toLower();
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        SimulatedLink& link = links.back();
        if (key == "id")
            link.connection.id = value;
        else if (key == "name")
            link.connection.deviceName = value;
        else if (key == "media")
            link.connection.mediaType = value.toInt();
        else if (key == "uiobject")
            link.connection.uiObjectClass = value;
        else if (key == "up")
            link.up = value.toInt() != 0;
        else if (key == "carrier")
            link.carrier = value.toInt() != 0;
        else if (key == "status")
            link.status = value.toInt();
    }
    for (SimulatedLink& link : links)
        link.connection.status = link.status >= 0 ? link.status : StatusOf(link.up, link.carrier);
    return true;
}

bool WriteLinks(const std::vector<SimulatedLink>& links)
{
    QByteArray text;
    for (const SimulatedLink& link : links) {
        text += "[Connection]\nId=" + link.connection.id.toUtf8() + "\nName=" + link.connection.deviceName.toUtf8()
            + "\nMedia=" + QByteArray::number(link.connection.mediaType)
            + "\nUiObject=" + link.connection.uiObjectClass.toUtf8() + "\nUp=" + (link.up ? "1" : "0")
            + "\nCarrier=" + (link.carrier ? "1" : "0") + "\n";
        if (link.status >= 0)
            text += "Status=" + QByteArray::number(link.status) + "\n";
    }
    const QString file = NetConnections::SimulatedFile();
    Paths::EnsureDir(QFileInfo(file).absolutePath());
    return Files::WriteAtomically(file, text.constData(), text.size(), 0644);
}

bool SetSimulatedUp(const QString& id, bool up)
{
    std::lock_guard<std::mutex> guard(simulatedLock);
    std::vector<SimulatedLink> links;
    if (!ReadSimulated(links))
        return false;
    for (SimulatedLink& link : links) {
        if (link.connection.id == id) {
            link.up = up;
            link.status = -1;
            return WriteLinks(links);
        }
    }
    return false;
}

// --- the machine: rtnetlink -------------------------------------------------------------------

class Netlink
{
public:
    Netlink() { fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE); }
    ~Netlink()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Netlink(const Netlink&) = delete;
    Netlink& operator=(const Netlink&) = delete;

    bool Send(nlmsghdr* message)
    {
        if (fd_ < 0)
            return false;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        message->nlmsg_seq = ++sequence_;
        return ::sendto(fd_, message, message->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
            == static_cast<ssize_t>(message->nlmsg_len);
    }

    // Calls visit for each answer to the last request until its end or error; false on an error.
    template <typename Visit> bool Receive(Visit visit)
    {
        alignas(nlmsghdr) char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            int left = static_cast<int>(n);
            for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, static_cast<unsigned>(left));
                 h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_seq != sequence_)
                    continue;
                if (h->nlmsg_type == NLMSG_DONE)
                    return true;
                if (h->nlmsg_type == NLMSG_ERROR) {
                    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                        return false;
                    return static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error == 0;
                }
                visit(h);
            }
        }
    }

private:
    int fd_ = -1;
    unsigned sequence_ = 0;
};

bool IsWireless(const QString& name)
{
    Files::Info info;
    return Files::Status(QStringLiteral("/sys/class/net/%1/wireless").arg(name), &info)
        || Files::Status(QStringLiteral("/sys/class/net/%1/phy80211").arg(name), &info);
}

bool MachineList(std::vector<NetConnection>& connections)
{
    connections.clear();
    Netlink link;
    struct
    {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.info.ifi_family = AF_UNSPEC;
    if (!link.Send(&request.header))
        return false;
    return link.Receive([&connections](nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWLINK || h->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            return;
        const ifinfomsg* info = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
        if (info->ifi_type != ARPHRD_ETHER || (info->ifi_flags & IFF_LOOPBACK))
            return;
        QString name;
        QString alias;
        int left = static_cast<int>(IFLA_PAYLOAD(h));
        for (rtattr* a = IFLA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
            const char* text = static_cast<const char*>(RTA_DATA(a));
            const int room = static_cast<int>(RTA_PAYLOAD(a));
            if (a->rta_type == IFLA_IFNAME)
                name = QString::fromUtf8(text, static_cast<int>(strnlen(text, room)));
            else if (a->rta_type == IFLA_IFALIAS)
                alias = QString::fromUtf8(text, static_cast<int>(strnlen(text, room)));
        }
        if (name.isEmpty() || IsWireless(name))
            return;
        NetConnection connection;
        connection.id = name;
        connection.deviceName = alias.isEmpty() ? name : alias;
        connection.status = StatusOf(info->ifi_flags & IFF_UP, info->ifi_flags & IFF_LOWER_UP);
        connections.push_back(connection);
    });
}

bool MachineSetUp(const QString& id, bool up)
{
    const unsigned index = ::if_nametoindex(id.toUtf8().constData());
    if (index == 0)
        return false;
    Netlink link;
    struct
    {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_NEWLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    request.info.ifi_family = AF_UNSPEC;
    request.info.ifi_index = static_cast<int>(index);
    request.info.ifi_change = IFF_UP;
    request.info.ifi_flags = up ? IFF_UP : 0;
    return link.Send(&request.header) && link.Receive([](nlmsghdr*) {});
}

}

QString NetConnections::SimulatedFile()
{
    return QDir(Paths::DevicesDir()).filePath(QStringLiteral("net-connections.ini"));
}

bool NetConnections::WriteSimulated(const std::vector<NetConnection>& connections)
{
    std::vector<SimulatedLink> links;
    for (const NetConnection& connection : connections) {
        SimulatedLink link;
        link.connection = connection;
        link.up = connection.status != NetConnection::Disconnected;
        link.carrier = connection.status != NetConnection::MediaDisconnected;
        if (connection.status != NetConnection::Disconnected && connection.status != NetConnection::Connected
            && connection.status != NetConnection::MediaDisconnected)
            link.status = connection.status;
        links.push_back(link);
    }
    std::lock_guard<std::mutex> guard(simulatedLock);
    return WriteLinks(links);
}

void NetConnections::UseSimulated()
{
    std::lock_guard<std::mutex> guard(choiceLock);
    choice = Choice::Simulated;
}

void NetConnections::UseMachine()
{
    std::lock_guard<std::mutex> guard(choiceLock);
    choice = Choice::Machine;
}

bool NetConnections::IsSimulated() { return Simulated(); }

void NetConnections::ResetBackEnd()
{
    std::lock_guard<std::mutex> guard(choiceLock);
    choice = Choice::Unset;
}

bool NetConnections::List(std::vector<NetConnection>& connections)
{
    if (!Simulated())
        return MachineList(connections);
    std::vector<SimulatedLink> links;
    {
        std::lock_guard<std::mutex> guard(simulatedLock);
        if (!ReadSimulated(links))
            return false;
    }
    connections.clear();
    for (const SimulatedLink& link : links)
        connections.push_back(link.connection);
    return true;
}

bool NetConnections::Find(const QString& id, NetConnection& connection)
{
    std::vector<NetConnection> connections;
    if (!List(connections))
        return false;
    for (const NetConnection& candidate : connections) {
        if (candidate.id == id) {
            connection = candidate;
            return true;
        }
    }
    return false;
}

bool NetConnections::Connect(const QString& id)
{
    return Simulated() ? SetSimulatedUp(id, true) : MachineSetUp(id, true);
}

bool NetConnections::Disconnect(const QString& id)
{
    return Simulated() ? SetSimulatedUp(id, false) : MachineSetUp(id, false);
}

}
