#pragma once

#include "Scripting/ScriptingHost.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace Tovik {

namespace Security {
class SecureNetworkAccessManager;
}
namespace System {
class SingleThreadSynchronizeInvoke;
}

namespace Scripting {

class ServiceApplicationProxy;

// Script plug-ins inside the service: a scripting host on a thread of its own, with the
// "Application" object published to the scripts. A plug-in is a folder with "entry.js" whose
// global object of the plug-in's name has init and deinit functions.
class CoreJsPluginManager
{
public:
    CoreJsPluginManager();
    ~CoreJsPluginManager();

    // Loads and starts one plug-in; runs on the manager's thread whatever thread calls it.
    void LoadPlugin(QString name, QString folder);
    void RegisterSpecificMessageEventHandler(QString id, ScriptingHost::SpecificMessageEventHandler handler);
    ServiceApplicationProxy* GetApplication() const { return application_.get(); }
    QStringList GetLoadedPlugins() const;

private:
    CoreJsPluginManager(const CoreJsPluginManager&) = delete;
    CoreJsPluginManager& operator=(const CoreJsPluginManager&) = delete;

    void Invoker_Initialize();
    void Invoker_LoadPlugin(QString name, QString folder);
    void Invoker_RegisterSpecificMessageEventHandler(QString id, ScriptingHost::SpecificMessageEventHandler handler);
    void Invoker_Stop();

    QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker_;
    std::unique_ptr<ScriptingHost> host_;
    std::unique_ptr<ServiceApplicationProxy> application_;
    Security::SecureNetworkAccessManager* networkAccess_ = nullptr;
    QStringList loadedPlugins_;
};

}
}
