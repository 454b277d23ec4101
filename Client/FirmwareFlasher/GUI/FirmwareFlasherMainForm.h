#pragma once

#include "Update/FirmwareUpdateState.h"

#include <QFrame>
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
// refuses to close while a run is under way.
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

signals:
    void startUpdateRaised();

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

    static QScopedPointer<FirmwareFlasherMainForm> instance_;
};

}
}
}
