#include "System/RegistryUtils.h"

#include "System/Assert.h"

#include "Platform/Registry.h"

#include <algorithm>

namespace Tovik {
namespace System {

namespace {

bool ToHive(HKEY hive, Platform::Registry::Hive* out)
{
    switch (hive) {
    case HKEY_LOCAL_MACHINE:
        *out = Platform::Registry::LocalMachine;
        return true;
    case HKEY_CURRENT_USER:
        *out = Platform::Registry::CurrentUser;
        return true;
    }
    return false;
}

bool ReadRaw(HKEY hive, const QString& subkey, const QString& name, uint32_t type, Platform::Registry::Value* out)
{
    Platform::Registry::Hive which;
    return ToHive(hive, &which) && Platform::Registry::GetValue(which, subkey, name, out) && out->type == type;
}

void WriteRaw(HKEY hive, const QString& subkey, const QString& name, uint32_t type, const QByteArray& data)
{
    Platform::Registry::Hive which;
    if (ToHive(hive, &which))
        Platform::Registry::SetValue(which, subkey, name, type, data);
}

}

void RegistryUtils::CheckView(REGISTRY_REDIRECTION view)
{
    switch (view) {
    case REGISTRY_REDIRECTION_DEFAULT:
    case REGISTRY_REDIRECTION_32:
    case REGISTRY_REDIRECTION_64:
        return;
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(view);
}

unsigned int RegistryUtils::ReadDwordVariable(
    HKEY hive, const QString& subkey, const QString& name, unsigned int defaultValue, REGISTRY_REDIRECTION view)
{
    CheckView(view);
    Platform::Registry::Value v;
    if (!ReadRaw(hive, subkey, name, Platform::Registry::TypeDword, &v) || v.data.size() != 4)
        return defaultValue;
    const auto* b = reinterpret_cast<const uchar*>(v.data.constData());
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned int>(b[3]) << 24);
}

void RegistryUtils::WriteDwordVariable(
    HKEY hive, const QString& subkey, const QString& name, unsigned int value, REGISTRY_REDIRECTION view)
{
    CheckView(view);
    WriteRaw(hive, subkey, name, Platform::Registry::TypeDword, Platform::Registry::EncodeDword(value));
}

uint64_t RegistryUtils::ReadQwordVariable(
    HKEY hive, const QString& subkey, const QString& name, uint64_t defaultValue, REGISTRY_REDIRECTION view)
{
    CheckView(view);
    Platform::Registry::Value v;
    if (!ReadRaw(hive, subkey, name, Platform::Registry::TypeQword, &v) || v.data.size() != 8)
        return defaultValue;
    uint64_t x = 0;
    for (int i = 7; i >= 0; --i)
        x = (x << 8) | static_cast<uchar>(v.data[i]);
    return x;
}

void RegistryUtils::WriteQwordVariable(
    HKEY hive, const QString& subkey, const QString& name, uint64_t value, REGISTRY_REDIRECTION view)
{
    CheckView(view);
    WriteRaw(hive, subkey, name, Platform::Registry::TypeQword, Platform::Registry::EncodeQword(value));
}

void RegistryUtils::WriteQwordVariables(
    HKEY hive, const QString& subkey, const QList<QPair<QString, uint64_t>>& values, REGISTRY_REDIRECTION view)
{
    CheckView(view);
    Platform::Registry::Hive which;
    if (!ToHive(hive, &which))
        return;
    Platform::Registry::EditKey(which, subkey, [&](QList<Platform::Registry::Value>& stored) {
        for (const auto& value : values) {
            const QByteArray data = Platform::Registry::EncodeQword(value.second);
            auto same = std::find_if(stored.begin(), stored.end(), [&](const Platform::Registry::Value& v) {
                return v.name.compare(value.first, Qt::CaseInsensitive) == 0;
            });
            if (same != stored.end()) {
                same->type = Platform::Registry::TypeQword;
                same->data = data;
            } else {
                stored.append(Platform::Registry::Value{value.first, Platform::Registry::TypeQword, data});
            }
        }
        return true;
    });
}

QString RegistryUtils::ReadStringVariable(
    HKEY hive, const QString& subkey, const QString& name, const QString& defaultValue, REGISTRY_REDIRECTION view)
{
    CheckView(view);
    Platform::Registry::Value v;
    if (!ReadRaw(hive, subkey, name, Platform::Registry::TypeString, &v))
        return defaultValue;
    return Platform::Registry::DecodeString(v.data);
}

void RegistryUtils::WriteStringVariable(
    HKEY hive, const QString& subkey, const QString& name, const QString& value, REGISTRY_REDIRECTION view)
{
    CheckView(view);
    WriteRaw(hive, subkey, name, Platform::Registry::TypeString, Platform::Registry::EncodeString(value));
}

bool RegistryUtils::ReadBooleanVariable(
    HKEY hive, const QString& subkey, const QString& name, bool defaultValue, REGISTRY_REDIRECTION view)
{
    return ReadDwordVariable(hive, subkey, name, defaultValue ? 1 : 0, view) != 0;
}

void RegistryUtils::WriteBooleanVariable(
    HKEY hive, const QString& subkey, const QString& name, bool value, REGISTRY_REDIRECTION view)
{
    WriteDwordVariable(hive, subkey, name, value ? 1 : 0, view);
}

unsigned int RegistryUtils::ReadOverridableDwordVariable(
    const QString& subkey, const QString& name, unsigned int defaultValue, REGISTRY_REDIRECTION view)
{
    const unsigned int machine = ReadDwordVariable(HKEY_LOCAL_MACHINE, subkey, name, defaultValue, view);
    return ReadDwordVariable(HKEY_CURRENT_USER, subkey, name, machine, view);
}

uint64_t RegistryUtils::ReadOverridableQwordVariable(
    const QString& subkey, const QString& name, uint64_t defaultValue, REGISTRY_REDIRECTION view)
{
    const uint64_t machine = ReadQwordVariable(HKEY_LOCAL_MACHINE, subkey, name, defaultValue, view);
    return ReadQwordVariable(HKEY_CURRENT_USER, subkey, name, machine, view);
}

QString RegistryUtils::ReadOverridableStringVariable(
    const QString& subkey, const QString& name, const QString& defaultValue, REGISTRY_REDIRECTION view)
{
    const QString machine = ReadStringVariable(HKEY_LOCAL_MACHINE, subkey, name, defaultValue, view);
    return ReadStringVariable(HKEY_CURRENT_USER, subkey, name, machine, view);
}

bool RegistryUtils::ReadOverridableBooleanVariable(
    const QString& subkey, const QString& name, bool defaultValue, REGISTRY_REDIRECTION view)
{
    const bool machine = ReadBooleanVariable(HKEY_LOCAL_MACHINE, subkey, name, defaultValue, view);
    return ReadBooleanVariable(HKEY_CURRENT_USER, subkey, name, machine, view);
}

void RegistryUtils::DeleteVariable(HKEY hive, const QString& subkey, const QString& name, REGISTRY_REDIRECTION view)
{
    CheckView(view);
    Platform::Registry::Hive which;
    if (ToHive(hive, &which))
        Platform::Registry::DeleteValue(which, subkey, name);
}

}
}
