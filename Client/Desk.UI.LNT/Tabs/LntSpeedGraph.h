#pragma once

#include <QString>

#include <vector>

class QWidget;

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {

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

// The plot and its drawing library live in a library of their own ("Desk.UI.LNT.Graph.dll" in the
// program's folder), loaded with the first statistics tab and kept for the rest of the process: a
// client that never shows the tab does not map them.

// The dressed plot with its sent and received curves; an empty frame when the library cannot be
// loaded, which is logged once.
QWidget* CreateLntSpeedPlot(QWidget* parent);

// Shows the series on the plot (the time axis shared) and redraws it.
void SetLntSpeedPlotData(QWidget* plot, const std::vector<double>& time, const std::vector<double>& sent,
    const std::vector<double>& received);

// The time axis' title.
void SetLntSpeedPlotTimeTitle(QWidget* plot, const QString& title);

bool IsLntSpeedGraphLoaded();

}
}
}
}
