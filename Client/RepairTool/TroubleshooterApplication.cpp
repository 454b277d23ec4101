#include "TroubleshooterApplication.h"

#include "Localization/Language.h"
#include "Localization/ResourceManager.h"
#include "Plugin/InterfaceContainer.h"
#include "SingleInstance.h"
#include "Support/GUI/TroubleshootForm.h"
#include "Support/TroubleshootManager.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"
#include "System/SynchronizeInvoke.h"

#include <QDir>
#include <QFont>
#include <QTimer>

namespace Tovik {

using System::Lock;
using System::Settings;

const char* const TroubleshooterApplication::BuildVersion = "2.3.5.4210";

namespace {

const int kLogMaxSize = 0x200000;

QString UninstallKey()
{
    return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet");
}

}

TroubleshooterApplication::TroubleshooterApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

TroubleshooterApplication::~TroubleshooterApplication() = default;

bool TroubleshooterApplication::CheckApplicationPresence(std::unique_ptr<Support::SingleInstance>& instance)
{
    instance.reset(new Support::SingleInstance(QStringLiteral("RepairTool")));
    if (instance->Acquire())
        return true;
    instance->ActivateRunning();
    instance.reset();
    return false;
}

void TroubleshooterApplication::Initialize()
{
    {
        Lock lock(Settings::SyncRoot);
        Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\Lunetra Internet"));
    }
    Localization::LanguageHelper::UseQtTranslation(GetLanguage());
    QFont font(Localization::ResourceManager::GetInstance()->GetFontFamily());
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferMatch));
    setFont(font);
    QDir::setCurrent(applicationDirPath());

    bool assertEnabled = false;
    bool logEnabled = false;
    {
        Lock lock(Settings::SyncRoot);
        assertEnabled = Settings::GetGlobalBoolean(QStringLiteral("AssertEnabled"), false);
        logEnabled = Settings::GetGlobalBoolean(QStringLiteral("LogEnabled"), false);
    }
    if (assertEnabled)
        System::Assert::SetEnabled(true);
    System::Logger* logger = System::Logger::GetInstance();
    logger->SetFilename(
        System::IO::Path::Combine(System::Environment::GetUserLogsDirectory(), QStringLiteral("RepairTool.log")));
    if (logEnabled) {
        logger->SetMaxSize(kLogMaxSize);
        logger->SetLogEnabled(true);
    }
    TOVIK_LOG_INFO("---------------------- RepairTool started ----------------------");
    TOVIK_LOG_INFO("RepairTool version: " << BuildVersion);
}

QString TroubleshooterApplication::GetInstallFolder()
{
    Lock lock(Settings::SyncRoot);
    const QString recorded = System::RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE, UninstallKey(),
        QStringLiteral("InstallLocation"), QString(), System::REGISTRY_REDIRECTION_64);
    if (!recorded.isEmpty())
        return recorded;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

Localization::LANGUAGE TroubleshooterApplication::GetLanguage()
{
    return Localization::LanguageHelper::GetProductLanguage();
}

void TroubleshooterApplication::Start()
{
    TOVIK_ALARM_IF_NOT_EQUAL(static_cast<bool>(connect(this, SIGNAL(aboutToQuit()), this, SLOT(cleanUp()))), true);
    auto* container = new Plugin::InterfaceContainer();
    Plugin::InterfaceProvider::SetInstance(container);
    container->AddInterface<System::SynchronizeInvoke>(new System::SynchronizeInvoke(this));

    const QString installFolder = GetInstallFolder();
    manager_.reset();
    manager_.reset(new Support::TroubleshootManager(GetLanguage(), installFolder));
    manager_->PrepareContent();
    manager_->LoadActions();

    auto* invoker = Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>();
    invoker->StartTimer(manager_->GetTimerId(),
        System::Delegate<void()>(manager_.get(), &Support::TroubleshootManager::ConnectToServiceTimerRoutine),
        Support::TroubleshootManager::ConnectIntervalMs, true);

    mainForm_ = new Support::GUI::TroubleshootForm();
    mainForm_->show();
}

void TroubleshooterApplication::activateInstance()
{
    if (!mainForm_)
        return;
    if (mainForm_->isHidden())
        mainForm_->show();
    if (mainForm_->isMinimized())
        mainForm_->showNormal();
    mainForm_->raise();
    mainForm_->activateWindow();
}

void TroubleshooterApplication::cleanUp()
{
    if (auto* invoker = Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>()) {
        if (manager_) {
            invoker->StopTimer(manager_->GetTimerId());
            invoker->DisposeTimer(manager_->GetTimerId());
        }
    }
    manager_.reset();
    delete mainForm_;
    TOVIK_LOG_INFO("---------------------- RepairTool closed ----------------------");
}

}
