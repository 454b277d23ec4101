// The speed graph's axis numbers, as the drawing library's scale widgets paint them, for the
// layout check: each major tick's label in the rectangle and font the scale draw lays it out in.

#include "LayoutCheck.h"

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QPointer>

namespace {

const bool plotTextsRead = [] {
    AddPaintedTextReader([](QWidget* widget, PaintedTexts* texts) {
        auto* scale = qobject_cast<QwtScaleWidget*>(widget);
        if (scale == nullptr)
            return false;
        QwtScaleDraw* draw = scale->scaleDraw();
        if (!draw->hasComponent(QwtAbstractScaleDraw::Labels))
            return true;
        const QFont font = scale->font();
        const QwtScaleDiv& division = draw->scaleDiv();
        for (double value : division.ticks(QwtScaleDiv::MajorTick)) {
            if (!division.contains(value))
                continue;
            const QString text = draw->label(value).text();
            texts->texts.push_back({text, draw->boundingLabelRect(font, value), font});
        }
        QPointer<QwtScaleWidget> guarded(scale);
        texts->show = [guarded](bool shown) {
            if (guarded != nullptr)
                guarded->scaleDraw()->enableComponent(QwtAbstractScaleDraw::Labels, shown);
        };
        return true;
    });
    return true;
}();

}
