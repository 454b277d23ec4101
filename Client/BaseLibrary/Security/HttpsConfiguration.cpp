/*
 * Keeps CA settings per host, lower-casing names on both storing and lookup.
 */
#include "Security/HttpsConfiguration.h"

namespace Tovik {
namespace Security {

HttpsConfiguration::HttpsConfiguration() = default;

HttpsHostConfiguration HttpsConfiguration::GetHostConfiguration(const QString& host) const
{
    return hostConfigurations_.value(host.toLower(), defaultHostConfiguration_);
}

// A second call for the same host replaces its entry.
void HttpsConfiguration::AddHostConfiguration(const QString& host, const HttpsHostConfiguration& configuration)
{
    hostConfigurations_.insert(host.toLower(), configuration);
}

}
}
