#pragma once

#include "Localization/Language.h"
#include "System/DateTime.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Tovik {

namespace Security {
class SecurityConfiguration;
}
namespace System {
class SynchronizeInvoke;
}
namespace GUI {
class VozidForm;
}
namespace Network {
class AutoPlayWatchDog;
}
namespace Communication {
class ServiceUnitEvents;
}

class InstanceChannel;
class PluginInfo;
class PluginJsLoader;
class SessionMonitor;

// The client process's application object: one client per login session, the process-wide
// singletons of the GUI, the link to the service, the client's timers and its ordered shutdown.
// Everything runs on the thread that constructed it, the GUI thread.
class VozidApplication : public QApplication
{
    Q_OBJECT

public:
    VozidApplication(int& argc, char** argv, bool developerExtras);
    ~VozidApplication() override;

    // True when another client already runs in this login session: it has been asked to show
    // itself and the caller ends.
    static bool checkApplicationPresence();
    // Asks the running client of this session to quit, and ends it when it has not after 3 s.
    static void shutdownAllInstances();
    static VozidApplication* getInstance();

    bool initialize(bool highlightActiveForm, bool securityDisabled);
    void start(bool withHttpFacade);
    void stop();
    void dispose();

    System::SynchronizeInvoke* getGuiInvoker();
    void setSuppressAutorunDeviceList(const QStringList& devicePaths);

    // Sessions, activity and idle handling.
    virtual void lock(bool value);
    bool isLocked() const { return locked; }
    bool isActive() const { return active; }
    void notifyContentUpdated(const QString& contentPath, const QStringList& installedContentIds);

    // Main forms and tray.
    bool isMainFormDetailed();
    void setMainFormDetailed(bool value);
    bool isMainFormOpen();
    bool showMainForm();
    void hideMainForm();
    GUI::VozidForm* getMainForm();
    void hideAllForms();

    void changeLanguage(Localization::LANGUAGE language);

    // The content folder chosen at initialisation and this process's marker in its usage folder.
    const QString& getContentDirectory() const { return contentDirectory; }
    const QString& getContentUsageFile() const { return contentUsageFile; }

    bool event(QEvent* e) override;
    bool notify(QObject* receiver, QEvent* e) override;

    static QEvent::Type userSessionActivatedEvent_;
    static QEvent::Type userSessionDeactivatedEvent_;

signals:
    void activated();
    void deactivated();
    void userSessionActivated();
    void userSessionDeactivated();

public slots:
    void showDefaultForm();

protected:
    virtual void onActivated();
    virtual void onDeactivated();

private slots:
    void cleanUp();
    void activateInstance();
    void processSessionActivated();
    void processSessionDeactivated();
    void guiTestManager_controlClicked(const QString& id, const Tovik::System::DateTime& time);
    void clipboard_dataChanged();

private:
    friend class VozidApplicationTestAccess;

    void ConnectToServiceTimerRoutine();
    void ConnectToTestExecutorTimerRoutine();
    void TestExecutorProxy_Disconnected();
    void IdleTimerRoutine();
    void CheckDateChangeTimerRoutine();

    bool initializeFont();
    void showTrayIcon(bool value);
    void loadPlugins();
    void unloadPlugins();
    void loadJsPlugins();
    void prepareContent();
    void cleanContent();
    bool isApplicationCorrupted();
    bool areVersionsCorrect();
    void clipboardSetText(const QString& text);
    void clipboardClear();
    QString securityEncrypt(const QString& text);
    void openSelaUrl(const QString& url);

    void addAppUnits();
    void setAppProperty(const QString& name, const QVariant& value);
    QVariant getAppProperty(const QString& name);
    static bool hasArgument(const QString& argument);

    bool started = false;
    unsigned int connectToServiceTimer = 0;
    unsigned int connectToTestExecutorTimer = 0;
    unsigned int checkDateChangeTimer = 0;
    unsigned int idleTimer = 0;
    bool active = false;
    bool locked = false;
    bool mainFormDetailed = true;
    bool activationPending = false;
    bool exitPending = false;
    QString contentDirectory;
    QString contentUsageFile;
    QString storageDirectory;
    bool restartForNewContent = false;
    Security::SecurityConfiguration* securityConfiguration = nullptr;
    QPointer<PluginJsLoader> jsPluginLoader;
    std::vector<std::shared_ptr<PluginInfo>> plugins;
    QPointer<SessionMonitor> sessionMonitor;
    std::unique_ptr<Communication::ServiceUnitEvents> serviceEvents;
    std::unique_ptr<Network::AutoPlayWatchDog> autoPlayWatchDog;
    bool developerExtras = false;
};

}
