#pragma once

#include "Security/HttpsHostConfiguration.h"

#include <QMap>
#include <QString>

namespace Tovik {
namespace Security {

// Per-host CA settings for https requests, with a default for hosts without their own entry.
class HttpsConfiguration
{
public:
    HttpsConfiguration();

    HttpsHostConfiguration& GetDefaultHostConfiguration() { return defaultHostConfiguration_; }
    const HttpsHostConfiguration& GetDefaultHostConfiguration() const { return defaultHostConfiguration_; }
    const QMap<QString, HttpsHostConfiguration>& GetHostConfigurations() const { return hostConfigurations_; }
    // Host names are compared without regard to case.
    HttpsHostConfiguration GetHostConfiguration(const QString& host) const;
    void AddHostConfiguration(const QString& host, const HttpsHostConfiguration& configuration);

private:
    HttpsHostConfiguration defaultHostConfiguration_;
    QMap<QString, HttpsHostConfiguration> hostConfigurations_;
};

}
}
