#include "Network/NetworkProfile.h"

#include "System/Guid.h"

namespace Tovik {
namespace Network {

using Communication::ProtocolMessage;

namespace {

const char* const kId = "id";
const char* const kName = "name";
const char* const kApn = "apn";
const char* const kNumber = "number";
const char* const kUserName = "userName";
const char* const kPassword = "password";

QString Text(const QMap<QString, QVariant>& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.canConvert<QString>() ? value.toString() : QString();
}

// Lets variant-based callers (scripts, dynamic delegates) pass profiles as maps and back.
const bool kConvertersRegistered = [] {
    QMetaType::registerConverter<NetworkProfile, QVariantMap>(&NetworkProfile::ToVariantMap);
    QMetaType::registerConverter<QVariantMap, NetworkProfile>(&NetworkProfile::FromVariantMap);
    return true;
}();

}

NetworkProfile::NetworkProfile()
    : id_(System::Guid::Generate().ToString())
{
}

NetworkProfile::NetworkProfile(const QString& id)
    : id_(id)
{
}

QMap<QString, QVariant> NetworkProfile::ToVariantMap() const
{
    QMap<QString, QVariant> map;
    map.insert(QLatin1String(kId), id_);
    map.insert(QLatin1String(kName), name_);
    map.insert(QLatin1String(kApn), apn_);
    map.insert(QLatin1String(kNumber), number_);
    map.insert(QLatin1String(kUserName), userName_);
    map.insert(QLatin1String(kPassword), password_);
    return map;
}

NetworkProfile NetworkProfile::FromVariantMap(const QMap<QString, QVariant>& map)
{
    NetworkProfile profile(Text(map, kId));
    profile.name_ = Text(map, kName);
    profile.apn_ = Text(map, kApn);
    profile.number_ = Text(map, kNumber);
    profile.userName_ = Text(map, kUserName);
    profile.password_ = Text(map, kPassword);
    return profile;
}

bool operator==(const NetworkProfile& a, const NetworkProfile& b)
{
    // QString compares null and empty as equal, which is what profiles need.
    return a.GetId() == b.GetId() && a.IsAuto() == b.IsAuto() && a.GetName() == b.GetName() && a.GetApn() == b.GetApn()
        && a.GetNumber() == b.GetNumber() && a.GetUserName() == b.GetUserName() && a.GetPassword() == b.GetPassword();
}

ProtocolMessage& operator<<(ProtocolMessage& m, const NetworkProfile& v)
{
    return m << v.GetId() << v.IsAuto() << v.GetName() << v.GetApn() << v.GetNumber() << v.GetUserName()
             << v.GetPassword();
}

ProtocolMessage& operator>>(ProtocolMessage& m, NetworkProfile& v)
{
    bool isAuto = false;
    m >> v.id_ >> isAuto;
    if (isAuto)
        v.id_.clear();
    return m >> v.name_ >> v.apn_ >> v.number_ >> v.userName_ >> v.password_;
}

}
}
