#include "GUI/OverlayedWidget.h"

#include <QEvent>

namespace Tovik {
namespace GUI {

namespace {

bool IsMouseEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

}

OverlayedWidget::OverlayedWidget(QWidget* parent)
    : QWidget(parent)
{
}

OverlayedWidget::~OverlayedWidget()
{
    if (!overlayWidget_.isNull())
        overlayWidget_->removeEventFilter(this);
}

void OverlayedWidget::init(QWidget* mainWidget, QWidget* overlayWidget)
{
    setMainWidget(mainWidget);
    setOverlayWidget(overlayWidget);
}

void OverlayedWidget::setMainWidget(QWidget* widget)
{
    if (widget == mainWidget_)
        return;
    mainWidget_ = widget;
    if (widget != nullptr)
        widget->setParent(this);
}

void OverlayedWidget::setOverlayWidget(QWidget* widget)
{
    if (widget == overlayWidget_)
        return;
    if (!overlayWidget_.isNull())
        overlayWidget_->removeEventFilter(this);
    overlayWidget_ = widget;
    if (widget == nullptr)
        return;
    widget->setParent(this);
    widget->installEventFilter(this);
    widget->setMouseTracking(true);
    widget->raise();
}

bool OverlayedWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != overlayWidget_.data() || overlayWidget_.isNull())
        return QWidget::eventFilter(watched, event);
    // The same event object, straight to the main widget's handler: through the application it
    // would travel on to the parents a second time. The coordinates are the overlay's, which match
    // while the two lie on each other as the owner lays them out.
    if (IsMouseEvent(event->type()) && !mainWidget_.isNull()) {
        const bool accepted = event->isAccepted();
        static_cast<QObject*>(mainWidget_.data())->event(event);
        event->setAccepted(accepted);
    }
    return false;
}

}
}
