#pragma once

#include <qwt_scale_engine.h>

#include <vector>

class QwtPlot;
class QwtPlotCurve;

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {

// The y axis of a speed graph: linear, but never below zero.
class PositiveScaleEngine : public QwtLinearScaleEngine
{
public:
    PositiveScaleEngine();
    void autoScale(int maxNumSteps, double& x1, double& x2, double& stepSize) const override;
};

// The last two minutes of speeds, one sample a second, for the main device and the Wi-Fi adapter;
// the newest sample is at x = 0, the oldest at x = -120.
class LntSpeedSeries
{
public:
    static constexpr int SIZE = 121;

    // The time axis and zeros everywhere.
    void Reset();
    // Drops the oldest sample of each series and appends the new one.
    void Push(double mainSent, double mainReceived, double wifiSent, double wifiReceived);

    std::vector<double> time, mainSent, mainReceived, wifiSent, wifiReceived;
};

// Dresses the plot (canvas, grid, axis fonts and colours, the positive y engine) and attaches the
// two curves, which the plot owns.
void SetUpLntSpeedPlot(QwtPlot* plot, QwtPlotCurve** sent, QwtPlotCurve** received);

}
}
}
}
