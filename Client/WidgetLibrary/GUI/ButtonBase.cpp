#include "GUI/ButtonBase.h"

#include "GUI/LabelProxyStyle.h"
#include "System/Assert.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace Tovik {
namespace GUI {

QList<QPointer<ButtonBase>> ButtonBase::instances_;

namespace {

// The focus frame, drawn over the button's pictures and caption: a dark line inside a light one,
// so it shows on a light button and on a dark one alike.
class FocusFrame : public QWidget
{
public:
    explicit FocusFrame(QWidget* button)
        : QWidget(button)
    {
        setObjectName(QStringLiteral("FocusFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        // Inside the pictures' rounded borders, clear of the caption.
        painter.setPen(QPen(QColor(255, 255, 255), 1));
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
        painter.setPen(QPen(QColor(26, 26, 26), 1));
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }
};

bool IsClickKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}

ButtonBase::ButtonBase(QWidget* parent)
    : QFrame(parent)
{
    instances_.append(QPointer<ButtonBase>(this));
    setAttribute(Qt::WA_NoMousePropagation, true);
    setFocusPolicy(Qt::TabFocus);
}

ButtonBase::~ButtonBase() { instances_.removeAll(QPointer<ButtonBase>(this)); }

void ButtonBase::click() { emit clicked(); }

void ButtonBase::setDefault(bool isDefault)
{
    default_ = isDefault;
    if (defaultWindow_ != nullptr)
        defaultWindow_->removeEventFilter(this);
    defaultWindow_ = nullptr;
    if (isDefault) {
        defaultWindow_ = window();
        defaultWindow_->installEventFilter(this);
    }
}

bool ButtonBase::eventFilter(QObject* watched, QEvent* event)
{
    // The window sees a key its focused widget let through (a line edit lets Return through).
    if (default_ && watched == defaultWindow_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsClickKey(key->key()) && key->modifiers() == Qt::NoModifier && isEnabled() && isVisible()) {
            emit clicked();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void ButtonBase::showFocusFrame(bool shown)
{
    if (shown && focusFrame_ == nullptr)
        focusFrame_ = new FocusFrame(this);
    if (focusFrame_ == nullptr)
        return;
    focusFrame_->setGeometry(rect());
    focusFrame_->raise();
    focusFrame_->setVisible(shown);
}

void ButtonBase::keyPressEvent(QKeyEvent* event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // As a pushed button: pressed while Space is down, clicked when it is let go.
        if (!event->isAutoRepeat()) {
            spacePressed_ = true;
            changeState(BUTTON_STATE_Pressed);
        }
        return;
    }
    if (IsClickKey(event->key()) && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ButtonBase::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && spacePressed_) {
        spacePressed_ = false;
        if (isEnabled()) {
            changeState(underMouse() && applicationActive_ ? BUTTON_STATE_Hover : BUTTON_STATE_Normal);
            emit clicked();
        }
        return;
    }
    QFrame::keyReleaseEvent(event);
}

void ButtonBase::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    showFocusFrame(true);
}

void ButtonBase::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    showFocusFrame(false);
    // Focus lost with Space down: no click, as a pushed button lets go without one.
    if (spacePressed_) {
        spacePressed_ = false;
        if (isEnabled())
            changeState(BUTTON_STATE_Normal);
    }
}

void ButtonBase::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (focusFrame_ != nullptr)
        focusFrame_->setGeometry(rect());
}

QStyle* ButtonBase::pictureLabelStyle()
{
    // Owned by the application object, so that a later application gets a style of its own.
    static QPointer<LabelProxyStyle> style;
    if (style.isNull()) {
        style = new LabelProxyStyle();
        style->setParent(QCoreApplication::instance());
    }
    return style.data();
}

void ButtonBase::updateState() { setState(state_); }

void ButtonBase::setState(BUTTON_STATE state) { Q_UNUSED(state); }

void ButtonBase::changeState(BUTTON_STATE state)
{
    state_ = state;
    setState(state);
}

void ButtonBase::onApplicationActivated() { applicationActive_ = true; }

void ButtonBase::onApplicationDeactivated()
{
    applicationActive_ = false;
    if (isEnabled())
        changeState(BUTTON_STATE_Normal);
}

void ButtonBase::processApplicationActivation()
{
    const QList<QPointer<ButtonBase>> buttons = instances_;
    for (const QPointer<ButtonBase>& button : buttons) {
        if (TOVIK_ALARM_IF(button == nullptr))
            continue;
        button->onApplicationActivated();
    }
}

void ButtonBase::processApplicationDeactivation()
{
    const QList<QPointer<ButtonBase>> buttons = instances_;
    for (const QPointer<ButtonBase>& button : buttons) {
        if (TOVIK_ALARM_IF(button == nullptr))
            continue;
        button->onApplicationDeactivated();
    }
}

void ButtonBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    changeState(BUTTON_STATE_Pressed);
}

void ButtonBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!rect().contains(event->pos()))
        return;
    changeState(BUTTON_STATE_Hover);
    emit clicked();
}

void ButtonBase::enterEvent(QEvent* event)
{
    Q_UNUSED(event);
    if (isEnabled() && applicationActive_)
        changeState(BUTTON_STATE_Hover);
}

void ButtonBase::leaveEvent(QEvent* event)
{
    Q_UNUSED(event);
    if (isEnabled())
        changeState(BUTTON_STATE_Normal);
}

void ButtonBase::hideEvent(QHideEvent* event)
{
    Q_UNUSED(event);
    if (isEnabled())
        changeState(BUTTON_STATE_Normal);
}

// The button keeps the mouse's events from its window (which a drag on it would move), not the
// keyboard's menu key: that menu is its window's, as for any control without one of its own.
void ButtonBase::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget* parent = parentWidget();
    if (event->reason() != QContextMenuEvent::Keyboard || parent == nullptr) {
        event->ignore();
        return;
    }
    QContextMenuEvent forwarded(event->reason(), mapToParent(event->pos()), event->globalPos(), event->modifiers());
    QCoreApplication::sendEvent(parent, &forwarded);
    event->setAccepted(forwarded.isAccepted());
}

void ButtonBase::changeEvent(QEvent* event)
{
    if (event->type() != QEvent::EnabledChange)
        return;
    const bool enabled = isEnabled();
    // A disabled button lets the mouse through to its window, which can then be dragged by it.
    setAttribute(Qt::WA_NoMousePropagation, enabled);
    changeState(enabled ? BUTTON_STATE_Normal : BUTTON_STATE_Disabled);
}

}
}
