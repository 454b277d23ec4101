#include "Platform/Volumes.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <atomic>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/scsi_ioctl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// ---- simulated volumes ----

struct SimFile
{
    QList<QPair<QByteArray, QByteArray>> lines;

    QByteArray Value(const char* key) const
    {
        for (const auto& l : lines)
            if (l.first == key)
                return l.second;
        return QByteArray();
    }
    QList<QByteArray> Values(const char* key) const
    {
        QList<QByteArray> out;
        for (const auto& l : lines)
            if (l.first == key)
                out.append(l.second);
        return out;
    }
    void Set(const char* key, const QByteArray& value)
    {
        for (auto& l : lines) {
            if (l.first == key) {
                l.second = value;
                return;
            }
        }
        lines.append({QByteArray(key), value});
    }
};

bool ReadSim(const QString& path, SimFile* file)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const int eq = raw.indexOf('=');
        if (eq > 0)
            file->lines.append({raw.left(eq).trimmed(), raw.mid(eq + 1).trimmed()});
    }
    return true;
}

bool WriteSim(const QString& path, const SimFile& file)
{
    QByteArray text;
    for (const auto& l : file.lines)
        text += l.first + '=' + l.second + '\n';
    const QString tmp = path + QStringLiteral(".tmp");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return false;
    f.close();
    return ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) == 0;
}

Volumes::Type ParseType(const QByteArray& text)
{
    static const QHash<QByteArray, Volumes::Type> types = {
        {"cdrom", Volumes::Cdrom},
        {"removable", Volumes::Removable},
        {"fixed", Volumes::Fixed},
        {"remote", Volumes::Remote},
        {"ramdisk", Volumes::RamDisk},
        {"noroot", Volumes::NoRootDir},
    };
    return types.value(text.toLower(), Volumes::Unknown);
}

bool ListSimulated(const QString& dir, QList<Volumes::Volume>* volumes)
{
    QDir d(dir);
    if (!d.exists())
        return false;
    for (const QString& name : d.entryList(QDir::Files, QDir::Name)) {
        if (name.size() != 1 || !name[0].isLetter())
            continue;
        SimFile file;
        if (!ReadSim(d.filePath(name), &file))
            continue;
        Volumes::Volume v;
        v.letter = name[0].toUpper();
        v.type = ParseType(file.Value("type"));
        v.ready = file.Value("ready") == "1";
        v.mountPath = QString::fromUtf8(file.Value("mount"));
        v.device = d.filePath(name);
        v.vendor = QString::fromUtf8(file.Value("vendor"));
        v.product = QString::fromUtf8(file.Value("product"));
        for (const QByteArray& id : file.Values("parent"))
            v.parentHardwareIds.append(QString::fromUtf8(id));
        volumes->append(v);
    }
    return true;
}

class SimulatedHandle : public Volumes::Handle
{
public:
    explicit SimulatedHandle(const QString& path)
        : path_(path)
    {
    }
    bool Lock() override
    {
        SimFile file;
        if (!ReadSim(path_, &file))
            return false;
        file.Set("lockattempts", QByteArray::number(file.Value("lockattempts").toInt() + 1));
        WriteSim(path_, file);
        return file.Value("inuse") != "1";
    }
    bool Dismount() override { return QFileInfo::exists(path_); }
    bool AllowRemoval() override { return QFileInfo::exists(path_); }
    bool EjectMedia() override
    {
        SimFile file;
        if (!ReadSim(path_, &file))
            return false;
        file.Set("ready", "0");
        file.Set("ejected", "1");
        return WriteSim(path_, file);
    }

private:
    QString path_;
};

// ---- real volumes ----

QByteArray ReadSys(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll().trimmed();
}

struct Mount
{
    QString source;
    QString target;
    QString fsType;
};

// /proc/self/mounts escapes blanks and the like as \ooo.
QString Unoctal(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QFile::decodeName(out);
}

QList<Mount> ReadMounts()
{
    QList<Mount> mounts;
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly))
        return mounts;
    for (const QStringList& fields : Volumes::ParseMountTable(f.readAll()))
        mounts.append({fields[0], fields[1], fields[2]});
    return mounts;
}

QString MountOf(const QList<Mount>& mounts, const QString& device)
{
    for (const Mount& m : mounts)
        if (m.source == device)
            return m.target;
    return QString();
}

QString Hex4(const QByteArray& text) { return QString::fromLatin1(text).toUpper().rightJustified(4, QLatin1Char('0')); }

// The Windows hardware ids of the USB node a block device sits on: the interface of a composite
// device (with MI_nn), else the device itself.
QStringList UsbParentIds(const QString& blockName)
{
    QString dir =
        QFileInfo(QStringLiteral("/sys/class/block/") + blockName + QStringLiteral("/device")).canonicalFilePath();
    QString interfaceNumber;
    while (!dir.isEmpty() && dir != QLatin1String("/sys") && dir != QLatin1String("/")) {
        if (interfaceNumber.isEmpty() && QFileInfo::exists(dir + QStringLiteral("/bInterfaceNumber")))
            interfaceNumber = QString::fromLatin1(ReadSys(dir + QStringLiteral("/bInterfaceNumber")));
        if (QFileInfo::exists(dir + QStringLiteral("/idVendor"))) {
            const QString base = QStringLiteral("USB\\VID_%1&PID_%2")
                                     .arg(Hex4(ReadSys(dir + QStringLiteral("/idVendor"))),
                                         Hex4(ReadSys(dir + QStringLiteral("/idProduct"))));
            const QString rev = QStringLiteral("&REV_") + Hex4(ReadSys(dir + QStringLiteral("/bcdDevice")));
            const bool composite = ReadSys(dir + QStringLiteral("/bNumInterfaces")).toInt() > 1;
            const QString mi = composite && !interfaceNumber.isEmpty()
                ? QStringLiteral("&MI_") + interfaceNumber.rightJustified(2, QLatin1Char('0'))
                : QString();
            return {base + rev + mi, base + mi};
        }
        dir = QFileInfo(dir).path();
    }
    return QStringList();
}

// The whole disk a partition belongs to ("sdb" for "sdb1").
QString WholeDisk(const QString& blockName)
{
    if (QFileInfo::exists(QStringLiteral("/sys/class/block/") + blockName + QStringLiteral("/partition")))
        return QFileInfo(QFileInfo(QStringLiteral("/sys/class/block/") + blockName).canonicalFilePath())
            .dir()
            .dirName();
    return blockName;
}

bool ListReal(QList<Volumes::Volume>* volumes)
{
    const QList<Mount> mounts = ReadMounts();
    if (mounts.isEmpty())
        return false;
    Volumes::Volume root;
    root.letter = QLatin1Char('C');
    root.type = Volumes::Fixed;
    root.ready = true;
    root.mountPath = QStringLiteral("/");
    volumes->append(root);

    QList<Volumes::Volume> more;
    QDir block(QStringLiteral("/sys/block"));
    for (const QString& name :
        block.entryList({QStringLiteral("sr*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        Volumes::Volume v;
        v.type = Volumes::Cdrom;
        v.device = QStringLiteral("/dev/") + name;
        v.mountPath = MountOf(mounts, v.device);
        v.ready = !v.mountPath.isEmpty() || ReadSys(block.filePath(name) + QStringLiteral("/size")).toLongLong() > 0;
        v.parentHardwareIds = UsbParentIds(name);
        v.vendor = QString::fromLatin1(ReadSys(block.filePath(name) + QStringLiteral("/device/vendor"))).trimmed();
        v.product = QString::fromLatin1(ReadSys(block.filePath(name) + QStringLiteral("/device/model"))).trimmed();
        more.append(v);
    }
    QList<Mount> others;
    for (const Mount& m : mounts) {
        const bool remote = m.fsType.startsWith(QLatin1String("nfs")) || m.fsType == QLatin1String("cifs")
            || m.fsType == QLatin1String("smb3");
        const bool userMedia = m.target.startsWith(QLatin1String("/media/"))
            || m.target.startsWith(QLatin1String("/run/media/")) || m.target.startsWith(QLatin1String("/mnt/"));
        if ((remote || (userMedia && m.source.startsWith(QLatin1String("/dev/"))))
            && !m.source.startsWith(QLatin1String("/dev/sr")))
            others.append(m);
    }
    std::sort(others.begin(), others.end(), [](const Mount& a, const Mount& b) { return a.target < b.target; });
    for (const Mount& m : others) {
        Volumes::Volume v;
        v.device = m.source;
        v.mountPath = m.target;
        v.ready = true;
        if (!m.source.startsWith(QLatin1String("/dev/"))) {
            v.type = Volumes::Remote;
        } else {
            const QString name = QFileInfo(QFileInfo(m.source).canonicalFilePath()).fileName();
            const QString disk = WholeDisk(name);
            v.type = ReadSys(QStringLiteral("/sys/block/") + disk + QStringLiteral("/removable")) == "1"
                ? Volumes::Removable
                : Volumes::Fixed;
            v.parentHardwareIds = UsbParentIds(disk);
        }
        more.append(v);
    }
    char letter = 'D';
    for (Volumes::Volume& v : more) {
        if (letter > 'Z')
            break;
        v.letter = QLatin1Char(letter++);
        volumes->append(v);
    }
    return true;
}

class RealHandle : public Volumes::Handle
{
public:
    RealHandle(const Volumes::Volume& volume, int fd)
        : volume_(volume)
        , fd_(fd)
    {
    }
    ~RealHandle() override { ::close(fd_); }
    bool Lock() override
    {
        // Linux has no volume lock; unmounting fails the same way while files are open on it.
        if (volume_.mountPath.isEmpty())
            return true;
        if (::umount2(QFile::encodeName(volume_.mountPath).constData(), 0) != 0)
            return errno == EINVAL; // not mounted (any more)
        volume_.mountPath.clear();
        return true;
    }
    bool Dismount() override { return volume_.mountPath.isEmpty(); }
    bool AllowRemoval() override
    {
        if (volume_.type == Volumes::Cdrom)
            return ::ioctl(fd_, CDROM_LOCKDOOR, 0) == 0;
        return ::ioctl(fd_, SCSI_IOCTL_DOORUNLOCK, 0) == 0;
    }
    bool EjectMedia() override { return ::ioctl(fd_, CDROMEJECT, 0) == 0; }

private:
    Volumes::Volume volume_;
    int fd_;
};

}

QString Volumes::SimulatedDir() { return Paths::DevicesDir() + QStringLiteral("/volumes"); }

namespace {

enum class BackEnd
{
    ByRoot,
    Simulated,
    Machine
};
std::atomic<BackEnd> backEnd{BackEnd::ByRoot};

}

void Volumes::UseSimulated() { backEnd = BackEnd::Simulated; }

void Volumes::UseMachine() { backEnd = BackEnd::Machine; }

bool Volumes::IsSimulated()
{
    const BackEnd chosen = backEnd;
    if (chosen != BackEnd::ByRoot)
        return chosen == BackEnd::Simulated;
    return !Paths::Root().isEmpty() && QFileInfo(SimulatedDir()).isDir();
}

void Volumes::ResetBackEnd() { backEnd = BackEnd::ByRoot; }

bool Volumes::List(QList<Volume>* volumes)
{
    volumes->clear();
    if (IsSimulated())
        return ListSimulated(SimulatedDir(), volumes);
    return ListReal(volumes);
}

bool Volumes::Find(QChar letter, Volume* volume)
{
    QList<Volume> volumes;
    List(&volumes);
    for (const Volume& v : volumes) {
        if (v.letter == letter.toUpper()) {
            *volume = v;
            return true;
        }
    }
    return false;
}

std::unique_ptr<Volumes::Handle> Volumes::Open(QChar letter, bool forWriting)
{
    Volume v;
    if (!Find(letter, &v) || v.device.isEmpty())
        return nullptr;
    if (v.device.startsWith(SimulatedDir()))
        return std::make_unique<SimulatedHandle>(v.device);
    QString device = v.device;
    if (v.type != Cdrom) {
        // Removal is a matter of the whole disk, not of one partition.
        const QString disk = WholeDisk(QFileInfo(QFileInfo(device).canonicalFilePath()).fileName());
        device = QStringLiteral("/dev/") + disk;
    }
    const int fd =
        ::open(QFile::encodeName(device).constData(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<RealHandle>(v, fd);
}

QList<QStringList> Volumes::ParseMountTable(const QByteArray& text)
{
    QList<QStringList> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 3)
            mounts.append({Unoctal(fields[0]), Unoctal(fields[1]), QString::fromLatin1(fields[2])});
    }
    return mounts;
}

}
