#include "Platform/Devices.h"

#include "Platform/Paths.h"

#include "lunetra_device_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <dirent.h>
#include <libudev.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace Platform {

namespace {

const char kDeviceSuffix[] = LUNETRA_DEVICE_SUFFIX;

std::atomic<bool> simulatedOnly{false};

bool IsHex(const QString& text, int length)
{
    if (text.size() != length)
        return false;
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
                || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// The instance suffix becomes one element of a device path: it must not carry separators.
bool IsSafeSerial(const QString& serial)
{
    if (serial.isEmpty() || serial.size() > 128)
        return false;
    for (QChar c : serial) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('#') || c == QLatin1Char('/') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

bool IsDeviceFileName(const QString& name)
{
    return name.endsWith(QLatin1String(kDeviceSuffix)) && !name.startsWith(QLatin1Char('.'));
}

bool ReadDeviceFile(const QString& path, DeviceInterface* device)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A device file is a handful of short lines; anything large is not one of ours.
    QByteArray text = file.read(64 * 1024);
    if (!Devices::ParseDeviceFile(text, device))
        return false;
    device->source = path;
    return true;
}

QList<DeviceInterface> ReadSimulatedTree()
{
    QList<DeviceInterface> devices;
    QDir dir(Paths::DevicesDir());
    const QStringList names = dir.entryList(QStringList() << QStringLiteral("*.dev"), QDir::Files, QDir::Name);
    for (const QString& name : names) {
        DeviceInterface device;
        if (IsDeviceFileName(name) && ReadDeviceFile(dir.filePath(name), &device))
            devices.append(device);
    }
    return devices;
}

QString Attribute(udev_device* device, const char* name)
{
    const char* value = device ? udev_device_get_sysattr_value(device, name) : nullptr;
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

QString Property(udev_device* device, const char* name)
{
    const char* value = device ? udev_device_get_property_value(device, name) : nullptr;
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

// A tty or network interface of a USB device; false for anything else.
bool FromUdev(udev_device* device, DeviceInterface* out)
{
    const char* subsystem = udev_device_get_subsystem(device);
    if (!subsystem)
        return false;
    const QString sub = QString::fromLatin1(subsystem);
    if (sub != QLatin1String("tty") && sub != QLatin1String("net"))
        return false;
    udev_device* usbInterface = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
    udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (!usbDevice)
        return false;
    DeviceInterface result;
    result.deviceClass = sub == QLatin1String("tty") ? QStringLiteral("Ports") : QStringLiteral("Net");
    result.vid = Attribute(usbDevice, "idVendor").toUpper();
    result.pid = Attribute(usbDevice, "idProduct").toUpper();
    if (!IsHex(result.vid, 4) || !IsHex(result.pid, 4))
        return false;
    QString mi = Attribute(usbInterface, "bInterfaceNumber").toUpper();
    if (IsHex(mi, 2))
        result.mi = mi;
    QString serial = Attribute(usbDevice, "serial");
    if (!IsSafeSerial(serial)) {
        serial = QString::fromUtf8(udev_device_get_sysname(usbDevice));
        serial.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("&"));
    }
    if (!result.mi.isEmpty())
        serial += QStringLiteral("&") + result.mi;
    result.serial = serial;
    result.friendlyName = Attribute(usbInterface, "interface");
    if (result.friendlyName.isEmpty())
        result.friendlyName = Attribute(usbDevice, "product");
    const char* node = udev_device_get_devnode(device);
    result.port = node ? QString::fromUtf8(node) : QString::fromUtf8(udev_device_get_sysname(device));
    if (result.friendlyName.isEmpty())
        result.friendlyName = Property(device, "ID_MODEL");
    result.source = QString::fromUtf8(udev_device_get_syspath(device));
    *out = result;
    return true;
}

// The names in a folder, in the order QDir gives them by default (by name, case ignored): one
// read of the folder, without the file information a QDir listing makes for every entry.
QStringList FolderEntries(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

// Stops early, with what it has found, once stopRequested says so (a machine with many terminals
// takes a while to walk).
QList<DeviceInterface> EnumerateUdev(udev* context, const std::function<bool()>& stopRequested = nullptr)
{
    QList<DeviceInterface> devices;
    if (!context)
        return devices;
    // The class folders' links tell where each device sits: only those below a USB bus are asked
    // about, instead of udev scanning every terminal and interface of the machine.
    for (const char* subsystem : {"tty", "net"}) {
        const QString folder = QStringLiteral("/sys/class/") + QLatin1String(subsystem);
        for (const QString& name : FolderEntries(folder)) {
            if (stopRequested && stopRequested())
                return devices;
            const QString syspath = Devices::ClassEntryPath(folder + QLatin1Char('/') + name);
            if (!Devices::IsBelowUsbBus(syspath))
                continue;
            udev_device* device = udev_device_new_from_syspath(context, QFile::encodeName(syspath).constData());
            DeviceInterface result;
            if (device && FromUdev(device, &result))
                devices.append(result);
            if (device)
                udev_device_unref(device);
        }
    }
    return devices;
}

}

bool DeviceInterface::operator==(const DeviceInterface& other) const
{
    return deviceClass == other.deviceClass && vid == other.vid && pid == other.pid && mi == other.mi
        && serial == other.serial && friendlyName == other.friendlyName && port == other.port && source == other.source;
}

QString Devices::ClassGuid(const QString& deviceClass)
{
    if (deviceClass.compare(QLatin1String("Ports"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("{86E0D1E0-8089-11D0-9CE4-08003E301F73}");
    if (deviceClass.compare(QLatin1String("Modem"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("{2C7089AA-2E0E-11D1-B114-00C04FC2AAE4}");
    if (deviceClass.compare(QLatin1String("Net"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("{CAC88484-7515-4C03-82E6-71A87ABAC361}");
    return QString();
}

QString Devices::InstanceId(const DeviceInterface& device)
{
    QString id = QStringLiteral("USB\\VID_") + device.vid.toUpper() + QStringLiteral("&PID_") + device.pid.toUpper();
    if (!device.mi.isEmpty())
        id += QStringLiteral("&MI_") + device.mi.toUpper();
    return id + QLatin1Char('\\') + device.serial;
}

QString Devices::InterfaceName(const DeviceInterface& device)
{
    QString name = InstanceId(device);
    name.replace(QLatin1Char('\\'), QLatin1Char('#'));
    return QStringLiteral("\\\\?\\") + name + QLatin1Char('#') + ClassGuid(device.deviceClass);
}

bool Devices::ParseDeviceFile(const QByteArray& text, DeviceInterface* device)
{
    lunetra_device parsed;
    if (!lunetra_device_parse(text.constData(), static_cast<size_t>(text.size()), &parsed))
        return false;
    DeviceInterface result;
    result.deviceClass = QString::fromLatin1(parsed.device_class);
    result.vid = QString::fromLatin1(parsed.vid);
    result.pid = QString::fromLatin1(parsed.pid);
    result.mi = QString::fromLatin1(parsed.mi);
    result.serial = QString::fromUtf8(parsed.serial);
    result.friendlyName = QString::fromUtf8(parsed.friendly_name);
    result.port = QString::fromUtf8(parsed.port);
    *device = result;
    return true;
}

namespace {

template <size_t N> bool Put(char (&field)[N], const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    if (static_cast<size_t>(utf8.size()) >= N || utf8.contains('\0'))
        return false;
    memcpy(field, utf8.constData(), static_cast<size_t>(utf8.size()) + 1);
    return true;
}

}

bool Devices::AddSimulated(const QString& name, const DeviceInterface& device)
{
    lunetra_device d;
    memset(&d, 0, sizeof d);
    if (!Put(d.device_class, device.deviceClass) || !Put(d.vid, device.vid) || !Put(d.pid, device.pid)
        || !Put(d.mi, device.mi) || !Put(d.serial, device.serial) || !Put(d.friendly_name, device.friendlyName)
        || !Put(d.port, device.port))
        return false;
    return lunetra_device_register(QFile::encodeName(name).constData(), &d) == 0;
}

bool Devices::RemoveSimulated(const QString& name)
{
    return lunetra_device_unregister(QFile::encodeName(name).constData()) == 0;
}

// The entry is a link into /sys/devices, which holds no links of its own: reading the link is the
// one question to the kernel. Resolving every element of the path asked about each of them, and
// QFileInfo's link target asks about the entry and its folder besides.
QString Devices::ClassEntryPath(const QString& entry)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(entry).constData(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
        return QFileInfo(entry).canonicalFilePath();
    const QString link = QFile::decodeName(QByteArray(target, static_cast<int>(length)));
    if (link.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(link);
    return QDir::cleanPath(QFileInfo(entry).absolutePath() + QLatin1Char('/') + link);
}

// No static pattern: threads that enumerate may still run while a program's statics are destroyed.
bool Devices::IsBelowUsbBus(const QString& syspath)
{
    const QLatin1String root("/sys/devices/");
    if (!syspath.startsWith(root))
        return false;
    const QLatin1String bus("/usb");
    for (int at = syspath.indexOf(bus, root.size()); at >= 0; at = syspath.indexOf(bus, at + 1)) {
        int end = at + bus.size();
        while (end < syspath.size() && syspath[end].isDigit() && syspath[end].unicode() < 0x80)
            ++end;
        if (end > at + bus.size() && end < syspath.size() && syspath[end] == QLatin1Char('/'))
            return true;
    }
    return false;
}

void Devices::UseSimulated() { simulatedOnly = true; }

void Devices::UseMachine() { simulatedOnly = false; }

bool Devices::IsSimulated() { return simulatedOnly; }

QList<DeviceInterface> Devices::Enumerate()
{
    QList<DeviceInterface> devices = ReadSimulatedTree();
    if (simulatedOnly)
        return devices;
    udev* context = udev_new();
    devices += EnumerateUdev(context);
    if (context)
        udev_unref(context);
    return devices;
}

struct DeviceMonitorState
{
    int epoll = -1;
    int inotify = -1;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    QString dir;
    QMap<QString, DeviceInterface> files;    // file name -> device
    QMap<QString, DeviceInterface> hardware; // sys path -> device

    void Close()
    {
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
        if (inotify >= 0)
            ::close(inotify);
        if (epoll >= 0)
            ::close(epoll);
        monitor = nullptr;
        context = nullptr;
        inotify = epoll = -1;
        files.clear();
        hardware.clear();
    }

    void ReadTree(const DeviceMonitor::Callback& callback);
    void ReadUdev(const DeviceMonitor::Callback& callback);
};

DeviceMonitor::DeviceMonitor()
    : state_(new DeviceMonitorState)
{
}

DeviceMonitor::~DeviceMonitor() { Stop(); }

bool DeviceMonitor::Start(const std::function<bool()>& stopRequested)
{
    Stop();
    DeviceMonitorState& s = *state_;
    s.dir = Paths::DevicesDir();
    if (!Paths::EnsureDir(s.dir))
        return false;
    s.epoll = ::epoll_create1(EPOLL_CLOEXEC);
    s.inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s.epoll < 0 || s.inotify < 0) {
        s.Close();
        return false;
    }
    // Watching before listing: a file written in between is seen twice, and the second is ignored.
    // A file linked in whole (O_TMPFILE) only shows as created.
    QByteArray native = QFile::encodeName(s.dir);
    if (::inotify_add_watch(
            s.inotify, native.constData(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE)
        < 0) {
        s.Close();
        return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = s.inotify;
    ::epoll_ctl(s.epoll, EPOLL_CTL_ADD, s.inotify, &ev);
    for (const DeviceInterface& device : ReadSimulatedTree())
        s.files.insert(QFileInfo(device.source).fileName(), device);

    // Real hardware is optional: a container or a test machine may have no udev at all.
    s.context = simulatedOnly ? nullptr : udev_new();
    if (s.context) {
        s.monitor = udev_monitor_new_from_netlink(s.context, "udev");
        if (s.monitor && udev_monitor_filter_add_match_subsystem_devtype(s.monitor, "tty", nullptr) >= 0
            && udev_monitor_filter_add_match_subsystem_devtype(s.monitor, "net", nullptr) >= 0
            && udev_monitor_enable_receiving(s.monitor) >= 0) {
            ev.data.fd = udev_monitor_get_fd(s.monitor);
            ::epoll_ctl(s.epoll, EPOLL_CTL_ADD, ev.data.fd, &ev);
        } else if (s.monitor) {
            udev_monitor_unref(s.monitor);
            s.monitor = nullptr;
        }
        for (const DeviceInterface& device : EnumerateUdev(s.context, stopRequested))
            s.hardware.insert(device.source, device);
    }
    if (stopRequested && stopRequested()) {
        s.Close();
        return false;
    }
    return true;
}

void DeviceMonitor::Stop() { state_->Close(); }

int DeviceMonitor::Fd() const { return state_->epoll; }

void DeviceMonitor::Dispatch(const Callback& callback)
{
    if (state_->epoll < 0)
        return;
    state_->ReadTree(callback);
    state_->ReadUdev(callback);
}

void DeviceMonitorState::ReadTree(const DeviceMonitor::Callback& callback)
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        ssize_t n = ::read(inotify, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += sizeof(inotify_event) + event->len;
            if (event->len == 0)
                continue;
            const QString name = QFile::decodeName(event->name);
            if (!IsDeviceFileName(name))
                continue;
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                auto it = files.find(name);
                if (it != files.end()) {
                    DeviceInterface gone = it.value();
                    files.erase(it);
                    callback(false, gone);
                }
                continue;
            }
            DeviceInterface device;
            if (!ReadDeviceFile(dir + QLatin1Char('/') + name, &device))
                continue;
            auto it = files.find(name);
            if (it != files.end()) {
                if (it.value() == device)
                    continue;
                DeviceInterface replaced = it.value();
                files.erase(it);
                callback(false, replaced);
            }
            files.insert(name, device);
            callback(true, device);
        }
    }
}

void DeviceMonitorState::ReadUdev(const DeviceMonitor::Callback& callback)
{
    if (!monitor)
        return;
    while (udev_device* device = udev_monitor_receive_device(monitor)) {
        const char* action = udev_device_get_action(device);
        const QString path = QString::fromUtf8(udev_device_get_syspath(device));
        if (action && qstrcmp(action, "add") == 0) {
            DeviceInterface result;
            if (FromUdev(device, &result) && !hardware.contains(path)) {
                hardware.insert(path, result);
                callback(true, result);
            }
        } else if (action && qstrcmp(action, "remove") == 0) {
            // The parents are gone by now: the removal is told with what the arrival saw.
            auto it = hardware.find(path);
            if (it != hardware.end()) {
                DeviceInterface gone = it.value();
                hardware.erase(it);
                callback(false, gone);
            }
        }
        udev_device_unref(device);
    }
}

DeviceList::DeviceList() = default;

DeviceList::~DeviceList() = default;

QList<DeviceInterface> DeviceList::Current()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!monitor_) {
        std::unique_ptr<DeviceMonitor> monitor(new DeviceMonitor());
        // Started before the listing: a device that comes in between is seen twice and kept once.
        if (!monitor->Start())
            return Devices::Enumerate();
        monitor_ = std::move(monitor);
        devices_ = Devices::Enumerate();
        return devices_;
    }
    monitor_->Dispatch([this](bool arrived, const DeviceInterface& device) {
        for (int i = devices_.size() - 1; i >= 0; --i)
            if (devices_[i].source == device.source)
                devices_.removeAt(i);
        if (arrived)
            devices_.append(device);
    });
    return devices_;
}

void DeviceList::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    monitor_.reset();
    devices_.clear();
}

}
