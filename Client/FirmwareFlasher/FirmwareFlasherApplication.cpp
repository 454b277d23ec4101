/*
 * Runs the firmware flasher as a program of which one instance works at a time: it checks the
 * package named on the command line, shows the window, has the update manager run the tool and
 * turns the outcome into an exit code. Initialize must accept the package before Start, because
 * the update later uses the program, arguments and folder it stored. The manager's reports pass
 * through the Manager_ handlers to the GUI invoker and reach the window in the Invoker_ methods. A
 * second start asks the first, over a local socket, to come forward. On quitting, cleanUp takes
 * everything down again.
 */
#include "FirmwareFlasherApplication.h"

#include "FirmwarePackage.h"
#include "GUI/FirmwareFlasherMainForm.h"
#include "Localization/Language.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"
#include "Platform/Paths.h"
#include "Plugin/InterfaceContainer.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/GlobalCriticalSection.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Settings.h"
#include "System/SynchronizeInvoke.h"
#include "Update/FirmwareUpdateManager.h"
#include "lunetra_named_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace Tovik {

using Localization::LocalizationManager;
using System::Delegate;
using Update::FIRMWARE_UPDATE_ERROR;
using Update::FIRMWARE_UPDATE_STATE;
using Update::FirmwareUpdateManager;
using Update::GUI::FirmwareFlasherMainForm;

namespace {

const char kBuildLabel[] = LUNETRA_FLASHER_BUILD_LABEL;
// activationConnection compares with this text without its line end, so both sides follow a change
// made here.
const char kActivateRequest[] = "activate\n";

QString InstancePath(const char* suffix)
{
    return QDir(Platform::Paths::RuntimeDir()).filePath(QStringLiteral("FirmwareFlasher") + QLatin1String(suffix));
}

void InitializeProductSettings()
{
    // Held until the settings are initialized, so that other code taking SyncRoot does not meet
    // them half set up.
    System::Lock lock(System::Settings::SyncRoot);
    System::Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\Lunetra Internet"));
}

}

void FirmwareFlasherApplication::InitializeApplicationFont()
{
    const QString& family = Localization::ResourceManager::GetInstance()->ApplicationFontFamilyName();
    QFont font = QApplication::font();
    // An empty family name leaves the system's font family in place; size and style are set in
    // either case.
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferMatch));
    QApplication::setFont(font);
}

FirmwareFlasherApplication::FirmwareFlasherApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , automated_(qEnvironmentVariableIsSet("LUNETRA_FLASHER_AUTOMATION"))
{
    setWindowIcon(Localization::ResourceManager::GetInstance()->MainIcon());
}

// Covers a run that ended without cleanUp. After cleanUp the pointer is already empty and this
// does nothing. The manager goes while the application object still exists.
FirmwareFlasherApplication::~FirmwareFlasherApplication() { manager_.reset(); }

// Decides by a lock file who is first. The winner keeps the lock, listens for later starts and
// returns false; a later start passes on its request and returns true.
bool FirmwareFlasherApplication::IsAnotherInstanceRunning()
{
    Platform::Paths::EnsureDir(Platform::Paths::RuntimeDir(), 0700);
    instanceLock_.reset(new QLockFile(InstancePath(".lock")));
    // Zero turns off the test by age. With Qt's default of 30 seconds, the lock of a flasher at
    // work for longer could be taken for a stale one.
    instanceLock_->setStaleLockTime(0);
    if (instanceLock_->tryLock(0)) {
        // The lock is ours, so a socket left behind belongs to an instance that has died.
        QLocalServer::removeServer(InstancePath(".socket"));
        activationServer_ = new QLocalServer(this);
        // Only processes of the same user may connect.
        activationServer_->setSocketOptions(QLocalServer::UserAccessOption);
        TOVIK_ALARM_IF(!connect(
            activationServer_, &QLocalServer::newConnection, this, &FirmwareFlasherApplication::activationConnection));
        // The signal is connected before listening begins, so that the first request already finds
        // its handler.
        activationServer_->listen(InstancePath(".socket"));
        return false;
    }
    instanceLock_.reset();
    // The first instance may still be starting up; it shows its window itself when ready.
    QLocalSocket socket;
    socket.connectToServer(InstancePath(".socket"));
    // Connecting and sending wait at most 2 seconds each. If the first instance does not answer,
    // the result is still true, because it holds the lock.
    if (socket.waitForConnected(2000)) {
        socket.write(kActivateRequest);
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
    }
    return true;
}

void FirmwareFlasherApplication::activationConnection()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QLocalSocket* socket = activationServer_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Activation waits for the next turn of the event loop, so that the window is not
            // handled from inside the socket's own signal.
            if (socket->readAll().startsWith(QByteArray(kActivateRequest).trimmed()))
                QTimer::singleShot(0, this, &FirmwareFlasherApplication::activateInstance);
        });
    }
}

void FirmwareFlasherApplication::PrepareWarning(QMessageBox& box, const QString& text)
{
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(LocalizationManager::GetInstance()->MsgTitle());
    box.setText(text);
}

void FirmwareFlasherApplication::ShowWarning(const QString& text)
{
    QMessageBox box;
    PrepareWarning(box, text);
    if (automated_) {
        // What the box shows, and in which font, for the tests that drive the program.
        const QFontInfo font(box.font());
        fprintf(stderr, "%s [%s %dpx]\n%s\n", box.windowTitle().toUtf8().constData(), font.family().toUtf8().constData(),
            font.pixelSize(), text.toUtf8().constData());
        // Set before exec, which blocks until the box is closed: the timer fires in the box's own
        // event loop and accepts it.
        QTimer::singleShot(0, &box, &QMessageBox::accept);
    }
    box.exec();
}

// Returns true only when a package was accepted. Whenever it returns false for a listed reason,
// the user has already seen a warning, so the caller has only to end the program.
bool FirmwareFlasherApplication::Initialize()
{
    // The language and the font come first: the usage box too is in the product's language, in
    // the flasher's font.
    InitializeProductSettings();
    // The flasher's texts take their language once, from the product's settings: Qt's follow them.
    Localization::LanguageHelper::UseQtTranslation(LocalizationManager::GetInstance()->GetLanguage());
    InitializeApplicationFont();
    const QStringList commandLine = arguments();
    // The first entry is the program itself, so fewer than two means that no package was named.
    if (commandLine.size() < 2) {
        ShowWarning(
            LocalizationManager::GetInstance()->UsageTextFormat().arg(QFileInfo(applicationFilePath()).fileName()));
        return false;
    }
    // From here on relative paths count from the program's folder and no longer from where it was
    // started; this holds during the package check too.
    QDir::setCurrent(applicationDirPath());

    System::Logger* logger = System::Logger::GetInstance();
    // File name and size limit (2097152 bytes, 2 MiB) are set before logging is enabled, so that
    // the first line already goes to the right file.
    logger->SetFilename(
        QDir(System::Environment::GetUserLogsDirectory()).filePath(QStringLiteral("FirmwareFlasher.log")));
    logger->SetMaxSize(2097152);
    logger->SetLogEnabled(true);
    TOVIK_LOG_INFO("---------------------- FirmwareFlasher started ----------------------");
    TOVIK_LOG_INFO("FirmwareFlasher version: " << kBuildLabel);

    FirmwarePackage package;
    const LocalizationManager* texts = LocalizationManager::GetInstance();
    switch (package.Check(commandLine.mid(1))) {
    case FirmwarePackage::Accepted:
        // Kept in members because package ends with this method, while the update starts later
        // from the window.
        program_ = package.Program();
        arguments_ = package.Arguments();
        workingDir_ = package.WorkingDir();
        return true;
    case FirmwarePackage::NoArgument:
        ShowWarning(texts->UsageTextFormat().arg(QFileInfo(applicationFilePath()).fileName()));
        return false;
    case FirmwarePackage::NotFound:
        ShowWarning(texts->DirectoryNotExistText());
        return false;
    case FirmwarePackage::NoExecutable:
        ShowWarning(texts->DirectoryEmptyText());
        return false;
    case FirmwarePackage::InvalidContent:
        ShowWarning(texts->DirectoryInvalidContentText());
        return false;
    }
    return false;
}

// Works only after Start has put the invoker into the container, which is why that comes before
// the manager exists.
System::SynchronizeInvoke* FirmwareFlasherApplication::GuiInvoker() const
{
    return Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>();
}

// The order matters: first the container with the invoker, then the window, then the manager,
// whose reports need both. initialized_ is set last.
void FirmwareFlasherApplication::Start()
{
    TOVIK_ALARM_IF(!connect(this, &QCoreApplication::aboutToQuit, this, &FirmwareFlasherApplication::cleanUp));
    auto* container = new Plugin::InterfaceContainer();
    Plugin::InterfaceProvider::SetInstance(container);
    // Created here with the application as its argument; the manager's reports reach the window
    // through it.
    container->AddInterface<System::SynchronizeInvoke>(new System::SynchronizeInvoke(this));

    FirmwareFlasherMainForm* form = FirmwareFlasherMainForm::createInstance();
    TOVIK_ALARM_IF(!connect(
        form, &FirmwareFlasherMainForm::startUpdateRaised, this, &FirmwareFlasherApplication::form_startUpdateRaised));
    TOVIK_ALARM_IF(!connect(
        form, &FirmwareFlasherMainForm::abandonRunRaised, this, &FirmwareFlasherApplication::form_abandonRunRaised));
    form->setWindowIcon(windowIcon());
    form->show();
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->raise();
    form->activateWindow();

    // All four events are subscribed to before an update can start, so no early report is missed.
    manager_.reset(new FirmwareUpdateManager());
    manager_->StateChanged += Delegate<void(FIRMWARE_UPDATE_STATE, FIRMWARE_UPDATE_ERROR)>(
        this, &FirmwareFlasherApplication::Manager_StateChanged);
    manager_->ProgressChanged += Delegate<void(int)>(this, &FirmwareFlasherApplication::Manager_ProgressChanged);
    manager_->FlashingStepChanged +=
        Delegate<void(QString)>(this, &FirmwareFlasherApplication::Manager_FlashingStepChanged);
    manager_->Stalled += Delegate<void()>(this, &FirmwareFlasherApplication::Manager_Stalled);
    initialized_ = true;
    // Starts the update the way the window's signal would, but only once the event loop is
    // running.
    if (automated_)
        QTimer::singleShot(0, this, &FirmwareFlasherApplication::form_startUpdateRaised);
}

void FirmwareFlasherApplication::activateInstance()
{
    // A request that arrives before Start has finished is dropped; the window is about to be shown
    // anyway.
    if (!initialized_)
        return;
    TOVIK_LOG_INFO("FirmwareFlasher: brought forward by another start");
    FirmwareFlasherMainForm* form = FirmwareFlasherMainForm::getInstance();
    if (form->isHidden())
        form->show();
    // Only the minimized bit is cleared, so a maximized window stays maximized.
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->raise();
    form->activateWindow();
}

void FirmwareFlasherApplication::TakeFirmwareUpdateLock()
{
    // The device utility holds the lock while it runs us; started otherwise, we take it ourselves,
    // so the service stays away from the modem while it is flashed.
    if (System::GlobalCriticalSection::Exists(QLatin1String(LUNETRA_FIRMWARE_UPDATE_LOCK)) || firmwareLock_)
        return;
    firmwareLock_.reset(new System::GlobalCriticalSection(QLatin1String(LUNETRA_FIRMWARE_UPDATE_LOCK)));
    if (!firmwareLock_->TryLock()) {
        TOVIK_LOG_WARN(
            "FirmwareFlasher: cannot take the firmware-update lock: " << firmwareLock_->DescribeFailure(false));
        // A set firmwareLock_ means that this process holds the lock. An object that failed is
        // dropped, so that the next update tries again.
        firmwareLock_.reset();
    }
}

void FirmwareFlasherApplication::form_startUpdateRaised()
{
    // The lock is taken before the tool is started, not after, so that there is no moment of
    // flashing without the attempt to keep the service away.
    TakeFirmwareUpdateLock();
    manager_->StartFirmwareUpdate(program_, arguments_, workingDir_);
}

void FirmwareFlasherApplication::form_abandonRunRaised()
{
    // False means that no stalled run was given up, and then the window must not be told of an
    // end.
    if (!manager_->AbandonStalledRun())
        return;
    // Told at once, so the window closes now; the manager's own Idle report follows and changes
    // nothing more.
    Invoker_ManagerStateChanged(Update::FIRMWARE_UPDATE_STATE_Idle, Update::FIRMWARE_UPDATE_ERROR_UpdateFailed);
}

// The Manager_ handlers touch no window themselves. They pass their arguments to the invoker,
// which runs the matching Invoker_ method directly or later, so the state may have moved on by
// then.
void FirmwareFlasherApplication::Manager_Stalled()
{
    GuiInvoker()->InvokeAsyncIfRequired(Delegate<void()>(this, &FirmwareFlasherApplication::Invoker_ManagerStalled));
}

void FirmwareFlasherApplication::Invoker_ManagerStalled()
{
    // Only while the run is still the silent one: a report that came since cleared it.
    FirmwareFlasherMainForm* form = FirmwareFlasherMainForm::getInstance();
    if (form != nullptr && manager_->IsStalled())
        form->setToolStalled(true);
}

void FirmwareFlasherApplication::Manager_StateChanged(FIRMWARE_UPDATE_STATE state, FIRMWARE_UPDATE_ERROR error)
{
    GuiInvoker()->InvokeAsyncIfRequired(Delegate<void(FIRMWARE_UPDATE_STATE, FIRMWARE_UPDATE_ERROR)>(
                                            this, &FirmwareFlasherApplication::Invoker_ManagerStateChanged),
        state, error);
}

void FirmwareFlasherApplication::Manager_ProgressChanged(int percent)
{
    GuiInvoker()->InvokeAsyncIfRequired(
        Delegate<void(int)>(this, &FirmwareFlasherApplication::Invoker_ManagerProgressChanged), percent);
}

void FirmwareFlasherApplication::Manager_FlashingStepChanged(QString step)
{
    GuiInvoker()->InvokeAsyncIfRequired(
        Delegate<void(QString)>(this, &FirmwareFlasherApplication::Invoker_ManagerFlashingStepChanged), step);
}

void FirmwareFlasherApplication::Invoker_ManagerStateChanged(FIRMWARE_UPDATE_STATE state, FIRMWARE_UPDATE_ERROR error)
{
    FirmwareFlasherMainForm* form = FirmwareFlasherMainForm::getInstance();
    if (form == nullptr)
        return;
    // The form gets the steps before the state that shows them, so they are there when it switches
    // to flashing.
    if (state == Update::FIRMWARE_UPDATE_STATE_UpdaterFlashing)
        form->setFlashingSteps(manager_->GetFlashingSteps());
    form->processStateChanged(state, error);
    // Only a real end goes further. Idle together with UpdateInProgress is shown by the form but
    // leaves the exit code and the lock alone, and an automated run stays open.
    if (state != Update::FIRMWARE_UPDATE_STATE_Idle || error == Update::FIRMWARE_UPDATE_ERROR_UpdateInProgress)
        return;
    exitCode_ = OutcomeExitCode(error);
    TOVIK_LOG_INFO("FirmwareFlasher: the update ended with " << Update::FIRMWARE_UPDATE_ERROR_ToString(error));
    // Given back as soon as the update has ended, not only when the window closes. Another try
    // takes it again in form_startUpdateRaised. After an abandoned run this method runs twice, and
    // the second reset finds nothing to release.
    firmwareLock_.reset();
    // Closing waits for the next turn of the event loop, so the form has finished with this report
    // first.
    if (automated_)
        QTimer::singleShot(0, form, &QWidget::close);
}

void FirmwareFlasherApplication::Invoker_ManagerProgressChanged(int percent)
{
    // A report passed on later may arrive when there is no form any more, hence the test.
    if (FirmwareFlasherMainForm* form = FirmwareFlasherMainForm::getInstance())
        form->processProgressChanged(percent);
}

void FirmwareFlasherApplication::Invoker_ManagerFlashingStepChanged(QString step)
{
    if (FirmwareFlasherMainForm* form = FirmwareFlasherMainForm::getInstance())
        form->processFlashingStepChanged(step);
}

// Takes down in the reverse order of Start: the events are disconnected so that no new report
// comes, then the manager goes, then the window. The firmware lock is released after the manager
// is gone, so that the service does not return to the modem while it still exists.
void FirmwareFlasherApplication::cleanUp()
{
    manager_->Stalled -= Delegate<void()>(this, &FirmwareFlasherApplication::Manager_Stalled);
    manager_->FlashingStepChanged -=
        Delegate<void(QString)>(this, &FirmwareFlasherApplication::Manager_FlashingStepChanged);
    manager_->StateChanged -= Delegate<void(FIRMWARE_UPDATE_STATE, FIRMWARE_UPDATE_ERROR)>(
        this, &FirmwareFlasherApplication::Manager_StateChanged);
    manager_->ProgressChanged -= Delegate<void(int)>(this, &FirmwareFlasherApplication::Manager_ProgressChanged);
    manager_.reset();
    FirmwareFlasherMainForm::deleteInstance();
    firmwareLock_.reset();
    TOVIK_LOG_INFO("---------------------- FirmwareFlasher closed ----------------------");
}

}
