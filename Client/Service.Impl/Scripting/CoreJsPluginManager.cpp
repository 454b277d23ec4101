#include "Scripting/CoreJsPluginManager.h"

#include "Plugin/InterfaceContainer.h"
#include "Scripting/ServiceApplicationProxy.h"
#include "Security/SecureNetworkAccessManager.h"
#include "Security/SecurityConfiguration.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QUrl>

namespace Tovik {
namespace Scripting {

namespace {

Plugin::InterfaceContainer* Container()
{
    return dynamic_cast<Plugin::InterfaceContainer*>(Plugin::InterfaceProvider::GetInstance());
}

// Takes back a registration only while it is still ours: a later manager may have replaced it.
template <typename T> void Unregister(Plugin::InterfaceContainer* container, void* object)
{
    if (container && container->TryGetInterface(Plugin::InterfaceProvider::GetInterfaceName<T>()) == object)
        container->AddInterface<T>(nullptr);
}

}

CoreJsPluginManager::CoreJsPluginManager()
    : invoker_(new System::SingleThreadSynchronizeInvoke(QStringLiteral("CoreJsPluginManager::Invoker")))
{
    invoker_->Invoke(System::Delegate<void()>(this, &CoreJsPluginManager::Invoker_Initialize));
}

CoreJsPluginManager::~CoreJsPluginManager()
{
    invoker_->Invoke(System::Delegate<void()>(this, &CoreJsPluginManager::Invoker_Stop));
    invoker_->Dispose(false);
}

void CoreJsPluginManager::Invoker_Initialize()
{
    host_.reset(new ScriptingHost());
    networkAccess_ = new Security::SecureNetworkAccessManager(host_.get());
    if (Plugin::InterfaceContainer* container = Container()) {
        container->AddInterface<ScriptingHost>(host_.get());
        container->AddInterface<Security::SecureNetworkAccessManager>(networkAccess_);
        container->AddInterface<QNetworkAccessManager>(networkAccess_);
    }
    application_.reset(new ServiceApplicationProxy());
    host_->registerObject(QStringLiteral("Application"), application_.get());
}

void CoreJsPluginManager::Invoker_Stop()
{
    for (const QString& name : loadedPlugins_)
        host_->execute(name + QStringLiteral(".deinit();"));
    Plugin::InterfaceContainer* container = Container();
    Unregister<QNetworkAccessManager>(container, networkAccess_);
    Unregister<Security::SecureNetworkAccessManager>(container, networkAccess_);
    Unregister<ScriptingHost>(container, host_.get());
    host_.reset();
    networkAccess_ = nullptr;
    application_.reset();
}

void CoreJsPluginManager::LoadPlugin(QString name, QString folder)
{
    invoker_->Invoke(
        System::Delegate<void(QString, QString)>(this, &CoreJsPluginManager::Invoker_LoadPlugin), name, folder);
}

void CoreJsPluginManager::Invoker_LoadPlugin(QString name, QString folder)
{
    const QString entry = folder + QStringLiteral("/entry.js");
    if (!QFile::exists(entry))
        return;
    TOVIK_LOG_INFO("CoreJsPluginManager: Loading plugin " << name << "...");
    if (Security::SecurityConfiguration* security =
            Plugin::InterfaceProvider::GetInterface<Security::SecurityConfiguration>()) {
        System::Lock lock(*security);
        if (security->IsSecurityEnabled())
            security->GetFileSystemConfiguration().RegisterVerifiableDirectory(folder);
    }
    const QUrl location = QUrl::fromLocalFile(entry);
    host_->setLocation(location);
    if (host_->load(location.toString()) && host_->execute(name + QStringLiteral(".init();"))) {
        loadedPlugins_ << name;
        TOVIK_LOG_INFO("CoreJsPluginManager: Plugin " << name << " is loaded");
    } else {
        TOVIK_LOG_ERROR("CoreJsPluginManager: Cannot load plugin " << name);
    }
}

void CoreJsPluginManager::RegisterSpecificMessageEventHandler(
    QString id, ScriptingHost::SpecificMessageEventHandler handler)
{
    invoker_->Invoke(System::Delegate<void(QString, ScriptingHost::SpecificMessageEventHandler)>(
                         this, &CoreJsPluginManager::Invoker_RegisterSpecificMessageEventHandler),
        id, handler);
}

void CoreJsPluginManager::Invoker_RegisterSpecificMessageEventHandler(
    QString id, ScriptingHost::SpecificMessageEventHandler handler)
{
    host_->registerSpecificMessageEventHandler(id, handler);
}

QStringList CoreJsPluginManager::GetLoadedPlugins() const { return loadedPlugins_; }

}
}
