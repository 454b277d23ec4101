#pragma once

#include "ServiceProxy.h"

#include <functional>

namespace Tovik {
namespace Communication {

// The service's reports as the unit tree shows them: results and notices as events under
// "App.Events", update progress and the last check in "App.Update.Properties" with
// "App.Update.Events", the launch requests handed to "App.Update.Actions", and the client's copy
// of messages and profiles in "App.Properties". Runs on the GUI thread and keeps no state; the
// two reports the application object takes itself go to the functions given.
class ServiceUnitEvents : public ServiceEvents
{
public:
    using ContentUpdated = std::function<void(const QString& contentPath, const QStringList& installedContentIds)>;
    using SupportedDevicePaths = std::function<void(const QStringList& paths)>;

    ServiceUnitEvents(ContentUpdated contentUpdated, SupportedDevicePaths supportedDevicePaths);

    // The script form of a network list: ids as decimal texts, so ordered by text.
    static QVariantMap NetworksToVariant(const QMap<quint32, QString>& networks);

#define SERVICE_UNIT_EVENT(name, params, args) void name params override;
    SERVICE_PROXY_CALLBACKS(SERVICE_PROXY_NO_EVENT, SERVICE_UNIT_EVENT)
#undef SERVICE_UNIT_EVENT

private:
    ContentUpdated contentUpdated_;
    SupportedDevicePaths supportedDevicePaths_;
};

}
}
