#pragma once

#include "System/CriticalSection.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

namespace Tovik {
namespace System {

// The product's persistent options under one product key: per user (User), machine-wide (Global),
// and machine-wide values a user may override (Overridable). Every operation holds SyncRoot.
class Settings
{
public:
    static void InitializeSettings(const QString& path);

    static QString GetUserString(const QString& name, const QString& defaultValue);
    static void SetUserString(const QString& name, const QString& value);
    static unsigned int GetUserDword(const QString& name, unsigned int defaultValue);
    static void SetUserDword(const QString& name, unsigned int value);
    static bool GetUserBoolean(const QString& name, bool defaultValue);
    static void SetUserBoolean(const QString& name, bool value);

    static QString GetGlobalString(const QString& name, const QString& defaultValue);
    static void SetGlobalString(const QString& name, const QString& value);
    static QString GetGlobalString(const QString& subkey, const QString& name, const QString& defaultValue);
    static void SetGlobalString(const QString& subkey, const QString& name, const QString& value);
    static unsigned int GetGlobalDword(const QString& name, unsigned int defaultValue);
    static void SetGlobalDword(const QString& name, unsigned int value);
    static uint64_t GetGlobalQword(const QString& name, uint64_t defaultValue);
    static void SetGlobalQword(const QString& name, uint64_t value);
    static uint64_t GetGlobalQword(const QString& subkey, const QString& name, uint64_t defaultValue);
    static void SetGlobalQword(const QString& subkey, const QString& name, uint64_t value);
    // Several at once, in one write of the store.
    static void SetGlobalQwords(const QList<QPair<QString, uint64_t>>& values);
    static bool GetGlobalBoolean(const QString& name, bool defaultValue);
    static void SetGlobalBoolean(const QString& name, bool value);

    static unsigned int GetOverridableDword(const QString& name, unsigned int defaultValue);
    static bool GetOverridableBoolean(const QString& name, bool defaultValue);

    static void ResetUser(const QString& name);
    static void ResetGlobal(const QString& name);
    // The machine value first, then the user's.
    static void ResetOverridable(const QString& name);

    static CriticalSection SyncRoot;

private:
    static QString KeyPath(const QString& subkey);

    static QString registryPath_;
};

}
}
