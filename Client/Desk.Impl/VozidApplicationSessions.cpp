#include "VozidApplication.h"

#include "ServiceLink.h"
#include "VozidSettings.h"

#include "GUI/ButtonBase.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "System/Assert.h"
#include "System/DateTime.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include <QWidget>

namespace Tovik {

namespace {

const int kIdleMs = 300000;

}

void VozidApplication::processSessionActivated()
{
    ServiceLink::InvokeAsync(QStringLiteral("ProcessVozidSessionActivated"));
    TOVIK_LOG_INFO("Session is activated");
    postEvent(this, new QEvent(userSessionActivatedEvent_));
}

void VozidApplication::processSessionDeactivated()
{
    ServiceLink::InvokeAsync(QStringLiteral("ProcessVozidSessionDeactivated"));
    TOVIK_LOG_INFO("Session is deactivated");
    postEvent(this, new QEvent(userSessionDeactivatedEvent_));
}

bool VozidApplication::event(QEvent* e)
{
    if (e->type() == QEvent::Close && locked) {
        e->ignore();
        return true;
    }
    if (e->type() == userSessionActivatedEvent_) {
        e->accept();
        emit userSessionActivated();
        return true;
    }
    if (e->type() == userSessionDeactivatedEvent_) {
        e->accept();
        emit userSessionDeactivated();
        return true;
    }
    if (e->type() == QEvent::ApplicationActivate) {
        active = true;
        emit activated();
        onActivated();
        if (!GuiUnits::GuiUnitsTree::IsDisposing())
            setAppProperty(QStringLiteral("IsAppActive"), true);
    } else if (e->type() == QEvent::ApplicationDeactivate) {
        active = false;
        emit deactivated();
        onDeactivated();
        if (!GuiUnits::GuiUnitsTree::IsDisposing())
            setAppProperty(QStringLiteral("IsAppActive"), false);
    }
    return QApplication::event(e);
}

void VozidApplication::onActivated() { GUI::ButtonBase::processApplicationActivation(); }

void VozidApplication::onDeactivated() { GUI::ButtonBase::processApplicationDeactivation(); }

void VozidApplication::lock(bool value)
{
    locked = value;
    setAppProperty(QStringLiteral("IsAppLocked"), value);
    GuiUnits::Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.LockRaised"), {QVariant(value)});
}

bool VozidApplication::notify(QObject* receiver, QEvent* e)
{
    if ((e->type() == QEvent::Hide || e->type() == QEvent::Show) && receiver->isWidgetType()
        && static_cast<QWidget*>(receiver)->isWindow() && started) {
        int visible = 0;
        for (QWidget* widget : topLevelWidgets())
            if (widget->isVisible())
                ++visible;
        System::SynchronizeInvoke* invoker = getGuiInvoker();
        if (visible > 0) {
            TOVIK_LOG_INFO("Stop idle timer");
            if (invoker)
                invoker->StopTimer(idleTimer);
        } else {
            TOVIK_LOG_INFO("Start idle timer");
            if (invoker)
                invoker->StartTimer(
                    idleTimer, System::Delegate<void()>(this, &VozidApplication::IdleTimerRoutine), kIdleMs, false);
            if (!VozidSettings::IsShowTrayIcon())
                QCoreApplication::quit();
        }
    }
    return QApplication::notify(receiver, e);
}

void VozidApplication::notifyContentUpdated(const QString&, const QStringList& installedContentIds)
{
    for (const QString& id : installedContentIds)
        if (id.contains(QLatin1String("JsPlugins.TovikWidgets")))
            restartForNewContent = true;
}

void VozidApplication::IdleTimerRoutine()
{
    if (!restartForNewContent)
        return;
    TOVIK_LOG_INFO("Restart vozid for new content applying");
    if (System::Assert::IsEnabled())
        System::Assert::ShowInfoMessage(QStringLiteral("Restart vozid for new content applying"));
    GuiUnits::Executable::ExecuteVariant(
        QStringLiteral("App.Actions.RestartVozid"), {QVariant(QStringList{QStringLiteral("/minimized")})});
}

void VozidApplication::CheckDateChangeTimerRoutine()
{
    const QDateTime today = System::DateTime::Now().GetDate(true);
    if (getAppProperty(QStringLiteral("TrafficSampleDate")).toDateTime() != today)
        setAppProperty(QStringLiteral("TrafficSampleDate"), today);
}

}
