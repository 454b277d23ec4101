#include "Scripting/CoreJsPluginManager.h"

#include "Plugin/InterfaceContainer.h"
#include "Scripting/ServiceApplicationProxy.h"
#include "Security/SecureFile.h"
#include "Security/SecureNetworkAccessManager.h"
#include "Security/SecurityConfiguration.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Settings.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSslCertificate>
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

const char kHttpsHostsFile[] = "https-hosts.txt";
const int kMaxHttpsHostsBytes = 64 * 1024;

// The bytes of a file the product vouches for: through the secure file inside signed content, as
// it is for a file the machine's own settings name.
QByteArray ReadListedFile(const QString& path, bool signedContent)
{
    std::unique_ptr<QFile> file(signedContent ? new Security::SecureFile(path) : new QFile(path));
    if (!file->open(QIODevice::ReadOnly))
        return QByteArray();
    return file->read(kMaxHttpsHostsBytes);
}

// Each entry is a host name, optionally followed by a PEM file of the CA certificates its https
// server is checked against in place of the system's. Certificate files of signed content lie in
// its folder and must be signed with it.
void AddHttpsHosts(const QStringList& entries, const QString& folder, bool signedContent)
{
    Security::SecurityConfiguration* security =
        Plugin::InterfaceProvider::GetInterface<Security::SecurityConfiguration>();
    if (security == nullptr)
        return;
    for (const QString& entry : entries) {
        const QStringList words = entry.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || words.first().startsWith(QLatin1Char('#')))
            continue;
        Security::HttpsHostConfiguration host;
        if (words.size() > 1) {
            const QString path = QDir(folder).filePath(words.at(1));
            if (signedContent && !QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
                continue;
            const QList<QSslCertificate> certificates = QSslCertificate::fromData(ReadListedFile(path, signedContent));
            if (certificates.isEmpty()) {
                TOVIK_LOG_WARN("CoreJsPluginManager: No CA certificate for the https host " << words.first());
                continue;
            }
            host.SetUseSystemCertificates(false);
            host.AddCaCertificates(certificates);
        }
        TOVIK_LOG_INFO("CoreJsPluginManager: Scripts may reach the https host " << words.first());
        System::Lock lock(*security);
        security->GetHttpsConfiguration().AddHostConfiguration(words.first(), host);
    }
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
    // The machine's own list, entries separated by ";".
    AddHttpsHosts(System::Settings::GetGlobalString(QStringLiteral("ScriptHttpsHosts"), QString())
                      .split(QLatin1Char(';'), Qt::SkipEmptyParts),
        QString(), false);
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
    // The plug-in's own https hosts, one a line, trusted only as part of its signed folder.
    const QString hosts = QDir(folder).filePath(QLatin1String(kHttpsHostsFile));
    if (QFile::exists(hosts))
        AddHttpsHosts(QString::fromUtf8(ReadListedFile(hosts, true)).split(QLatin1Char('\n')), folder, true);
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
