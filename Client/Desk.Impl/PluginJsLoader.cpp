#include "PluginJsLoader.h"

#include "GuiUnits/GuiUnitsTree.h"
#include "Localization/Language.h"
#include "Network/AppState.h"
#include "Network/DeviceConnectionMode.h"
#include "Network/DeviceKind.h"
#include "Network/Message.h"
#include "Network/Messages/UssdStatus.h"
#include "Network/NetworkTechnology.h"
#include "Network/State.h"
#include "Plugin/InterfaceProvider.h"
#include "Scripting/ScriptingHost.h"
#include "Security/SecurityConfiguration.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Type.h"
#include "Update/UpdateResult.h"

#include <QFile>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QSystemTrayIcon>
#include <QUrl>

Q_DECLARE_METATYPE(Tovik::Network::DEVICE_CONNECTION_MODE)
Q_DECLARE_METATYPE(Tovik::Network::DEVICE_CONNECTION_MODE_PREFERENCE)
Q_DECLARE_METATYPE(Tovik::Network::DEVICE_MODEL)
Q_DECLARE_METATYPE(Tovik::Network::DEVICE_REGISTRATION_STATUS)
Q_DECLARE_METATYPE(Tovik::Network::NETWORK_TECHNOLOGY)
Q_DECLARE_METATYPE(Tovik::Network::NetworkTechnologies)
Q_DECLARE_METATYPE(Tovik::Network::PASSWORD_PROTECTION_MODE)
Q_DECLARE_METATYPE(Tovik::Network::SIGNAL_LEVEL)
Q_DECLARE_METATYPE(Tovik::Network::STATE)
Q_DECLARE_METATYPE(Tovik::Network::WIFI_STATE)
Q_DECLARE_METATYPE(Tovik::Network::FIXED_STATE)
Q_DECLARE_METATYPE(Tovik::Network::APP_STATE)
Q_DECLARE_METATYPE(Tovik::Update::UPDATE_RESULT)
Q_DECLARE_METATYPE(Tovik::Update::UPDATE_TYPE)
Q_DECLARE_METATYPE(Tovik::Localization::LANGUAGE)
Q_DECLARE_METATYPE(Tovik::Network::MESSAGE_KIND)
Q_DECLARE_METATYPE(Tovik::Network::MESSAGE_DIRECTION)
Q_DECLARE_METATYPE(Tovik::Network::MESSAGE_SENDING_STATUS)
Q_DECLARE_METATYPE(Tovik::Network::Messages::USSD_STATUS)
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

namespace Tovik {

namespace {

template <typename T> QScriptValue ToScript(QScriptEngine*, const T& value)
{
    return QScriptValue(static_cast<int>(value));
}

template <typename T> void FromScript(const QScriptValue& value, T& result)
{
    result = static_cast<T>(value.toInt32());
}

// Without an engine, only the type's name is registered.
template <typename T> void RegisterEnumeration(QScriptEngine* engine, const char* name)
{
    qRegisterMetaType<T>(name);
    if (engine != nullptr)
        qScriptRegisterMetaType<T>(engine, &ToScript<T>, &FromScript<T>);
}

template <typename T> QScriptValue FlagsToScript(QScriptEngine*, const T& value)
{
    return QScriptValue(static_cast<int>(value));
}

template <typename T> void FlagsFromScript(const QScriptValue& value, T& result) { result = T(QFlag(value.toInt32())); }

}

PluginJsLoader::PluginJsLoader(QObject* parent)
    : QObject(parent)
{
    auto* host = Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>();
    if (host == nullptr)
        return;
    RegisterTypes(nullptr);
    // The engine is made with its first use: the tree and the types join it then.
    host->whenEngineMade([](QScriptEngine* engine) {
        if (GuiUnits::GuiUnitsTree* tree = GuiUnits::GuiUnitsTree::GetInstance())
            tree->RegisterForScripting(QStringLiteral("ApplicationTree"), engine);
        RegisterTypes(engine);
    });
}

void PluginJsLoader::RegisterTypes(QScriptEngine* engine)
{
    RegisterEnumeration<Network::DEVICE_CONNECTION_MODE>(engine, "Tovik::Network::DEVICE_CONNECTION_MODE");
    RegisterEnumeration<Network::DEVICE_CONNECTION_MODE_PREFERENCE>(
        engine, "Tovik::Network::DEVICE_CONNECTION_MODE_PREFERENCE");
    RegisterEnumeration<Network::DEVICE_MODEL>(engine, "Tovik::Network::DEVICE_MODEL");
    RegisterEnumeration<Network::DEVICE_REGISTRATION_STATUS>(engine, "Tovik::Network::DEVICE_REGISTRATION_STATUS");
    RegisterEnumeration<Network::NETWORK_TECHNOLOGY>(engine, "Tovik::Network::NETWORK_TECHNOLOGY");
    qRegisterMetaType<Network::NetworkTechnologies>("QFlags<Tovik::Network::NETWORK_TECHNOLOGY>");
    if (engine != nullptr)
        qScriptRegisterMetaType<Network::NetworkTechnologies>(
            engine, &FlagsToScript<Network::NetworkTechnologies>, &FlagsFromScript<Network::NetworkTechnologies>);
    RegisterEnumeration<Network::PASSWORD_PROTECTION_MODE>(engine, "Tovik::Network::PASSWORD_PROTECTION_MODE");
    RegisterEnumeration<Network::SIGNAL_LEVEL>(engine, "Tovik::Network::SIGNAL_LEVEL");
    RegisterEnumeration<Network::STATE>(engine, "Tovik::Network::STATE");
    RegisterEnumeration<Network::WIFI_STATE>(engine, "Tovik::Network::WIFI_STATE");
    RegisterEnumeration<Network::FIXED_STATE>(engine, "Tovik::Network::FIXED_STATE");
    RegisterEnumeration<Network::APP_STATE>(engine, "Tovik::Network::APP_STATE");
    RegisterEnumeration<Update::UPDATE_RESULT>(engine, "Tovik::Update::UPDATE_RESULT");
    RegisterEnumeration<Update::UPDATE_TYPE>(engine, "Tovik::Update::UPDATE_TYPE");
    RegisterEnumeration<Localization::LANGUAGE>(engine, "Tovik::Localization::LANGUAGE");
    RegisterEnumeration<QSystemTrayIcon::ActivationReason>(engine, "QSystemTrayIcon::ActivationReason");
    RegisterEnumeration<Network::MESSAGE_KIND>(engine, "Tovik::Network::MESSAGE_KIND");
    RegisterEnumeration<Network::MESSAGE_DIRECTION>(engine, "Tovik::Network::MESSAGE_DIRECTION");
    RegisterEnumeration<Network::MESSAGE_SENDING_STATUS>(engine, "Tovik::Network::MESSAGE_SENDING_STATUS");
    RegisterEnumeration<Network::Messages::USSD_STATUS>(engine, "Tovik::Network::Messages::USSD_STATUS");
}

bool PluginJsLoader::IsValidName(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return identifier.match(name).hasMatch();
}

void PluginJsLoader::loadPlugin(const QString& name, const QString& folderPath)
{
    const QString shortName = System::Type::GetShortName<PluginJsLoader>();
    const QString script = folderPath + QStringLiteral("/entry.js");
    if (!QFile::exists(script))
        return;
    if (!IsValidName(name)) {
        TOVIK_LOG_ERROR(shortName << ": Cannot load plugin from " << folderPath << ": its name is no identifier");
        return;
    }
    TOVIK_LOG_INFO(shortName << ": Loading plugin " << name << "...");
    if (auto* security = Plugin::InterfaceProvider::GetInterface<Security::SecurityConfiguration>()) {
        System::Lock lock(*security);
        if (security->IsSecurityEnabled())
            security->GetFileSystemConfiguration().RegisterVerifiableDirectory(folderPath);
    }
    auto* host = Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>();
    if (host == nullptr)
        return;
    const QUrl location = QUrl::fromLocalFile(script);
    host->setLocation(location);
    if (host->load(location.toString()) && host->execute(name + QStringLiteral(".init();"))) {
        loadedPlugins.append(name);
        TOVIK_LOG_INFO(shortName << ": Plugin " << name << " is loaded");
    } else {
        TOVIK_LOG_ERROR(shortName << ": Cannot load plugin " << name);
    }
}

void PluginJsLoader::deinitializePlugins()
{
    auto* host = Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>();
    if (host == nullptr)
        return;
    for (const QString& name : loadedPlugins)
        host->execute(name + QStringLiteral(".deinit();"));
}

}
