#pragma once

#include "Update/FirmwareUpdateState.h"

#include <QApplication>
#include <QScopedPointer>
#include <QStringList>

class QLocalServer;
class QLockFile;
class QMessageBox;

namespace Tovik {
namespace System {
class GlobalCriticalSection;
class SynchronizeInvoke;
}
namespace Update {
class FirmwareUpdateManager;
}

// The flasher program: one instance per login session, the argument checks, the window and the
// update manager, whose reports it relays to the window on the GUI thread.
class FirmwareFlasherApplication : public QApplication
{
    Q_OBJECT
public:
    // What the program tells its starter.
    enum ExitCodes
    {
        ExitSucceeded = 0,
        ExitBadArguments = 1,
        ExitFailed = 2,
        ExitNothingRan = 3,
    };

    FirmwareFlasherApplication(int& argc, char** argv);
    ~FirmwareFlasherApplication() override;

    // False means exit code 1.
    bool Initialize();
    void Start();
    // The outcome once the event loop has ended.
    int ExitCode() const { return exitCode_; }
    // The exit code a run that ended with this error gives.
    static int OutcomeExitCode(Update::FIRMWARE_UPDATE_ERROR error)
    {
        return error == Update::FIRMWARE_UPDATE_ERROR_None ? ExitSucceeded : ExitFailed;
    }

    // The platform's family (the resource manager names none) at 12 pixels.
    static void InitializeApplicationFont();
    // A warning of the start, as it shows: the title `MsgTitle` over the text, OK its only button.
    static void PrepareWarning(QMessageBox& box, const QString& text);

    // True when another instance runs in this session; it has been asked to show its window.
    bool IsAnotherInstanceRunning();

private slots:
    void cleanUp();
    void activateInstance();
    void form_startUpdateRaised();
    void form_abandonRunRaised();
    void activationConnection();

private:
    void Manager_StateChanged(Update::FIRMWARE_UPDATE_STATE state, Update::FIRMWARE_UPDATE_ERROR error);
    void Manager_ProgressChanged(int percent);
    void Manager_FlashingStepChanged(QString step);
    void Manager_Stalled();
    void Invoker_ManagerStateChanged(Update::FIRMWARE_UPDATE_STATE state, Update::FIRMWARE_UPDATE_ERROR error);
    void Invoker_ManagerProgressChanged(int percent);
    void Invoker_ManagerFlashingStepChanged(QString step);
    void Invoker_ManagerStalled();
    System::SynchronizeInvoke* GuiInvoker() const;
    void ShowWarning(const QString& text);
    void TakeFirmwareUpdateLock();

    QScopedPointer<Update::FirmwareUpdateManager> manager_;
    QString program_;
    QStringList arguments_;
    QString workingDir_;
    bool initialized_ = false;
    int exitCode_ = ExitNothingRan;
    // Test runs drive the window themselves: Start is pressed, warnings and the final view closed.
    bool automated_ = false;
    QScopedPointer<QLockFile> instanceLock_;
    QLocalServer* activationServer_ = nullptr;
    QScopedPointer<System::GlobalCriticalSection> firmwareLock_;
};

}
