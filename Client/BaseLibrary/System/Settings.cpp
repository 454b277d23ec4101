#include "System/Settings.h"

#include "System/Lock.h"
#include "System/RegistryUtils.h"

namespace Tovik {
namespace System {

CriticalSection Settings::SyncRoot;
QString Settings::registryPath_;

namespace {

// Every setting lives in the 64-bit view, so 32-bit and 64-bit programs share them.
const REGISTRY_REDIRECTION kView = REGISTRY_REDIRECTION_64;

}

void Settings::InitializeSettings(const QString& path)
{
    Lock lock(SyncRoot);
    registryPath_ = path;
}

QString Settings::KeyPath(const QString& subkey)
{
    if (subkey.isEmpty())
        return registryPath_;
    return registryPath_ + QLatin1Char('\\') + subkey;
}

QString Settings::GetUserString(const QString& name, const QString& defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadStringVariable(HKEY_CURRENT_USER, registryPath_, name, defaultValue, kView);
}

void Settings::SetUserString(const QString& name, const QString& value)
{
    Lock lock(SyncRoot);
    RegistryUtils::WriteStringVariable(HKEY_CURRENT_USER, registryPath_, name, value, kView);
}

unsigned int Settings::GetUserDword(const QString& name, unsigned int defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadDwordVariable(HKEY_CURRENT_USER, registryPath_, name, defaultValue, kView);
}

void Settings::SetUserDword(const QString& name, unsigned int value)
{
    Lock lock(SyncRoot);
    RegistryUtils::WriteDwordVariable(HKEY_CURRENT_USER, registryPath_, name, value, kView);
}

bool Settings::GetUserBoolean(const QString& name, bool defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadBooleanVariable(HKEY_CURRENT_USER, registryPath_, name, defaultValue, kView);
}

void Settings::SetUserBoolean(const QString& name, bool value)
{
    Lock lock(SyncRoot);
    RegistryUtils::WriteBooleanVariable(HKEY_CURRENT_USER, registryPath_, name, value, kView);
}

QString Settings::GetGlobalString(const QString& name, const QString& defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE, registryPath_, name, defaultValue, kView);
}

void Settings::SetGlobalString(const QString& name, const QString& value)
{
    Lock lock(SyncRoot);
    RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE, registryPath_, name, value, kView);
}

QString Settings::GetGlobalString(const QString& subkey, const QString& name, const QString& defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE, KeyPath(subkey), name, defaultValue, kView);
}

void Settings::SetGlobalString(const QString& subkey, const QString& name, const QString& value)
{
    Lock lock(SyncRoot);
    RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE, KeyPath(subkey), name, value, kView);
}

unsigned int Settings::GetGlobalDword(const QString& name, unsigned int defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadDwordVariable(HKEY_LOCAL_MACHINE, registryPath_, name, defaultValue, kView);
}

void Settings::SetGlobalDword(const QString& name, unsigned int value)
{
    Lock lock(SyncRoot);
    RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE, registryPath_, name, value, kView);
}

uint64_t Settings::GetGlobalQword(const QString& name, uint64_t defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadQwordVariable(HKEY_LOCAL_MACHINE, registryPath_, name, defaultValue, kView);
}

void Settings::SetGlobalQword(const QString& name, uint64_t value)
{
    Lock lock(SyncRoot);
    RegistryUtils::WriteQwordVariable(HKEY_LOCAL_MACHINE, registryPath_, name, value, kView);
}

uint64_t Settings::GetGlobalQword(const QString& subkey, const QString& name, uint64_t defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadQwordVariable(HKEY_LOCAL_MACHINE, KeyPath(subkey), name, defaultValue, kView);
}

void Settings::SetGlobalQword(const QString& subkey, const QString& name, uint64_t value)
{
    Lock lock(SyncRoot);
    RegistryUtils::WriteQwordVariable(HKEY_LOCAL_MACHINE, KeyPath(subkey), name, value, kView);
}

void Settings::SetGlobalQwords(const QList<QPair<QString, uint64_t>>& values)
{
    Lock lock(SyncRoot);
    RegistryUtils::WriteQwordVariables(HKEY_LOCAL_MACHINE, registryPath_, values, kView);
}

bool Settings::GetGlobalBoolean(const QString& name, bool defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadBooleanVariable(HKEY_LOCAL_MACHINE, registryPath_, name, defaultValue, kView);
}

void Settings::SetGlobalBoolean(const QString& name, bool value)
{
    Lock lock(SyncRoot);
    RegistryUtils::WriteBooleanVariable(HKEY_LOCAL_MACHINE, registryPath_, name, value, kView);
}

unsigned int Settings::GetOverridableDword(const QString& name, unsigned int defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadOverridableDwordVariable(registryPath_, name, defaultValue, kView);
}

bool Settings::GetOverridableBoolean(const QString& name, bool defaultValue)
{
    Lock lock(SyncRoot);
    return RegistryUtils::ReadOverridableBooleanVariable(registryPath_, name, defaultValue, kView);
}

void Settings::ResetUser(const QString& name)
{
    Lock lock(SyncRoot);
    RegistryUtils::DeleteVariable(HKEY_CURRENT_USER, registryPath_, name, kView);
}

void Settings::ResetGlobal(const QString& name)
{
    Lock lock(SyncRoot);
    RegistryUtils::DeleteVariable(HKEY_LOCAL_MACHINE, registryPath_, name, kView);
}

void Settings::ResetOverridable(const QString& name)
{
    Lock lock(SyncRoot);
    RegistryUtils::DeleteVariable(HKEY_LOCAL_MACHINE, registryPath_, name, kView);
    RegistryUtils::DeleteVariable(HKEY_CURRENT_USER, registryPath_, name, kView);
}

}
}
