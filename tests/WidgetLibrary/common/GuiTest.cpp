/*
 * Swaps the single unit tree for a new one around each case, then judges the captured assertions.
 */
#include "GuiTest.h"

#include "GuiUnits/GuiUnitsTree.h"

using Tovik::GuiUnits::GuiUnitsTree;

void GuiTest::SetUp()
{
    if (GuiUnitsTree::GetInstance() != nullptr)
        GuiUnitsTree::DeleteInstance();
    GuiUnitsTree::CreateInstance();
}

void GuiTest::TearDown()
{
    if (GuiUnitsTree::GetInstance() != nullptr)
        GuiUnitsTree::DeleteInstance();
    // Comes after the deletion, so assertions raised while the tree is torn down count too.
    EXPECT_TRUE(asserts_.IsEmpty()) << qPrintable(asserts_.Take().join(QStringLiteral("\n---\n")));
}
