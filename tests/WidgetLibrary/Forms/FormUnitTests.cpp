/*
 * Checks how a form unit in the units tree makes, shows, hides, minimises and resizes its window,
 * and how it runs it as a modal dialog. Place puts a TestFormUnit under "App" and hangs logging
 * actions on its Created and Closed events; after that, Run executes the unit's actions by path
 * and Property reads the state the unit publishes, so Place has to come first. Tests compare three
 * things that must agree: the real window, the published properties and the logged events. The
 * last test works without a unit and calls the static effect functions directly.
 */
#include "FormsTest.h"

#include "GUI/DialogForm.h"
#include "GUI/Form.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiFormUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

#include <QGraphicsColorizeEffect>
#include <QTest>
#include <QTimer>
#include <QWindow>

using Platform::WindowSystem;
using Tovik::GUI::DialogForm;
using Tovik::GUI::Form;
using Tovik::GuiUnits::Executable;
using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiFormUnit;
using Tovik::GuiUnits::GuiPropertiesUnit;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

// A form unit whose window is a Form or a DialogForm, placed at "App.TestForm".
class TestFormUnit : public GuiFormUnit
{
public:
    TestFormUnit(bool dialog, bool resizable)
        : GuiFormUnit(QStringLiteral("TestForm"))
        , dialog_(dialog)
        , resizable_(resizable)
    {
    }

    // With resizable_ false the Resize action has no effect and no Width is published.
    void Init() override { AddFormNodes(resizable_); }
    void updateLocalization() override { }

    using GuiFormUnit::ApplyEffects;
    using GuiFormUnit::DisableReject;
    using GuiFormUnit::RestoreEffects;

protected:
    // The window is made on demand and not with the unit. The modal test casts it to QDialog, so
    // it needs a unit placed with dialog set to true.
    QWidget* CreateWidget() override
    {
        if (dialog_)
            return new DialogForm(nullptr, QString(), QString());
        return new Form(nullptr, QString(), QString());
    }

private:
    bool dialog_;
    bool resizable_;
};

class FormUnitTest : public FormsTest
{
protected:
    // The unit goes in first, because the two event paths lie beneath it.
    TestFormUnit* Place(bool dialog, bool resizable = false)
    {
        auto* unit = new TestFormUnit(dialog, resizable);
        GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(unit);
        GuiUnitsTree::Root()[QStringLiteral("App.TestForm.Events.Created")].AddChildUnit(
            new GuiActionUnit(QStringLiteral("Log"), log_.Unit(QStringLiteral("Created"))));
        GuiUnitsTree::Root()[QStringLiteral("App.TestForm.Events.Closed")].AddChildUnit(
            new GuiActionUnit(QStringLiteral("Log"), log_.Unit(QStringLiteral("Closed"))));
        return unit;
    }
    // Takes the bare action name: "Hide" runs "App.TestForm.Actions.Hide". The result matters for
    // ShowModal, which hands back the dialog's result code.
    static QVariant Run(const QString& action, const QList<QVariant>& args = {})
    {
        return Executable::ExecuteVariant(QStringLiteral("App.TestForm.Actions.") + action, args);
    }
    // Gives an invalid QVariant when there is no properties unit at the path. Tests use isValid()
    // to tell a value never set from one that is false or 0.
    static QVariant Property(const QString& name)
    {
        auto* properties =
            GuiUnitsTree::Root()[QStringLiteral("App.TestForm.Properties")].GetUnitAs<GuiPropertiesUnit>();
        return properties == nullptr ? QVariant() : properties->GetPropertyVariant(name);
    }
};

}

TEST_F(FormUnitTest, ShowMakesTheWindowOnceAndMirrorsItsState)
{
    TestFormUnit* unit = Place(false);
    // Before the first Show the property has no value at all, not false.
    EXPECT_FALSE(Property(QStringLiteral("IsOpen")).isValid());
    Run(QStringLiteral("Show"));
    ASSERT_TRUE(unit->IsWidgetCreated());
    EXPECT_TRUE(unit->GetWidget()->isVisible());
    EXPECT_EQ(QVariant(true), Property(QStringLiteral("IsOpen")));
    EXPECT_EQ(QVariant(true), Property(QStringLiteral("IsVisible")));
    Run(QStringLiteral("Show"));
    // The second Show reuses the window, so there is still a single Created.
    EXPECT_EQ(QStringList{QStringLiteral("Created")}, log_.Names());

    Run(QStringLiteral("Hide"));
    EXPECT_FALSE(unit->GetWidget()->isVisible());
    EXPECT_EQ(QVariant(false), Property(QStringLiteral("IsOpen")));
    EXPECT_EQ(QVariant(false), Property(QStringLiteral("IsVisible")));
    // Hide reports Closed although the window object lives on and can still be asked for its
    // state.
    EXPECT_EQ((QStringList{QStringLiteral("Created"), QStringLiteral("Closed")}), log_.Names());

    // A window destroyed by its owner is made anew by the next Show.
    delete unit->GetWidget();
    Run(QStringLiteral("Show"));
    // The log was not cleared: one Created from the first Show and one from this.
    EXPECT_EQ(2, log_.Names().count(QStringLiteral("Created")));
}

TEST_F(FormUnitTest, ShowBringsAMinimisedWindowBackInItsFormerState)
{
    TestFormUnit* unit = Place(false);
    Run(QStringLiteral("Show"));
    QWidget* window = unit->GetWidget();
    window->showMaximized();
    Run(QStringLiteral("Minimize"));
    ASSERT_TRUE(window->isMinimized());
    Run(QStringLiteral("Show"));
    EXPECT_FALSE(window->isMinimized());
    // Qt keeps minimised and maximised as separate state flags. Show has to take away only the
    // first; a plain showNormal() would lose the second.
    EXPECT_TRUE(window->isMaximized());
}

// A window minimised by code and restored by the desktop counts as minimised here until the window
// system's notice of the restore is taken: minimised again in between (by its button, Escape
// without a notification area), it goes down all the same, and stays down once the notice comes.
TEST_F(FormUnitTest, MinimizeOfAWindowTheDesktopRestoredBeforeItsNoticeCame)
{
    TestFormUnit* unit = Place(false);
    Run(QStringLiteral("Show"));
    QWidget* window = unit->GetWidget();
    Run(QStringLiteral("Minimize"));
    // Waits for the native window and then empties the queue, so that no notice of this first
    // minimise is left to be mistaken for the later ones.
    ASSERT_TRUE(SpinUntil([&] { return window->windowHandle()->windowStates() & Qt::WindowMinimized; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isMinimized());

    // The desktop brings it back; its notice waits in the queue.
    ASSERT_TRUE(WindowSystem::SimulateWindowState(window->windowHandle(), Qt::WindowNoState));
    ASSERT_TRUE(window->isMinimized()) << "the notice came at once: the state is not stale";
    Run(QStringLiteral("Minimize"));
    // Several passes, so that the waiting notice and whatever it sets off in turn are all
    // delivered before the state is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(window->isMinimized());
    // The widget and its native window each hold a state, and the two could differ here, so both
    // are checked.
    EXPECT_TRUE(window->windowHandle()->windowStates() & Qt::WindowMinimized);
}

// The window system's close (also Alt+F4) only asks; the unit hides the form.
TEST_F(FormUnitTest, CloseRequestHidesTheFormThroughTheUnit)
{
    TestFormUnit* unit = Place(false);
    Run(QStringLiteral("Show"));
    // Removes the Created entry, so that Closed must be the only one below.
    log_.Clear();
    // The answer is false because the form does not close itself; it is hidden all the same by the
    // time the call returns.
    EXPECT_FALSE(WindowSystem::SimulateCloseRequest(unit->GetWidget()->windowHandle()));
    EXPECT_FALSE(unit->GetWidget()->isVisible());
    EXPECT_EQ(QVariant(false), Property(QStringLiteral("IsOpen")));
    EXPECT_EQ(QVariant(false), Property(QStringLiteral("IsVisible")));
    EXPECT_EQ(QStringList{QStringLiteral("Closed")}, log_.Names());
}

TEST_F(FormUnitTest, HideAndMinimizeOfAWindowNeverMade)
{
    TestFormUnit* unit = Place(false);
    Run(QStringLiteral("Hide"));
    Run(QStringLiteral("Minimize"));
    // None of the three calls may make a window just to act on it. As nothing was open, no Closed
    // is reported and IsOpen stays without a value.
    unit->DisableReject(true);
    EXPECT_FALSE(unit->IsWidgetCreated());
    EXPECT_FALSE(Property(QStringLiteral("IsOpen")).isValid());
    EXPECT_EQ(QStringList(), log_.Names());
}

TEST_F(FormUnitTest, ResizeStoresTheSizeAndAppliesItWhenTheWindowIsMade)
{
    TestFormUnit* unit = Place(false, true);
    Run(QStringLiteral("Resize"), {400, 300});
    // The size is only kept for now; the next Show applies it to the new window.
    EXPECT_FALSE(unit->IsWidgetCreated());
    Run(QStringLiteral("Show"));
    EXPECT_EQ(QSize(400, 300), unit->GetWidget()->size());

    // A width of 0 is stored like any other value, but the window keeps 400 × 300. The valid
    // height of 500 is not applied on its own either.
    Run(QStringLiteral("Resize"), {0, 500});
    EXPECT_EQ(QVariant(0), Property(QStringLiteral("Width")));
    EXPECT_EQ(QVariant(500), Property(QStringLiteral("Height")));
    EXPECT_EQ(QSize(400, 300), unit->GetWidget()->size());
}

TEST_F(FormUnitTest, ResizeOfAUnitMadeNotResizableDoesNothing)
{
    TestFormUnit* unit = Place(false, false);
    Run(QStringLiteral("Show"));
    const QSize before = unit->GetWidget()->size();
    Run(QStringLiteral("Resize"), {400, 300});
    // The call is dropped as a whole: the size is not even stored for later.
    EXPECT_FALSE(Property(QStringLiteral("Width")).isValid());
    EXPECT_EQ(before, unit->GetWidget()->size());
}

TEST_F(FormUnitTest, ShowModalReturnsTheDialogsResult)
{
    // during runs inside the dialog's own event loop and has to end it, or ShowModal would not
    // return.
    struct Case
    {
        const char* name;
        std::function<void(TestFormUnit*)> during;
        int result;
    };
    // Accepting gives QDialog::Accepted, which is 1; hiding through the unit gives 0, the value of
    // QDialog::Rejected.
    const Case cases[] = {
        {"accepted", [](TestFormUnit* unit) { static_cast<QDialog*>(unit->GetWidget())->accept(); }, 1},
        {"hidden through the unit's action", [](TestFormUnit*) { Run(QStringLiteral("Hide")); }, 0},
        {"Escape with rejection disabled, then hidden",
            [](TestFormUnit* unit) {
                // Disabling rejection holds back Escape only. Hide must still end the modal loop.
                unit->DisableReject(true);
                QTest::keyClick(unit->GetWidget(), Qt::Key_Escape);
                EXPECT_TRUE(unit->GetWidget()->isVisible());
                Run(QStringLiteral("Hide"));
            },
            0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with a new tree, since Place would otherwise add a second unit at the
        // same path.
        if (GuiUnitsTree::GetInstance() != nullptr)
            GuiUnitsTree::DeleteInstance();
        GuiUnitsTree::CreateInstance();
        TestFormUnit* unit = Place(true);
        bool openDuringRun = false;
        // Queued before ShowModal blocks, so it fires once the modal loop runs. The captured
        // locals are still alive then, as ShowModal returns only after the dialog has been ended
        // from here.
        QTimer::singleShot(0, [&] {
            openDuringRun = Property(QStringLiteral("IsOpen")).toBool();
            c.during(unit);
        });
        EXPECT_EQ(QVariant(c.result), Run(QStringLiteral("ShowModal")));
        // Also proves that the timer ran while the dialog was open, since the flag starts as
        // false.
        EXPECT_TRUE(openDuringRun);
        EXPECT_FALSE(unit->GetWidget()->isVisible());
        EXPECT_EQ(QVariant(false), Property(QStringLiteral("IsOpen")));
    }
}

// A second modal dialog on top of the first tints again and gives back the first tint, not an
// effect object that was deleted when the second one was installed.
TEST_F(FormUnitTest, NestedEffectsAreRestoredInTurn)
{
    Form first(nullptr, QString(), QString());
    Form second(nullptr, QString(), QString());
    DialogForm dialog(nullptr, QString(), QString());
    // On the heap so that it can be deleted between applying and restoring; the restore must cope
    // with a form that is gone.
    auto* destroyed = new Form(nullptr, QString(), QString());

    const TestFormUnit::EffectsMap outer = TestFormUnit::ApplyEffects(QColor(Qt::red), 0.5);
    // Plain forms are tinted, dialogs are not.
    EXPECT_EQ(nullptr, dialog.graphicsEffect());
    const TestFormUnit::EffectsMap inner = TestFormUnit::ApplyEffects(QColor(Qt::blue), 0.8);
    delete destroyed;

    // The inner map goes first, as it describes the state in which the outer tint was in place.
    TestFormUnit::RestoreEffects(inner);
    for (Form* form : {&first, &second}) {
        // Qt deletes a widget's effect when another is installed, so the red tint has to be an
        // effect made anew with the same colour and strength.
        auto* effect = qobject_cast<QGraphicsColorizeEffect*>(form->graphicsEffect());
        ASSERT_NE(nullptr, effect);
        EXPECT_EQ(QColor(Qt::red), effect->color());
        EXPECT_DOUBLE_EQ(0.5, effect->strength());
    }
    TestFormUnit::RestoreEffects(outer);
    // Before the outer tint the forms had no effect, so none may remain.
    EXPECT_EQ(nullptr, first.graphicsEffect());
    EXPECT_EQ(nullptr, second.graphicsEffect());
}
