#include "Tabs/LntSpeedGraph.h"

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QPen>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {

PositiveScaleEngine::PositiveScaleEngine()
    : QwtLinearScaleEngine(10)
{
}

void PositiveScaleEngine::autoScale(int maxNumSteps, double& x1, double& x2, double& stepSize) const
{
    QwtLinearScaleEngine::autoScale(maxNumSteps, x1, x2, stepSize);
    if (x1 < 0)
        x1 = 0;
    if (x2 < 0)
        x2 = 0;
}

void LntSpeedSeries::Reset()
{
    for (std::vector<double>* series : {&time, &mainSent, &mainReceived, &wifiSent, &wifiReceived}) {
        series->clear();
        series->reserve(SIZE);
    }
    for (int i = -(SIZE - 1); i <= 0; ++i) {
        time.push_back(i);
        for (std::vector<double>* series : {&mainSent, &mainReceived, &wifiSent, &wifiReceived})
            series->push_back(0.0);
    }
}

void LntSpeedSeries::Push(
    double mainSentSample, double mainReceivedSample, double wifiSentSample, double wifiReceivedSample)
{
    const std::pair<std::vector<double>*, double> samples[] = {{&mainSent, mainSentSample},
        {&mainReceived, mainReceivedSample}, {&wifiSent, wifiSentSample}, {&wifiReceived, wifiReceivedSample}};
    for (const auto& sample : samples) {
        if (sample.first->empty())
            continue;
        sample.first->erase(sample.first->begin());
        sample.first->push_back(sample.second);
    }
}

namespace {

QwtPlotCurve* MakeCurve(QwtPlot* plot, const QColor& colour)
{
    auto* curve = new QwtPlotCurve(QString());
    curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    curve->setPen(QPen(QBrush(colour), 2, Qt::SolidLine));
    curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
    curve->setYAxis(QwtPlot::yLeft);
    curve->attach(plot);
    return curve;
}

}

void SetUpLntSpeedPlot(QwtPlot* plot, QwtPlotCurve** sent, QwtPlotCurve** received)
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
    palette.setColor(QPalette::WindowText, QColor(115, 115, 115));
    palette.setColor(QPalette::Text, QColor(115, 115, 115));
    plot->axisWidget(QwtPlot::yLeft)->setPalette(palette);
    plot->axisWidget(QwtPlot::xBottom)->setPalette(palette);

    plot->setAxisScaleEngine(QwtPlot::yLeft, new PositiveScaleEngine());
    *sent = MakeCurve(plot, QColor(63, 156, 53));
    *received = MakeCurve(plot, QColor(59, 0, 131));
}

}
}
}
}
