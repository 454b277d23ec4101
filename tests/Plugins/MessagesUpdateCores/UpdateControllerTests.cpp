// The update controller on the operator's real update window: the result table, the firmware-busy
// lock, the buttons' answers as the stand-in service receives them on the pipe, and the animation
// timer on the manual clock.
#include "CoreFixture.h"

#include "GUI/Form.h"
#include "GUI/ProgressAnimationLabel.h"
#include "GUI/VozidForm.h"
#include "GuiUnits/GuiFormUnit.h"
#include "TestPrograms.h"
#include "XDisplay.h"
#include "Update/GuiUnits/UpdateFormUnit.h"
#include "Update/GuiUnits/UpdateProgressViewUnit.h"

#include "Platform/Clock.h"
#include "Platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWindow>

using namespace Tovik;
using Update::GuiUnits::UpdateFormUnit;

namespace {

const QString kViews = QStringLiteral("App.UpdateForm.Views.");
const QString kQuestion = kViews + QStringLiteral("QuestionView.Controls.");

// The window as the firmware-busy lock leaves it: close button, on top, the client locked.
struct Lock
{
    bool closeButton;
    bool topmost;
    bool locked;
    bool operator==(const Lock& other) const
    {
        return closeButton == other.closeButton && topmost == other.topmost && locked == other.locked;
    }
    friend void PrintTo(const Lock& lock, std::ostream* os)
    {
        *os << "{close " << lock.closeButton << ", topmost " << lock.topmost << ", locked " << lock.locked << "}";
    }
};

class UpdateControllerTest : public CoreTest
{
protected:
    // The elevation program is installed, so that this user can elevate whatever the account's
    // groups (root's or not).
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(PkexecFile()).path()));
        QFile pkexec(PkexecFile());
        ASSERT_TRUE(pkexec.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        QFile::remove(PkexecFile());
        QFile::remove(SeatFile());
        Platform::Clock::UseMachine();
        CoreTest::TearDown();
    }
    static UpdateFormUnit* FormUnit()
    {
        return GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.UpdateForm")].GetUnitAs<UpdateFormUnit>();
    }
    static QWidget* Window() { return FormUnit()->GetWidget(); }
    static bool Shown() { return FormUnit()->IsWidgetCreated() && Window()->isVisible(); }
    static void Report(int result) { Raise(QStringLiteral("App.Update.Events.UpdateResultChanged"), {result}); }
    static Lock LockState()
    {
        QWidget* close = Window()->findChild<QWidget*>(QStringLiteral("CloseButton"));
        return {close != nullptr && !close->isHidden(), Window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
            VozidApplication::getInstance()->isLocked()};
    }
    static int AnimationFrame()
    {
        return Window()->findChild<GUI::ProgressAnimationLabel*>(QStringLiteral("ProgressIcon"))->frameIndex();
    }
    static void Tick(uint64_t ms)
    {
        Platform::Clock::Advance(ms);
        QCoreApplication::processEvents();
    }
    static QString PkexecFile() { return Platform::Paths::Root() + QStringLiteral("/system/usr/bin/pkexec"); }
    // The simulated console seat: another session is active, so this one has no console access.
    static QString SeatFile() { return Platform::Paths::Root() + QStringLiteral("/system/run/systemd/seats/seat0"); }
    static void LeaveTheConsole()
    {
        QDir().mkpath(QFileInfo(SeatFile()).path());
        QFile seat(SeatFile());
        ASSERT_TRUE(seat.open(QIODevice::WriteOnly));
        seat.write("ACTIVE=4000000000\n");
    }
};

}

// Each result chooses its view and what becomes of the window; 2 and 20 act without storing.
TEST_F(UpdateControllerTest, ResultsChooseViewAndWindow)
{
    struct Row
    {
        int result;
        bool shownBefore;
        const char* view; // the form's current view after it; null: unchanged
        bool shownAfter;
    } rows[] = {
        {0, false, "InformationalView", true},
        {1, false, "InformationalView", true},
        {5, false, "QuestionView", true}, // this user can elevate
        {6, false, "QuestionView", true},
        {7, true, "InformationalView", true},
        {9, false, "ProgressView", false},
        {9, true, "ProgressView", true},
        {11, false, "QuestionView", true},
        {12, false, "InformationalView", true},
        {13, false, "ProgressView", true},
        {14, false, "FirmwareUpdatingView", true},
        {19, false, "InformationalView", true}, // the console session keeps it
        {21, false, "InformationalView", true},
        {22, true, nullptr, false},
        {24, false, "InformationalView", true},
        {2, false, nullptr, false},
        {2, true, nullptr, true},
        {20, true, nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        Run(QStringLiteral("App.UpdateForm.Actions.SetUpdateResult"), {7});
        if (!row.shownBefore)
            Window()->hide();
        const QString before = FormUnit()->GetCurrentView();
        Report(row.result);
        EXPECT_EQ(FormUnit()->GetCurrentView(), row.view ? QLatin1String(row.view) : before);
        EXPECT_EQ(Shown(), row.shownAfter);
    }
}

// 13, 14 and 22 hold the lock: no close button, on top, the client locked, and no way of closing
// the window; the next result outside them undoes all three.
TEST_F(UpdateControllerTest, FirmwareBusyLocksTheClientAndRefusesClosing)
{
    const Lock open{true, false, false};
    const Lock busy{false, true, true};
    Report(13);
    SaveInBothLanguages(Window(), QStringLiteral("firmware_downloading"));
    EXPECT_EQ(LockState(), busy);
    for (int result : {14, 22, 13}) {
        Report(result);
        EXPECT_EQ(LockState(), busy) << result;
    }
    Raise(QStringLiteral("App.UpdateForm.Controls.CloseButton.Events.Clicked"));
    Run(QStringLiteral("App.UpdateForm.Actions.Hide"));
    Raise(QStringLiteral("App.Events.HideAllFormsRaised"));
    EXPECT_TRUE(Shown());
    EXPECT_EQ(AppProperty("IsAppLocked"), QVariant(true));

    Report(16);
    EXPECT_EQ(LockState(), open);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(AppProperty("IsAppLocked"), QVariant(false));
}

// The service going away during any firmware-busy result ends the lock: nothing would report the
// end. The external installer's setup program stops the service itself, so that is how its run ends.
// A window that was up stays until the user closes it; a later busy result locks again.
TEST_F(UpdateControllerTest, ServiceGoingAwayDuringFirmwareUpdateRestoresTheWindow)
{
    struct Row
    {
        int result;
        bool shown; // 22 hides the window while the external installer runs
    } rows[] = {{13, true}, {14, true}, {22, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        ASSERT_NO_FATAL_FAILURE(Connect());
        // As the mirror shows the running service once it reports its state.
        SetAppProperty("AppState", 3);
        Run(QStringLiteral("App.UpdateForm.Actions.Show"));
        Report(row.result);
        ASSERT_EQ(LockState(), (Lock{false, true, true}));
        Service()->Drop();
        ASSERT_TRUE(SpinUntil([&] { return AppProperty("AppState") != QVariant(3); }, 60000));
        EXPECT_EQ(LockState(), (Lock{true, false, false}));
        EXPECT_EQ(AppProperty("IsAppLocked"), QVariant(false));
        EXPECT_EQ(Shown(), row.shown);
        Raise(QStringLiteral("App.UpdateForm.Controls.CloseButton.Events.Clicked"));
        EXPECT_FALSE(Shown());
    }
}

// Each button's answer as the service receives it, and what becomes of the window.
TEST_F(UpdateControllerTest, ButtonsAnswerTheServiceByState)
{
    Connect();
    struct Row
    {
        int state;
        QString event;
        QStringList sent;
        bool shownAfter;
    } rows[] = {
        {5, kQuestion + "YesButton.Events.Clicked", {"DownloadUpdate 0"}, true},
        {5, kQuestion + "NoButton.Events.Clicked", {"DownloadUpdate 1"}, false},
        {5, "App.UpdateForm.Controls.CloseButton.Events.Clicked", {"DownloadUpdate 1", "CancelUpdateOperation"}, false},
        {6, kQuestion + "YesButton.Events.Clicked", {"ProcessUpdateInstallUserConfirmation"}, true},
        {6, kQuestion + "NoButton.Events.Clicked", {"CancelUpdateOperation"}, false},
        {11, kQuestion + "YesButton.Events.Clicked", {"InstallFirmwareUpdate 0"}, true},
        {11, kQuestion + "NoButton.Events.Clicked", {"InstallFirmwareUpdate 1"}, false},
        {11, "App.Events.HideAllFormsRaised", {"InstallFirmwareUpdate 1", "CancelUpdateOperation"}, false},
        {9, kViews + "ProgressView.Controls.CancelButton.Events.Clicked", {"CancelUpdateOperation"}, true},
        {9, "App.UpdateForm.Controls.CloseButton.Events.Clicked", {"CancelUpdateOperation"}, true},
        {0, "App.UpdateForm.Events.BeforeHiding", {"CancelUpdateOperation"}, true},
        {7, kViews + "InformationalView.Controls.OkButton.Events.Clicked", {"CancelUpdateOperation"}, false},
        {7, "App.UpdateForm.Controls.CloseButton.Events.Clicked", {"CancelUpdateOperation"}, false},
        {7, "App.DetailedForm.Tabs.AboutTab.Controls.UpdateButton.Events.Clicked", {"CheckForUpdate"}, true},
    };
    int total = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event.toStdString() + " in " + std::to_string(row.state));
        Report(row.state);
        Run(QStringLiteral("App.UpdateForm.Actions.Show"));
        ASSERT_TRUE(Shown());
        Raise(row.event);
        total += row.sent.size();
        EXPECT_EQ(Answers(total).mid(total - row.sent.size()), row.sent);
        EXPECT_EQ(Shown(), row.shownAfter);
    }
    EXPECT_EQ(Answers(total).size(), total);
}

// Without a service the answers are dropped and the window still follows the tables.
TEST_F(UpdateControllerTest, WithoutTheServiceAnswersAreDroppedQuietly)
{
    ASSERT_FALSE(Connected());
    Report(5);
    Raise(kQuestion + "NoButton.Events.Clicked");
    EXPECT_FALSE(Shown());
    Raise("App.DetailedForm.Tabs.AboutTab.Controls.UpdateButton.Events.Clicked");
    EXPECT_EQ(Service(), nullptr);
}

// Firmware results 15 to 19 close at once in a session without the console.
TEST_F(UpdateControllerTest, FirmwareOutcomeHidesOutsideTheConsoleSession)
{
    LeaveTheConsole();
    for (int result : {15, 19}) {
        Report(result);
        EXPECT_EQ(FormUnit()->GetCurrentView(), QStringLiteral("InformationalView")) << result;
        EXPECT_FALSE(Shown()) << result;
    }
    Report(7);
    EXPECT_TRUE(Shown());
}

// Links open the modem's last known web interface; the tabs' update buttons follow "AppState";
// the progress properties reach the progress view; an unknown result is only reported.
TEST_F(UpdateControllerTest, LinksUpdateButtonsProgressAndUnknownResults)
{
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs.AboutTab.Actions")].AddChildUnit(
        new GuiUnits::GuiActionUnit(QStringLiteral("ShowUpdateButton"), log_.Unit("ShowUpdateButton")));
    SetAppProperty("WebGuiUrl", QStringLiteral("http://192.168.8.1/"));
    SetAppProperty("WebGuiUrl", QString());
    Raise(kQuestion + "TextLabel.Events.LinkClicked", {QStringLiteral("http://elsewhere.example/")});
    Raise(kViews + "InformationalView.Controls.TextLabel.Events.LinkClicked", {QStringLiteral("x")});
    SetAppProperty("AppState", 3);
    SetAppProperty("AppState", 1);
    EXPECT_EQ(Actions(),
        (QStringList{"OpenUrl http://192.168.8.1/", "OpenUrl http://192.168.8.1/", "ShowUpdateButton true",
            "ShowUpdateButton false"}));

    auto* progress =
        GuiUnits::GuiUnitsTree::Root()[kViews + "ProgressView"].GetUnitAs<Update::GuiUnits::UpdateProgressViewUnit>();
    SetUpdateProperty("DownloadUpdateProgress", 40);
    EXPECT_EQ(progress->GetProgress(), 40);
    SetUpdateProperty("FirmwareUpdateProgress", 70);
    EXPECT_EQ(progress->GetProgress(), 70);

    Report(7);
    Report(25);
    const QStringList reports = asserts_.Take();
    ASSERT_EQ(reports.size(), 1) << qPrintable(reports.join("\n---\n"));
    EXPECT_TRUE(reports[0].contains(QStringLiteral("GUI\\UpdateController("))) << qPrintable(reports[0]);
    EXPECT_TRUE(reports[0].endsWith(QStringLiteral("Unknown update result: 25"))) << qPrintable(reports[0]);
    EXPECT_EQ(FormUnit()->GetCurrentView(), QStringLiteral("InformationalView"));
}

// The installing animation runs every 100 ms only while 14 stands, not while screenshots are taken,
// and its timer goes with the controller.
TEST_F(UpdateControllerTest, InstallAnimationFollowsTheResultAndEndsWithTheController)
{
    Platform::Clock::UseSimulated(1000);
    Report(14);
    SaveInBothLanguages(Window(), QStringLiteral("firmware_installing"));
    EXPECT_EQ(AnimationFrame(), 0);
    Tick(100);
    EXPECT_TRUE(SpinUntil([] { return AnimationFrame() == 1; }));
    Tick(100);
    EXPECT_TRUE(SpinUntil([] { return AnimationFrame() == 2; }));
    Report(16);
    EXPECT_EQ(AnimationFrame(), 0);
    Tick(500);
    EXPECT_EQ(AnimationFrame(), 0);

    SetAppProperty("IsScreenshotting", true);
    Report(14);
    Tick(500);
    EXPECT_EQ(AnimationFrame(), 0);
    SetAppProperty("IsScreenshotting", false);

    // Running when the client shuts down: the tree goes, then the controller and its timer.
    Report(16);
    Report(14);
    GuiUnits::GuiUnitsTree::DeleteInstance();
    VozidApplicationTestAccess::UnloadPlugins();
    Tick(1000);
    GuiUnits::GuiUnitsTree::CreateInstance();
}

// The question in both languages, as the user sees it.
TEST_F(UpdateControllerTest, QuestionWindowScreenshots)
{
    Report(5);
    ASSERT_TRUE(Shown());
    SaveInBothLanguages(Window(), QStringLiteral("update_available"));
}

namespace {

// The client's main window as the application shows it: a VozidForm under "App.CompactForm".
class MainWindowStandIn : public GuiUnits::GuiFormUnit
{
public:
    MainWindowStandIn()
        : GuiFormUnit(QStringLiteral("CompactForm"))
    {
    }
    void Init() override
    {
        GuiFormUnit::Init();
        AddFormNodes(false);
    }
    void updateLocalization() override {}

protected:
    QWidget* CreateWidget() override
    {
        auto* form = new GUI::VozidForm(nullptr, QStringLiteral("App.CompactForm"), QString());
        form->setObjectName(QStringLiteral("MainWindowStandIn"));
        form->resize(330, 420);
        return form;
    }
};

const char kWmDisplay[] = "LNT_UPDATE_STACKING_DISPLAY";

// The X server's answer to xprop for a property of the root window, as numbers.
QStringList RootWindows(const char* property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QLatin1String(property)});
    if (!xprop.waitForFinished(ScaledWait(10000)))
        return {};
    const QString line = QString::fromLatin1(xprop.readAllStandardOutput());
    QStringList windows;
    QRegularExpressionMatchIterator found = QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(line);
    while (found.hasNext())
        windows << QString::number(found.next().captured(0).toULongLong(nullptr, 16));
    return windows;
}


}

// The firmware update's end brings the main window back with the result, which stays in front.
TEST_F(UpdateControllerTest, TheResultComesBackAboveTheMainWindow)
{
    auto* main = new MainWindowStandIn;
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(main);
    SetAppProperty("IsMainFormDetailed", false);
    const bool onX = !qEnvironmentVariableIsEmpty(kWmDisplay);
    // The windows as the window system has them now: the busy lock's window flags may make the
    // result's native window anew.
    auto id = [](QWidget* window) { return QString::number(window->windowHandle()->winId()); };
    auto managed = [](const QString& window) {
        QCoreApplication::processEvents();
        return RootWindows("_NET_CLIENT_LIST_STACKING").contains(window);
    };
    struct Row
    {
        int busy; // the result while the firmware is written: the main window is away
        int end;
        // The window system has let the main window go before it comes back; else the client
        // may not have heard of it yet, and still takes the window for exposed.
        bool away;
    } rows[] = {
        {22, 24, true}, // the external installer ran: the result window was away too
        {14, 16, true}, // the result window stayed up
        {14, 16, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.busy);
        SCOPED_TRACE(row.away);
        Run(QStringLiteral("App.CompactForm.Actions.Show"));
        QWidget* mainWindow = main->GetWidget();
        Report(row.busy);
        Run(QStringLiteral("App.CompactForm.Actions.Hide"));
        if (onX && row.away) {
            const QString away = id(mainWindow);
            EXPECT_TRUE(SpinUntil([&] { return !managed(away); }, ScaledWait(20000)));
        }
        Report(row.end);
        ASSERT_TRUE(mainWindow->isVisible());
        ASSERT_TRUE(Shown());
        EXPECT_EQ(FormUnit()->GetCurrentView(), QStringLiteral("InformationalView"));
        if (!onX)
            continue;
        // On a real X server with a window manager: once both are mapped the result is stacked
        // above the main window and is the active one.
        const QString result = id(Window());
        const QString below = id(mainWindow);
        auto stacked = [&] {
            const QStringList order = RootWindows("_NET_CLIENT_LIST_STACKING");
            return managed(below) && order.indexOf(result) > order.indexOf(below);
        };
        EXPECT_TRUE(SpinUntil(stacked, ScaledWait(20000)))
            << RootWindows("_NET_CLIENT_LIST_STACKING").join(' ').toStdString() << " result " << result.toStdString()
            << " main " << below.toStdString();
        EXPECT_TRUE(SpinUntil(
            [&] {
                QCoreApplication::processEvents();
                return RootWindows("_NET_ACTIVE_WINDOW").value(0) == result;
            },
            ScaledWait(20000)))
            << RootWindows("_NET_ACTIVE_WINDOW").join(' ').toStdString() << " result " << result.toStdString();
        Raise(QStringLiteral("App.UpdateForm.Controls.CloseButton.Events.Clicked"));
    }
}

// The case above again on Xvfb with a window manager (openbox): the program runs itself as a child
// on that display. Skipped where Xvfb, openbox or xprop is not installed, but for CI, which
// installs them (scripts/setup-deps): there the case fails instead of passing unrun.
TEST_F(UpdateControllerTest, TheResultStaysAboveTheMainWindowUnderAWindowManager)
{
    if (!qEnvironmentVariableIsEmpty(kWmDisplay))
        GTEST_SKIP() << "the child runs only its own case";
    XDESKTOP_INSTALLED_OR_SKIP();
    XDesktop desktop;
    ASSERT_TRUE(desktop.Up()) << desktop.Why().toStdString();
    const QString display = desktop.Display();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    CaseProcess child;
    environment.insert(QLatin1String(kWmDisplay), display);
    const QMap<QString, QString> onDisplay = XClientEnvironment(display);
    for (auto it = onDisplay.begin(); it != onDisplay.end(); ++it)
        environment.insert(it.key(), it.value());
    child.process.setProcessEnvironment(environment);
    child.process.setProcessChannelMode(QProcess::MergedChannels);
    child.process.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=UpdateControllerTest.TheResultComesBackAboveTheMainWindow")});
    ASSERT_TRUE(child.process.waitForFinished(ScaledWait(90000)));
    const QString output = QString::fromLocal8Bit(child.process.readAll());
    EXPECT_EQ(child.process.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
}
