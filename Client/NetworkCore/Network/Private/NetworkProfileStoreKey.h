#pragma once

#include <QByteArray>
#include <QString>

namespace Tovik {
namespace Network {
namespace Private {

// The AES-128 keys of the user's profile store. Stores are written with a random key made for
// this installation and kept in a file only the service's account may read; the key the program
// used before that is read from a setting (defaulting to the old built-in value) and serves only
// to read stores written with it.
class NetworkProfileStoreKey
{
public:
    NetworkProfileStoreKey() = delete;

    static const QString FileName; // next to the store
    static const QString LegacyKeySettingName;

    // The installation's key from FileName in folder, made (and logged) when the file is missing
    // or does not hold a key. Empty when it can be neither read nor made.
    static QByteArray GetInstallKey(const QString& folder);
    // The key FileName in folder holds; empty when it is missing or holds none. Makes nothing.
    static QByteArray ReadInstallKey(const QString& folder);
    // Empty when the setting does not hold 16 bytes in hexadecimal.
    static QByteArray GetLegacyKey();
    static QByteArray GetInitializationVector();

    static const int KeySize = 16;

private:
    // The key of the file at path; empty, with the reason in *readable, when there is none.
    static QByteArray ReadKeyFile(const QString& path, bool* readable);
    static QByteArray MakeInstallKey(const QString& path);
    static QByteArray BuiltInLegacyKey();
};

}
}
}
