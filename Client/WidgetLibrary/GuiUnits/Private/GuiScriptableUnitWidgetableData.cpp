#include "GuiUnits/Private/GuiScriptableUnitWidgetableData.h"

#include "GuiUnits/Executable.h"
#include "Platform/Clock.h"
#include "Platform/PluginInstaller.h"
#include "Plugin/InterfaceProvider.h"
#include "Scripting/Private/JsStorage.h"
#include "Scripting/ScriptingHost.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QRegExp>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <QDeadlineTimer>

#include <algorithm>

namespace Tovik {
namespace GuiUnits {
namespace Private {

namespace {

const int kReloadDelayMs = 10000;
const int kFirstLoadWaitMs = 20000;
const char kInstallerFileName[] = "PluginInstaller";

const char kFlashDetectionScript[] =
    "(function() {\n\tvar SHOCKWAVE_FLASH = 'Shockwave Flash',\n\t\tFLASH_MIME_TYPE = "
    "'application/x-shockwave-flash';\n\tif (typeof navigator.plugins != undefined && typeof "
    "navigator.plugins[SHOCKWAVE_FLASH] == 'object') {\n\t\tvar description = "
    "navigator.plugins[SHOCKWAVE_FLASH].description;\n\t\tif (description && !(typeof navigator.mimeTypes != "
    "undefined && navigator.mimeTypes[FLASH_MIME_TYPE] && "
    "!navigator.mimeTypes[FLASH_MIME_TYPE].enabledPlugin)) {\n\t\t\treturn description;\n\t\t}\n\t}\n\treturn "
    "'';\n}());\n";

struct Configuration
{
    QStringList trustedFolders;
    QList<QUrl> trustedOrigins;
    bool trustedNavigationOnly = false;
    QUrl installerAddress{QStringLiteral("https://download.plugin-vendor.invalid/get/install_plugin.exe")};
    QStringList flashDomainFragments{QStringLiteral(".plugin-vendor."), QStringLiteral(".plugin-player.")};
};

Configuration& Config()
{
    static Configuration config;
    return config;
}

// Installer threads, joined before the application object goes.
struct InstallerThreads
{
    QMutex mutex;
    QList<QThread*> threads;
};

InstallerThreads& Installers()
{
    static InstallerThreads installers;
    return installers;
}

void JoinInstallersAtExit() { GuiScriptableUnitWidgetableData::WaitForInstallers(-1); }

QString CanonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

bool SameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

int ReadNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QString ReplaceWithCapture(QString text, const QString& pattern)
{
    return text.replace(QRegExp(pattern), QStringLiteral("\\1"));
}

Scripting::ScriptingHost* FindScriptingHost()
{
    return Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>();
}

}

#define TOVIK_CHECKED_CONNECT(...)                                                                                     \
    System::Assert::AlarmIfNotEqual(static_cast<bool>(QObject::connect(__VA_ARGS__)), true,                            \
        QStringLiteral("QObject::connect(" #__VA_ARGS__ ")"), TOVIK_SOURCE_FILE_NAME, __LINE__)
#define TOVIK_CHECKED_DISCONNECT(...)                                                                                  \
    System::Assert::AlarmIfNotEqual(QObject::disconnect(__VA_ARGS__), true,                                            \
        QStringLiteral("QObject::disconnect(" #__VA_ARGS__ ")"), TOVIK_SOURCE_FILE_NAME, __LINE__)

void GuiScriptableUnitHostProxy::processMessageEvent(const QString& str)
{
    if (Scripting::ScriptingHost* host = FindScriptingHost())
        host->postMessage(str, QStringLiteral("*"));
}

QVariantMap GuiScriptableUnitHostProxy::getSessionStorageData()
{
    Scripting::ScriptingHost* host = FindScriptingHost();
    if (host == nullptr || host->getSessionStorage() == nullptr)
        return QVariantMap();
    return host->getSessionStorage()->toVariantMap();
}

GuiScriptableUnitWidgetableData::WebViewAdapter::~WebViewAdapter() = default;

QString GuiScriptableUnitWidgetableData::WebViewAdapter::EncodeJsString(const QString& text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            result += QStringLiteral("\\\"");
            break;
        case '\\':
            result += QStringLiteral("\\\\");
            break;
        case '\n':
            result += QStringLiteral("\\n");
            break;
        case '\r':
            result += QStringLiteral("\\r");
            break;
        case '\t':
            result += QStringLiteral("\\t");
            break;
        default:
            // Control characters, the JavaScript line terminators and "<" (no "</script>") escaped.
            if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == '<' || u == '\'')
                result += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    result += QLatin1Char('"');
    return result;
}

QString GuiScriptableUnitWidgetableData::WebViewAdapter::GetPostMessageStmt(const QString& message)
{
    return QStringLiteral("window.postMessage(") + EncodeJsString(message) + QStringLiteral(", '*');null;");
}

QString GuiScriptableUnitWidgetableData::WebViewAdapter::GetSetVisibilityStateStmt(bool visible)
{
    return QStringLiteral("\t\tif (typeof document.visibilityState === 'undefined' || document.visibilityState !== "
                          "'%1') {\t\t\tdocument.hidden = %0;\t\t\tdocument.visibilityState = '%1';\t\t\tvar event "
                          "= document.createEvent('HTMLEvents');\t\t\tevent.initEvent('visibilitychange', true, "
                          "true);\t\t\tdocument.dispatchEvent(event);\t\t}")
        .arg(visible ? QStringLiteral("false") : QStringLiteral("true"),
            visible ? QStringLiteral("visible") : QStringLiteral("hidden"));
}

GuiScriptableUnitWidgetableData::GuiScriptableUnitWidgetableData()
{
    reloadTimer_.setSingleShot(true);
    connect(&reloadTimer_, &QTimer::timeout, this, &GuiScriptableUnitWidgetableData::checkReloads);
    // A clock moved by hand re-checks the due reloads, on this object's thread.
    clockListener_ =
        Platform::Clock::AddListener([this] { QMetaObject::invokeMethod(this, "checkReloads", Qt::QueuedConnection); });
}

GuiScriptableUnitWidgetableData::~GuiScriptableUnitWidgetableData()
{
    Platform::Clock::RemoveListener(clockListener_);
    if (messageHandlerRegistered_) {
        if (Scripting::ScriptingHost* host = FindScriptingHost())
            host->unregisterCommonMessageEventHandler(Scripting::ScriptingHost::CommonMessageEventHandler(
                this, &GuiScriptableUnitWidgetableData::scriptingHost_messageEvent));
    }
    if (adapter_.isNull())
        return;
    {
        System::Lock lock(adapter_->visibilityChangedLock_);
        adapter_->VisibilityChanged -=
            System::Delegate<void(bool)>(this, &GuiScriptableUnitWidgetableData::WebView_VisibilityChanged);
    }
    {
        System::Lock lock(adapter_->reloadRequestedLock_);
        adapter_->ReloadRequested -= System::Delegate<void()>(this, &GuiScriptableUnitWidgetableData::reload);
    }
    // The view and its page go with the adapter; nothing of them may reach this object meanwhile.
    if (adapter_->getWebView() != nullptr)
        adapter_->getWebView()->disconnect(this);
    if (adapter_->getPage() != nullptr) {
        adapter_->getPage()->disconnect(this);
        adapter_->getMainFrame()->disconnect(this);
    }
    adapter_.reset();
}

QWidget* GuiScriptableUnitWidgetableData::GetWidget() const
{
    return adapter_.isNull() ? nullptr : adapter_->getWidget();
}

bool GuiScriptableUnitWidgetableData::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    if (!adapter_.isNull())
        adapter_->handleEvent(event);
    return false;
}

void GuiScriptableUnitWidgetableData::InitAdapter(bool waitForLoad)
{
    adapter_->getWidget()->installEventFilter(this);
    QScopedPointer<QEventLoop> loop;
    if (waitForLoad) {
        loop.reset(new QEventLoop());
        TOVIK_CHECKED_CONNECT(adapter_->getMainFrame(), SIGNAL(loadFinished(bool)), loop.data(), SLOT(quit()));
    }
    TOVIK_CHECKED_CONNECT(adapter_->getWebView(), SIGNAL(linkClicked(QUrl)), this, SLOT(webView_linkClicked(QUrl)));
    TOVIK_CHECKED_CONNECT(
        adapter_->getPage(), SIGNAL(frameCreated(QWebFrame*)), this, SLOT(page_frameCreated(QWebFrame*)));
    TOVIK_CHECKED_CONNECT(adapter_->getMainFrame(), SIGNAL(loadStarted()), this, SLOT(mainFrame_loadStarted()));
    TOVIK_CHECKED_CONNECT(
        adapter_->getMainFrame(), SIGNAL(loadFinished(bool)), this, SLOT(mainFrame_loadFinished(bool)));
    TOVIK_CHECKED_CONNECT(adapter_->getMainFrame(), SIGNAL(javaScriptWindowObjectCleared()), this,
        SLOT(mainFrame_javaScriptWindowObjectCleared()));
    TOVIK_CHECKED_CONNECT(adapter_->getPage(), SIGNAL(downloadRequested(QNetworkRequest)), this,
        SLOT(page_flashPlayerDownloadRequested(QNetworkRequest)));
    TOVIK_CHECKED_CONNECT(adapter_->getPage(), SIGNAL(unsupportedContent(QNetworkReply*)), this,
        SLOT(page_flashPlayerDownloadUnsupportedContent(QNetworkReply*)));
    {
        System::Lock lock(adapter_->reloadRequestedLock_);
        adapter_->ReloadRequested += System::Delegate<void()>(this, &GuiScriptableUnitWidgetableData::reload);
    }
    {
        System::Lock lock(adapter_->visibilityChangedLock_);
        adapter_->VisibilityChanged +=
            System::Delegate<void(bool)>(this, &GuiScriptableUnitWidgetableData::WebView_VisibilityChanged);
    }
    reload();
    if (!loop.isNull()) {
        if (phase_ == FLASH_PLAYER_INSTALLATION_PHASE_None) {
            QTimer::singleShot(kFirstLoadWaitMs, loop.data(), &QEventLoop::quit);
            loop->exec();
        }
        TOVIK_CHECKED_DISCONNECT(adapter_->getMainFrame(), SIGNAL(loadFinished(bool)), loop.data(), SLOT(quit()));
    }
}

void GuiScriptableUnitWidgetableData::reload()
{
    if (flashRequired_ && !isFlashPlayerValid(System::Version(minFlashVersion_)))
        setFlashPlayerInstallationPhase(FLASH_PLAYER_INSTALLATION_PHASE_Required);
    else
        adapter_->load();
}

void GuiScriptableUnitWidgetableData::ScheduleReload()
{
    reloadDue_.append(Platform::Clock::TickCount64() + kReloadDelayMs);
    checkReloads();
}

void GuiScriptableUnitWidgetableData::checkReloads()
{
    const quint64 now = Platform::Clock::TickCount64();
    int due = 0;
    for (int i = reloadDue_.size() - 1; i >= 0; --i) {
        if (reloadDue_[i] <= now) {
            reloadDue_.removeAt(i);
            ++due;
        }
    }
    if (!reloadDue_.isEmpty()) {
        const quint64 next = *std::min_element(reloadDue_.cbegin(), reloadDue_.cend());
        reloadTimer_.start(static_cast<int>(next - now));
    } else {
        reloadTimer_.stop();
    }
    for (int i = 0; i < due; ++i)
        reload();
}

void GuiScriptableUnitWidgetableData::webView_linkClicked(const QUrl& url)
{
    if (url == QUrl(QStringLiteral("restartApplicationCmd"))) {
        Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.RestartVozidRequired"), QList<QVariant>());
        return;
    }
    if (IsFlashUrl(url)) {
        startDownloadFlashPlayer(url);
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")) {
        TOVIK_LOG_WARN("WebKit (" << adapter_->getName() << "): Link dropped: " << url.toString());
        return;
    }
    QDesktopServices::openUrl(url);
}

void GuiScriptableUnitWidgetableData::page_frameCreated(QWebFrame* frame)
{
    if (frame == adapter_->getMainFrame())
        return;
    TOVIK_CHECKED_CONNECT(frame, SIGNAL(loadFinished(bool)), this, SLOT(childFrame_loadFinished(bool)));
}

void GuiScriptableUnitWidgetableData::mainFrame_loadStarted()
{
    TOVIK_LOG_INFO("WebKit (" << adapter_->getName() << "): Started loading...");
}

void GuiScriptableUnitWidgetableData::mainFrame_loadFinished(bool isOk)
{
    TOVIK_LOG_INFO(
        "WebKit (" << adapter_->getName() << "): Completed loading " << (isOk ? "successfully" : "unsuccessfully"));
    if (isOk)
        return;
    const QUrl url = adapter_->getRequestedUrl(adapter_->getMainFrame());
    TOVIK_LOG_WARN("WebKit (" << adapter_->getName() << "): Failed to load " << url.toString());
    if (!url.isEmpty() && !IsFlashUrl(url))
        ScheduleReload();
}

void GuiScriptableUnitWidgetableData::childFrame_loadFinished(bool isOk)
{
    // Child frames may still report while the adapter deletes the view.
    if (isOk || adapter_.isNull())
        return;
    const QUrl url = adapter_->getRequestedUrl(sender());
    TOVIK_LOG_WARN("WebKit (" << adapter_->getName() << "): Failed to load " << url.toString());
    const QString scheme = url.scheme();
    if (!url.isEmpty() && (scheme.isEmpty() || scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        && !IsFlashUrl(url))
        ScheduleReload();
}

void GuiScriptableUnitWidgetableData::mainFrame_javaScriptWindowObjectCleared()
{
    TOVIK_LOG_INFO("WebKit (" << adapter_->getName() << "): Cleared \"window\" object for JavaScript");
    if (IsTrustedPage(adapter_->getMainFrameUrl()))
        adapter_->addHostObject();
    adapter_->setVisibilityState(visible_);
    if (Scripting::ScriptingHost* host = FindScriptingHost()) {
        const Scripting::ScriptingHost::CommonMessageEventHandler handler(
            this, &GuiScriptableUnitWidgetableData::scriptingHost_messageEvent);
        host->unregisterCommonMessageEventHandler(handler);
        host->registerCommonMessageEventHandler(handler);
        messageHandlerRegistered_ = true;
    }
}

void GuiScriptableUnitWidgetableData::scriptingHost_messageEvent(const QString& str) { adapter_->postMessage(str); }

void GuiScriptableUnitWidgetableData::WebView_VisibilityChanged(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    adapter_->setVisibilityState(visible);
    if (!visible && phase_ == FLASH_PLAYER_INSTALLATION_PHASE_Failed)
        setFlashPlayerInstallationPhase(FLASH_PLAYER_INSTALLATION_PHASE_Required);
}

void GuiScriptableUnitWidgetableData::SetFlashHtmlPages(const QString& required, const QString& downloadProgress,
    const QString& downloadComplete, const QString& downloadError)
{
    requiredHtml_ = required;
    progressHtml_ = downloadProgress;
    completeHtml_ = downloadComplete;
    errorHtml_ = downloadError;
    setFlashPlayerInstallationPhase(phase_);
}

void GuiScriptableUnitWidgetableData::setFlashPlayerInstallationPhase(FLASH_PLAYER_INSTALLATION_PHASE phase)
{
    switch (phase) {
    case FLASH_PLAYER_INSTALLATION_PHASE_None:
        break;
    case FLASH_PLAYER_INSTALLATION_PHASE_Required:
        adapter_->setHtml(requiredHtml_, QUrl());
        break;
    case FLASH_PLAYER_INSTALLATION_PHASE_Downloading:
        adapter_->setHtml(progressHtml_, QUrl());
        break;
    case FLASH_PLAYER_INSTALLATION_PHASE_Downloaded:
        adapter_->setHtml(completeHtml_, QUrl());
        break;
    case FLASH_PLAYER_INSTALLATION_PHASE_Failed:
        adapter_->setHtml(errorHtml_, QUrl());
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(phase));
        return;
    }
    phase_ = phase;
}

bool GuiScriptableUnitWidgetableData::isFlashPlayerValid(const System::Version& minimum)
{
    // Plug-ins are off in every view; only the platform layer can describe one.
    QString description = Platform::PluginInstaller::IsSimulated()
        ? Platform::PluginInstaller::InstalledDescription()
        : adapter_->evaluateJavaScript(QString::fromLatin1(kFlashDetectionScript)).toString();
    if (description.isEmpty())
        return false;
    description = ReplaceWithCapture(description, QStringLiteral("^.*\\s+(\\S+\\s+\\S+$)"));
    int build = 0;
    if (description.contains(QRegExp(QStringLiteral("[a-zA-Z]"))))
        build = ReadNumber(ReplaceWithCapture(description, QStringLiteral("^.*[a-zA-Z]+(.*)$")));
    const int minor = ReadNumber(ReplaceWithCapture(description, QStringLiteral("^.*\\.(.*)\\s.*$")));
    const int major = ReadNumber(ReplaceWithCapture(description, QStringLiteral("^(.*)\\..*$")));
    const System::Version installed(major, minor, build, -1);
    if (installed.GetMajor() == 0)
        return false;
    if (minimum.GetMajor() == 0)
        return true;
    return installed >= minimum;
}

bool GuiScriptableUnitWidgetableData::IsFlashUrl(const QUrl& url)
{
    const QString text = url.toString().toLower();
    if (!text.contains(QLatin1String("flash")))
        return false;
    for (const QString& fragment : Config().flashDomainFragments) {
        if (!fragment.isEmpty() && text.contains(fragment.toLower()))
            return true;
    }
    return false;
}

void GuiScriptableUnitWidgetableData::startDownloadFlashPlayer(const QUrl& url)
{
    Q_UNUSED(url);
    setFlashPlayerInstallationPhase(FLASH_PLAYER_INSTALLATION_PHASE_Downloading);
    const QUrl address = GetInstallerAddress();
    if (address.scheme() != QLatin1String("https")) {
        TOVIK_LOG_ERROR("Installer address is not https: " << address.toString());
        FailInstallation();
        return;
    }
    auto* manager = Plugin::InterfaceProvider::GetInterface<QNetworkAccessManager>();
    if (manager == nullptr) {
        FailInstallation();
        return;
    }
    processDownloadFlashPlayer(manager->get(QNetworkRequest(address)));
}

void GuiScriptableUnitWidgetableData::page_flashPlayerDownloadRequested(const QNetworkRequest& request)
{
    // Only the configured installer address may lead to a program being run.
    TOVIK_LOG_WARN("WebKit (" << adapter_->getName() << "): Download dropped: " << request.url().toString());
}

void GuiScriptableUnitWidgetableData::page_flashPlayerDownloadUnsupportedContent(QNetworkReply* reply)
{
    if (reply == nullptr)
        return;
    TOVIK_LOG_WARN("WebKit (" << adapter_->getName() << "): Download dropped: " << reply->url().toString());
    reply->abort();
    reply->deleteLater();
}

void GuiScriptableUnitWidgetableData::processDownloadFlashPlayer(QNetworkReply* reply)
{
    TOVIK_CHECKED_CONNECT(reply, SIGNAL(finished()), this, SLOT(reply_downloadFlashPlayerFinished()));
    TOVIK_CHECKED_CONNECT(reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
        SLOT(reply_downloadFlashPlayerError(QNetworkReply::NetworkError)));
}

void GuiScriptableUnitWidgetableData::FailInstallation()
{
    setFlashPlayerInstallationPhase(FLASH_PLAYER_INSTALLATION_PHASE_Failed);
    notifyInstallationComplete(false);
}

void GuiScriptableUnitWidgetableData::reply_downloadFlashPlayerError(QNetworkReply::NetworkError code)
{
    setFlashPlayerInstallationPhase(FLASH_PLAYER_INSTALLATION_PHASE_Failed);
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (TOVIK_ALARM_IF(reply == NULL))
        return;
    TOVIK_LOG_ERROR("Download reply error: " << reply->errorString() << " code: " << static_cast<int>(code));
    reply->disconnect(this);
    reply->deleteLater();
    notifyInstallationComplete(false);
}

void GuiScriptableUnitWidgetableData::reply_downloadFlashPlayerFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (TOVIK_ALARM_IF(reply == NULL))
        return;
    reply->disconnect(this);
    reply->deleteLater();
    // The installer goes to a folder only this user can read, under a name no page chooses.
    // A temporary folder that does not exist reads as empty: never fall back to the file system's root.
    const QString temp = QDir::tempPath();
    const bool haveTemp = !temp.isEmpty() && QFileInfo(temp).isDir();
    QScopedPointer<QTemporaryDir> dir;
    if (haveTemp)
        dir.reset(new QTemporaryDir(temp + QStringLiteral("/lunetra-plugin-XXXXXX")));
    bool written = false;
    QString path;
    if (!dir.isNull() && dir->isValid()) {
        path = dir->filePath(QString::fromLatin1(kInstallerFileName));
        QFile file(path);
        const QByteArray body = reply->readAll();
        written =
            file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(body) == body.size() && file.flush();
    }
    if (!written) {
        TOVIK_LOG_ERROR("Cannot write the installer: " << (path.isEmpty() ? QDir::tempPath() : path));
        FailInstallation();
        return;
    }
    dir->setAutoRemove(false);
    setFlashPlayerInstallationPhase(FLASH_PLAYER_INSTALLATION_PHASE_Downloaded);
    StartInstaller(dir->path(), path);
}

void GuiScriptableUnitWidgetableData::StartInstaller(const QString& folder, const QString& path)
{
    auto* relay = new GuiScriptableUnitInstallerRelay();
    connect(relay, &GuiScriptableUnitInstallerRelay::phase, this, &GuiScriptableUnitWidgetableData::installer_phase,
        Qt::QueuedConnection);
    connect(relay, &GuiScriptableUnitInstallerRelay::result, this, &GuiScriptableUnitWidgetableData::installer_result,
        Qt::QueuedConnection);
    QThread* thread = QThread::create(&GuiScriptableUnitWidgetableData::installFlashPlayer, relay, folder, path);
    {
        QMutexLocker lock(&Installers().mutex);
        static bool routineAdded = false;
        if (!routineAdded) {
            qAddPostRoutine(&JoinInstallersAtExit);
            routineAdded = true;
        }
        Installers().threads.append(thread);
    }
    thread->start();
}

void GuiScriptableUnitWidgetableData::installFlashPlayer(
    QObject* relayObject, const QString& folder, const QString& path)
{
    auto* relay = static_cast<GuiScriptableUnitInstallerRelay*>(relayObject);
    const auto fail = [&](bool dropFile) {
        if (dropFile)
            QDir(folder).removeRecursively();
        emit relay->phase(FLASH_PLAYER_INSTALLATION_PHASE_Failed);
        emit relay->result(false);
        relay->deleteLater();
    };
    TOVIK_LOG_INFO("Starting process: " << path);
    const bool canElevate = Platform::PluginInstaller::IsSimulated() ? Platform::PluginInstaller::SimulatedCanElevate()
                                                                     : System::Environment::CanUserElevate();
    if (!canElevate) {
        TOVIK_LOG_INFO("Process execution failure: " << path);
        fail(true);
        return;
    }
    if (!Platform::PluginInstaller::IsPublisherTrusted(path)) {
        TOVIK_LOG_INFO("Process execution failure: " << path);
        fail(true);
        return;
    }
    const Platform::PluginInstaller::RunResult run =
        Platform::PluginInstaller::Run(path, QDir::toNativeSeparators(folder));
    if (!run.started) {
        TOVIK_LOG_INFO("Process starting failure: " << path << " Error: " << run.error);
        fail(true);
        return;
    }
    TOVIK_LOG_INFO("Process: " << path << " Exit code: " << static_cast<qint64>(run.exitCode));
    QDir(folder).removeRecursively();
    const bool success = run.exitCodeRead && run.exitCode == 0;
    if (success) {
        TOVIK_LOG_INFO("Process executed successfully: " << path);
        emit relay->result(true);
        relay->deleteLater();
        return;
    }
    TOVIK_LOG_INFO("Process execution failure: " << path);
    fail(false);
}

void GuiScriptableUnitWidgetableData::installer_phase(int phase)
{
    setFlashPlayerInstallationPhase(static_cast<FLASH_PLAYER_INSTALLATION_PHASE>(phase));
}

void GuiScriptableUnitWidgetableData::installer_result(bool success) { notifyInstallationComplete(success); }

void GuiScriptableUnitWidgetableData::notifyInstallationComplete(bool success)
{
    Executable::ExecuteChildrenVariant(success ? QStringLiteral("App.Events.BrowserPluginsInstallationSucceeded")
                                               : QStringLiteral("App.Events.BrowserPluginsInstallationFailed"),
        QList<QVariant>());
}

bool GuiScriptableUnitWidgetableData::WaitForInstallers(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    QList<QThread*> threads;
    {
        QMutexLocker lock(&Installers().mutex);
        threads.swap(Installers().threads);
    }
    bool all = true;
    QList<QThread*> running;
    for (QThread* thread : threads) {
        if (thread->wait(deadline)) {
            delete thread;
        } else {
            all = false;
            running.append(thread);
        }
    }
    QMutexLocker lock(&Installers().mutex);
    Installers().threads.append(running);
    return all;
}

void GuiScriptableUnitWidgetableData::AddTrustedFolder(const QString& folder)
{
    const QString canonical = CanonicalFolder(folder);
    if (!canonical.isEmpty())
        Config().trustedFolders.append(canonical);
}

void GuiScriptableUnitWidgetableData::AddTrustedOrigin(const QUrl& origin) { Config().trustedOrigins.append(origin); }

void GuiScriptableUnitWidgetableData::ClearTrustedLocations()
{
    Config().trustedFolders.clear();
    Config().trustedOrigins.clear();
}

bool GuiScriptableUnitWidgetableData::IsTrustedPage(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc"))
        return true;
    if (scheme == QLatin1String("file")) {
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (path.isEmpty())
            return false;
        QStringList folders = Config().trustedFolders;
        folders.append(CanonicalFolder(QCoreApplication::applicationDirPath()));
        for (const QString& folder : folders) {
            if (!folder.isEmpty() && path.startsWith(folder))
                return true;
        }
        return false;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    for (const QUrl& origin : Config().trustedOrigins) {
        if (SameOrigin(url, origin)) {
            // Plain http only for the local facade on loopback.
            const bool loopback = url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost");
            return scheme == QLatin1String("https") || loopback;
        }
    }
    return false;
}

void GuiScriptableUnitWidgetableData::SetTrustedNavigationOnly(bool on) { Config().trustedNavigationOnly = on; }

bool GuiScriptableUnitWidgetableData::IsNavigationAllowed(const QUrl& url)
{
    return !Config().trustedNavigationOnly || IsTrustedPage(url) || url.toString() == QLatin1String("about:blank")
        || url.isEmpty();
}

void GuiScriptableUnitWidgetableData::SetInstallerAddress(const QUrl& address) { Config().installerAddress = address; }

QUrl GuiScriptableUnitWidgetableData::GetInstallerAddress() { return Config().installerAddress; }

void GuiScriptableUnitWidgetableData::SetFlashDomainFragments(const QStringList& fragments)
{
    Config().flashDomainFragments = fragments;
}

}
}
}
