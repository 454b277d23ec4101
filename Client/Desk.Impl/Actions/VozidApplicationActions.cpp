#include "VozidApplicationActions.h"

#include "ActionLauncher.h"
#include "Communication/ServicePeer.h"
#include "Facade/VozidApplicationHttpFacade.h"
#include "ServiceForward.h"
#include "UiBaseLink.h"
#include "VozidSettings.h"

#include "System/ElevationEnd.h"
#include "System/Environment.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LocalizationManager.h"
#include "Plugin/InterfaceProvider.h"
#include "Scripting/ScriptingHost.h"
#include "System/DynamicDelegateImpl.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include "Platform/Paths.h"
#include "Platform/Pipes.h"
#include "Platform/Sessions.h"
#include "Platform/Wlan.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScriptEngine>
#include <QVariantMap>

namespace Tovik {

using Communication::ServiceProxy;
using System::Delegate;
using System::MakeDynamicDelegate;

namespace {

#define FORWARD(call) ForwardToService([&](ServiceProxy& proxy) { proxy.call; })

const char* const ServiceProgram = "LunetraInternetService";
// Found on the user's PATH, as the desktop finds it.
const char* const ElevationProgram = "pkexec";
// The service program's exit code for a service that already runs on this machine: the low byte
// of ERROR_SERVICE_ALREADY_RUNNING.
const int ServiceAlreadyRunning = 1056 & 0xff;
// How long a run's service is watched after its start: one that fails ends within it (a firmware
// update in progress, another service on the root, its locks); one still running then is up.
const int RunServiceStartWaitMs = 10000;
const char* const NetworkCenterName = "nm-connection-editor";
// Lets a box break a long word where nothing else would, and shows nothing.
const QChar ZeroWidthSpace(0x200B);
const char* const AvailableNetworksName = "gnome-control-center";

template <typename F> void Add(const QString& node, const char* id, F* function)
{
    GuiUnits::GuiUnitsTree::Root()[node].AddChildUnit(
        new GuiUnits::GuiActionUnit(QLatin1String(id), MakeDynamicDelegate(Delegate<F>(function))));
}

// The system's own button texts; Qt's only while no catalogue is loaded.
void NameButton(QMessageBox& box, QMessageBox::StandardButton button,
    const QString& (Localization::LocalizationManager::*text)() const)
{
    const Localization::LocalizationManager* texts = UiBaseLink::Texts();
    QAbstractButton* shown = box.button(button);
    if (texts != nullptr && shown != nullptr)
        shown->setText((texts->*text)());
}

bool IsBreak(QChar c) { return c.isSpace() || c == ZeroWidthSpace; }

// Each run of the text with no place to break it that is wider than `width` may break between any
// two of its characters: the box then wraps it at its edge, where it would cut it.
QString BreakWideRuns(const QString& text, const QFontMetrics& metrics, int width)
{
    QString broken;
    int start = 0;
    while (start < text.size()) {
        int end = start;
        while (end < text.size() && !IsBreak(text.at(end)))
            ++end;
        const QString run = text.mid(start, end - start);
        if (metrics.horizontalAdvance(run) <= width) {
            broken += run;
        } else {
            for (int i = 0; i < run.size(); ++i) {
                broken += run.at(i);
                if (i + 1 < run.size() && !run.at(i).isHighSurrogate())
                    broken += ZeroWidthSpace;
            }
        }
        for (; end < text.size() && IsBreak(text.at(end)); ++end)
            broken += text.at(end);
        start = end;
    }
    return broken;
}

// Sizes itself as any box does, then lets a run wider than its text's room break inside.
class WrappingBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label == nullptr)
            return;
        const QString broken = BreakWideRuns(text(), label->fontMetrics(), label->contentsRect().width());
        if (broken != text())
            setText(broken);
    }
};

// What is copied off the box is its text as typed: the spaces that only break its lines go.
int ExecBox(QMessageBox& box)
{
    NameButton(box, QMessageBox::Ok, &Localization::LocalizationManager::MessageBox_OkButtonText);
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::changed, &box, [clipboard](QClipboard::Mode mode) {
        const QString copied = clipboard->text(mode);
        if (copied.contains(ZeroWidthSpace))
            clipboard->setText(QString(copied).remove(ZeroWidthSpace), mode);
    });
    return box.exec();
}

QVariant AppProperty(const QString& name)
{
    auto* properties =
        GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiUnits::GuiPropertiesUnit>();
    return properties == nullptr ? QVariant() : properties->GetPropertyVariant(name);
}

int FacadePort()
{
    bool ok = false;
    const int port = AppProperty(QStringLiteral("HttpFacadePortNumber")).toInt(&ok);
    return ok ? port : 0;
}

// The facade answers its streams and actions only with the token of this run. The browser's command
// line is readable by every local user, so the address carries a one-time code that the page's
// first load exchanges for the token.
QUrl FacadeUrl(int port, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    // A path without its leading slash would end the address's authority part.
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    VozidApplicationHttpFacade* facade = VozidApplicationHttpFacade::Listening();
    if (facade != nullptr && facade->port() == port)
        url.setQuery(QStringLiteral("code=") + facade->issueCode());
    return url;
}

// A root of its own (scripts/run's) whose service runs as this very user, as the run starts it:
// that service is this user's to start, with this process's environment, which names the root.
bool IsOwnRunsService()
{
    unsigned uid = 0;
    return !Platform::Paths::Root().isEmpty() && Communication::NamedServiceUserId(&uid)
        && uid == Platform::Sessions::EffectiveUserId();
}

}

void VozidApplicationActions::RestartService() { FORWARD(InvokeAsync_RestartService()); }

void VozidApplicationActions::StopService()
{
    if (ActionLauncher::Instance().CanUserElevate())
        FORWARD(InvokeAsync_StopService());
}

void VozidApplicationActions::DisableConflictingServices()
{
    if (ActionLauncher::Instance().CanUserElevate())
        FORWARD(InvokeAsync_DisableConflictingServices());
}

void VozidApplicationActions::Connect() { FORWARD(InvokeAsync_StartConnecting()); }
void VozidApplicationActions::StartDisconnecting() { FORWARD(InvokeAsync_StartDisconnecting()); }
void VozidApplicationActions::Refresh() { FORWARD(InvokeAsync_StartScanning()); }
void VozidApplicationActions::TurnOnMainDevice() { FORWARD(InvokeAsync_TurnOnDevice()); }
void VozidApplicationActions::TurnOffMainDevice() { FORWARD(InvokeAsync_TurnOffDevice()); }
void VozidApplicationActions::TurnOnWifiDevice() { FORWARD(InvokeAsync_TurnOnWifi()); }
void VozidApplicationActions::TurnOffWifiDevice() { FORWARD(InvokeAsync_TurnOffWifi()); }
void VozidApplicationActions::TurnOnFixedDevice() { FORWARD(InvokeAsync_TurnOnFixed()); }
void VozidApplicationActions::TurnOffFixedDevice() { FORWARD(InvokeAsync_TurnOffFixed()); }
void VozidApplicationActions::TurnOnLed() { FORWARD(InvokeAsync_SetLedTurnedOn(true)); }
void VozidApplicationActions::TurnOffLed() { FORWARD(InvokeAsync_SetLedTurnedOn(false)); }
void VozidApplicationActions::UpdateBalance() { FORWARD(InvokeAsync_RefreshBalance()); }

void VozidApplicationActions::ResetDevicePassword(const QString& masterPassword, const QString& newPassword)
{
    FORWARD(InvokeAsync_ResetDevicePassword(masterPassword, newPassword));
}

void VozidApplicationActions::SetAutoConnect(bool value) { FORWARD(InvokeAsync_SetAutoConnect(value)); }
void VozidApplicationActions::SetSilentUpdate(bool value) { FORWARD(InvokeAsync_SetSilentUpdate(value)); }
void VozidApplicationActions::SetPreferWifi(bool value) { FORWARD(InvokeAsync_SetPreferWifi(value)); }

void VozidApplicationActions::SetConnectionModePreference(Network::DEVICE_CONNECTION_MODE_PREFERENCE preference)
{
    FORWARD(InvokeAsync_SetConnectionModePreference(preference));
}

void VozidApplicationActions::RemoveNetworkProfile(const QString& profileId)
{
    FORWARD(InvokeAsync_RemoveNetworkProfile(profileId));
}

void VozidApplicationActions::ActivateNetworkProfile(const QString& profileId)
{
    FORWARD(InvokeAsync_ActivateNetworkProfile(profileId));
}

void VozidApplicationActions::AddChangeNetworkProfile(const Network::NetworkProfile& profile)
{
    FORWARD(InvokeAsync_AddChangeNetworkProfile(profile));
}

bool VozidApplicationActions::UpdateVozidStatistics(const Statistics::VozidRawStatistics& statistics)
{
    return ServiceProxy::SendVozidStatistics(statistics);
}

void VozidApplicationActions::EnterDeviceCardUnlockCode(const QString& code)
{
    FORWARD(InvokeAsync_EnterDeviceCardUnlockCode(code));
}

void VozidApplicationActions::EnterDevicePassword(const QString& password)
{
    FORWARD(InvokeAsync_EnterDevicePassword(password));
}

void VozidApplicationActions::ChangeDevicePassword(const QString& oldPassword, const QString& newPassword)
{
    FORWARD(InvokeAsync_ChangeDevicePassword(oldPassword, newPassword));
}

void VozidApplicationActions::DisableDevicePassword(const QString& password)
{
    FORWARD(InvokeAsync_DisableDevicePassword(password));
}

void VozidApplicationActions::EnableDevicePassword(const QString& password)
{
    FORWARD(InvokeAsync_EnableDevicePassword(password));
}

void VozidApplicationActions::NotifyPreferredWifiNetworkAccepted(
    const QString& a, const QString& b, const QString& c, const QString& d)
{
    FORWARD(InvokeAsync_NotifyPreferredWifiNetworkAccepted(a, b, c, d));
}

void VozidApplicationActions::SetFixedPreferredAdapterId(const QString& adapterId)
{
    FORWARD(InvokeAsync_SetFixedPreferredAdapterId(adapterId));
}

void VozidApplicationActions::SendNetworkMessage(QSharedPointer<Network::Message> message)
{
    FORWARD(InvokeAsync_SendNetworkMessage(message));
}

void VozidApplicationActions::AddNetworkMessage(QSharedPointer<Network::Message> message)
{
    FORWARD(InvokeAsync_AddNetworkMessage(message));
}

void VozidApplicationActions::RemoveNetworkMessage(const QString& messageId)
{
    FORWARD(InvokeAsync_RemoveNetworkMessage(messageId));
}

void VozidApplicationActions::UpdateNetworkMessageUnread(const QString& messageId, bool unread)
{
    FORWARD(InvokeAsync_UpdateNetworkMessageUnread(messageId, unread));
}

void VozidApplicationActions::UpdateNetworkMessage(QSharedPointer<Network::Message> message)
{
    FORWARD(InvokeAsync_UpdateNetworkMessage(message));
}

void VozidApplicationActions::RetrieveNetworkList() { FORWARD(InvokeAsync_RetrieveNetworkList()); }
void VozidApplicationActions::SelectNetwork(unsigned int networkId) { FORWARD(InvokeAsync_SelectNetwork(networkId)); }
void VozidApplicationActions::SetAutoNetworkSelection() { FORWARD(InvokeAsync_SetAutoNetworkSelection()); }

void VozidApplicationActions::ProcessUpdateInstallUserConfirmation()
{
    FORWARD(InvokeAsync_ProcessUpdateInstallUserConfirmation());
}

void VozidApplicationActions::TryInstallUpdate() { FORWARD(InvokeAsync_TryInstallUpdate()); }

#undef FORWARD

// Starting the service needs administrator rights: the polkit agent asks for them, for the
// installed program only. The user pressed a button: how the start went is told in the log and to
// the user, once the elevation program has ended; the window goes on meanwhile.
void VozidApplicationActions::StartService()
{
    using LM = Localization::LocalizationManager;
    ActionLauncher& launcher = ActionLauncher::Instance();
    const QString program = QDir(VozidSettings::GetInstallLocation()).absoluteFilePath(QLatin1String(ServiceProgram));
    const QString elevation = launcher.FindProgram(QLatin1String(ElevationProgram));
    const QString& (LM::*reason)() const = nullptr;
    QString logged;
    if (!QFileInfo(program).isExecutable()) {
        reason = &LM::StartService_NotInstalledText;
        logged = QStringLiteral("the service program is not installed: ") + program;
    } else if (IsOwnRunsService()) {
        // The elevation program gives its program a minimal environment: the root would be lost,
        // and root's start would act on the machine's service. The run keeps a service so started;
        // it has started once its pipe is there anew, and not if it ends first.
        StartRunsService(program);
        return;
    } else if (elevation.isEmpty()) {
        reason = &LM::StartService_NoElevationProgramText;
        logged = QStringLiteral("no elevation program ") + QLatin1String(ElevationProgram);
    } else if (!launcher.CanUserElevate()) {
        reason = &LM::StartService_NotAllowedText;
        logged = QStringLiteral("this user may not elevate");
    }
    if (reason != nullptr) {
        TOVIK_LOG_WARN("Cannot start the service: " << logged);
        ShowMessageBox((LM::GetInstance()->*reason)(), QStringLiteral("warning"));
        return;
    }
    launcher.StartWatched(elevation, {program, QStringLiteral("/start")}, [elevation](const ActionLauncher::Run& run) {
        const LM* texts = LM::GetInstance();
        if (!run.started) {
            TOVIK_LOG_WARN("Cannot start the service: " << elevation << " did not start");
            ShowMessageBox(texts->StartService_ElevationFailedText(), QStringLiteral("warning"));
            return;
        }
        const QString output = QString::fromLocal8Bit(run.output).trimmed();
        const System::ElevationEnd end = System::ElevationEndOf(run.exitReadable, run.exitCode, run.output);
        if (end == System::ElevationEnd::Ran && run.exitCode == 0) {
            TOVIK_LOG_INFO("The service was started through " << elevation);
            ShowMessageBox(texts->StartService_StartedText(), QStringLiteral("information"));
        } else if (end == System::ElevationEnd::Ran && run.exitCode == ServiceAlreadyRunning) {
            TOVIK_LOG_INFO("The service already runs: " << output);
            ShowMessageBox(texts->StartService_AlreadyRunningText(), QStringLiteral("information"));
        } else if (end == System::ElevationEnd::Unavailable) {
            TOVIK_LOG_WARN("The service was not started: " << elevation << " cannot reach its authority: " << output);
            ShowMessageBox(texts->StartService_ElevationUnavailableText(), QStringLiteral("warning"));
        } else if (end == System::ElevationEnd::Refused) {
            TOVIK_LOG_WARN("The service was not started: " << elevation << " refused (exit code " << run.exitCode
                                                           << "): " << output);
            ShowMessageBox(texts->StartService_RefusedText(), QStringLiteral("warning"));
        } else {
            TOVIK_LOG_WARN(
                "The service was not started: its program ended with code " << run.exitCode << ": " << output);
            ShowMessageBox(texts->StartService_ServiceFailedText().arg(run.exitCode), QStringLiteral("warning"));
        }
    });
}

void VozidApplicationActions::StartRunsService(const QString& program)
{
    using LM = Localization::LocalizationManager;
    const QString pipe = Platform::Pipes::PathOf(ServiceProxy::GetPipeName());
    const QFileInfo before(pipe);
    const bool existed = before.exists();
    const QDateTime made = existed ? before.lastModified() : QDateTime();
    auto up = [pipe, existed, made] {
        const QFileInfo now(pipe);
        return now.exists() && (!existed || now.lastModified() != made);
    };
    ActionLauncher::Instance().StartKept(program, {QStringLiteral("/app")}, up, RunServiceStartWaitMs,
        [program](const ActionLauncher::Run& run) {
            const LM* texts = LM::GetInstance();
            if (!run.started) {
                TOVIK_LOG_WARN("Cannot start the service: the service program did not start: " << program);
                ShowMessageBox(texts->StartService_NotInstalledText(), QStringLiteral("warning"));
            } else if (run.running) {
                TOVIK_LOG_INFO("The run's service was started: " << program << " /app");
                ShowMessageBox(texts->StartService_StartedText(), QStringLiteral("information"));
            } else if (run.exitReadable && run.exitCode == ServiceAlreadyRunning) {
                TOVIK_LOG_INFO("The run's service already runs");
                ShowMessageBox(texts->StartService_AlreadyRunningText(), QStringLiteral("information"));
            } else {
                TOVIK_LOG_WARN("The run's service was not started: " << program << " /app ended with code "
                                                                    << run.exitCode);
                ShowMessageBox(texts->StartService_ServiceFailedText().arg(run.exitCode), QStringLiteral("warning"));
            }
        });
}

QString VozidApplicationActions::NetworkCenterProgram()
{
    return ActionLauncher::Instance().FindProgram(QLatin1String(NetworkCenterName));
}

QString VozidApplicationActions::AvailableNetworksProgram()
{
    return ActionLauncher::Instance().FindProgram(QLatin1String(AvailableNetworksName));
}

// The user clicked for the desktop's network settings: a desktop without them is told.
void VozidApplicationActions::StartNetworkSettings(
    const QString& program, const char* name, const QStringList& arguments)
{
    if (!program.isEmpty() && ActionLauncher::Instance().StartDetached(program, arguments))
        return;
    TOVIK_LOG_WARN("The network settings program " << name << " is not installed or did not start");
    const Localization::LocalizationManager* texts = UiBaseLink::Texts();
    ShowMessageBox(texts != nullptr ? texts->NetworkSettings_MissingText().arg(QLatin1String(name))
                                    : QLatin1String(name) + QStringLiteral(" is not installed."),
        QStringLiteral("warning"));
}

void VozidApplicationActions::ShowNetworkCenter()
{
    StartNetworkSettings(NetworkCenterProgram(), NetworkCenterName, {});
}

void VozidApplicationActions::ShowAvailableNetworks()
{
    StartNetworkSettings(AvailableNetworksProgram(), AvailableNetworksName, {QStringLiteral("wifi")});
}

// Without a profile the user picks a network from the desktop's list. A connection that is
// refused at once is told to the user, who clicked for it; how a started one ends reaches the
// client as the service's Wi-Fi state.
void VozidApplicationActions::ConnectWifi(
    const QString& networkName, const QString& profileName, const QString& adapterId)
{
    if (profileName.isEmpty()) {
        ShowAvailableNetworks();
        return;
    }
    uint32_t version = 0;
    Platform::Wlan::Handle handle = 0;
    if (Platform::Wlan::OpenHandle(1, &version, &handle) != Platform::Wlan::Success)
        return;
    uint32_t result = Platform::Wlan::Success;
    // An SSID holds at most 32 octets. It is the network's name as the network list read it
    // (8-bit text): of two profiles of one name, the one for this network connects.
    if (version >= 1 && networkName.size() <= 32)
        result = Platform::Wlan::Connect(handle, adapterId, profileName, networkName.toLocal8Bit());
    Platform::Wlan::CloseHandle(handle);
    if (result == Platform::Wlan::Success)
        return;
    TOVIK_LOG_WARN("ConnectWifi: the connection was refused, error " << result);
    const Localization::LocalizationManager* texts = UiBaseLink::Texts();
    const QString text = texts != nullptr
        ? texts->StatusTooltip_StatusFormat().arg(networkName, texts->StatusTooltip_ConnectionFailState_Text())
        : networkName + QStringLiteral(": Connection failure");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lunetra Internet"), text, QMessageBox::Ok);
    // The network's name is the outside world's text: shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    NameButton(box, QMessageBox::Ok, &Localization::LocalizationManager::MessageBox_OkButtonText);
    box.exec();
}

void VozidApplicationActions::ShowMessageBox(const QString& text, const QString& kind)
{
    ShowMessageBoxWithTitle(QString(), text, kind);
}

void VozidApplicationActions::ShowMessageBoxWithTitle(const QString& title, const QString& text, const QString& kind)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind.compare(QLatin1String("warn"), Qt::CaseInsensitive) == 0
        || kind.compare(QLatin1String("warning"), Qt::CaseInsensitive) == 0)
        icon = QMessageBox::Warning;
    else if (kind.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0
        || kind.compare(QLatin1String("critical"), Qt::CaseInsensitive) == 0)
        icon = QMessageBox::Critical;
    QMessageBox box(icon, title.isEmpty() ? QStringLiteral("Lunetra Internet") : title, text, QMessageBox::Ok);
    ExecBox(box);
}

// The launcher ends the running client and starts a new one with the arguments.
void VozidApplicationActions::RestartVozid(const QStringList& arguments)
{
    const bool started = ActionLauncher::Instance().StartDetached(
        QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("/restart")} + arguments);
    TOVIK_LOG_INFO("Restart started: " << started);
}

void VozidApplicationActions::BrowserPluginsInstallationSucceeded()
{
    const Localization::LocalizationManager* texts = UiBaseLink::Texts();
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Lunetra Internet"),
        texts != nullptr ? texts->FlashPlayerInstalledMessageText()
                         : QCoreApplication::translate("VozidApplicationActions",
                             "Plugin installed. For the changes to take effect, you must restart the application. Do "
                             "it now?"),
        QMessageBox::Yes | QMessageBox::No);
    NameButton(box, QMessageBox::Yes, &Localization::LocalizationManager::MessageBox_YesButtonText);
    NameButton(box, QMessageBox::No, &Localization::LocalizationManager::MessageBox_NoButtonText);
    if (box.exec() == QMessageBox::Yes)
        RestartVozid(QStringList());
}

// Only web addresses leave the client: a handler or a page cannot make it run a local file.
void VozidApplicationActions::OpenUrl(const QString& url)
{
    QString address = url;
    if (auto* host = Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>()) {
        QScriptValue object = host->getEngine()->newObject();
        object.setProperty(QStringLiteral("url"), address, QScriptValue::KeepExistingFlags);
        GuiUnits::Executable::ExecuteChildrenScriptable(QStringLiteral("App.Events.BeforeUrlOpening"), object);
        address = object.property(QStringLiteral("url")).toString();
    }
    const QUrl target(address);
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        TOVIK_LOG_WARN("Refused to open '" << address << "'");
        return;
    }
    if (ActionLauncher::Instance().OpenUrl(target))
        return;
    // The user clicked for the page: a desktop that cannot open it is told, with the address to
    // open by hand.
    TOVIK_LOG_WARN("No program opened '" << address << "'");
    // The address is read off the box and copied into a browser: shown whole, it may break after
    // its separators ("/", "?", "&", "=", ...) and nowhere else, which the text's own line breaking
    // does not give (a query is one long word to it). A copy leaves the breaks out.
    // Before a "%" too: a percent-encoded address ("return=https%3A%2F%2F...") has no other place.
    // A run still wider than the box breaks where the box ends.
    QString breakable;
    for (int i = 0; i < address.size(); ++i) {
        if (address.at(i) == QLatin1Char('%') && i > 0 && !breakable.endsWith(ZeroWidthSpace))
            breakable += ZeroWidthSpace;
        breakable += address.at(i);
        const bool separator = QStringLiteral("/?&=#.-_:;,+~").contains(address.at(i));
        if (separator && i + 1 < address.size() && address.at(i + 1).isLetterOrNumber())
            breakable += ZeroWidthSpace;
    }
    const Localization::LocalizationManager* texts = UiBaseLink::Texts();
    const QString text = texts != nullptr
        ? texts->OpenUrl_NoBrowserText().arg(breakable)
        : QStringLiteral("No program for opening web pages is installed. Open %1 in a browser.").arg(breakable);
    WrappingBox box(QMessageBox::Warning, QStringLiteral("Lunetra Internet"), QString(), QMessageBox::Ok);
    // An address is the outside world's text: shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    ExecBox(box);
}

bool VozidApplicationActions::TryOpenHttpFacadeUrl(const QString& path)
{
    const int port = FacadePort();
    if (port < 1)
        return false;
    ActionLauncher::Instance().OpenUrl(FacadeUrl(port, path));
    return true;
}

bool VozidApplicationActions::TryCloseHttpFacadeUrl(const QString& address)
{
    if (FacadePort() < 1)
        return false;
    auto* host = Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>();
    if (host == nullptr)
        return true;
    QVariantMap data;
    data.insert(QStringLiteral("url"), address);
    QVariantMap message;
    message.insert(QStringLiteral("id"), QStringLiteral("com.tovik.cm.Common.App.CloseHttpFacadeUrl"));
    message.insert(QStringLiteral("data"), data);
    host->postMessage(host->stringifyJson(message), QStringLiteral("*"));
    return true;
}

void VozidApplicationActions::WriteInitialProperties(const QString& buildLabel, const QString& contentDirectory)
{
    auto* properties =
        GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiUnits::GuiPropertiesUnit>();
    if (properties == nullptr)
        return;
    using System::Environment;
    const QList<QPair<QString, QVariant>> values = {
        {QStringLiteral("OsType"), QStringLiteral("Windows")},
        {QStringLiteral("OsVersion"), Environment::GetOperatingSystemVersion().ToString()},
        {QStringLiteral("OsFullName"), Environment::GetOperatingSystemFullName()},
        {QStringLiteral("ComputerManufacturer"), Environment::GetComputerManufacturer()},
        {QStringLiteral("ComputerModel"), Environment::GetComputerModel()},
        {QStringLiteral("AppArtifact"), buildLabel},
        {QStringLiteral("AppCode"), QStringLiteral("LNT")},
        {QStringLiteral("AppName"), QStringLiteral("Lunetra Internet")},
        {QStringLiteral("AppVersion"), QStringLiteral("2.3.5.4210")},
        {QStringLiteral("ContentDirectory"), contentDirectory},
        {QStringLiteral("IsLogEnabled"), VozidSettings::IsLogEnabled()},
    };
    for (const auto& value : values)
        properties->SetPropertyVariant(value.first, value.second);
}

void VozidApplicationActions::AddUnits()
{
    const QString app = QStringLiteral("App.Actions");
    using A = VozidApplicationActions;
    Add(app, "OpenUrl", &A::OpenUrl);
    Add(app, "StartService", &A::StartService);
    Add(app, "RestartService", &A::RestartService);
    Add(app, "StopService", &A::StopService);
    Add(app, "DisableConflictingServices", &A::DisableConflictingServices);
    Add(app, "RestartVozid", &A::RestartVozid);
    Add(app, "Connect", &A::Connect);
    Add(app, "StartDisconnecting", &A::StartDisconnecting);
    Add(app, "Refresh", &A::Refresh);
    Add(app, "TurnOnMainDevice", &A::TurnOnMainDevice);
    Add(app, "TurnOffMainDevice", &A::TurnOffMainDevice);
    Add(app, "TurnOnWifiDevice", &A::TurnOnWifiDevice);
    Add(app, "TurnOffWifiDevice", &A::TurnOffWifiDevice);
    Add(app, "TurnOnFixedDevice", &A::TurnOnFixedDevice);
    Add(app, "TurnOffFixedDevice", &A::TurnOffFixedDevice);
    Add(app, "ShowMessageBox", &A::ShowMessageBox);
    Add(app, "ShowMessageBoxWithTitle", &A::ShowMessageBoxWithTitle);
    Add(app, "TurnOnLed", &A::TurnOnLed);
    Add(app, "TurnOffLed", &A::TurnOffLed);
    Add(app, "UpdateBalance", &A::UpdateBalance);
    Add(app, "ResetDevicePassword", &A::ResetDevicePassword);
    Add(app, "SetAutoConnect", &A::SetAutoConnect);
    Add(app, "SetSilentUpdate", &A::SetSilentUpdate);
    Add(app, "SetPreferWifi", &A::SetPreferWifi);
    Add(app, "SetConnectionModePreference", &A::SetConnectionModePreference);
    Add(app, "RemoveNetworkProfile", &A::RemoveNetworkProfile);
    Add(app, "ActivateNetworkProfile", &A::ActivateNetworkProfile);
    Add(app, "AddChangeNetworkProfile", &A::AddChangeNetworkProfile);
    Add(app, "ShowNetworkCenter", &A::ShowNetworkCenter);
    Add(app, "ShowAvailableNetworks", &A::ShowAvailableNetworks);
    Add(app, "UpdateVozidStatistics", &A::UpdateVozidStatistics);
    Add(app, "EnterDeviceCardUnlockCode", &A::EnterDeviceCardUnlockCode);
    Add(app, "EnterDevicePassword", &A::EnterDevicePassword);
    Add(app, "ChangeDevicePassword", &A::ChangeDevicePassword);
    Add(app, "DisableDevicePassword", &A::DisableDevicePassword);
    Add(app, "EnableDevicePassword", &A::EnableDevicePassword);
    Add(app, "NotifyPreferredWifiNetworkAccepted", &A::NotifyPreferredWifiNetworkAccepted);
    Add(app, "ConnectWifi", &A::ConnectWifi);
    Add(app, "SetFixedPreferredAdapterId", &A::SetFixedPreferredAdapterId);
    Add(app, "SendNetworkMessage", &A::SendNetworkMessage);
    Add(app, "AddNetworkMessage", &A::AddNetworkMessage);
    Add(app, "RemoveNetworkMessage", &A::RemoveNetworkMessage);
    Add(app, "UpdateNetworkMessageUnread", &A::UpdateNetworkMessageUnread);
    Add(app, "UpdateNetworkMessage", &A::UpdateNetworkMessage);
    Add(app, "RetrieveNetworkList", &A::RetrieveNetworkList);
    Add(app, "SelectNetwork", &A::SelectNetwork);
    Add(app, "SetAutoNetworkSelection", &A::SetAutoNetworkSelection);
    Add(app, "TryOpenHttpFacadeUrl", &A::TryOpenHttpFacadeUrl);
    Add(app, "TryCloseHttpFacadeUrl", &A::TryCloseHttpFacadeUrl);
    const QString update = QStringLiteral("App.Update.Actions");
    Add(update, "ProcessUpdateInstallUserConfirmation", &A::ProcessUpdateInstallUserConfirmation);
    Add(update, "TryInstallUpdate", &A::TryInstallUpdate);
    Add(update, "InstallUpdate", &A::InstallUpdate);
    Add(update, "StartExternalFirmwareUpdate", &A::StartExternalFirmwareUpdate);
    Add(QStringLiteral("App.Events.BrowserPluginsInstallationSucceeded"), "BrowserPluginsInstallationSucceeded",
        &A::BrowserPluginsInstallationSucceeded);
    Add(QStringLiteral("App.Events.RestartVozidRequired"), "RestartVozidRequired", &A::RestartVozid);
}

}
