/*
 * Drives forms, dialogs and labels with simulated window states, power events, mouse and key
 * events, and checks what they announce, where they move and what they paint. Most tests use
 * TestForm, whose log gathers signals and overridden hooks in the order they come, so a comparison
 * checks the order as well as the content. Window states and activations are waited for with
 * SpinUntil before anything that depends on them is checked. The window system back-end and the
 * DockManager are reached through static calls and outlive a single form, so tests that switch the
 * one or register with the other undo that at their end.
 */
#include "FormsTest.h"

#include "GUI/DialogForm.h"
#include "GUI/DockManager.h"
#include "GUI/Form.h"
#include "GUI/Label.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Platform/PowerMonitor.h"
#include "Screenshot.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <functional>

using Platform::WindowSystem;
using Tovik::GUI::DialogForm;
using Tovik::GUI::DockManager;
using Tovik::GUI::Form;
using Tovik::GUI::Label;

namespace {

// A form that writes its signals and hooks into a log.
class TestForm : public Form
{
public:
    TestForm()
        : Form(nullptr, QString(), QString())
    {
        // Without a receiver object the lambda runs directly inside the emitting call, so these
        // entries fall in their true place among those of the overrides below.
        connect(this, &Form::beforeHiding, [this] { log.append(QStringLiteral("beforeHiding")); });
        connect(this, &Form::beforeMinimizing, [this] { log.append(QStringLiteral("beforeMinimizing")); });
        connect(this, &Form::beforeRestoring, [this] { log.append(QStringLiteral("beforeRestoring")); });
        connect(this, &Form::beforeClosing, [this] { log.append(QStringLiteral("beforeClosing")); });
        connect(this, &Form::beforeShowing, [this] { log.append(QStringLiteral("beforeShowing")); });
    }

    using Form::setBackground;

    // Entries in order of arrival. Tests clear it after their set-up, because show() writes to it
    // too.
    QStringList log;

protected:
    void displayChanged() override
    {
        // Logged before the base class acts, so that whatever the base call sets off comes later
        // in the log.
        log.append(QStringLiteral("displayChanged"));
        Form::displayChanged();
    }
    // Only logs; the base version is not called.
    void beforePowerSuspend() override { log.append(QStringLiteral("beforePowerSuspend")); }
    // Qt also sends a hide event when a window is minimised, while isVisible() stays true. That is
    // why the minimise rows below expect "hide" together with a visible form.
    void hideEvent(QHideEvent* event) override
    {
        log.append(QStringLiteral("hide"));
        Form::hideEvent(event);
    }
};

}

// What reaches a form from the window system, and what the form makes of it: it never closes or
// hides itself, it announces minimise and restore, and it redraws itself after a wake-up.
TEST_F(FormsTest, FormAnswersTheWindowSystemsCommands)
{
    // One row of the table. prepare may be null and runs before the log is cleared; act is the
    // step under test; the last three fields are what must hold right after it.
    struct Case
    {
        const char* name;
        std::function<void(TestForm&)> prepare;
        std::function<void(TestForm&)> act;
        QStringList log;
        bool visible;
        bool minimized;
    };
    // Changes the state from the window system's side and waits until the widget has taken it
    // over. ASSERT_TRUE needs a function without a return value, and a failure leaves only this
    // lambda.
    const auto minimize = [](TestForm& form) {
        WindowSystem::SimulateWindowState(form.windowHandle(), Qt::WindowMinimized);
        ASSERT_TRUE(SpinUntil([&] { return form.isMinimized(); }));
    };
    const auto restore = [](TestForm& form) {
        WindowSystem::SimulateWindowState(form.windowHandle(), Qt::WindowNoState);
        ASSERT_TRUE(SpinUntil([&] { return !form.isMinimized(); }));
    };
    // The first two rows differ on purpose: a request from the window system is answered with
    // false and merely announces beforeHiding, while close() in code goes through, announces
    // beforeClosing and hides the form. Likewise showMinimized() logs no beforeMinimizing, which
    // belongs to a minimise that comes from outside. A resume hides a visible form and shows it
    // again, hence "hide" then "beforeShowing", but leaves a minimised one as it is.
    const Case cases[] = {
        {"close request (the window manager's close, Alt+F4)", nullptr,
            [](TestForm& form) { EXPECT_FALSE(WindowSystem::SimulateCloseRequest(form.windowHandle())); },
            {"beforeHiding"}, true, false},
        {"close by code", nullptr, [](TestForm& form) { EXPECT_TRUE(form.close()); }, {"beforeClosing", "hide"}, false,
            false},
        {"hideForm", nullptr, [](TestForm& form) { form.hideForm(); }, {"beforeHiding"}, true, false},
        {"minimised by the window manager", nullptr, minimize, {"hide", "beforeMinimizing"}, true, true},
        {"restored by the window manager", minimize, restore, {"beforeShowing", "beforeRestoring"}, true, false},
        {"minimised by code", nullptr, [](TestForm& form) { form.showMinimized(); }, {"hide"}, true, true},
        {"display change", nullptr,
            [](TestForm&) {
                // SetUp runs once for the whole test, so the rows after this one still run on the
                // 1280 × 1024 screen.
                WindowSystem::SetSimulatedScreens({{QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024)}});
            },
            {"displayChanged"}, true, false},
        {"suspend", nullptr, [](TestForm&) { WindowSystem::SimulatePowerEvent(Platform::PowerEventType::Suspend); },
            {"beforePowerSuspend"}, true, false},
        {"resume", nullptr,
            [](TestForm&) { WindowSystem::SimulatePowerEvent(Platform::PowerEventType::ResumeSuspend); },
            {"hide", "beforeShowing"}, true, false},
        {"automatic resume of a minimised form", minimize,
            [](TestForm&) { WindowSystem::SimulatePowerEvent(Platform::PowerEventType::ResumeAutomatic); }, {}, true,
            true},
        {"unknown power event", nullptr, [](TestForm&) { WindowSystem::SimulatePowerEvent(10); }, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each row, so that no state or log entry passes from one row to the next.
        TestForm form;
        form.resize(200, 100);
        form.show();
        if (c.prepare)
            c.prepare(form);
        // Drops what show() and prepare wrote. Otherwise the restore row would begin with the
        // "hide" and "beforeMinimizing" of its own preparation.
        form.log.clear();
        c.act(form);
        EXPECT_EQ(QStringList(c.log), form.log);
        EXPECT_EQ(c.visible, form.isVisible());
        EXPECT_EQ(c.minimized, form.isMinimized());
    }
}

TEST_F(FormsTest, ResumeLeavesAFormInsideAMinimisedWindowAlone)
{
    QWidget outer;
    outer.show();
    TestForm form;
    // Passing the form's own flags keeps it a window; setParent() with the parent alone would
    // clear the window type. Reparenting also hides a widget, so show() has to follow.
    form.setParent(&outer, form.windowFlags());
    form.show();
    outer.showMinimized();
    form.log.clear();
    WindowSystem::SimulatePowerEvent(Platform::PowerEventType::ResumeCritical);
    // A visible form would have logged "hide" and "beforeShowing" here. The form itself is not
    // minimised, only its parent, so the parent's state must count as well.
    EXPECT_EQ(QStringList(), form.log);
}

TEST_F(FormsTest, TopmostKeepsTheWindowAboveOthersWithoutItsMinimiseBox)
{
    TestForm form;
    form.setTopmost(true);
    // The form is never shown, so its native window has to exist by the time setTopmost() returns.
    EXPECT_TRUE(form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form.windowHandle()->flags().testFlag(Qt::WindowMinimizeButtonHint));
    form.setTopmost(false);
    EXPECT_FALSE(form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.windowHandle()->flags().testFlag(Qt::WindowMinimizeButtonHint));
    // The widget keeps its own copy of the flags, from which Qt sets up the native window if it is
    // made again, so both copies have to be cleared.
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(FormsTest, InactiveBackgroundMovesEveryVisiblePixelByTheColourDifference)
{
    // Three pixels for three cases: an opaque one near both ends of the range, a fully transparent
    // one and a half-transparent one.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(250, 5, 40, 255));
    image.setPixel(1, 0, qRgba(10, 20, 30, 0));
    image.setPixel(2, 0, qRgba(100, 100, 100, 128));
    const QPixmap picture = QPixmap::fromImage(image);

    TestForm form;
    // Equal colours give a difference of zero, so the picture must come back unchanged.
    form.setBackground(picture, QColor(100, 100, 100), QColor(100, 100, 100));
    EXPECT_EQ(picture.toImage(), form.inactiveBackground().toImage());

    // The difference is (120 - 100, 90 - 100, 100 - 100) = (20, -10, 0). For the first pixel 250 +
    // 20 = 270 is held at 255 and 5 - 10 = -5 at 0, while blue stays 40; without the limits the
    // channels would wrap round.
    form.setBackground(picture, QColor(100, 100, 100), QColor(120, 90, 100));
    const QImage inactive = form.inactiveBackground().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qRgba(255, 0, 40, 255), inactive.pixel(0, 0));
    // Only alpha is compared, as the colour of a fully transparent pixel shows nowhere and need
    // not survive the pixmap.
    EXPECT_EQ(0, qAlpha(inactive.pixel(1, 0)));
    EXPECT_EQ(128, qAlpha(inactive.pixel(2, 0)));
    // Expected are 100 + 20 and 100 - 10. Pixmaps with alpha are commonly stored with the colour
    // multiplied by it, which rounds at alpha 128, so a deviation of 1 is allowed.
    EXPECT_NEAR(120, qRed(inactive.pixel(2, 0)), 1);
    EXPECT_NEAR(90, qGreen(inactive.pixel(2, 0)), 1);
}

TEST_F(FormsTest, FormPaintsItsActiveOrInactiveBackground)
{
    TestForm form;
    const QColor active(40, 90, 160);
    // The picture is exactly as large as the form, so point (120, 10) used below lies inside the 3
    // px frame and above the label, which starts at y = 40: it shows nothing but the fill. The
    // difference between the two colours is (50, 0, -70), which turns the fill (40, 90, 160) into
    // (90, 90, 90).
    form.setBackground(FramedPixmap(QSize(240, 120), active, QColor(250, 250, 250), 3), active, QColor(90, 90, 90));
    form.resize(240, 120);
    auto* label = new Label(&form);
    label->setText(QStringLiteral("<b>Lunetra Internet</b>"));
    label->setStyleSheet(QStringLiteral("color: white"));
    label->setGeometry(20, 40, 200, 30);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(SpinUntil([&] { return form.isActiveWindow(); }));
    const QImage shownActive = form.grab().toImage();
    // The alpha bits are set by hand because QColor::rgb() always carries alpha 255, whatever the
    // format of the grabbed image.
    EXPECT_EQ(active.rgb(), shownActive.pixel(120, 10) | 0xFF000000u);
    EXPECT_FALSE(SaveScreenshot(&form, QStringLiteral("form-active")).isEmpty());

    // The form loses its activation only when another window takes it.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(SpinUntil([&] { return !form.isActiveWindow(); }));
    const QImage shownInactive = form.grab().toImage();
    EXPECT_EQ(QColor(90, 90, 90).rgb(), shownInactive.pixel(120, 10) | 0xFF000000u);
    EXPECT_FALSE(SaveScreenshot(&form, QStringLiteral("form-inactive")).isEmpty());

    // What the window system holds of the form follows too, not only a fresh drawing: a form that
    // kept its old colour where no child happened to repaint showed bands of the other one.
    auto held = [&form] {
        return form.screen()->grabWindow(form.winId()).toImage().pixel(120, 10) | 0xFF000000u;
    };
    EXPECT_TRUE(SpinUntil([&] { return held() == QColor(90, 90, 90).rgb(); }, 10000)) << std::hex << held();
    QApplication::setActiveWindow(&form);
    EXPECT_TRUE(SpinUntil([&] { return held() == active.rgb(); }, 10000)) << std::hex << held();
}

TEST_F(FormsTest, DraggedFormSnapsToAnotherRegisteredFormButADialogNever)
{
    TestForm anchor;
    // Covers x from 400 to 599, so its right edge is 599.
    anchor.setGeometry(400, 300, 200, 150);
    anchor.show();
    DockManager::GetInstance()->RegisterWindow(&anchor);

    TestForm moving;
    moving.setGeometry(700, 320, 100, 80);
    moving.show();
    DockManager::GetInstance()->RegisterWindow(&moving);
    // Grabbed at (10, 10) and dropped so that its left edge lies 15 px right of the anchor's.
    SendMouse(&moving, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    // Built by hand, because SendMouse takes the screen position from where the widget is now,
    // which would give (710, 330) and no movement. The pointer at x = 624 less the grab offset of
    // 10 puts the left edge at 614.
    QMouseEvent move(
        QEvent::MouseMove, QPoint(10, 10), QPoint(599 + 15 + 10, 330), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&moving, &move);
    SendMouse(&moving, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton);
    // Snapped from 614 to 601, which leaves column 600 free beside the anchor. The height stays at
    // 330 - 10 = 320.
    EXPECT_EQ(QPoint(601, 320), moving.pos());

    // A right-button drag and a move after the release do nothing.
    SendMouse(&moving, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    // The event claims that the left button is held, though no left press came before it. The form
    // must go by the press it saw itself, not by the buttons named in the move.
    QMouseEvent stray(
        QEvent::MouseMove, QPoint(10, 10), QPoint(900, 900), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&moving, &stray);
    EXPECT_EQ(QPoint(601, 320), moving.pos());

    // The same place and the same drag while the anchor is still registered, so the plain result
    // 624 - 10 = 614 shows that the dialog does not snap.
    DialogForm dialog(nullptr, QString(), QString());
    dialog.setGeometry(700, 320, 100, 80);
    dialog.show();
    SendMouse(&dialog, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    QMouseEvent dialogMove(
        QEvent::MouseMove, QPoint(10, 10), QPoint(599 + 15 + 10, 330), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &dialogMove);
    EXPECT_EQ(QPoint(614, 320), dialog.pos());

    // Both forms are locals and have to leave the shared manager before they are destroyed.
    DockManager::GetInstance()->UnregisterWindow(&anchor);
    DockManager::GetInstance()->UnregisterWindow(&moving);
}

TEST_F(FormsTest, DialogWithRejectionDisabledStaysOpenOnEscapeAndCloseRequests)
{
    DialogForm dialog(nullptr, QString(), QString());
    dialog.setRejectDisabled(true);
    // open() returns at once, unlike exec(), so the test can go on sending keys to the modal
    // dialog.
    dialog.open();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(WindowSystem::SimulateCloseRequest(dialog.windowHandle()));
    EXPECT_TRUE(dialog.isVisible());

    // The same key closes the dialog now, which shows that the switch and not a lost key event
    // kept it open before.
    dialog.setRejectDisabled(false);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(QDialog::Rejected, dialog.result());
}

// Labels let a drag through to their window, except from a link or while selectable.
TEST_F(FormsTest, FormIsDraggedByItsLabelsPlainText)
{
    // prepare may be null and puts the label into the state in which the press finds it; moves
    // tells whether the drag must reach the form.
    struct Case
    {
        const char* name;
        std::function<void(Label&)> prepare;
        bool moves;
    };
    const Case cases[] = {
        {"plain text", nullptr, true},
        {"press on a link",
            [](Label& label) { QMetaObject::invokeMethod(&label, "linkHovered", Q_ARG(QString, "details")); }, false},
        {"link left again before the press",
            [](Label& label) {
                // Calling the signal by name stands for the pointer moving over a link, so the
                // test needs no knowledge of where the link text lies. An empty string means that
                // the link was left.
                QMetaObject::invokeMethod(&label, "linkHovered", Q_ARG(QString, "details"));
                QMetaObject::invokeMethod(&label, "linkHovered", Q_ARG(QString, QString()));
            },
            true},
        {"selectable", [](Label& label) { label.setSelectable(true); }, false},
        {"selectable turned off",
            [](Label& label) {
                label.setSelectable(true);
                label.setSelectable(false);
            },
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestForm form;
        form.setGeometry(100, 100, 300, 100);
        auto* label = new Label(&form);
        label->setText(QStringLiteral("Signal <a href=\"details\">details</a>"));
        label->setGeometry(10, 10, 200, 30);
        form.show();
        if (c.prepare)
            c.prepare(*label);
        SendMouse(label, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
        // The screen position is given by hand, far from the press at the label's (5, 5), so that
        // a drag let through must move the form.
        QMouseEvent move(
            QEvent::MouseMove, QPoint(5, 5), QPoint(400, 400), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &move);
        SendMouse(label, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton);
        // Only whether the form left (100, 100) counts, not where it ends; the position is printed
        // on failure.
        EXPECT_EQ(c.moves, form.pos() != QPoint(100, 100)) << form.pos().x() << "," << form.pos().y();
    }
}

TEST_F(FormsTest, PressOnALinkHoldsTheMouseOnlyUntilItsRelease)
{
    TestForm form;
    form.setGeometry(100, 100, 300, 100);
    auto* label = new Label(&form);
    label->setGeometry(10, 10, 200, 30);
    form.show();
    QMetaObject::invokeMethod(label, "linkHovered", Q_ARG(QString, "details"));
    SendMouse(label, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    SendMouse(label, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton);
    QMetaObject::invokeMethod(label, "linkHovered", Q_ARG(QString, QString()));
    // The second press falls on plain text. Had the label kept its hold on the mouse from the
    // first one, this drag would not reach the form and it would stay at (100, 100).
    SendMouse(label, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, QPoint(5, 5), QPoint(300, 300), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &move);
    EXPECT_NE(QPoint(100, 100), form.pos());
}

TEST_F(FormsTest, MoveToScreenCenterUsesTheAvailableAreaOfTheFormsScreen)
{
    WindowSystem::SetSimulatedScreens({{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
        {QRect(1920, 0, 1280, 1024), QRect(1920, 24, 1280, 1000)}});
    TestForm form;
    // Lies on the second screen, which makes that one the form's screen.
    form.setGeometry(2000, 100, 200, 100);
    form.moveToScreenCenter();
    // The centre of the available area less half the form: x = 1920 + 640 - 100 = 2460, y = 24 +
    // 500 - 50 = 474. The full screen area would give y = 512 - 50 = 462.
    EXPECT_EQ(QPoint(1920 + 640 - 100, 24 + 500 - 50), form.pos());
}

TEST_F(FormsTest, WindowsRunTheirAcceleratorsAndConsumeTheKey)
{
    Tovik::GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(
        new Tovik::GuiUnits::GuiActionUnit(QStringLiteral("Handler"), log_.Unit(QStringLiteral("Handler"))));
    Form form(nullptr, QStringLiteral("App.MainForm"), QStringLiteral("main"));
    DialogForm dialog(nullptr, QStringLiteral("App.Dialog"), QString());
    // The casts give the list one common type, since a Form and a DialogForm pointer would not
    // deduce to the same one.
    for (Tovik::Acceleratorable* window :
        {static_cast<Tovik::Acceleratorable*>(&form), static_cast<Tovik::Acceleratorable*>(&dialog)})
        window->SetAccelerator(Tovik::AcceleratorTable::VK_F8, Qt::NoModifier, QStringLiteral("App.Handler"));
    for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&dialog)}) {
        // Qt sends ShortcutOverride ahead of the key press itself, so a key can be claimed at this
        // point.
        QKeyEvent bound(QEvent::ShortcutOverride, Qt::Key_F8, Qt::NoModifier);
        EXPECT_TRUE(QCoreApplication::sendEvent(window, &bound));
        QKeyEvent unbound(QEvent::ShortcutOverride, Qt::Key_F9, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &unbound);
    }
    // One call for each window and none for F9. The handler receives the two strings its window
    // was constructed with, which is how it can tell the callers apart.
    EXPECT_EQ(
        (QList<CallLog::Call>{{QStringLiteral("Handler"), {QStringLiteral("App.MainForm"), QStringLiteral("main")}},
            {QStringLiteral("Handler"), {QStringLiteral("App.Dialog"), QString()}}}),
        log_.Calls());
}

TEST_F(FormsTest, EachActivationIsAnnouncedFirst)
{
    TestForm form;
    // In place before the first show(), so an activation brought about by show() would be counted
    // too.
    QSignalSpy activating(&form, &Form::beforeActivating);
    form.show();
    QWidget other;
    other.show();
    // Two rounds, to show that the signal comes each time and not just at the first activation.
    // The other window must take over in between, or the second call would change nothing.
    for (int round = 0; round < 2; ++round) {
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(SpinUntil([&] { return form.isActiveWindow(); }));
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(SpinUntil([&] { return !form.isActiveWindow(); }));
    }
    EXPECT_EQ(2, activating.count());
}

// The machine's back-end reads the toolkit's screens and takes no simulated commands.
TEST_F(FormsTest, MachineBackEndFollowsTheToolkitsScreens)
{
    WindowSystem::UseMachine();
    EXPECT_FALSE(WindowSystem::IsSimulated());
    const QList<Platform::ScreenArea> screens = WindowSystem::Screens();
    // Must hold before first() is called below, which needs a list that is not empty.
    ASSERT_EQ(QGuiApplication::screens().size(), screens.size());
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), screens.first().geometry);
    EXPECT_FALSE(WindowSystem::SetSimulatedScreens({}));
    EXPECT_FALSE(WindowSystem::SimulatePowerEvent(Platform::PowerEventType::Suspend));
    TestForm form;
    form.show();
    form.log.clear();
    // The command is refused and does not reach the form, so the log stays empty. The false alone
    // would not show this, as the simulated back-end also returns false when a form declines to
    // close.
    EXPECT_FALSE(WindowSystem::SimulateCloseRequest(form.windowHandle()));
    EXPECT_EQ(QStringList(), form.log);
    // The choice of back-end is static and would otherwise outlast this test.
    WindowSystem::UseSimulated();
}
