#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

// The two registry hives, under the names callers use.
enum HKEY : uint32_t
{
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
};

namespace Tovik {
namespace System {

// Which registry view an access uses. Linux keeps one view, so the value is only checked.
enum REGISTRY_REDIRECTION
{
    REGISTRY_REDIRECTION_DEFAULT = 0,
    REGISTRY_REDIRECTION_32 = 1,
    REGISTRY_REDIRECTION_64 = 2,
};

// Reads and writes of one typed registry value. Nothing is reported: a read that finds no value of
// the right type gives the caller's default, a failed write leaves the registry as it was.
class RegistryUtils
{
public:
    static unsigned int ReadDwordVariable(
        HKEY hive, const QString& subkey, const QString& name, unsigned int defaultValue, REGISTRY_REDIRECTION view);
    static void WriteDwordVariable(
        HKEY hive, const QString& subkey, const QString& name, unsigned int value, REGISTRY_REDIRECTION view);
    static uint64_t ReadQwordVariable(
        HKEY hive, const QString& subkey, const QString& name, uint64_t defaultValue, REGISTRY_REDIRECTION view);
    static void WriteQwordVariable(
        HKEY hive, const QString& subkey, const QString& name, uint64_t value, REGISTRY_REDIRECTION view);
    // Several values of one key in one write.
    static void WriteQwordVariables(
        HKEY hive, const QString& subkey, const QList<QPair<QString, uint64_t>>& values, REGISTRY_REDIRECTION view);
    static QString ReadStringVariable(
        HKEY hive, const QString& subkey, const QString& name, const QString& defaultValue, REGISTRY_REDIRECTION view);
    static void WriteStringVariable(
        HKEY hive, const QString& subkey, const QString& name, const QString& value, REGISTRY_REDIRECTION view);
    static bool ReadBooleanVariable(
        HKEY hive, const QString& subkey, const QString& name, bool defaultValue, REGISTRY_REDIRECTION view);
    static void WriteBooleanVariable(
        HKEY hive, const QString& subkey, const QString& name, bool value, REGISTRY_REDIRECTION view);

    // The machine's value, with the user's value over it.
    static unsigned int ReadOverridableDwordVariable(
        const QString& subkey, const QString& name, unsigned int defaultValue, REGISTRY_REDIRECTION view);
    static uint64_t ReadOverridableQwordVariable(
        const QString& subkey, const QString& name, uint64_t defaultValue, REGISTRY_REDIRECTION view);
    static QString ReadOverridableStringVariable(
        const QString& subkey, const QString& name, const QString& defaultValue, REGISTRY_REDIRECTION view);
    static bool ReadOverridableBooleanVariable(
        const QString& subkey, const QString& name, bool defaultValue, REGISTRY_REDIRECTION view);

    // Removes one value; the key stays, and a missing value or key is no error.
    static void DeleteVariable(HKEY hive, const QString& subkey, const QString& name, REGISTRY_REDIRECTION view);

private:
    static void CheckView(REGISTRY_REDIRECTION view);
};

}
}
