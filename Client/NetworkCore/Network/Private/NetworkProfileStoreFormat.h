#pragma once

#include "Network/NetworkProfile.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace Tovik {
namespace Network {
namespace Private {

// What the user's profile store holds: the active profile id and the custom profiles by id.
struct NetworkProfileStoreContent
{
    bool hasActiveProfileId = false; // false when the store named no single active id
    QString activeProfileId;
    QMap<QString, NetworkProfile> customProfiles;
};

// The operator defaults of a "profiles.xml": each entry a copy of the template, automatic, named,
// with the non-empty connection fields of its element. Empty when the text does not parse or has
// not exactly one "Profiles" element; the first entry of a network id wins and id 0 is never read.
QMap<unsigned int, NetworkProfile> ReadOperatorProfiles(const QByteArray& xml, const NetworkProfile& defaultProfile);

// The plain text of "NetworkProfiles.bin" before encryption: UTF-8 XML, indented by one space,
// without a declaration; attributes only for non-empty fields. Characters XML cannot carry are
// left out, so that the store always reads back.
QByteArray WriteUserStore(const QString& activeProfileId, const QMap<QString, NetworkProfile>& customProfiles);

// Reads decrypted store bytes up to the first zero byte (the end of the padding). nullopt when the
// text does not parse or has not exactly one "NetworkProfiles" element.
std::optional<NetworkProfileStoreContent> ReadUserStore(const QByteArray& plainText);

// Reads the older binary store "Profiles.bin" (active id, then a count and pairs of id and
// profile record) and applies its conversion rules: the first automatic profile in id order is
// dropped, and an active id that names no remaining profile is emptied. nullopt for an empty or
// short file.
std::optional<NetworkProfileStoreContent> ReadLegacyStore(const QByteArray& bytes);

}
}
}
