/*
 * Keeps a sliding window of speed samples and draws it through a plot library loaded on demand.
 * Creating a plot is what triggers the load; the data and title setters only check whether it has
 * happened and otherwise do nothing. All plots share one library handle and one set of entry
 * points.
 */
#include "Tabs/LntSpeedGraph.h"

#include "LntOnDemandLibrary.h"

#include <QFrame>

#include <utility>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {

void LntSpeedSeries::Reset()
{
    for (std::vector<double>* series : {&time, &mainSent, &mainReceived, &wifiSent, &wifiReceived}) {
        series->clear();
        series->reserve(SIZE);
    }
    // Times run up to 0, the newest sample: a SIZE of 4 would give -3, -2, -1, 0, each paired with
    // a zero speed.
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
        // An empty series has not been through Reset; pushing to it would break the match in
        // length with time.
        if (sample.first->empty())
            continue;
        // Dropping the oldest value keeps the length constant, so time never needs to change.
        sample.first->erase(sample.first->begin());
        sample.first->push_back(sample.second);
    }
}

namespace {

const char* const kGraphFileName = "Desk.UI.LNT.Graph.dll";

// The order matters: LoadGraph picks the entries up by index.
const char* const kEntryNames[] = {
    "CreateLntSpeedPlot",
    "SetLntSpeedPlotData",
    "SetLntSpeedPlotTimeTitle",
};

struct Graph
{
    GuiUnits::LntOnDemandLibrary library{kGraphFileName, "speed graph"};
    QWidget* (*create)(QWidget*) = nullptr;
    void (*setData)(QWidget*, const double*, const double*, const double*, int) = nullptr;
    void (*setTimeTitle)(QWidget*, const QString&) = nullptr;
};

Graph& TheGraph()
{
    // Constructed on the first call, not at program start.
    static Graph graph;
    return graph;
}

bool LoadGraph()
{
    Graph& graph = TheGraph();
    if (graph.library.IsLoaded())
        return true;
    void* entries[3] = {};
    if (!graph.library.Load(kEntryNames, entries))
        return false;
    // Reached only after a successful load, so a failed one leaves the pointers untouched.
    GuiUnits::TakeEntry(graph.create, entries[0]);
    GuiUnits::TakeEntry(graph.setData, entries[1]);
    GuiUnits::TakeEntry(graph.setTimeTitle, entries[2]);
    return true;
}

}

QWidget* CreateLntSpeedPlot(QWidget* parent)
{
    if (LoadGraph())
        return TheGraph().create(parent);
    // Without the library the caller still gets a widget to place in its layout.
    return new QFrame(parent);
}

void SetLntSpeedPlotData(QWidget* plot, const std::vector<double>& time, const std::vector<double>& sent,
    const std::vector<double>& received)
{
    // Only the length of time is passed on, so a shorter series would be read past its end.
    if (plot == nullptr || !IsLntSpeedGraphLoaded() || sent.size() != time.size() || received.size() != time.size())
        return;
    TheGraph().setData(plot, time.data(), sent.data(), received.data(), int(time.size()));
}

void SetLntSpeedPlotTimeTitle(QWidget* plot, const QString& title)
{
    if (plot != nullptr && IsLntSpeedGraphLoaded())
        TheGraph().setTimeTitle(plot, title);
}

bool IsLntSpeedGraphLoaded() { return TheGraph().library.IsLoaded(); }

}
}
}
}
