#include "Platform/Registry.h"

#include "Platform/Paths.h"
#include "Platform/SysInfo.h"

#include <QMap>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

const char kHeader[] = "LUNETRA-REGISTRY 1";

struct KeyData
{
    QString name; // the whole path, in the case it was created with
    QList<Registry::Value> values;
};

// Keys by their lower-case path; the root key ("") always exists.
struct HiveData
{
    QMap<QString, KeyData> keys;
};

struct FileStamp
{
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime = {0, 0};
    struct timespec ctime = {0, 0};

    bool operator==(const FileStamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct CacheEntry
{
    FileStamp stamp;
    std::shared_ptr<const HiveData> data;
    bool valid = false; // parsed as a hive of ours
};

std::mutex cacheLock;
QMap<QString, CacheEntry> cache;

// ---- names and paths ----

QString NormalizeKey(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

QString Lower(const QString& s)
{
    return s.toLower();
}

int FindValue(const QList<Registry::Value>& values, const QString& name)
{
    const QString lower = Lower(name);
    for (int i = 0; i < values.size(); ++i)
        if (Lower(values[i].name) == lower)
            return i;
    return -1;
}

// ---- the text form ----

// Value names end at the first blank, so only they escape it; keys and texts keep it readable.
QByteArray Escape(const QString& text, bool escapeBlank = true)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || (u == 0x20 && escapeBlank) || u == 0x7f || u == '%' || u == '[' || u == ']' || u == '@')
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

bool Unescape(const QByteArray& in, QString* out)
{
    QByteArray bytes;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            bytes += in[i];
            continue;
        }
        if (i + 2 >= in.size())
            return false;
        bool ok = false;
        const int v = in.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok)
            return false;
        bytes += static_cast<char>(v);
        i += 2;
    }
    *out = QString::fromUtf8(bytes);
    return true;
}

QByteArray EscapeName(const QString& name)
{
    return name.isEmpty() ? QByteArray("@") : Escape(name);
}

// A string goes out as text only when it comes back byte for byte.
bool IsPlainString(const QByteArray& data)
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    const QString text = Registry::DecodeString(data);
    return Registry::EncodeString(text) == data && QString::fromUtf8(text.toUtf8()) == text;
}

QByteArray FormatValue(const Registry::Value& v)
{
    QByteArray line = EscapeName(v.name) + ' ';
    if (v.type == Registry::TypeDword && v.data.size() == 4) {
        uint32_t x;
        memcpy(&x, v.data.constData(), 4);
        line += "dword 0x" + QByteArray::number(x, 16).rightJustified(8, '0');
    } else if (v.type == Registry::TypeQword && v.data.size() == 8) {
        uint64_t x;
        memcpy(&x, v.data.constData(), 8);
        line += "qword 0x" + QByteArray::number(static_cast<qulonglong>(x), 16).rightJustified(16, '0');
    } else if (v.type == Registry::TypeString && IsPlainString(v.data)) {
        line += "sz " + Escape(Registry::DecodeString(v.data), false);
    } else {
        line += "hex:" + QByteArray::number(v.type) + ' ' + v.data.toHex();
    }
    return line;
}

bool ParseValue(const QByteArray& line, Registry::Value* v)
{
    const int s1 = line.indexOf(' ');
    if (s1 <= 0)
        return false;
    int s2 = line.indexOf(' ', s1 + 1);
    if (s2 < 0)
        s2 = line.size();
    const QByteArray name = line.left(s1);
    const QByteArray type = line.mid(s1 + 1, s2 - s1 - 1);
    const QByteArray data = line.mid(s2 + 1);
    if (name == "@")
        v->name.clear();
    else if (!Unescape(name, &v->name))
        return false;
    bool ok = false;
    if (type == "dword") {
        const uint32_t x = data.toUInt(&ok, 16);
        v->type = Registry::TypeDword;
        v->data = Registry::EncodeDword(x);
    } else if (type == "qword") {
        const uint64_t x = data.toULongLong(&ok, 16);
        v->type = Registry::TypeQword;
        v->data = Registry::EncodeQword(x);
    } else if (type == "sz") {
        QString text;
        ok = Unescape(data, &text);
        v->type = Registry::TypeString;
        v->data = Registry::EncodeString(text);
    } else if (type.startsWith("hex:")) {
        v->type = type.mid(4).toUInt(&ok);
        v->data = QByteArray::fromHex(data);
        ok = ok && v->data.toHex() == data.toLower();
    }
    return ok;
}

QByteArray FormatHive(const HiveData& hive)
{
    QByteArray out = QByteArray(kHeader) + '\n';
    for (const KeyData& key : hive.keys) {
        out += '[' + Escape(key.name, false) + "]\n";
        for (const Registry::Value& v : key.values)
            out += FormatValue(v) + '\n';
    }
    return out;
}

void AddKeyPath(HiveData& hive, const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path = path.isEmpty() ? part : path + QLatin1Char('\\') + part;
        const QString lower = Lower(path);
        if (!hive.keys.contains(lower))
            hive.keys.insert(lower, KeyData{path, {}});
    }
}

// Lines it cannot read are skipped; false when the text is not a hive of ours at all.
bool ParseHive(const QByteArray& text, HiveData* hive)
{
    hive->keys.clear();
    hive->keys.insert(QString(), KeyData());
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines[0].trimmed() != kHeader)
        return text.isEmpty();
    KeyData* current = &hive->keys[QString()];
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty())
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            QString name;
            if (!Unescape(line.mid(1, line.size() - 2), &name)) {
                current = nullptr;
                continue;
            }
            name = NormalizeKey(name);
            AddKeyPath(*hive, name);
            current = &hive->keys[Lower(name)];
            continue;
        }
        Registry::Value v;
        if (!current || !ParseValue(line, &v))
            continue;
        const int at = FindValue(current->values, v.name);
        if (at >= 0)
            current->values[at] = v;
        else
            current->values.append(v);
    }
    return true;
}

// ---- the file ----

bool StatFile(const QByteArray& path, FileStamp* stamp)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return false;
    stamp->dev = st.st_dev;
    stamp->ino = st.st_ino;
    stamp->size = st.st_size;
    stamp->mtime = st.st_mtim;
    stamp->ctime = st.st_ctim;
    return true;
}

bool ReadAll(int fd, QByteArray* out)
{
    out->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out->append(buf, static_cast<int>(n));
    }
}

bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    size_t left = static_cast<size_t>(data.size());
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// The hive as it is now; a missing file is an empty hive. valid is false for a file that is not ours.
std::shared_ptr<const HiveData> Load(const QString& path, bool* valid)
{
    const QByteArray native = path.toLocal8Bit();
    FileStamp stamp;
    if (!StatFile(native, &stamp)) {
        *valid = errno == ENOENT;
        auto empty = std::make_shared<HiveData>();
        empty->keys.insert(QString(), KeyData());
        return empty;
    }
    {
        std::lock_guard<std::mutex> guard(cacheLock);
        auto it = cache.find(path);
        if (it != cache.end() && it->stamp == stamp) {
            *valid = it->valid;
            return it->data;
        }
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    QByteArray text;
    FileStamp opened;
    struct stat st;
    auto hive = std::make_shared<HiveData>();
    bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && ReadAll(fd, &text);
    if (fd >= 0)
        ::close(fd);
    if (ok) {
        opened.dev = st.st_dev;
        opened.ino = st.st_ino;
        opened.size = st.st_size;
        opened.mtime = st.st_mtim;
        opened.ctime = st.st_ctim;
        ok = ParseHive(text, hive.get());
    } else {
        hive->keys.insert(QString(), KeyData());
    }
    *valid = ok;
    if (fd >= 0) {
        std::lock_guard<std::mutex> guard(cacheLock);
        cache[path] = CacheEntry{opened, hive, ok};
    }
    return hive;
}

class HiveLock
{
public:
    explicit HiveLock(const QString& hivePath)
    {
        const QByteArray native = (hivePath + QStringLiteral(".lock")).toLocal8Bit();
        fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            return;
        int rc;
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HiveLock()
    {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool WriteHive(const QString& path, const HiveData& hive, mode_t mode)
{
    const QByteArray native = path.toLocal8Bit();
    QByteArray tmpl = native + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, FormatHive(hive)) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(tmpl.constData(), native.constData()) == 0;
    if (!ok)
        ::unlink(tmpl.constData());
    return ok;
}

// Only the owner of the hive's folder (or the superuser) changes a hive.
bool MayWrite(const QString& dir)
{
    struct stat st;
    if (::stat(dir.toLocal8Bit().constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const uid_t self = ::geteuid();
    return self == 0 || st.st_uid == self;
}

// Applies a change on a fresh read under the hive's lock. The editor returns false for "no change".
bool Modify(Registry::Hive which, const std::function<bool(HiveData&)>& editor)
{
    const QString path = Registry::HivePath(which);
    const QString dir = path.left(path.lastIndexOf(QLatin1Char('/')));
    const bool machine = which == Registry::LocalMachine;
    if (!Paths::EnsureDir(dir, machine ? 0755 : 0700) || !MayWrite(dir))
        return false;
    HiveLock lock(path);
    if (!lock.Held())
        return false;
    bool valid = false;
    const std::shared_ptr<const HiveData> current = Load(path, &valid);
    if (!valid)
        return false; // never overwrite a file we cannot read
    HiveData changed = *current;
    if (!editor(changed))
        return true;
    if (!WriteHive(path, changed, machine ? 0644 : 0600))
        return false;
    FileStamp stamp;
    if (StatFile(path.toLocal8Bit(), &stamp)) {
        std::lock_guard<std::mutex> guard(cacheLock);
        cache[path] = CacheEntry{stamp, std::make_shared<const HiveData>(std::move(changed)), true};
    }
    return true;
}

// ---- the operating system's own keys ----

const char kCurrentVersionKey[] = "software\\microsoft\\windows nt\\currentversion";
const char kPoliciesSystemKey[] = "software\\microsoft\\windows\\currentversion\\policies\\system";

bool IsSystemKey(Registry::Hive hive, const QString& lowerKey)
{
    return hive == Registry::LocalMachine
        && (lowerKey == QLatin1String(kCurrentVersionKey) || lowerKey == QLatin1String(kPoliciesSystemKey));
}

// The keys above them exist too, whatever the file holds.
bool IsAboveSystemKey(Registry::Hive hive, const QString& lowerKey)
{
    const QString prefix = lowerKey + QLatin1Char('\\');
    return hive == Registry::LocalMachine
        && (QLatin1String(kCurrentVersionKey).startsWith(prefix) || QLatin1String(kPoliciesSystemKey).startsWith(prefix));
}

QList<Registry::Value> SystemValues(const QString& lowerKey)
{
    QList<Registry::Value> values;
    auto add = [&](const char* name, uint32_t type, const QByteArray& data) {
        Registry::Value v;
        v.name = QLatin1String(name);
        v.type = type;
        v.data = data;
        values.append(v);
    };
    if (lowerKey == QLatin1String(kCurrentVersionKey)) {
        int major, minor, patch;
        SysInfo::KernelVersion(&major, &minor, &patch);
        add("ProductName", Registry::TypeString, Registry::EncodeString(SysInfo::OsPrettyName()));
        add("CurrentVersion", Registry::TypeString, Registry::EncodeString(QStringLiteral("%1.%2").arg(major).arg(minor)));
        add("CurrentBuildNumber", Registry::TypeString, Registry::EncodeString(QString::number(patch)));
    } else if (lowerKey == QLatin1String(kPoliciesSystemKey)) {
        add("EnableLUA", Registry::TypeDword, Registry::EncodeDword(SysInfo::ElevationAvailable() ? 1 : 0));
    }
    return values;
}

}

QString Registry::HivePath(Hive hive)
{
    if (hive == LocalMachine)
        return Paths::MachineConfigDir() + QStringLiteral("/machine.hive");
    return Paths::UserConfigDir() + QStringLiteral("/user.hive");
}

bool Registry::KeyExists(Hive hive, const QString& key)
{
    const QString lower = Lower(NormalizeKey(key));
    if (IsSystemKey(hive, lower) || IsAboveSystemKey(hive, lower))
        return true;
    bool valid;
    return Load(HivePath(hive), &valid)->keys.contains(lower);
}

bool Registry::CreateKey(Hive hive, const QString& key)
{
    const QString normal = NormalizeKey(key);
    if (IsSystemKey(hive, Lower(normal)))
        return false;
    if (KeyExists(hive, normal))
        return true;
    return Modify(hive, [&](HiveData& data) {
        AddKeyPath(data, normal);
        return true;
    });
}

bool Registry::DeleteKey(Hive hive, const QString& key)
{
    const QString lower = Lower(NormalizeKey(key));
    if (lower.isEmpty() || IsSystemKey(hive, lower))
        return false;
    bool existed = false;
    const bool ok = Modify(hive, [&](HiveData& data) {
        existed = data.keys.remove(lower) > 0;
        const QString prefix = lower + QLatin1Char('\\');
        for (auto it = data.keys.begin(); it != data.keys.end();) {
            if (it.key().startsWith(prefix))
                it = data.keys.erase(it);
            else
                ++it;
        }
        return existed;
    });
    return ok && existed;
}

QStringList Registry::SubKeys(Hive hive, const QString& key)
{
    const QString lower = Lower(NormalizeKey(key));
    const QString prefix = lower.isEmpty() ? QString() : lower + QLatin1Char('\\');
    QStringList names;
    bool valid;
    const auto data = Load(HivePath(hive), &valid);
    for (auto it = data->keys.cbegin(); it != data->keys.cend(); ++it) {
        if (it.key().isEmpty() || !it.key().startsWith(prefix))
            continue;
        const QString rest = it->name.mid(prefix.size());
        if (!rest.contains(QLatin1Char('\\')))
            names.append(rest);
    }
    return names;
}

bool Registry::GetValue(Hive hive, const QString& key, const QString& name, Value* out)
{
    const QList<Value> values = Values(hive, key);
    const int at = FindValue(values, name);
    if (at < 0)
        return false;
    *out = values[at];
    return true;
}

QList<Registry::Value> Registry::Values(Hive hive, const QString& key)
{
    const QString lower = Lower(NormalizeKey(key));
    if (IsSystemKey(hive, lower))
        return SystemValues(lower);
    bool valid;
    const auto data = Load(HivePath(hive), &valid);
    auto it = data->keys.constFind(lower);
    return it == data->keys.cend() ? QList<Value>() : it->values;
}

bool Registry::EditKey(Hive hive, const QString& key, const KeyEditor& editor)
{
    const QString normal = NormalizeKey(key);
    const QString lower = Lower(normal);
    if (IsSystemKey(hive, lower))
        return false;
    return Modify(hive, [&](HiveData& data) {
        AddKeyPath(data, normal);
        QList<Value>& values = data.keys[lower].values;
        return editor(values);
    });
}

bool Registry::SetValue(Hive hive, const QString& key, const QString& name, uint32_t type, const QByteArray& data)
{
    return EditKey(hive, key, [&](QList<Value>& values) {
        const int at = FindValue(values, name);
        if (at >= 0) {
            // The stored name keeps the case it was first written with.
            values[at].type = type;
            values[at].data = data;
        } else {
            values.append(Value{name, type, data});
        }
        return true;
    });
}

bool Registry::DeleteValue(Hive hive, const QString& key, const QString& name)
{
    const QString normal = NormalizeKey(key);
    if (!KeyExists(hive, normal) || IsSystemKey(hive, Lower(normal)))
        return false;
    bool keyFound = false;
    const bool ok = Modify(hive, [&](HiveData& data) {
        auto it = data.keys.find(Lower(normal));
        if (it == data.keys.end())
            return false;
        keyFound = true;
        const int at = FindValue(it->values, name);
        if (at < 0)
            return false;
        it->values.removeAt(at);
        return true;
    });
    return ok && keyFound;
}

bool Registry::GetDword(Hive hive, const QString& key, const QString& name, uint32_t* out)
{
    Value v;
    if (!GetValue(hive, key, name, &v) || v.type != TypeDword || v.data.size() != 4)
        return false;
    memcpy(out, v.data.constData(), 4);
    return true;
}

bool Registry::GetQword(Hive hive, const QString& key, const QString& name, uint64_t* out)
{
    Value v;
    if (!GetValue(hive, key, name, &v) || v.type != TypeQword || v.data.size() != 8)
        return false;
    memcpy(out, v.data.constData(), 8);
    return true;
}

bool Registry::GetString(Hive hive, const QString& key, const QString& name, QString* out)
{
    Value v;
    if (!GetValue(hive, key, name, &v) || v.type != TypeString)
        return false;
    *out = DecodeString(v.data);
    return true;
}

bool Registry::SetDword(Hive hive, const QString& key, const QString& name, uint32_t value)
{
    return SetValue(hive, key, name, TypeDword, EncodeDword(value));
}

bool Registry::SetQword(Hive hive, const QString& key, const QString& name, uint64_t value)
{
    return SetValue(hive, key, name, TypeQword, EncodeQword(value));
}

bool Registry::SetString(Hive hive, const QString& key, const QString& name, const QString& value)
{
    return SetValue(hive, key, name, TypeString, EncodeString(value));
}

QByteArray Registry::EncodeDword(uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

QByteArray Registry::EncodeQword(uint64_t value)
{
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

QByteArray Registry::EncodeString(const QString& text)
{
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        out += static_cast<char>(c.unicode() & 0xff);
        out += static_cast<char>(c.unicode() >> 8);
    }
    out += '\0';
    out += '\0';
    return out;
}

QString Registry::DecodeString(const QByteArray& data)
{
    QString text;
    const int units = data.size() / 2;
    for (int i = 0; i < units; ++i) {
        const ushort u = static_cast<uchar>(data[2 * i]) | (static_cast<uchar>(data[2 * i + 1]) << 8);
        if (u == 0)
            break;
        text += QChar(u);
    }
    return text;
}

QString Registry::TypeName(uint32_t type)
{
    switch (type) {
    case TypeDword: return QStringLiteral("dword");
    case TypeQword: return QStringLiteral("qword");
    case TypeString: return QStringLiteral("sz");
    default: return QStringLiteral("hex:%1").arg(type);
    }
}

}
