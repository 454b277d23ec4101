/*
 * Checks how DockManager snaps a dragged window to other windows and to the screen edges. TryDock
 * takes the proposed rectangle, moves it in place and returns whether it docked, and only for a
 * registered window. The manager is reached through GetInstance() and outlives the forms, so the
 * tests unregister the forms they registered. A table supplies the screens and positions; a second
 * test covers registration and destroyed forms.
 */
#include "FormsTest.h"

#include "GUI/DockManager.h"
#include "GUI/Form.h"

#include <memory>

using Platform::ScreenArea;
using Platform::WindowSystem;
using Tovik::GUI::DockManager;
using Tovik::GUI::Form;

namespace {

// The first rectangle is the whole screen, the second the part left free by panels: here the
// bottom 40 pixels are taken.
const QList<ScreenArea> kOneScreen = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};
// A panel along the left edge of the screen.
const QList<ScreenArea> kLeftPanel = {{QRect(0, 0, 1920, 1080), QRect(40, 0, 1880, 1080)}};
// The second screen starts at x = 1920, where the first ends, and is smaller.
const QList<ScreenArea> kTwoScreens = {
    {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)}, {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}};

enum OTHER
{
    OTHER_None,
    OTHER_Visible,
    OTHER_Hidden
};

struct DockCase
{
    const char* name;
    QList<ScreenArea> screens;
    OTHER other;
    QRect otherGeometry;
    QPoint proposed; // top-left of a 100 × 80 window
    // True does not imply a move: a snap that is undone still counts as docked.
    bool docked;
    QPoint result;
};

}

// The dragged window is 100 × 80; the other registered window, where there is one, 200 × 150.
TEST_F(FormsTest, TryDockSnapsToWindowsAndScreenEdges)
{
    // Qt's right() is left + width - 1, so distances run from the last pixel, and a docked window
    // lands 2 pixels beyond it. At x = 619 the gap is 619 - 599 = 20 and it docks at 601; at 620
    // the gap is 21 and it stays. Screen edges are stricter: 19 docks, 20 does not.
    const QRect b(400, 300, 200, 150); // right() 599, bottom() 449
    // In the last case the other's right() is -115. Snapping would put the window at -113, with
    // its right edge at -14, off every screen, so x stays at -96.
    const DockCase cases[] = {
        {"19 px right of the other's right edge", kOneScreen, OTHER_Visible, b, {618, 320}, true, {601, 320}},
        {"20 px right of it", kOneScreen, OTHER_Visible, b, {619, 320}, true, {601, 320}},
        {"21 px right of it", kOneScreen, OTHER_Visible, b, {620, 320}, false, {620, 320}},
        {"right edge 20 px left of the other's left edge", kOneScreen, OTHER_Visible, b, {281, 330}, true, {299, 330}},
        {"abutting and 10 px below its top: tops aligned", kOneScreen, OTHER_Visible, b, {610, 310}, true, {601, 300}},
        {"abutting and 20 px below its top: not aligned", kOneScreen, OTHER_Visible, b, {610, 320}, true, {601, 320}},
        {"below its bottom edge", kOneScreen, OTHER_Visible, b, {460, 449 + 12}, true, {460, 451}},
        {"centre deep inside the other", kOneScreen, OTHER_Visible, b, {450, 330}, false, {450, 330}},
        {"hidden other window", kOneScreen, OTHER_Hidden, b, {618, 320}, false, {618, 320}},
        {"screen: 19 px from the left edge", kOneScreen, OTHER_None, {}, {19, 500}, true, {0, 500}},
        {"screen: 20 px from the left edge", kOneScreen, OTHER_None, {}, {20, 500}, false, {20, 500}},
        {"screen: horizontally, then vertically", kOneScreen, OTHER_None, {}, {12, 9}, true, {0, 0}},
        {"screen: bottom against the panel first", kOneScreen, OTHER_None, {}, {700, 1040 - 80 - 10}, true, {700, 960}},
        {"screen: panel edge before the screen edge", kLeftPanel, OTHER_None, {}, {55, 500}, true, {40, 500}},
        {"second screen's left edge", kTwoScreens, OTHER_None, {}, {1930, 500}, true, {1920, 500}},
        {"docked to a window, then vertically to the screen", kOneScreen, OTHER_Visible, QRect(400, 60, 200, 150),
            {612, 5}, true, {601, 0}},
        // Snapping to the other window would leave the screen: undone, but the direction counts as
        // docked, so the screen does not align it horizontally either.
        {"snap off every screen undone", kOneScreen, OTHER_Visible, QRect(-314, 450, 200, 150), {-96, 500}, true,
            {-96, 500}},
    };
    for (const DockCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSystem::SetSimulatedScreens(c.screens);
        // The dragged form is never shown or placed; only the rectangle handed to TryDock counts
        // for it.
        Form moving(nullptr, QString(), QString());
        std::unique_ptr<Form> other;
        DockManager* manager = DockManager::GetInstance();
        manager->RegisterWindow(&moving);
        if (c.other != OTHER_None) {
            other = std::make_unique<Form>(nullptr, QString(), QString());
            other->setGeometry(c.otherGeometry);
            // A hidden window is registered too, so its case shows that visibility, not
            // registration, rules it out.
            if (c.other == OTHER_Visible)
                other->show();
            manager->RegisterWindow(other.get());
        }
        QRect rect(c.proposed, QSize(100, 80));
        EXPECT_EQ(c.docked, manager->TryDock(&moving, rect));
        EXPECT_EQ(QRect(c.result, QSize(100, 80)), rect);
        // Both forms die at the end of the pass, while the manager goes on to the next case.
        manager->UnregisterWindow(&moving);
        if (other)
            manager->UnregisterWindow(other.get());
    }
}

TEST_F(FormsTest, DockManagerKnowsOnlyRegisteredLiveForms)
{
    DockManager* manager = DockManager::GetInstance();
    Form moving(nullptr, QString(), QString());
    QRect rect(19, 500, 100, 80);
    // At 19 pixels from the left edge a registered window docks, as in the table; an unregistered
    // one is refused and its rectangle left alone.
    EXPECT_FALSE(manager->TryDock(&moving, rect));
    EXPECT_EQ(QRect(19, 500, 100, 80), rect);

    manager->RegisterWindow(&moving);
    // Registering twice must count once, because a single unregister below has to undo it.
    manager->RegisterWindow(&moving);
    EXPECT_TRUE(manager->IsDockable(&moving));
    manager->UnregisterWindow(&moving);
    EXPECT_FALSE(manager->IsDockable(&moving));

    // A destroyed registered form is skipped.
    manager->RegisterWindow(&moving);
    {
        Form gone(nullptr, QString(), QString());
        // The same place as the other window in the table, where (618, 320) docks to (601, 320).
        gone.setGeometry(400, 300, 200, 150);
        gone.show();
        manager->RegisterWindow(&gone);
    }
    rect = QRect(618, 320, 100, 80);
    // The form died still registered, so its old place must no longer attract the window.
    EXPECT_FALSE(manager->TryDock(&moving, rect));
    EXPECT_EQ(QRect(618, 320, 100, 80), rect);
    manager->UnregisterWindow(&moving);
}
