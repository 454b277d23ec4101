#pragma once

#include "Communication/ProtocolMessage.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace Tovik {
namespace Network {

class NetworkProfile;
Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, NetworkProfile& v);

// Connection settings of a mobile data connection; an empty id marks the automatic profile.
class NetworkProfile
{
public:
    NetworkProfile();
    explicit NetworkProfile(const QString& id);

    QString GetId() const { return id_; }
    QString GetName() const { return name_; }
    QString GetApn() const { return apn_; }
    QString GetNumber() const { return number_; }
    QString GetUserName() const { return userName_; }
    QString GetUserNameW() const { return userName_; }
    QString GetPassword() const { return password_; }

    void SetName(const QString& value) { name_ = value; }
    void SetApn(const QString& value) { apn_ = value; }
    void SetNumber(const QString& value) { number_ = value; }
    void SetUserName(const QString& value) { userName_ = value; }
    void SetPassword(const QString& value) { password_ = value; }

    bool IsAuto() const { return id_.isEmpty(); }
    void SetAuto() { id_.clear(); }

    QMap<QString, QVariant> ToVariantMap() const;
    static NetworkProfile FromVariantMap(const QMap<QString, QVariant>& map);

private:
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, NetworkProfile& v);

    QString id_;
    QString name_;
    QString apn_;
    QString number_;
    QString userName_;
    QString password_;
};

bool operator==(const NetworkProfile& a, const NetworkProfile& b);
inline bool operator!=(const NetworkProfile& a, const NetworkProfile& b) { return !(a == b); }
Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const NetworkProfile& v);

}
}

Q_DECLARE_METATYPE(Tovik::Network::NetworkProfile)
