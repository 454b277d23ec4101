#include "GUI/ButtonBase.h"

#include "GUI/LabelProxyStyle.h"
#include "System/Assert.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace Tovik {
namespace GUI {

QList<QPointer<ButtonBase>> ButtonBase::instances_;

ButtonBase::ButtonBase(QWidget* parent)
    : QFrame(parent)
{
    instances_.append(QPointer<ButtonBase>(this));
    setAttribute(Qt::WA_NoMousePropagation, true);
}

ButtonBase::~ButtonBase() { instances_.removeAll(QPointer<ButtonBase>(this)); }

void ButtonBase::click() { emit clicked(); }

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
