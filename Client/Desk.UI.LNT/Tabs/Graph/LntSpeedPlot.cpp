// The statistics tab's speed plot, in a library of its own so that the drawing library it needs is
// mapped only when a statistics tab is made (see Tabs/LntSpeedGraph.h).

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_point_data.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QEvent>
#include <QPen>
#include <QPointer>

namespace {

// The y axis: linear, but never below zero.
class PositiveScaleEngine : public QwtLinearScaleEngine
{
public:
    PositiveScaleEngine()
        : QwtLinearScaleEngine(10)
    {
    }
    void autoScale(int maxNumSteps, double& x1, double& x2, double& stepSize) const override
    {
        QwtLinearScaleEngine::autoScale(maxNumSteps, x1, x2, stepSize);
        if (x1 < 0)
            x1 = 0;
        if (x2 < 0)
            x2 = 0;
    }
};

// Axis numbers in the plot's own language ("100 000" in Russian, "100,000" in English), not the
// process's.
class LocaleScaleDraw : public QwtScaleDraw
{
public:
    explicit LocaleScaleDraw(QWidget* plot)
        : plot_(plot)
    {
    }
    QwtText label(double value) const override
    {
        return plot_ != nullptr ? plot_->locale().toString(value) : QwtScaleDraw::label(value);
    }

private:
    QPointer<QWidget> plot_;
};

// A new language for the plot draws its numbers again: the scale draws keep the labels they made.
class LocaleFollower : public QObject
{
public:
    explicit LocaleFollower(QwtPlot* plot)
        : QObject(plot)
        , plot_(plot)
    {
        plot->installEventFilter(this);
        Relabel();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == plot_ && event->type() == QEvent::LocaleChange)
            Relabel();
        return false;
    }

private:
    void Relabel()
    {
        for (int axis : {QwtPlot::yLeft, QwtPlot::xBottom})
            plot_->setAxisScaleDraw(axis, new LocaleScaleDraw(plot_));
        plot_->replot();
    }
    QwtPlot* plot_;
};

void MakeCurve(QwtPlot* plot, const QColor& colour)
{
    auto* curve = new QwtPlotCurve(QString());
    curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    curve->setPen(QPen(QBrush(colour), 2, Qt::SolidLine));
    curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
    curve->setYAxis(QwtPlot::yLeft);
    curve->attach(plot);
}

// The canvas, grid, axis fonts and colours, the positive y engine and the two curves, sent first,
// which the plot owns.
void SetUp(QwtPlot* plot)
{
    if (auto* canvas = qobject_cast<QwtPlotCanvas*>(plot->canvas())) {
        canvas->setCursor(Qt::ArrowCursor);
        canvas->setLineWidth(0);
    }
    plot->setCanvasBackground(QBrush(QColor(218, 216, 212)));
    plot->setFrameShape(QFrame::NoFrame);

    auto* grid = new QwtPlotGrid();
    QPen gridPen(QColor(241, 241, 241));
    gridPen.setCosmetic(true);
    grid->setMajorPen(gridPen);
    grid->enableXMin(false);
    grid->enableYMin(false);
    grid->attach(plot);

    QFont titleFont = plot->axisTitle(QwtPlot::xBottom).font();
    titleFont.setFamily(QStringLiteral("SkinNormal"));
    titleFont.setBold(false);
    titleFont.setPixelSize(13);
    QwtText title(QString(), QwtText::AutoText);
    title.setColor(Qt::black);
    title.setFont(titleFont);
    title.setRenderFlags(Qt::AlignRight | Qt::TextExpandTabs | Qt::TextWordWrap);
    plot->setAxisTitle(QwtPlot::xBottom, title);

    QFont axisFont = plot->axisFont(QwtPlot::yLeft);
    axisFont.setFamily(QStringLiteral("SkinMedium"));
    axisFont.setPixelSize(12);
    plot->setAxisFont(QwtPlot::yLeft, axisFont);
    plot->setAxisFont(QwtPlot::xBottom, axisFont);

    QPalette palette = plot->axisWidget(QwtPlot::yLeft)->palette();
    palette.setColor(QPalette::WindowText, QColor(88, 88, 88));
    palette.setColor(QPalette::Text, QColor(88, 88, 88));
    plot->axisWidget(QwtPlot::yLeft)->setPalette(palette);
    plot->axisWidget(QwtPlot::xBottom)->setPalette(palette);

    plot->setAxisScaleEngine(QwtPlot::yLeft, new PositiveScaleEngine());
    new LocaleFollower(plot);
    MakeCurve(plot, QColor(63, 156, 53));
    MakeCurve(plot, QColor(59, 0, 131));
}

}

extern "C" {

Q_DECL_EXPORT QWidget* CreateLntSpeedPlot(QWidget* parent)
{
    auto* plot = new QwtPlot(parent);
    SetUp(plot);
    return plot;
}

Q_DECL_EXPORT void SetLntSpeedPlotData(
    QWidget* widget, const double* time, const double* sent, const double* received, int size)
{
    auto* plot = qobject_cast<QwtPlot*>(widget);
    if (plot == nullptr)
        return;
    const QwtPlotItemList curves = plot->itemList(QwtPlotItem::Rtti_PlotCurve);
    if (curves.size() != 2)
        return;
    // The curves copy the samples: the series go on changing.
    static_cast<QwtPlotCurve*>(curves[0])->setData(new QwtPointArrayData(time, sent, size_t(size)));
    static_cast<QwtPlotCurve*>(curves[1])->setData(new QwtPointArrayData(time, received, size_t(size)));
    plot->replot();
}

Q_DECL_EXPORT void SetLntSpeedPlotTimeTitle(QWidget* widget, const QString& text)
{
    auto* plot = qobject_cast<QwtPlot*>(widget);
    if (plot == nullptr)
        return;
    QwtText title = plot->axisTitle(QwtPlot::xBottom);
    title.setText(text, QwtText::AutoText);
    plot->setAxisTitle(QwtPlot::xBottom, title);
}
}
