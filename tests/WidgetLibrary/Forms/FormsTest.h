#pragma once

#include "GuiTest.h"

#include "Platform/WindowSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

// GUI tests with the window system simulated: one 1920 × 1080 screen whose lowest 40 rows are a
// panel, unless a test gives others.
class FormsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Platform::WindowSystem::UseSimulated();
        Platform::WindowSystem::SetSimulatedScreens({{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}});
    }
};

// A mouse event as the window system delivers it: at a point of the widget, with its screen position.
inline void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
    Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A picture of one colour with a frame of another, for backgrounds and icons.
inline QPixmap FramedPixmap(const QSize& size, const QColor& fill, const QColor& frame, int frameWidth = 1)
{
    QPixmap pixmap(size);
    pixmap.fill(frame);
    QPixmap inside(size - QSize(2 * frameWidth, 2 * frameWidth));
    inside.fill(fill);
    QPainter painter(&pixmap);
    painter.drawPixmap(frameWidth, frameWidth, inside);
    return pixmap;
}
