#include "VozidApplication.h"

#include "OnDemandInterfaceContainer.h"
#include "PluginJsLoader.h"
#include "UiBaseLink.h"
#include "VozidSettings.h"

#include "Actions/AcceleratorController.h"
#include "Actions/VozidApplicationActions.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Plugin/InterfaceContainer.h"
#include "Scripting/ScriptingHost.h"
#include "Security/BuiltInCertificates.h"
#include "Security/SecureFileSystemConfiguration.h"
#include "Security/SecureNetworkAccessManager.h"
#include "Security/SecurityConfiguration.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"
#include "System/Environment.h"
#include "System/HttpUtils.h"
#include "System/IO/Directory.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include "Platform/Desktop.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QSslCertificate>

namespace Tovik {

using GuiUnits::GuiActionUnit;
using GuiUnits::GuiUnitsTree;
using System::Delegate;
using System::MakeDynamicDelegate;

namespace {

const char kApplicationName[] = "Lunetra Internet";
const char kApplicationCode[] = "LNT";
const char kBuildLabel[] = "LunetraInternet 2.3.5.4210 (Linux)";
const int kLogLimit = 2097152;

QByteArray Der(const char* base64) { return QByteArray::fromBase64(QByteArray(base64)); }

// The certificate's SHA-1 digest, from its encoding: the TLS library is not needed for it.
QString Digest(const QByteArray& der)
{
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex());
}

// Decoding a certificate starts the TLS library: the built-in ones are decoded with the first file
// check, not at start.
void SetBuiltInCertificates(Security::SecureFileSystemConfiguration& files)
{
    const QSslCertificate customer(Der(Security::BuiltInCertificates::CustomerCertificate), QSsl::Der);
    files.SetCustomerCertificate(customer);
    files.AddTrustedCertificates(
        {QSslCertificate(Der(Security::BuiltInCertificates::RootCertificate), QSsl::Der), customer});
}

void AddUnit(const QString& parentPath, GuiUnits::GuiUnitBase* unit)
{
    GuiUnitsTree::Root()[parentPath].AddChildUnit(unit);
}

}

bool VozidApplication::initialize(bool highlightActiveForm, bool securityDisabled)
{
    if (!initializeFont()) {
        const QString text = tr("Can not load fonts");
        Platform::Desktop::ShowMessage(text, text, Platform::Desktop::IconError);
        return false;
    }
    setStyleSheet(UiBaseLink::StyleSheet());
    if (VozidSettings::IsAssertEnabled())
        System::Assert::SetEnabled(true);
    QDir::setCurrent(System::Environment::GetCurrentApplicationDirectory());
    if (!VozidSettings::IsShowTrayIcon() && hasArgument(QStringLiteral("/minimized")))
        return false;
    System::HttpUtils::SetUserAgentVersion(QLatin1String(kApplicationName),
        QLatin1String(kApplicationCode) + QLatin1String(VozidSettings::ProductVersion));

    System::Logger* logger = System::Logger::GetInstance();
    logger->SetFilename(
        System::IO::Path::Combine(System::Environment::GetUserLogsDirectory(), QStringLiteral("LunetraInternet.log")));
    logger->SetMaxSize(kLogLimit);
    if (VozidSettings::IsLogEnabled())
        logger->SetLogEnabled(true);
    TOVIK_LOG_INFO("---------------------- Application started ----------------------");
    TOVIK_LOG_INFO("Lunetra Internet version: " << kBuildLabel);

    auto* container = new OnDemandInterfaceContainer;
    Plugin::InterfaceProvider::SetInstance(container);
    delete securityConfiguration;
    securityConfiguration = new Security::SecurityConfiguration;
    container->AddInterface<Security::SecurityConfiguration>(securityConfiguration);

    if (!securityDisabled) {
        System::Lock lock(*securityConfiguration);
        securityConfiguration->SetSecurityEnabled(true);
        securityConfiguration->SetFileSystemSetUp(&SetBuiltInCertificates);
        TOVIK_LOG_INFO("Customer certificate: " << Digest(Der(Security::BuiltInCertificates::CustomerCertificate)));
        TOVIK_LOG_INFO("Trusted certificates:");
        for (const char* text :
            {Security::BuiltInCertificates::RootCertificate, Security::BuiltInCertificates::CustomerCertificate})
            TOVIK_LOG_INFO("    " << Digest(Der(text)));
    }

    container->AddInterface<Scripting::ScriptingHost>(new Scripting::ScriptingHost(this));
    // Made with the first request: a network access manager loads the bearer plug-ins.
    container->AddInterfaceOnDemand<Security::SecureNetworkAccessManager, Security::SecureNetworkAccessManager,
        QNetworkAccessManager>([this] { return new Security::SecureNetworkAccessManager(this); });
    container->AddInterface<System::SynchronizeInvoke>(new System::SynchronizeInvoke(this));

    AddUnit(QStringLiteral("App"), new GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties")));
    AddUnit(QStringLiteral("App.Update"), new GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties")));

    prepareContent();
    jsPluginLoader = new PluginJsLoader(this);
    loadPlugins();
    UiBaseLink::SetActiveFormHighlighted(highlightActiveForm);
    loadJsPlugins();

    addAppUnits();
    System::Assert::AlarmIfNotEqual(
        static_cast<bool>(connect(clipboard(), SIGNAL(dataChanged()), this, SLOT(clipboard_dataChanged()))), true,
        QStringLiteral("connect(clipboard(), SIGNAL(dataChanged()), this, SLOT(clipboard_dataChanged()))"),
        QStringLiteral("VozidApplication"), 579);
    AddUnit(QStringLiteral("App.Security.Actions"),
        new GuiActionUnit(QStringLiteral("Encrypt"),
            MakeDynamicDelegate(Delegate<QString(const QString&)>(this, &VozidApplication::securityEncrypt))));

    // Scripted tabs of the detailed window get a property set of their own.
    GuiUnits::GuiUnitsTreeNode& tabs = GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs")];
    for (const QSharedPointer<GuiUnits::GuiUnitsTreeNode>& tab : tabs.GetChildNodes())
        if (dynamic_cast<GuiUnits::GuiScriptableUnit*>(tab->GetUnit()) != nullptr
            && !tab->ContainsChildUnit(QStringLiteral("Properties")))
            tab->AddChildUnit(new GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties")));

    const QStringList pages = UiBaseLink::FlashHtmlPages();
    if (pages.size() == 4)
        GuiUnits::GuiScriptableUnit::SetFlashHtmlPages(pages[0], pages[1], pages[2], pages[3]);

    VozidApplicationActions::WriteInitialProperties(QLatin1String(kBuildLabel), contentDirectory);
    TOVIK_LOG_INFO("Initialization completed");
    return true;
}

void VozidApplication::addAppUnits()
{
    VozidApplicationActions::AddUnits();
    new GUI::AcceleratorController(this);
    const QString actions = QStringLiteral("App.Actions");
    AddUnit(actions,
        new GuiActionUnit(QStringLiteral("OpenSelaUrl"),
            MakeDynamicDelegate(Delegate<void(const QString&)>(this, &VozidApplication::openSelaUrl))));
    AddUnit(actions,
        new GuiActionUnit(QStringLiteral("ChangeLanguage"),
            MakeDynamicDelegate(Delegate<void(Localization::LANGUAGE)>(this, &VozidApplication::changeLanguage))));
    AddUnit(actions,
        new GuiActionUnit(QStringLiteral("ShowTrayIcon"),
            MakeDynamicDelegate(Delegate<void(bool)>(this, &VozidApplication::showTrayIcon))));
    AddUnit(actions,
        new GuiActionUnit(QStringLiteral("ShowDefaultForm"),
            MakeDynamicDelegate(Delegate<void()>(this, &VozidApplication::showDefaultForm))));
    const QString clipboardActions = QStringLiteral("App.Clipboard.Actions");
    AddUnit(clipboardActions,
        new GuiActionUnit(QStringLiteral("SetText"),
            MakeDynamicDelegate(Delegate<void(const QString&)>(this, &VozidApplication::clipboardSetText))));
    AddUnit(clipboardActions,
        new GuiActionUnit(
            QStringLiteral("Clear"), MakeDynamicDelegate(Delegate<void()>(this, &VozidApplication::clipboardClear))));
}

void VozidApplication::loadJsPlugins()
{
    if (!jsPluginLoader)
        return;
    const QDir content(contentDirectory);
    for (const QString& folder :
        content.entryList({QStringLiteral("JsPlugins.*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort))
        jsPluginLoader->loadPlugin(folder.mid(10), content.filePath(folder));
}

}
