#include "ArtPainter.h"

#include <QDataStream>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>
#include <QVector>
#include <QtMath>

namespace Tovik {
namespace Art {

namespace {

void DrawLabel(QPainter& p, const QRectF& rect, const QString& label, const QColor& color, bool bold)
{
    if (label.isEmpty())
        return;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(bold);
    // The largest size at which the label fits the rectangle, so short and long labels both read.
    int pixelSize = qMax(4, int(rect.height() * 0.7));
    for (; pixelSize > 4; --pixelSize) {
        font.setPixelSize(pixelSize);
        const QRectF needed = QFontMetricsF(font).boundingRect(label);
        if (needed.width() <= rect.width() * 0.9 && needed.height() <= rect.height() * 0.95)
            break;
    }
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, label);
}

// The rounded, outlined panel of a button; returns the rectangle its outline runs along.
QRectF PaintPanel(QPainter& p, const ArtItem& item, const QSize& size)
{
    const QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const qreal radius = qMin(size.width(), size.height()) / 6.0;
    p.setPen(QPen(item.foreground, 1));
    p.setBrush(item.background);
    p.drawRoundedRect(r, radius, radius);
    return r;
}

void PaintFill(QPainter& p, const ArtItem& item, const QSize& size)
{
    const QRectF r = PaintPanel(p, item, size);
    DrawLabel(p, r.adjusted(2, 2, -2, -2), item.label, item.foreground, false);
}

void PaintTile(QPainter& p, const ArtItem& item, const QSize& size)
{
    // Every line along the long axis looks the same, so a strip repeats without a seam; the border
    // sits on the short axis only.
    p.fillRect(QRect(QPoint(0, 0), size), item.background);
    const bool horizontal = size.width() >= size.height();
    if (horizontal) {
        p.fillRect(QRect(0, 0, size.width(), 1), item.foreground);
        if (size.height() > 2)
            p.fillRect(QRect(0, size.height() - 1, size.width(), 1), item.foreground);
    } else {
        p.fillRect(QRect(0, 0, 1, size.height()), item.foreground);
        if (size.width() > 2)
            p.fillRect(QRect(size.width() - 1, 0, 1, size.height()), item.foreground);
    }
}

void PaintBars(QPainter& p, const ArtItem& item, const QSize& size)
{
    const int bars = qMax(1, item.frames - 1);
    const qreal gap = size.width() / (bars * 4.0 + 1);
    const qreal barWidth = gap * 3;
    QColor dim = item.foreground;
    dim.setAlphaF(0.25);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < bars; ++i) {
        const qreal h = size.height() * (i + 1) / qreal(bars);
        const QRectF bar(gap + i * (barWidth + gap), size.height() - h, barWidth, h);
        p.setBrush(i < item.frame ? item.foreground : dim);
        p.drawRect(bar);
    }
    if (item.background.alpha() > 0 && !item.label.isEmpty())
        DrawLabel(p, QRectF(0, 0, size.width() / 2.0, size.height() / 2.0), item.label, item.background, true);
}

void PaintSpinner(QPainter& p, const ArtItem& item, const QSize& size)
{
    const int dots = item.frames;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const bool row = size.width() > size.height() * 2;
    const qreal dotRadius = row ? size.height() / 4.0 : qMin(size.width(), size.height()) / 9.0;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < dots; ++i) {
        QPointF at;
        if (row) {
            at = QPointF(size.width() * (i + 0.5) / dots, centre.y());
        } else {
            const qreal angle = 2 * M_PI * i / dots - M_PI / 2;
            const qreal ring = qMin(size.width(), size.height()) / 2.0 - dotRadius - 0.5;
            at = centre + QPointF(ring * qCos(angle), ring * qSin(angle));
        }
        p.setBrush(i == item.frame ? item.foreground : item.background);
        p.drawEllipse(at, dotRadius, dotRadius);
    }
}

void PaintBadge(QPainter& p, const ArtItem& item, const QSize& size)
{
    const qreal d = qMin(size.width(), size.height()) * 0.6;
    const QRectF circle(size.width() - d, size.height() - d, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(item.background);
    p.drawEllipse(circle);
    DrawLabel(p, circle, item.label, item.foreground, true);
}

QPainterPath PictogramPath(const QString& name);

void PaintLogo(QPainter& p, const ArtItem& item, const QSize& size)
{
    // The mark: the application's crescent cut out of a disc, with a ring of the word's colour
    // round it; the word beside it.
    const qreal mark = size.height();
    const QRectF disc(1, 1, mark - 2, mark - 2);
    p.setPen(QPen(item.foreground, qMax(1.0, mark / 16.0)));
    p.setBrush(item.background);
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    p.save();
    const qreal side = mark * 0.6;
    p.translate(disc.center() - QPointF(side / 2, side / 2));
    p.scale(side / 16.0, side / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(PictogramPath(QStringLiteral("moon")));
    p.restore();
    DrawLabel(p, QRectF(mark + 4, 0, size.width() - mark - 4, size.height()), item.label, item.foreground, true);
}

void PaintBubble(QPainter& p, const ArtItem& item, const QSize& size)
{
    const int tip = qMin(8, size.width() - 1);
    const qreal middle = size.height() / 2.0;
    const qreal spread = qMin(middle - 1, tip * 0.8);
    p.setPen(Qt::NoPen);
    p.setBrush(item.background);
    p.drawPolygon(QPolygonF(
        QVector<QPointF>{{0, middle}, {tip + 0.5, middle - spread}, {tip + 0.5, middle + spread}}));
    // The body on whole pixels, so each of its columns is the same.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(tip, 0, size.width() - tip, size.height()), item.background);
}

QPainterPath Disc(const QPointF& centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// Lines, each through its points, drawn with the pictograms' stroke.
QPainterPath Stroke(std::initializer_list<QVector<QPointF>> lines)
{
    QPainterPath path;
    for (const QVector<QPointF>& line : lines)
        path.addPolygon(QPolygonF(line));
    QPainterPathStroker stroker;
    stroker.setWidth(2.2);
    stroker.setJoinStyle(Qt::MiterJoin);
    return stroker.createStroke(path);
}

// A window's outline with a thicker title bar, on whole units so it stays sharp at 16 px.
QPainterPath WindowFrame(const QRectF& outer)
{
    QPainterPath frame;
    frame.addRect(outer);
    QPainterPath inside;
    inside.addRect(outer.adjusted(2, 3, -2, -2));
    return frame.subtracted(inside);
}

// Arcs of rings about one centre, each from `start` through `span` degrees, with round ends.
QPainterPath Arcs(const QPointF& centre, std::initializer_list<qreal> radii, qreal start, qreal span, qreal width)
{
    QPainterPath arcs;
    for (qreal radius : radii) {
        const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        arcs.arcMoveTo(ring, start);
        arcs.arcTo(ring, start, span);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(arcs);
}

// An exclamation mark: a bar narrowing downwards over a dot, `height` units tall from `top`.
QPainterPath Exclamation(qreal top, qreal height, qreal width)
{
    QPainterPath mark;
    const qreal dot = width * 0.6;
    mark.addPolygon(QPolygonF(QVector<QPointF>{{8 - width / 2, top}, {8 + width / 2, top},
        {8 + width / 3, top + height - 2.6 * dot}, {8 - width / 3, top + height - 2.6 * dot}}));
    mark.closeSubpath();
    mark.addPath(Disc(QPointF(8, top + height - dot), dot));
    return mark;
}

// The pictogram's outline on a 16-unit square.
QPainterPath PictogramPath(const QString& name)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (name == QLatin1String("statistics")) {
        // A bar chart on its base line.
        path.addRect(QRectF(0.5, 14, 15, 1.5));
        path.addRect(QRectF(2, 8, 3, 6));
        path.addRect(QRectF(6.5, 2.5, 3, 11.5));
        path.addRect(QRectF(11, 5.5, 3, 8.5));
    } else if (name == QLatin1String("settings")) {
        QPainterPath gear = Disc(QPointF(8, 8), 5.3);
        for (int i = 0; i < 8; ++i) {
            QPainterPath tooth;
            tooth.addRect(QRectF(-1.5, -7.8, 3, 4));
            QTransform turn;
            turn.translate(8, 8);
            turn.rotate(45.0 * i);
            gear = gear.united(turn.map(tooth));
        }
        path = gear.subtracted(Disc(QPointF(8, 8), 2.3));
    } else if (name == QLatin1String("help")) {
        path = Disc(QPointF(8, 8), 7.5).subtracted(Disc(QPointF(8, 8), 6));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(11);
        QPainterPath mark;
        mark.addText(0, 0, font, QStringLiteral("?"));
        const QPointF centre = mark.boundingRect().center();
        path.addPath(mark.translated(8 - centre.x(), 8 - centre.y()));
    } else if (name == QLatin1String("home")) {
        path.addPolygon(QPolygonF(QVector<QPointF>{{8, 0.8}, {15.5, 8}, {13, 8}, {13, 15}, {3, 15}, {3, 8}, {0.5, 8}}));
        path.closeSubpath();
        QPainterPath door;
        door.addRect(QRectF(6.5, 10, 3, 5));
        path = path.subtracted(door);
    } else if (name == QLatin1String("account")) {
        path.addPath(Disc(QPointF(8, 4.5), 3.6));
        path.moveTo(1.5, 15.5);
        path.cubicTo(1.5, 8.5, 14.5, 8.5, 14.5, 15.5);
        path.closeSubpath();
    } else if (name == QLatin1String("messages")) {
        QPainterPath envelope;
        envelope.addRoundedRect(QRectF(0.5, 3, 15, 10.5), 1.5, 1.5);
        QPainterPath inside;
        inside.addRect(QRectF(2, 4.5, 12, 7.5));
        QPainterPath flap;
        flap.moveTo(1.5, 4);
        flap.lineTo(8, 9);
        flap.lineTo(14.5, 4);
        QPainterPathStroker stroker;
        stroker.setWidth(1.5);
        stroker.setJoinStyle(Qt::RoundJoin);
        path = envelope.subtracted(inside).united(stroker.createStroke(flap));
    } else if (name == QLatin1String("minimize")) {
        // The bar a window folds down to.
        path.addRect(QRectF(2, 10, 12, 3));
    } else if (name == QLatin1String("close")) {
        path = Stroke({{{3, 3}, {13, 13}}, {{13, 3}, {3, 13}}});
    } else if (name == QLatin1String("dropdown")) {
        path = Stroke({{{3, 5.5}, {8, 10.5}, {13, 5.5}}});
    } else if (name == QLatin1String("check")) {
        path = Stroke({{{2.5, 8.5}, {6.5, 12.5}, {13.5, 4}}});
    } else if (name == QLatin1String("wifi")) {
        // Waves spreading up from a dot.
        path = Disc(QPointF(8, 13.5), 1.8);
        path.addPath(Arcs(QPointF(8, 13.5), {3.5, 7.0, 10.5}, 55, 70, 2));
    } else if (name == QLatin1String("compact")) {
        // A large window with the small one it turns into, solid, inside it.
        path = WindowFrame(QRectF(1, 1, 14, 13));
        path.addRect(QRectF(4, 7, 6, 4));
    } else if (name == QLatin1String("detailed")) {
        // A small window with the large one it opens into, solid, behind it.
        const QRectF small(1, 7, 9, 8);
        QPainterPath large;
        large.addRect(QRectF(5, 1, 10, 9));
        QPainterPath gap;
        gap.addRect(small.adjusted(-1, -1, 1, 1));
        path = large.subtracted(gap).united(WindowFrame(small));
    } else if (name == QLatin1String("edit")) {
        // A pencil, point down to the left: point, body and the cap behind a notch.
        QPainterPath pencil;
        pencil.addPolygon(QPolygonF(QVector<QPointF>{{0, 0}, {3.5, -2.2}, {3.5, 2.2}}));
        pencil.closeSubpath();
        pencil.addRect(QRectF(4.3, -2.2, 8.2, 4.4));
        pencil.addRect(QRectF(13.3, -2.2, 2.7, 4.4));
        QTransform slant;
        slant.translate(8, 8);
        slant.rotate(-45);
        slant.translate(-8, 0);
        path = slant.map(pencil);
    } else if (name == QLatin1String("delete")) {
        // A bin with its lid and handle, two slots in its side.
        path.addRect(QRectF(6, 1, 4, 2));
        path.addRect(QRectF(1.5, 2.5, 13, 2));
        QPainterPath bin;
        bin.addPolygon(QPolygonF(QVector<QPointF>{{3, 5.5}, {13, 5.5}, {12, 15.5}, {4, 15.5}}));
        bin.closeSubpath();
        QPainterPath cuts;
        cuts.addRect(QRectF(6, 7.5, 1.3, 6));
        cuts.addRect(QRectF(8.7, 7.5, 1.3, 6));
        path = path.united(bin.subtracted(cuts));
    } else if (name == QLatin1String("feedback")) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(0.5, 1.5, 15, 10.5), 3, 3);
        QPainterPath tail;
        tail.moveTo(3.5, 11);
        tail.lineTo(3, 15.5);
        tail.lineTo(8.5, 11);
        tail.closeSubpath();
        path = bubble.united(tail);
        for (int i = 0; i < 3; ++i)
            path = path.subtracted(Disc(QPointF(4.5 + 3.5 * i, 6.75), 1.2));
    } else if (name == QLatin1String("moon")) {
        // A crescent: the application's mark.
        path = Disc(QPointF(8, 8), 7.3).subtracted(Disc(QPointF(11.2, 5.6), 6));
    } else if (name == QLatin1String("antenna")) {
        // A mast sending waves both ways: a network to connect to.
        path = Stroke({{{4.8, 14.4}, {8, 6}, {11.2, 14.4}}, {{6, 11.4}, {10, 11.4}}});
        path.addPath(Disc(QPointF(8, 5.5), 1.7));
        path.addPath(Arcs(QPointF(8, 5.5), {3.5, 6.4}, -38, 76, 1.6));
        path.addPath(Arcs(QPointF(8, 5.5), {3.5, 6.4}, 142, 76, 1.6));
    } else if (name == QLatin1String("power")) {
        // The power sign: a ring broken at the top with a bar through the break.
        path = Arcs(QPointF(8, 8.8), {6}, 125, 290, 2.2);
        path.addPath(Stroke({{{8, 2}, {8, 8.3}}}));
    } else if (name == QLatin1String("nosignal")) {
        // Signal bars struck through, with a gap around the stroke.
        QPainterPath bars;
        for (int i = 0; i < 4; ++i)
            bars.addRect(QRectF(1 + 3.8 * i, 12 - 3 * i, 2.6, 3.5 + 3 * i));
        QPainterPathStroker gap;
        gap.setWidth(4.6);
        QPainterPath slash;
        slash.moveTo(2.2, 2.2);
        slash.lineTo(13.8, 13.8);
        path = bars.subtracted(gap.createStroke(slash)).united(Stroke({{{2.2, 2.2}, {13.8, 13.8}}}));
    } else if (name == QLatin1String("modem")) {
        // A USB modem: its plug on top, two windows in the plug and a light on the body.
        QPainterPath body;
        body.addRoundedRect(QRectF(3.5, 5.5, 9, 10), 1.8, 1.8);
        QPainterPath plug;
        plug.addRect(QRectF(5, 0.5, 6, 4.2));
        QPainterPath holes;
        holes.addRect(QRectF(6.2, 1.7, 1.4, 1.4));
        holes.addRect(QRectF(8.4, 1.7, 1.4, 1.4));
        path = body.subtracted(Disc(QPointF(8, 12.3), 1.3)).united(plug.subtracted(holes));
    } else if (name == QLatin1String("sim")) {
        // A SIM card with its corner cut, the chip standing apart from the card.
        QPainterPath card;
        card.addPolygon(QPolygonF(QVector<QPointF>{{2.5, 0.5}, {9.5, 0.5}, {13.5, 4.5}, {13.5, 15.5}, {2.5, 15.5}}));
        card.closeSubpath();
        const QRectF chip(4.8, 6.5, 6.4, 7);
        QPainterPath well;
        well.addRoundedRect(chip.adjusted(-0.9, -0.9, 0.9, 0.9), 1.2, 1.2);
        QPainterPath contacts;
        contacts.addRoundedRect(chip, 0.8, 0.8);
        QPainterPath cuts;
        cuts.addRect(QRectF(chip.left(), 9.5, chip.width(), 0.9));
        cuts.addRect(QRectF(7.55, chip.top(), 0.9, chip.height()));
        path = card.subtracted(well).united(contacts.subtracted(cuts));
    } else if (name == QLatin1String("chip")) {
        // A chip with its pins on every side: the device's firmware.
        path.addRoundedRect(QRectF(3, 3, 10, 10), 1, 1);
        // Two short pins a side, so they stay apart at 16 px.
        for (qreal at : {5.6, 10.4}) {
            path.addRect(QRectF(0.5, at - 0.9, 2.5, 1.8));
            path.addRect(QRectF(13, at - 0.9, 2.5, 1.8));
            path.addRect(QRectF(at - 0.9, 0.5, 1.8, 2.5));
            path.addRect(QRectF(at - 0.9, 13, 1.8, 2.5));
        }
        path = path.subtracted(Disc(QPointF(5.6, 5.6), 1.1));
    } else if (name == QLatin1String("warning")) {
        // A warning triangle holding an exclamation mark.
        QPainterPath triangle;
        triangle.addPolygon(QPolygonF(QVector<QPointF>{{8, 1.4}, {14.9, 14.6}, {1.1, 14.6}}));
        triangle.closeSubpath();
        QPainterPathStroker round;
        round.setWidth(1.6);
        round.setJoinStyle(Qt::RoundJoin);
        path = triangle.united(round.createStroke(triangle)).subtracted(Exclamation(5, 8.6, 2.4));
    } else if (name == QLatin1String("error")) {
        // A disc struck through by a cross.
        path = Disc(QPointF(8, 8), 7.6).subtracted(Stroke({{{5, 5}, {11, 11}}, {{11, 5}, {5, 11}}}));
    } else if (name == QLatin1String("exclamation")) {
        path = Exclamation(0.5, 15, 3.2);
    } else if (name == QLatin1String("info")) {
        // A serif "i": news to read.
        path = Disc(QPointF(8, 2.6), 2);
        path.addRect(QRectF(6.8, 6, 2.6, 8));
        path.addRect(QRectF(5, 6, 4.4, 1.8));
        path.addRect(QRectF(5, 13.7, 6.2, 1.8));
    } else if (name == QLatin1String("globe")) {
        // A globe, a meridian and the equator: a network abroad. Few lines, so it reads at 12 px.
        QPainterPath grid;
        grid.addEllipse(QRectF(4.4, 0.5, 7.2, 15));
        grid.moveTo(0, 8);
        grid.lineTo(16, 8);
        QPainterPathStroker thin;
        thin.setWidth(1.5);
        path = Disc(QPointF(8, 8), 7.5).subtracted(Disc(QPointF(8, 8), 6.2));
        path.addPath(thin.createStroke(grid).intersected(Disc(QPointF(8, 8), 6.5)));
    }
    return path;
}

void PaintPictogram(QPainter& p, const ArtItem& item, const QSize& size)
{
    const int shortSide = qMin(size.width(), size.height());
    int side = qMin(24, shortSide - 2);
    if (item.background.alpha() > 0) {
        // A button of its own: the pictogram is its label, with room left inside the outline. An
        // icon's panel is all there is of it, so the shape takes more of it to read at 16 px.
        PaintPanel(p, item, size);
        side = item.IsIcon() ? shortSide * 3 / 4 : shortSide * 4 / 7;
    }
    if (side <= 0)
        return;
    // On whole pixels, so the shape's edges are as sharp at every size.
    p.translate((size.width() - side) / 2, (size.height() - side) / 2);
    p.scale(side / 16.0, side / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(item.foreground);
    p.drawPath(PictogramPath(item.label));
}

}

QImage Paint(const ArtItem& item, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        switch (item.kind) {
        case ArtKind::Fill:
            PaintFill(p, item, size);
            break;
        case ArtKind::Tile:
            PaintTile(p, item, size);
            break;
        case ArtKind::Flat:
            p.fillRect(QRect(QPoint(0, 0), size), item.background);
            break;
        case ArtKind::Dots:
            // Square, on whole pixels, so the dots stay sharp and evenly spaced when repeated.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(QRect(0, size.height() - 2 - 6, qMin(2, size.width()), 2), item.foreground);
            break;
        case ArtKind::Bars:
            PaintBars(p, item, size);
            break;
        case ArtKind::Spinner:
            PaintSpinner(p, item, size);
            break;
        case ArtKind::Badge:
            PaintBadge(p, item, size);
            break;
        case ArtKind::Logo:
            PaintLogo(p, item, size);
            break;
        case ArtKind::Bubble:
            PaintBubble(p, item, size);
            break;
        case ArtKind::Pictogram:
            PaintPictogram(p, item, size);
            break;
        }
    }
    if (item.opaque) {
        QImage opaque(size, QImage::Format_RGB32);
        opaque.fill(item.background.rgb());
        QPainter p(&opaque);
        p.drawImage(0, 0, image);
        p.end();
        return opaque;
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage ForPng(const QImage& image)
{
    const QImage source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QHash<QRgb, uchar> indexes;
    QVector<QRgb> table;
    QImage indexed(source.size(), QImage::Format_Indexed8);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            auto found = indexes.constFind(line[x]);
            if (found == indexes.constEnd()) {
                if (table.size() == 256)
                    return image;
                found = indexes.insert(line[x], uchar(table.size()));
                table.append(line[x]);
            }
            out[x] = *found;
        }
    }
    indexed.setColorTable(table);
    // Two colours or one: a bit a pixel, which the client inflates eight times less of.
    if (table.size() <= 2)
        return indexed.convertToFormat(QImage::Format_Mono, table);
    return indexed;
}

QByteArray EncodeIco(const QList<QImage>& images)
{
    QList<QByteArray> dibs;
    for (const QImage& source : images) {
        if (source.width() > 256 || source.height() > 256 || source.isNull())
            return QByteArray();
        const QImage image = source.convertToFormat(QImage::Format_ARGB32);
        const int w = image.width();
        const int h = image.height();
        const int maskStride = ((w + 31) / 32) * 4;
        QByteArray dib;
        QDataStream out(&dib, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
        out << quint32(40) << qint32(w) << qint32(h * 2) << quint16(1) << quint16(32) << quint32(0)
            << quint32(w * h * 4 + maskStride * h) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
        for (int y = h - 1; y >= 0; --y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x)
                out << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                    << quint8(qAlpha(line[x]));
        }
        // The alpha channel decides; an all-clear mask leaves every pixel to it.
        for (int y = 0; y < h; ++y)
            for (int b = 0; b < maskStride; ++b)
                out << quint8(0);
        dibs.append(dib);
    }
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size());
    quint32 offset = 6 + 16 * images.size();
    for (int i = 0; i < images.size(); ++i) {
        const int w = images.at(i).width();
        const int h = images.at(i).height();
        out << quint8(w == 256 ? 0 : w) << quint8(h == 256 ? 0 : h) << quint8(0) << quint8(0) << quint16(1)
            << quint16(32) << quint32(dibs.at(i).size()) << offset;
        offset += dibs.at(i).size();
    }
    for (const QByteArray& dib : qAsConst(dibs))
        out.writeRawData(dib.constData(), dib.size());
    return file;
}

}
}
