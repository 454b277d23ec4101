#include "Platform/Registry.h"

#include "Platform/Paths.h"
#include "Platform/SysInfo.h"

#include "lunetra_registry.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

namespace Platform {

namespace {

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

struct CacheEntry
{
    lunetra_file_stamp stamp;
    std::shared_ptr<const HiveData> data;
    bool valid = false; // parsed as a hive of ours
};

std::mutex cacheLock;
QMap<QString, CacheEntry> cache;

// ---- names ----

QString NormalizeKey(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

QString Lower(const QString& s) { return s.toLower(); }

// Lower(name) == lower, without making a lower-case copy while both are ASCII, as value names are:
// every value read from a hive is matched against those of its key, so copies made reads quadratic.
bool SameName(const QString& name, const QString& lower)
{
    const QChar* a = name.constData();
    const QChar* b = lower.constData();
    const int n = std::min(name.size(), lower.size());
    for (int i = 0; i < n; ++i) {
        const ushort x = a[i].unicode();
        const ushort y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return Lower(name) == lower;
        if ((x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x) != y)
            return false;
    }
    for (int i = n; i < name.size(); ++i)
        if (a[i].unicode() >= 0x80)
            return Lower(name) == lower;
    for (int i = n; i < lower.size(); ++i)
        if (b[i].unicode() >= 0x80)
            return Lower(name) == lower;
    return name.size() == lower.size();
}

int FindValue(const QList<Registry::Value>& values, const QString& name)
{
    const QString lower = Lower(name);
    for (int i = 0; i < values.size(); ++i)
        if (SameName(values[i].name, lower))
            return i;
    return -1;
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

// ---- between the core's hive and ours ----

void FromCore(const lunetra_hive& in, HiveData* out)
{
    out->keys.clear();
    out->keys.insert(QString(), KeyData());
    for (size_t i = 0; i < in.key_count; ++i) {
        const lunetra_hive_key& key = in.keys[i];
        const QString name = QString::fromUtf8(key.path);
        AddKeyPath(*out, name);
        KeyData& data = out->keys[Lower(name)];
        for (size_t v = 0; v < key.value_count; ++v) {
            const lunetra_hive_value& value = key.values[v];
            Registry::Value converted{QString::fromUtf8(value.name), value.type,
                QByteArray(reinterpret_cast<const char*>(value.data), static_cast<int>(value.size))};
            const int at = FindValue(data.values, converted.name);
            if (at >= 0)
                data.values[at] = converted;
            else
                data.values.append(converted);
        }
    }
}

bool ToCore(const HiveData& in, lunetra_hive* out)
{
    for (const KeyData& key : in.keys) {
        lunetra_hive_key* k = lunetra_hive_add_key(out, key.name.toUtf8().constData());
        if (!k)
            return false;
        for (const Registry::Value& v : key.values)
            if (lunetra_hive_set_value(
                    k, v.name.toUtf8().constData(), v.type, v.data.constData(), static_cast<size_t>(v.data.size()))
                != 0)
                return false;
    }
    return true;
}

// ---- the file ----

// The hive as it is now; a missing file is an empty hive. valid is false for a file that is not ours.
std::shared_ptr<const HiveData> Load(const QString& path, bool* valid)
{
    const QByteArray native = path.toLocal8Bit();
    lunetra_file_stamp stamp;
    if (lunetra_file_stat(native.constData(), &stamp) != 0) {
        *valid = errno == ENOENT;
        auto empty = std::make_shared<HiveData>();
        empty->keys.insert(QString(), KeyData());
        return empty;
    }
    {
        std::lock_guard<std::mutex> guard(cacheLock);
        auto it = cache.find(path);
        if (it != cache.end() && lunetra_file_stamp_equal(&it->stamp, &stamp)) {
            *valid = it->valid;
            return it->data;
        }
    }
    lunetra_hive parsed;
    lunetra_file_stamp opened;
    const int rc = lunetra_registry_load(native.constData(), &parsed, &opened);
    auto hive = std::make_shared<HiveData>();
    FromCore(parsed, hive.get());
    lunetra_hive_free(&parsed);
    *valid = rc == 1;
    if (rc >= 0 && opened.size >= 0) {
        std::lock_guard<std::mutex> guard(cacheLock);
        cache[path] = CacheEntry{opened, hive, *valid};
    }
    return hive;
}

std::shared_ptr<const HiveData> LoadHive(Registry::Hive which, bool* valid)
{
    // A simulated machine of the older kind kept its values beside the device tree.
    if (which == Registry::LocalMachine)
        lunetra_registry_import_legacy();
    return Load(Registry::HivePath(which), valid);
}

struct EditContext
{
    const std::function<bool(HiveData&)>* editor;
    std::shared_ptr<HiveData> changed;
};

int EditInCore(lunetra_hive* hive, void* context)
{
    auto* edit = static_cast<EditContext*>(context);
    edit->changed = std::make_shared<HiveData>();
    FromCore(*hive, edit->changed.get());
    if (!(*edit->editor)(*edit->changed))
        return 0;
    lunetra_hive rebuilt;
    if (lunetra_hive_init(&rebuilt) != 0)
        return -1;
    const bool ok = ToCore(*edit->changed, &rebuilt);
    std::swap(*hive, rebuilt);
    lunetra_hive_free(&rebuilt);
    return ok ? 1 : -1;
}

// Applies a change on a fresh read under the hive's lock. The editor returns false for "no change".
bool Modify(Registry::Hive which, const std::function<bool(HiveData&)>& editor)
{
    EditContext context{&editor, nullptr};
    const lunetra_hive_which core = which == Registry::LocalMachine ? LUNETRA_HIVE_MACHINE : LUNETRA_HIVE_USER;
    if (which == Registry::LocalMachine)
        lunetra_registry_import_legacy();
    if (lunetra_registry_edit(core, EditInCore, &context) != 0)
        return false;
    const QString path = Registry::HivePath(which);
    lunetra_file_stamp stamp;
    if (context.changed && lunetra_file_stat(path.toLocal8Bit().constData(), &stamp) == 0) {
        std::lock_guard<std::mutex> guard(cacheLock);
        cache[path] = CacheEntry{stamp, context.changed, true};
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
        && (QLatin1String(kCurrentVersionKey).startsWith(prefix)
            || QLatin1String(kPoliciesSystemKey).startsWith(prefix));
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
        add("CurrentVersion", Registry::TypeString,
            Registry::EncodeString(QStringLiteral("%1.%2").arg(major).arg(minor)));
        add("CurrentBuildNumber", Registry::TypeString, Registry::EncodeString(QString::number(patch)));
    } else if (lowerKey == QLatin1String(kPoliciesSystemKey)) {
        add("EnableLUA", Registry::TypeDword, Registry::EncodeDword(SysInfo::ElevationAvailable() ? 1 : 0));
    }
    return values;
}

}

QString Registry::HivePath(Hive hive)
{
    char path[PATH_MAX];
    if (lunetra_registry_hive_path(hive == LocalMachine ? LUNETRA_HIVE_MACHINE : LUNETRA_HIVE_USER, path, sizeof path)
        != 0)
        return QString();
    return QString::fromLocal8Bit(path);
}

bool Registry::IsDamaged(Hive hive)
{
    bool valid = true;
    LoadHive(hive, &valid);
    return !valid && QFileInfo::exists(HivePath(hive));
}

bool Registry::KeyExists(Hive hive, const QString& key)
{
    const QString lower = Lower(NormalizeKey(key));
    if (IsSystemKey(hive, lower) || IsAboveSystemKey(hive, lower))
        return true;
    bool valid;
    return LoadHive(hive, &valid)->keys.contains(lower);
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
    const auto data = LoadHive(hive, &valid);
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
    const auto data = LoadHive(hive, &valid);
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
    case TypeDword:
        return QStringLiteral("dword");
    case TypeQword:
        return QStringLiteral("qword");
    case TypeString:
        return QStringLiteral("sz");
    default:
        return QStringLiteral("hex:%1").arg(type);
    }
}

}
