/*
 * Declares the statistics tab in two halves: a frame that only holds widgets, and a unit that
 * creates it, samples speeds and writes its labels. The frame's members are public because the
 * unit fills them directly. The unit owns the sample history and the timer, and both are set up
 * when the widget is initialized.
 */
#pragma once

#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"
#include "Tabs/LntSpeedGraph.h"
#include "Tabs/LntTabSupport.h"

#include <QFrame>
#include <QPointer>

class QGridLayout;
class QLabel;

namespace Tovik {
namespace System {
class SynchronizeInvoke;
}

namespace GUI {
class Label;

namespace DetailedMainWindow {
namespace Tabs {

// The speed graph of the shown device group and its traffic per session, day, month and year.
class LntDetailedStatisticsTab : public QFrame
{
    Q_OBJECT
public:
    explicit LntDetailedStatisticsTab(QWidget* parent = nullptr);

    // The speed plot (Tabs/LntSpeedGraph.h).
    QWidget* Plot = nullptr;
    Label* TransferredDataLabel = nullptr;
    QWidget* ValuesPlaceholder = nullptr;
    QGridLayout* gridLayout = nullptr;
    // The received and sent figures sit in ValuesPlaceholder's grid, at positions set by the
    // constructor's table rather than by the order here.
    Label* PerSessionReceivedValueLabel = nullptr;
    Label* PerSessionSentValueLabel = nullptr;
    Label* PerDayReceivedValueLabel = nullptr;
    Label* PerYearReceivedValueLabel = nullptr;
    Label* PerYearSentValueLabel = nullptr;
    Label* PerMonthReceivedValueLabel = nullptr;
    Label* PerMonthSentValueLabel = nullptr;
    Label* PerDaySentValueLabel = nullptr;
    Label* TitleLabel = nullptr;
    // Session, day, month, year: caption and dotted leader (their value sits in the grid).
    GuiUnits::DetailedMainWindow::Tabs::LntValueRow periods[4];
    Label* PlotYAxisTitleLabel = nullptr;
    QLabel* PlotReceivedCurveBarLabel = nullptr;
    QLabel* PlotReceivedCurveTitleLabel = nullptr;
    QLabel* PlotSentCurveBarLabel = nullptr;
    QLabel* PlotSentCurveTitleLabel = nullptr;
};

}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

// Its property handlers are bound to this object in Init and can run before the widget exists.
class LntDetailedStatisticsTabUnit : public DetailedTabUnit
{
public:
    explicit LntDetailedStatisticsTabUnit(const QString& id);
    // The sampling timer goes with the unit.
    ~LntDetailedStatisticsTabUnit() override;

    void Init() override;
    void updateLocalization() override;
    static QString FormatBytes(qint64 bytes);

    // The sample series (empty until the widget exists).
    const Tovik::GUI::DetailedMainWindow::Tabs::LntSpeedSeries& Series() const { return series_; }

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;

private:
    // Null until the widget has been created; the private updates below check it or rely on a
    // caller that did.
    Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedStatisticsTab* Existing();
    void StartSampling();
    void SampleSpeeds();
    void UpdateCurves();
    void UpdateAll();
    void UpdateTitle();
    void UpdateSessionTraffic();
    void UpdateTodayTraffic();
    void UpdateMonthTraffic();
    void UpdateYearTraffic();
    // The names are given without the "Wifi" prefix, which is added for the Wi-Fi view.
    void UpdatePeriod(
        const char* received, const char* sent, Tovik::GUI::Label* receivedLabel, Tovik::GUI::Label* sentLabel);
    void UpdateSampleDate(QString name, QVariant value);

    Tovik::GUI::DetailedMainWindow::Tabs::LntSpeedSeries series_;
    // Clears itself if the invoker is destroyed first, so the destructor does not use a dangling
    // pointer.
    QPointer<System::SynchronizeInvoke> invoker_;
    // 0 means that no timer has been created.
    unsigned int timerId_ = 0;
};

}
}
}
}
