#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace Platform {

// Typed registry hives kept as text files: one for the machine (Paths::MachineConfigDir) and one per
// user (Paths::UserConfigDir). Key and value names compare without regard to case and keep the case
// they were created with; keys are paths of names joined by '\'. Every change is made under an
// exclusive flock of the hive's lock file, on a fresh read of the file, and written to a temporary
// file that replaces the hive by rename, so concurrent writers in several processes lose nothing
// and readers never see half a file. Only the owner of a hive's folder may change the hive.
//
// A few machine keys that the system reads about the operating system are answered read-only from
// the running system (SysInfo) instead of the file.
class Registry
{
public:
    enum Hive
    {
        LocalMachine,
        CurrentUser
    };

    // The type numbers of the values, as callers know them.
    enum Type : uint32_t
    {
        TypeNone = 0,
        TypeString = 1,
        TypeExpandString = 2,
        TypeBinary = 3,
        TypeDword = 4,
        TypeMultiString = 7,
        TypeQword = 11,
    };

    struct Value
    {
        QString name;
        uint32_t type = TypeNone;
        QByteArray data; // strings: UTF-16LE code units with a terminating zero
    };

    static QString HivePath(Hive hive);
    // A hive file that is there but is not a whole hive of ours (cut short, another format, not a
    // plain file): it is read as far as it goes and never written over.
    static bool IsDamaged(Hive hive);

    static bool KeyExists(Hive hive, const QString& key);
    // Creates the key and the missing keys above it.
    static bool CreateKey(Hive hive, const QString& key);
    // Removes the key with everything below it; false when it did not exist or cannot be changed.
    static bool DeleteKey(Hive hive, const QString& key);
    static QStringList SubKeys(Hive hive, const QString& key);

    static bool GetValue(Hive hive, const QString& key, const QString& name, Value* out);
    static QList<Value> Values(Hive hive, const QString& key);
    // Creates the key when missing. False when the hive cannot be written.
    static bool SetValue(Hive hive, const QString& key, const QString& name, uint32_t type, const QByteArray& data);
    // True when the value is gone afterwards and the key exists; false for a missing key.
    static bool DeleteValue(Hive hive, const QString& key, const QString& name);

    // Several changes made on one read of the hive and written at once. The function gets the
    // current values of the key and returns false to leave the hive untouched.
    using KeyEditor = std::function<bool(QList<Value>& values)>;
    static bool EditKey(Hive hive, const QString& key, const KeyEditor& editor);

    static bool GetDword(Hive hive, const QString& key, const QString& name, uint32_t* out);
    static bool GetQword(Hive hive, const QString& key, const QString& name, uint64_t* out);
    static bool GetString(Hive hive, const QString& key, const QString& name, QString* out);
    static bool SetDword(Hive hive, const QString& key, const QString& name, uint32_t value);
    static bool SetQword(Hive hive, const QString& key, const QString& name, uint64_t value);
    static bool SetString(Hive hive, const QString& key, const QString& name, const QString& value);

    static QByteArray EncodeDword(uint32_t value);
    static QByteArray EncodeQword(uint64_t value);
    // UTF-16LE with the terminating zero.
    static QByteArray EncodeString(const QString& text);
    // The text up to the first zero code unit.
    static QString DecodeString(const QByteArray& data);

    // "dword", "qword", "sz", ... or "hex:<number>" for the rest; what the hive file writes.
    static QString TypeName(uint32_t type);
};

}
