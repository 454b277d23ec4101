#pragma once

#include "System/CriticalSection.h"
#include "System/Delegate.h"
#include "System/Version.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

class QEvent;
class QWebFrame;
class QWebPage;
class QWebView;
class QWidget;

namespace Tovik {
namespace GuiUnits {

class GuiScriptableUnit;

namespace Private {

// The page script's "Host": relays messages to the scripting host and reads its session storage.
// Only trusted main-frame pages get one.
class GuiScriptableUnitHostProxy : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void processMessageEvent(const QString& str);
    Q_INVOKABLE QVariantMap getSessionStorageData();
};

// The web content of a scriptable unit: loads its page through the adapter, logs loads, retries
// failed local ones every 10 s, gives trusted pages "Host", relays the scripting host's messages
// into the page, keeps document.visibilityState in step with the view, hands outside links to the
// desktop, and runs the browser plug-in flow (pages by phase, installer download and run).
class GuiScriptableUnitWidgetableData : public QObject
{
    Q_OBJECT
public:
    enum FLASH_PLAYER_INSTALLATION_PHASE : int
    {
        FLASH_PLAYER_INSTALLATION_PHASE_None = 0,
        FLASH_PLAYER_INSTALLATION_PHASE_Required = 1,
        FLASH_PLAYER_INSTALLATION_PHASE_Downloading = 2,
        FLASH_PLAYER_INSTALLATION_PHASE_Downloaded = 3,
        FLASH_PLAYER_INSTALLATION_PHASE_Failed = 4,
    };

    // What the data object needs of a web view, its page and main frame.
    class WebViewAdapter
    {
    public:
        WebViewAdapter() = default;
        WebViewAdapter(const WebViewAdapter&) = delete;
        WebViewAdapter& operator=(const WebViewAdapter&) = delete;
        virtual ~WebViewAdapter();

        virtual const QString& getName() const = 0;
        const QString& getPageName() const { return getName(); }
        virtual QWidget* getWidget() const = 0;
        virtual QWebView* getWebView() const = 0;
        virtual QWebPage* getPage() const = 0;
        virtual QWebFrame* getMainFrame() const = 0;
        virtual const QString& getUrl() const = 0;
        virtual QUrl getRequestedUrl(QObject* frame) const = 0;
        virtual QUrl getMainFrameUrl() const = 0;
        // Raises VisibilityChanged on show and hide, ReloadRequested on Ctrl+R.
        virtual void handleEvent(QEvent* event) = 0;
        virtual void addHostObject() = 0;
        virtual void postMessage(const QString& message) = 0;
        virtual void load() = 0;
        virtual void load(const QUrl& url) = 0;
        virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
        virtual QVariant evaluateJavaScript(const QString& script) = 0;
        virtual void setVisibilityState(bool visible) = 0;

        System::CriticalSection reloadRequestedLock_;
        System::Delegate<void()> ReloadRequested;
        System::CriticalSection visibilityChangedLock_;
        System::Delegate<void(bool)> VisibilityChanged;

        // A JavaScript string literal (double quotes) that keeps every character, line breaks
        // and U+2028/9 included.
        static QString EncodeJsString(const QString& text);
        static QString GetPostMessageStmt(const QString& message);
        static QString GetSetVisibilityStateStmt(bool visible);
    };

    GuiScriptableUnitWidgetableData();
    ~GuiScriptableUnitWidgetableData() override;

    QWidget* GetWidget() const;
    // Re-shows the page of the current phase with the new texts.
    void SetFlashHtmlPages(const QString& required, const QString& downloadProgress, const QString& downloadComplete,
        const QString& downloadError);
    bool eventFilter(QObject* watched, QEvent* event) override;
    FLASH_PLAYER_INSTALLATION_PHASE GetPhase() const { return phase_; }

    // Where "Host" is offered: qrc: pages, file: pages inside the program folder or a folder
    // added here (the content folders), and pages of an added origin (the local HTTP facade on
    // loopback, https origins listed by signed content).
    static void AddTrustedFolder(const QString& folder);
    static void AddTrustedOrigin(const QUrl& origin);
    static void ClearTrustedLocations();
    static bool IsTrustedPage(const QUrl& url);
    // On: pages go nowhere but trusted pages and about:blank; a refused main-frame or clicked
    // navigation is handed to linkClicked, a frame loading by itself is dropped. Off by default.
    static void SetTrustedNavigationOnly(bool on);
    static bool IsNavigationAllowed(const QUrl& url);

    // The vendor's installer (https only) and the vendor's domain fragments (".name.").
    static void SetInstallerAddress(const QUrl& address);
    static QUrl GetInstallerAddress();
    static void SetFlashDomainFragments(const QStringList& fragments);
    static bool IsFlashUrl(const QUrl& url);
    // Waits for the installer threads still running (shutdown and tests).
    static bool WaitForInstallers(int timeoutMs);

private slots:
    void webView_linkClicked(const QUrl& url);
    void page_frameCreated(QWebFrame* frame);
    void mainFrame_loadStarted();
    void mainFrame_loadFinished(bool isOk);
    void mainFrame_javaScriptWindowObjectCleared();
    void childFrame_loadFinished(bool isOk);
    void reload();
    void page_flashPlayerDownloadRequested(const QNetworkRequest& request);
    void page_flashPlayerDownloadUnsupportedContent(QNetworkReply* reply);
    void reply_downloadFlashPlayerFinished();
    void reply_downloadFlashPlayerError(QNetworkReply::NetworkError code);
    void installer_phase(int phase);
    void installer_result(bool success);
    void checkReloads();

private:
    friend class Tovik::GuiUnits::GuiScriptableUnit;

    void InitAdapter(bool waitForLoad);
    void scriptingHost_messageEvent(const QString& str);
    void WebView_VisibilityChanged(bool visible);
    void ScheduleReload();
    bool isFlashPlayerValid(const System::Version& minimum);
    void setFlashPlayerInstallationPhase(FLASH_PLAYER_INSTALLATION_PHASE phase);
    void startDownloadFlashPlayer(const QUrl& url);
    void processDownloadFlashPlayer(QNetworkReply* reply);
    void FailInstallation();
    void StartInstaller(const QString& folder, const QString& path);
    static void installFlashPlayer(QObject* relay, const QString& folder, const QString& path);
    static void notifyInstallationComplete(bool success);

    QScopedPointer<WebViewAdapter> adapter_;
    bool visible_ = false;
    bool flashRequired_ = false;
    QString minFlashVersion_;
    QString requiredHtml_;
    QString progressHtml_;
    QString completeHtml_;
    QString errorHtml_;
    FLASH_PLAYER_INSTALLATION_PHASE phase_ = FLASH_PLAYER_INSTALLATION_PHASE_None;
    bool messageHandlerRegistered_ = false;
    // Reloads due at these times of the system clock (Platform::Clock).
    QList<quint64> reloadDue_;
    QTimer reloadTimer_;
    int clockListener_ = -1;
};

// Carries an installer thread's outcome to its data object by queued signals, which Qt drops
// when the data object is gone.
class GuiScriptableUnitInstallerRelay : public QObject
{
    Q_OBJECT
signals:
    void phase(int phase);
    void result(bool success);
};

}
}
}
