#include "GUI/Form.h"

#include "GUI/DockManager.h"
#include "Platform/PowerMonitor.h"
#include "Platform/WindowSystem.h"
#include "System/SynchronizeInvoke.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindowStateChangeEvent>

namespace Tovik {
namespace GUI {

Form::Form(QWidget* parent, const QString& first, const QString& second)
    : QFrame(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint)
    , Acceleratorable(first, second)
    , guiInvoker_(new System::SynchronizeInvoke(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The native window from the start: the window system's requests and topmost go to it.
    winId();
    Platform::WindowSystem* windowSystem = Platform::WindowSystem::Instance();
    connect(windowSystem, &Platform::WindowSystem::displayChanged, this, &Form::displayChanged);
    connect(windowSystem, &Platform::WindowSystem::powerEvent, this, &Form::WindowSystem_PowerEvent);
}

Form::~Form() = default;

void Form::init() { }

System::SynchronizeInvoke* Form::getGuiInvoker() const { return guiInvoker_.data(); }

void Form::hideForm() { emit beforeHiding(); }

void Form::closeForm() { emit beforeClosing(); }

void Form::minimizeForm()
{
    emit beforeMinimizing();
    showMinimized();
}

void Form::restoreForm()
{
    emit beforeRestoring();
    showNormal();
}

void Form::displayChanged() { repaint(); }

void Form::beforePowerSuspend() { }

void Form::afterPowerResume()
{
    if (!isVisible() || isMinimized() || hasMinimizedAscendant())
        return;
    // Hidden and shown again, so the window system draws it anew.
    hide();
    show();
}

bool Form::hasMinimizedAscendant() const
{
    for (const QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (ancestor->isMinimized())
            return true;
    }
    return false;
}

void Form::WindowSystem_PowerEvent(uint32_t eventType)
{
    switch (eventType) {
    case Platform::PowerEventType::Suspend:
        beforePowerSuspend();
        break;
    case Platform::PowerEventType::ResumeCritical:
    case Platform::PowerEventType::ResumeSuspend:
    case Platform::PowerEventType::ResumeAutomatic:
        afterPowerResume();
        break;
    default:
        break;
    }
}

void Form::setTopmost(bool on)
{
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    flags.setFlag(Qt::WindowMinimizeButtonHint, on);
    overrideWindowFlags(flags);
    Platform::WindowSystem::SetTopmost(windowHandle(), on);
}

void Form::moveToScreenCenter()
{
    const QList<Platform::ScreenArea> screens = Platform::WindowSystem::Screens();
    if (screens.isEmpty())
        return;
    QRect geometry = this->geometry();
    QRect available = screens.first().available;
    for (const Platform::ScreenArea& screen : screens) {
        if (screen.geometry.contains(geometry.center())) {
            available = screen.available;
            break;
        }
    }
    geometry.moveCenter(available.center());
    move(geometry.topLeft());
}

void Form::setBackground(const QPixmap& background, const QColor& active, const QColor& inactive)
{
    window_.SetBackground(background, active, inactive);
    update();
}

void Form::setTiledBackground(
    const QPixmap& source, const QMargins& borders, const QColor& active, const QColor& inactive)
{
    window_.SetTiledBackground(source, borders, active, inactive);
    update();
}

void Form::setBackground(const QString& imagePath, const QColor& active, const QColor& inactive)
{
    setBackground(QPixmap(imagePath), active, inactive);
}

void Form::aboutToMove(QPoint& position)
{
    QRect rect(position, frameGeometry().size());
    if (DockManager::GetInstance()->TryDock(this, rect))
        position = rect.topLeft();
}

bool Form::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && ProcessAccelerator(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::WindowActivate)
        emit beforeActivating();
    return QFrame::event(event);
}

void Form::mousePressEvent(QMouseEvent* event) { window_.Press(this, event); }

void Form::mouseMoveEvent(QMouseEvent* event)
{
    QPoint position;
    if (!window_.DragPosition(event, &position))
        return;
    aboutToMove(position);
    move(position);
    event->accept();
}

void Form::mouseReleaseEvent(QMouseEvent* event) { window_.Release(event); }

void Form::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    window_.Paint(this);
}

void Form::closeEvent(QCloseEvent* event)
{
    // The window manager's close and Alt+F4 reach a window as a spontaneous close: the owner is
    // asked to hide it, and the window stays as it is until the owner acts.
    if (event->spontaneous()) {
        emit beforeHiding();
        event->ignore();
        return;
    }
    closeForm();
}

void Form::showEvent(QShowEvent* event)
{
    emit beforeShowing();
    if (event->spontaneous()) {
        update();
        if (isActiveWindow() && QApplication::activeWindow() != this)
            QApplication::setActiveWindow(this);
    }
    QFrame::showEvent(event);
}

void Form::hideEvent(QHideEvent* event) { QFrame::hideEvent(event); }

void Form::changeEvent(QEvent* event)
{
    // The background has an active and an inactive colour, which Qt's own repaint on activation
    // (only for palettes that differ) does not know of: the whole form is drawn again, or the
    // parts its children repaint would show the other colour beside the old one.
    if (event->type() == QEvent::ActivationChange)
        update();
    // Minimised or restored by the window manager (spontaneous): the window has changed already,
    // and the form announces it as for its own commands. States set by code do not come here.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
        const bool wasMinimized = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
        if (!wasMinimized && isMinimized())
            minimizeForm();
        else if (wasMinimized && !isMinimized())
            restoreForm();
    }
    QFrame::changeEvent(event);
}

}
}
