#pragma once

#include "Network/DeviceInfo.h"

#include <QObject>
#include <QVariantMap>

#include <mutex>

namespace Tovik {
namespace Scripting {

// The "Application" object of the service's scripts: the current main device's identity, a signal
// when it changes, and the service log.
class ServiceApplicationProxy : public QObject
{
    Q_OBJECT
public:
    ServiceApplicationProxy();
    ~ServiceApplicationProxy() override;

    Q_INVOKABLE void log(QString text);
    Q_INVOKABLE QVariantMap getDeviceInfo();

    // On the service thread; the scripts read on their own.
    void SetDeviceInfo(const Network::DeviceInfo& info);

signals:
    void deviceInfoChanged();

private:
    std::mutex lock_;
    QVariantMap deviceInfo_;
};

}
}
