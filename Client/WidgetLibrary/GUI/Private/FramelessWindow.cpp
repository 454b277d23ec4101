/*
 * Works out where a dragged frameless window goes and paints its background. Press records where
 * the window was gripped, DragPosition turns later mouse moves into window positions until
 * Release, and the caller does the moving. The inactive look is the active picture recoloured by
 * the difference of two colours, made on first use and kept until SetBackground replaces it.
 */
#include "GUI/Private/FramelessWindow.h"

#include "GUI/PixmapHelper.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace Tovik {
namespace GUI {
namespace Private {

QPixmap RecolorPixmap(const QPixmap& pixmap, const QColor& first, const QColor& second)
{
    if (first == second)
        return pixmap;
    // From (100, 100, 100) to (80, 130, 100) the differences are -20, +30 and 0, so a pixel (10,
    // 240, 50) becomes (0, 255, 50).
    const int dr = second.red() - first.red();
    const int dg = second.green() - first.green();
    const int db = second.blue() - first.blue();
    // Straight (not premultiplied) values, so the difference applies to the colour as it shows.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) == 0)
                continue;
            line[x] = qRgba(std::clamp(qRed(pixel) + dr, 0, 255), std::clamp(qGreen(pixel) + dg, 0, 255),
                std::clamp(qBlue(pixel) + db, 0, 255), qAlpha(pixel));
        }
    }
    return QPixmap::fromImage(std::move(image));
}

bool FramelessWindow::Press(QWidget* window, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    // The grip is kept relative to the frame's corner: a press at (500, 300) on a window at (450,
    // 280) gives (50, 20), and a move to (510, 330) then gives the position (460, 310).
    dragOffset_ = event->globalPos() - window->frameGeometry().topLeft();
    dragging_ = true;
    event->accept();
    return true;
}

bool FramelessWindow::DragPosition(QMouseEvent* event, QPoint* position) const
{
    // A move event lists the held buttons in buttons(), while its button() is empty. Checking them
    // too stops the drag when the release went elsewhere.
    if (!(event->buttons() & Qt::LeftButton) || !dragging_)
        return false;
    *position = event->globalPos() - dragOffset_;
    return true;
}

void FramelessWindow::Release(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}

void FramelessWindow::SetBackground(const QPixmap& background, const QColor& active, const QColor& inactive)
{
    background_ = background;
    tiled_ = false;
    active_ = active;
    inactive_ = inactive;
    // The recoloured copy belongs to the old picture and colours, so it is dropped with them.
    inactiveBackground_ = QPixmap();
    inactiveMade_ = false;
}

void FramelessWindow::SetTiledBackground(
    const QPixmap& source, const QMargins& borders, const QColor& active, const QColor& inactive)
{
    // Has to come first, because SetBackground clears tiled_.
    SetBackground(source, active, inactive);
    tiled_ = true;
    borders_ = borders;
}

const QPixmap& FramelessWindow::Inactive() const
{
    // Recolouring works pixel by pixel: the source recoloured and then laid out is the laid-out
    // picture recoloured.
    if (!inactiveMade_) {
        inactiveBackground_ = RecolorPixmap(background_, active_, inactive_);
        // A flag rather than a null test, so a null background is not recoloured again at each
        // call.
        inactiveMade_ = true;
    }
    return inactiveBackground_;
}

QPixmap FramelessWindow::AtSize(const QPixmap& picture, const QSize& size) const
{
    if (!tiled_)
        return picture;
    return PixmapHelper::ResizePixmapByTiling(
        picture, size, borders_.left(), borders_.right(), borders_.top(), borders_.bottom());
}

QPixmap FramelessWindow::Background(const QSize& size) const { return AtSize(background_, size); }

QPixmap FramelessWindow::InactiveBackground(const QSize& size) const { return AtSize(Inactive(), size); }

void FramelessWindow::Paint(QWidget* window) const
{
    QPainter painter(window);
    painter.setRenderHints(painter.renderHints() | QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPixmap& picture = window->isActiveWindow() ? background_ : Inactive();
    if (tiled_)
        PixmapHelper::DrawTiled(
            painter, picture, window->size(), borders_.left(), borders_.right(), borders_.top(), borders_.bottom());
    else
        painter.drawPixmap(0, 0, picture);
}

}
}
}
