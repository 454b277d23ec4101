#include "Support/TroubleshootManager.h"

#include "Communication/ServiceProxy.h"
#include "Plugin/InterfaceContainer.h"
#include "Security/BuiltInCertificates.h"
#include "Security/SecureFile.h"
#include "Security/SecurityConfiguration.h"
#include "Support/TroubleshootAction.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/GlobalLock.h"
#include "System/IO/Directory.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"
#include "Update/ContentUsage.h"

#include "Platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryFile>
#include <QTextCodec>

#include <algorithm>

namespace Tovik {
namespace Support {

using Communication::ServiceProxy;
using System::Lock;
using System::IO::Path;

const char* const TroubleshootManager::ContentMutexName = "Lunetra_LunetraInternet_Content_ReadWrite_Mutex";

namespace {

TroubleshootManager* currentManager = nullptr;

System::SynchronizeInvoke* GuiInvoker() { return Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>(); }

System::Delegate<void()> ConnectRoutine(TroubleshootManager* manager)
{
    return System::Delegate<void()>(manager, &TroubleshootManager::ConnectToServiceTimerRoutine);
}

ServiceProxy::HandlerList DisconnectionHandlers()
{
    return ServiceProxy::HandlerList() << System::Delegate<void()>(&TroubleshootManager::ServiceProxy_Disconnected);
}

// Keeps sections, assignments, comments and blank lines; anything else is logged and left out, so
// the reader never guesses what a broken line meant.
QByteArray DropMalformedLines(const QByteArray& content, const QString& path)
{
    QByteArray kept;
    const QList<QByteArray> lines = content.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const bool section = line.startsWith('[') && line.endsWith(']') && line.size() > 2;
        const bool assignment = !line.startsWith('=') && line.contains('=');
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#') || section || assignment) {
            kept += lines[i];
            kept += '\n';
        } else {
            TOVIK_LOG_ERROR("TroubleshootManager: Line " << (i + 1) << " of '" << path << "' is malformed; skipped");
        }
    }
    return kept;
}

}

TroubleshootManager::TroubleshootManager(
    Localization::LANGUAGE language, const QString& installFolder, SecuritySetup securitySetup)
    : actions_(new ActionList())
    , language_(language)
    , installFolder_(installFolder)
    , timerId_(0)
    , security_(new Security::SecurityConfiguration())
{
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        timerId_ = invoker->CreateTimer();
    {
        Lock lock(*security_);
        if (securitySetup)
            securitySetup(*security_);
        else
            Security::BuiltInCertificates::Configure(*security_, QStringLiteral("TroubleshootManager: "));
    }
    if (auto* container = dynamic_cast<Plugin::InterfaceContainer*>(Plugin::InterfaceProvider::GetInstance()))
        container->AddInterface<Security::SecurityConfiguration>(security_);
    currentManager = this;
    Communication::ServiceProxy::SetContextHandler(&TroubleshootManager::Invoker_ProcessContext);
}

TroubleshootManager::~TroubleshootManager()
{
    if (System::SynchronizeInvoke* invoker = GuiInvoker()) {
        invoker->StopTimer(timerId_);
        invoker->DisposeTimer(timerId_);
    }
    ServiceProxy::Disconnect();
    ReleaseContent();
    if (currentManager == this)
        currentManager = nullptr;
    if (auto* container = dynamic_cast<Plugin::InterfaceContainer*>(Plugin::InterfaceProvider::GetInstance()))
        if (Plugin::InterfaceProvider::GetInterface<Security::SecurityConfiguration>() == security_)
            container->AddInterface<Security::SecurityConfiguration>(nullptr);
    delete security_;
}

TroubleshootManager* TroubleshootManager::GetInstance() { return currentManager; }

QString TroubleshootManager::ChooseContentFolderName(const QStringList& contentFolderNames)
{
    return Update::ContentUsage::ChooseFolderName(contentFolderNames);
}

void TroubleshootManager::PrepareContent()
{
    try {
        System::GlobalLock contentLock{QLatin1String(ContentMutexName)};
        const QString best =
            ChooseContentFolderName(System::IO::Directory::GetDirectories(installFolder_, QStringLiteral("Content.*")));
        contentFolder_ = Path::Combine(installFolder_, best);
        const QString usageRoot = Update::ContentUsage::UsageRoot();
        const QString usageFolder = Path::Combine(usageRoot, best);
        contentUsageMarker_ = Path::Combine(
            usageFolder, QStringLiteral("RepairTool_") + QString::number(QCoreApplication::applicationPid()));
        // Each user's programs add and remove their own markers, and only their own.
        QString error;
        if (!Platform::Paths::EnsureDir(usageRoot) || !Platform::Paths::EnsureSharedDir(usageFolder))
            TOVIK_LOG_ERROR("Failed to create content-usage file: cannot make the folder " << usageFolder);
        else if (!Update::ContentUsage::CreateMarker(contentUsageMarker_, &error))
            TOVIK_LOG_ERROR("Failed to create content-usage file: " << error);
    } catch (const System::GlobalLockException& e) {
        TOVIK_LOG_ERROR("TroubleshootManager: The content lock is not available: " << e.GetMessage());
    }
}

void TroubleshootManager::ReleaseContent()
{
    if (contentUsageMarker_.isEmpty())
        return;
    try {
        System::GlobalLock contentLock{QLatin1String(ContentMutexName)};
        QFile marker(contentUsageMarker_);
        if (marker.exists() && !marker.remove())
            TOVIK_LOG_ERROR("Failed to delete content-usage file: " << marker.errorString());
    } catch (const System::GlobalLockException& e) {
        TOVIK_LOG_ERROR("Failed to delete content-usage file: " << e.GetMessage());
    }
    contentUsageMarker_.clear();
}

QString TroubleshootManager::DataFolder() const
{
    return Path::Combine(contentFolder_, QStringLiteral("RepairToolData"));
}

void TroubleshootManager::LoadActions()
{
    actions_->clear();
    actionsFileRefused_ = false;
    const QString path = Path::Combine(DataFolder(), QStringLiteral("actions.ini"));
    actionsFileMissing_ = !QFile::exists(path);
    if (actionsFileMissing_) {
        TOVIK_LOG_ERROR("TroubleshootManager: Configuration file '" << path << "' does not exist");
        return;
    }
    {
        Lock lock(*security_);
        if (security_->IsSecurityEnabled())
            security_->GetFileSystemConfiguration().RegisterVerifiableDirectory(DataFolder());
    }
    QByteArray content;
    {
        Security::SecureFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            TOVIK_LOG_ERROR("TroubleshootManager: Can not open file '" << path << "'");
            actionsFileRefused_ = true;
            return;
        }
        content = file.readAll();
    }
    ReadActions(content, language_, path, actions_.data());
}

bool TroubleshootManager::ReadActions(
    QByteArray content, Localization::LANGUAGE language, const QString& path, ActionList* actions)
{
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    content = DropMalformedLines(content, path);
    // Parsed from a private copy of the checked bytes: the file itself could change after the check.
    QTemporaryFile copy(QDir(QDir::tempPath()).filePath(QStringLiteral("actionstmp.ini")));
    if (!copy.open() || copy.write(content) != content.size() || !copy.flush()) {
        TOVIK_LOG_ERROR("TroubleshootManager: Can not create temporary file '" << copy.fileName() << "'");
        return false;
    }
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    settings.setIniCodec(QTextCodec::codecForName("UTF-8"));
    for (const QString& group : settings.childGroups()) {
        settings.beginGroup(group);
        const QString type = settings.value(QStringLiteral("type")).toString();
        QSharedPointer<TroubleshootAction> action;
        if (type == QLatin1String("cmd"))
            action.reset(new TroubleshootCmdAction(language));
        else if (type == QLatin1String("update_samsung_firmware"))
            action.reset(new TroubleshootUpdateSamsungAction(language));
        if (action) {
            if (action->Load(settings))
                actions->append(action);
            else
                TOVIK_LOG_ERROR("TroubleshootManager: Invalid settings group '" << group << "'");
        }
        settings.endGroup();
    }
    std::stable_sort(actions->begin(), actions->end(),
        [](const QSharedPointer<TroubleshootAction>& a, const QSharedPointer<TroubleshootAction>& b) {
            return a->GetId() < b->GetId();
        });
    return true;
}

bool TroubleshootManager::IsDataDirectoryTrusted() const
{
    const QString folder = DataFolder();
    Lock lock(*security_);
    if (security_->IsSecurityEnabled() && !security_->GetFileSystemConfiguration().IsTrustedDirectory(folder)) {
        if (System::Assert::IsEnabled())
            System::Assert::ShowAssertMessage(
                QStringLiteral("Directory is non-trusted: ") + QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}

QSharedPointer<const TroubleshootManager::ActionList> TroubleshootManager::GetActionList() const
{
    if (!IsDataDirectoryTrusted()) {
        TOVIK_LOG_WARN("TroubleshootManager: The RepairToolData directory is not trusted");
        return QSharedPointer<const ActionList>();
    }
    return actions_;
}

bool TroubleshootManager::RequestContext(const QString& group)
{
    Lock lock(ServiceProxy::SyncRoot);
    const QSharedPointer<ServiceProxy> proxy = ServiceProxy::GetInstance();
    if (!proxy || !proxy->InvokeAsync_RequestForContext(group)->sent)
        return false;
    pendingRequests_.insert(group, System::Environment::GetTickCount());
    return true;
}

void TroubleshootManager::ProcessContext(const QMap<QString, QString>& context, const QString& requestId)
{
    if (!pendingRequests_.contains(requestId)) {
        TOVIK_LOG_WARN(
            "TroubleshootManager: A context answer for '" << requestId << "' that nobody asked for; ignored");
        return;
    }
    const unsigned int sent = pendingRequests_.take(requestId);
    if (System::Environment::GetTickCount() - sent > ContextAnswerTimeoutMs) {
        TOVIK_LOG_WARN("TroubleshootManager: The context answer for '" << requestId << "' came too late; ignored");
        return;
    }
    const QSharedPointer<ActionList> actions = actions_;
    for (const QSharedPointer<TroubleshootAction>& action : *actions) {
        if (action->GetGroup() != requestId)
            continue;
        auto* cmdAction = dynamic_cast<TroubleshootCmdAction*>(action.data());
        if (!cmdAction) {
            if (System::Assert::IsEnabled())
                System::Assert::ShowAssertMessage(QStringLiteral("cmdAction != NULL"));
            return;
        }
        TroubleshootAction::ExecuteCommand(cmdAction->GetShowConsole(), context, cmdAction->GetCommand(),
            cmdAction->GetRunAsAdmin(), cmdAction->GetForce32BitMode());
        return;
    }
}

void TroubleshootManager::ConnectToServiceTimerRoutine()
{
    if (!ServiceProxy::Connect(DisconnectionHandlers()))
        return;
    Lock lock(ServiceProxy::SyncRoot);
    if (ServiceProxy::GetInstance())
        if (System::SynchronizeInvoke* invoker = GuiInvoker())
            invoker->StopTimer(timerId_);
}

void TroubleshootManager::ServiceProxy_Disconnected()
{
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        invoker->InvokeAsync(System::Delegate<void()>(&TroubleshootManager::Invoker_ServiceDisconnected));
}

void TroubleshootManager::Invoker_ServiceDisconnected()
{
    TroubleshootManager* manager = currentManager;
    if (!manager)
        return;
    // Whatever the broken link still owed us will never come.
    manager->pendingRequests_.clear();
    TOVIK_LOG_INFO("TroubleshootManager: Context requests of the lost link dropped; reconnecting");
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        invoker->StartTimer(manager->timerId_, ConnectRoutine(manager), ConnectIntervalMs, false);
}

void TroubleshootManager::Invoker_ProcessContext(QMap<QString, QString> context, QString requestId)
{
    if (TroubleshootManager* manager = currentManager)
        manager->ProcessContext(context, requestId);
}

}
}
