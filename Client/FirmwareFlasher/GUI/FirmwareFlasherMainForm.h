#pragma once

#include "Update/FirmwareUpdateState.h"

#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QScopedPointer>
#include <QStringList>

namespace Tovik {
namespace Update {
namespace GUI {

class FirmwareFlasherView;
class FirmwareFlasherStartupView;
class FirmwareFlasherInformationalView;
class FirmwareFlasherProgressView;
class FirmwareFlasherActivityView;

// The flasher's one window: it shows the view that the update manager's state calls for and
// refuses to close while a run is under way, unless the run's tool has gone silent: then closing
// asks whether to end the tool, and ends the run through abandonRunRaised.
class FirmwareFlasherMainForm : public QFrame
{
    Q_OBJECT
public:
    struct Ui
    {
        QWidget* ViewPlaceholder;
    };

    FirmwareFlasherMainForm();
    ~FirmwareFlasherMainForm() override;

    static FirmwareFlasherMainForm* getInstance();
    // The window of the process; an earlier one is deleted.
    static FirmwareFlasherMainForm* createInstance();
    static void deleteInstance();

    FirmwareFlasherStartupView* getStartupView();
    FirmwareFlasherInformationalView* getInformationalView();
    FirmwareFlasherProgressView* getProgressView();
    FirmwareFlasherActivityView* getActivityView();
    FirmwareFlasherView* getCurrentView() const;

    void processStateChanged(FIRMWARE_UPDATE_STATE state, FIRMWARE_UPDATE_ERROR error);
    void processProgressChanged(int percent);
    void processFlashingStepChanged(const QString& step);
    void setFlashingSteps(const QStringList& steps);
    // The watchdog reported the tool silent (true), or it spoke again (false).
    void setToolStalled(bool stalled);
    // The question closing asks while the tool is silent; null when none is open.
    QMessageBox* getStopQuestion() const { return stopQuestion.data(); }

signals:
    void startUpdateRaised();
    // The user chose to end a silent tool; the receiver ends the run and reports Idle before
    // returning, or leaves the run open when it could not.
    void abandonRunRaised();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void view_closeRaised();

private:
    template <typename V> V* GetView(QPointer<V>& view);
    void setCurrentView(FirmwareFlasherView* view);
    void centerOnScreen();

    QScopedPointer<Ui> ui_;
    QPointer<FirmwareFlasherView> currentView;
    QPointer<FirmwareFlasherStartupView> startupView;
    QPointer<FirmwareFlasherInformationalView> informationalView;
    QPointer<FirmwareFlasherProgressView> progressView;
    QPointer<FirmwareFlasherActivityView> activityView;
    FIRMWARE_UPDATE_STATE state = FIRMWARE_UPDATE_STATE_Idle;
    QStringList flashingSteps;
    bool toolStalled = false;
    QPointer<QMessageBox> stopQuestion;

    static QScopedPointer<FirmwareFlasherMainForm> instance_;
};

}
}
}
