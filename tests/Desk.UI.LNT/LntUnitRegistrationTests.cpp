/*
 * Checks the table of unit registrations in two ways: first the rows themselves, their number,
 * order and paths, then the unit tree that RegisterLntUnits builds from them.
 */
#include "GuiTest.h"

#include "GuiUnits/GuiFormUnit.h"

#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/LntUnitRegistration.h"
#include "GuiUnits/MainWindow/Views/ViewUnit.h"

using namespace Tovik::GuiUnits;

namespace {

QString PathOf(const LntUnitRegistration& row) { return row.parentPath + QLatin1Char('.') + row.id; }

TEST(LntUnitRegistrationTest, TableHoldsTheSeventyFiveUnitsInOrder)
{
    const std::vector<LntUnitRegistration>& rows = LntUnitRegistrations();
    ASSERT_EQ(rows.size(), 75u);
    EXPECT_EQ(PathOf(rows[0]), QStringLiteral("App.Events.Initialized.VozidExtension"));
    EXPECT_EQ(PathOf(rows[1]), QStringLiteral("App.SystemTray"));
    EXPECT_EQ(PathOf(rows[10]), QStringLiteral("App.DetailedForm"));
    EXPECT_EQ(PathOf(rows[41]), QStringLiteral("App.CompactForm"));
    EXPECT_EQ(PathOf(rows[72]), QStringLiteral("App.DetailedForm.Tabs.OptionsTab"));
    EXPECT_EQ(PathOf(rows[74]), QStringLiteral("App.DetailedForm.Tabs.AboutTab"));
    const struct
    {
        std::size_t first;
        const char* window;
        bool detailed;
    } windows[] = {{11, "App.DetailedForm", true}, {42, "App.CompactForm", false}};
    for (const auto& w : windows) {
        for (std::size_t i = 0; i < 23; ++i) {
            const LntUnitRegistration& row = rows[w.first + i];
            EXPECT_EQ(row.parentPath, QLatin1String(w.window) + QStringLiteral(".MainViews"));
            EXPECT_EQ(row.id, LntMainViewIds()[i]);
            EXPECT_EQ(row.detailedWindow, w.detailed) << qPrintable(PathOf(row));
        }
        for (std::size_t i = 0; i < 7; ++i) {
            // Skips the 23 main views, so the first Wi-Fi view of the detailed window is row 11 +
            // 23 = 34.
            const LntUnitRegistration& row = rows[w.first + 23 + i];
            EXPECT_EQ(row.parentPath, QLatin1String(w.window) + QStringLiteral(".WifiViews"));
            EXPECT_EQ(row.id, LntWifiViewIds()[i]);
        }
    }
}

class LntUnitRegistrationTreeTest : public GuiTest
{
};

TEST_F(LntUnitRegistrationTreeTest, EveryBuiltUnitLandsAtItsPathAndNoOtherIsMade)
{
    RegisterLntUnits();
    int placed = 0;
    for (const LntUnitRegistration& row : LntUnitRegistrations()) {
        GuiUnitBase* unit = GuiUnitsTree::Root()[PathOf(row)].GetUnit();
        // A row without a create function must leave its place in the tree empty. The final count
        // of 75 shows that no row is without one.
        EXPECT_EQ(unit != nullptr, row.create != nullptr) << qPrintable(PathOf(row));
        if (unit == nullptr)
            continue;
        ++placed;
        EXPECT_EQ(unit->GetId(), row.id);
        // Matches both MainViews and WifiViews.
        if (row.parentPath.endsWith(QStringLiteral("Views"))) {
            EXPECT_NE(dynamic_cast<MainWindow::Views::ViewUnit*>(unit), nullptr) << qPrintable(PathOf(row));
        }
    }
    // All thirty views, once per main window, the two main windows, the tray, the eight forms, the
    // three tabs and the start-up action.
    EXPECT_EQ(placed, 75);
    for (const char* window : {"App.CompactForm", "App.DetailedForm"})
        EXPECT_NE(dynamic_cast<GuiFormUnit*>(GuiUnitsTree::Root()[QLatin1String(window)].GetUnit()), nullptr) << window;
}

}
