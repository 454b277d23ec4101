/*
 * Pins down the rules of the GUI units tree: how dotted paths become nodes, who owns a unit after
 * placement, how siblings are ordered, and how localization and deletion walk the tree. The
 * tracing units write their init, localize and delete steps into trace_, which is compared as a
 * whole, so wrong order and extra steps both show. Looking up a path creates its nodes, so a check
 * can itself change the tree. Tests that provoke a report take it out of asserts_, and those that
 * delete the tree create it again at the end.
 */
#include "GuiTest.h"
#include "TestUnits.h"

#include "GuiUnits/GuiUnitsTree.h"

#include <thread>

using namespace Tovik::GuiUnits;

namespace {

// Fetched anew on each call, as a reference kept across DeleteInstance would dangle.
GuiUnitsTreeNode& Root() { return GuiUnitsTree::Root(); }

class UnitTreeTest : public GuiTest
{
protected:
    // The units hold a pointer to this list and write to it from their destructors, so they must
    // be gone before the fixture is.
    QStringList trace_;
};

// expectedPath is checked for each row; sameNodeAs adds a check that two spellings lead to the
// very same node.
struct LookupCase
{
    const char* path;
    const char* sameNodeAs; // null: see expectedPath
    const char* expectedPath;
};

}

// "..App...Actions.." is cut at the dots and its empty pieces are dropped, leaving App and
// Actions. A path of dots alone has no pieces left and so names the node the lookup started from.
TEST_F(UnitTreeTest, PathLookupSkipsEmptySegments)
{
    const LookupCase cases[] = {
        {"App.Actions.Connect", nullptr, "App.Actions.Connect"},
        {"App..Actions", "App.Actions", "App.Actions"},
        {".App.Actions", "App.Actions", "App.Actions"},
        {"App.Actions.", "App.Actions", "App.Actions"},
        {"..App...Actions..", "App.Actions", "App.Actions"},
        {"App", nullptr, "App"},
        {".", nullptr, ""},
        {"...", nullptr, ""},
    };
    for (const LookupCase& c : cases) {
        GuiUnitsTreeNode& node = Root()[QString::fromLatin1(c.path)];
        if (c.sameNodeAs != nullptr) {
            // Compares addresses, since two different nodes could give the same path text.
            EXPECT_EQ(&Root()[QString::fromLatin1(c.sameNodeAs)], &node) << c.path;
        }
        EXPECT_EQ(QString::fromLatin1(c.expectedPath), node.GetNodePath()) << c.path;
    }
    EXPECT_EQ(&Root(), &Root()["."]);
    // The same holds below the root: "." on App is App itself.
    EXPECT_EQ(&Root()["App"], &Root()["App"]["."]);
}

TEST_F(UnitTreeTest, LookupMakesEmptyNodesAndTheEmptyPathNamesAChildWithAnEmptyId)
{
    // Creates all three nodes, App, Actions and Connect, and gives none of them a unit.
    GuiUnitsTreeNode& connect = Root()["App.Actions.Connect"];
    EXPECT_EQ(nullptr, connect.GetUnit());
    EXPECT_EQ(QStringLiteral("Connect"), connect.GetId());
    EXPECT_EQ(&Root()["App.Actions"], &connect.GetParentNode());
    EXPECT_EQ(nullptr, Root()["App"].GetUnit());
    // A node counts as contained even without a unit, as Actions has none.
    EXPECT_TRUE(Root()["App"].ContainsChildUnit(QStringLiteral("Actions")));
    EXPECT_FALSE(Root()["App"].ContainsChildUnit(QStringLiteral("Events")));
    // Asked twice on purpose: unlike operator[], ContainsChildUnit must not create what it looks
    // for.
    EXPECT_FALSE(Root()["App"].ContainsChildUnit(QStringLiteral("Events"))) << "the test created the node";

    // An empty path differs from ".": it makes a child whose id is empty, where "." returns the
    // node itself.
    GuiUnitsTreeNode& empty = Root()[QString()];
    EXPECT_NE(&Root(), &empty);
    EXPECT_TRUE(empty.GetId().isEmpty());
    EXPECT_EQ(&Root(), &empty.GetParentNode());
    EXPECT_TRUE(Root().IsRoot());
    EXPECT_FALSE(empty.IsRoot());
}

// A lookup finds existing nodes without copying the path's segments; the nodes it makes own
// their ids.
TEST_F(UnitTreeTest, ANodeMadeByALookupKeepsItsIdWhenThePathChanges)
{
    GuiUnitsTreeNode* node = nullptr;
    {
        // Built by appending, so the text lies in a buffer of its own that can be overwritten and
        // freed, unlike a literal.
        QString path = QStringLiteral("App.Made");
        path += QStringLiteral(".Here");
        node = &Root()[path];
        // An id that merely pointed into the path would now read as x's, and after the block it
        // would point to freed memory.
        path.fill(QLatin1Char('x'));
    }
    EXPECT_EQ(QStringLiteral("Here"), node->GetId());
    EXPECT_EQ(QStringLiteral("Made"), node->GetParentNode().GetId());
    EXPECT_EQ(node, &Root()["App.Made.Here"]);
}

TEST_F(UnitTreeTest, NodePathsAndSegments)
{
    EXPECT_EQ(QString(), Root().GetNodePath());
    // The separator is added even after the root's empty path. Lookups skip the empty piece, so
    // ".Events" still leads to the root's child.
    EXPECT_EQ(QStringLiteral(".Events"), Root().GetNodePath(QStringLiteral("Events")));
    GuiUnitsTreeNode& clipboard = Root()["App.Clipboard"];
    EXPECT_EQ(QStringLiteral("App.Clipboard.Events.DataChanged"),
        clipboard.GetNodePath(QStringLiteral("Events"), QStringLiteral("DataChanged")));
    EXPECT_EQ(QStringLiteral("App.Clipboard.Controls.Ok.Events"),
        clipboard.GetNodePath(QStringLiteral("Controls"), QStringLiteral("Ok"), QStringLiteral("Events")));
    EXPECT_EQ(QStringLiteral("App.Clipboard.A.B"), clipboard.GetNodePath(QStringList{"A", "B"}));
    // A built path can be fed back into a lookup and gives the same node, as long as no id
    // contains a dot.
    EXPECT_EQ(&Root()["App.Clipboard.Events.DataChanged"],
        &Root()[clipboard.GetNodePath(QStringLiteral("Events"), QStringLiteral("DataChanged"))]);
}

TEST_F(UnitTreeTest, PlacingRunsInitOnceWithTheNodeKnownAndRefusesATakenId)
{
    GuiUnitsTreeNode& app = Root()["App"];
    auto* first = new TracingUnit(QStringLiteral("Unit"), &trace_);
    EXPECT_EQ(first, app.AddChildUnit(first));
    // The full path in the trace shows that the unit was already attached to its node when Init
    // ran.
    EXPECT_EQ(QStringList{"init:App.Unit"}, trace_);
    EXPECT_EQ(first, Root()["App.Unit"].GetUnit());

    auto* second = new TracingUnit(QStringLiteral("Unit"), &trace_);
    // A null result means the unit was refused: the tree did not take it, Init did not run, and
    // the caller must delete it.
    EXPECT_EQ(nullptr, app.AddChildUnit(second));
    EXPECT_EQ(first, Root()["App.Unit"].GetUnit());
    EXPECT_EQ(QStringList{"Unit"}, IdsOf(app.GetChildUnits()));
    delete second; // refused: still the caller's
    // The refused unit has no node, so its destructor logs the bare id "Unit".
    EXPECT_EQ((QStringList{"init:App.Unit", "delete:Unit"}), trace_);

    EXPECT_EQ(nullptr, app.AddChildUnit(nullptr));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Unexpected condition: unit == NULL")));
    asserts_.Take();
}

TEST_F(UnitTreeTest, AUnitJoinsAGroupingNodeAndKeepsItsChildren)
{
    // The lookup is made for its side effect: it leaves App.Form without a unit but with a child.
    Root()["App.Form.Actions.Show"];
    auto* form = new PlainUnit(QStringLiteral("Form"));
    ASSERT_EQ(form, Root()["App"].AddChildUnit(form));
    EXPECT_EQ(form, Root()["App.Form"].GetUnit());
    EXPECT_TRUE(Root()["App.Form"].ContainsChildUnit(QStringLiteral("Actions")));
    // The unit moves into the existing node instead of replacing it, so references to that node
    // stay valid.
    EXPECT_EQ(&Root()["App.Form"], &form->GetNode());
}

TEST_F(UnitTreeTest, AnIdWithADotIsOneNodeThatPathsNeverReach)
{
    auto* unit = new PlainUnit(QStringLiteral("a.b"));
    ASSERT_EQ(unit, Root()["App"].AddChildUnit(unit));
    EXPECT_TRUE(Root()["App"].ContainsChildUnit(QStringLiteral("a.b")));
    // The lookup splits at the dot and makes node a with child b, which is not the node whose id
    // is "a.b".
    EXPECT_EQ(nullptr, Root()["App.a.b"].GetUnit());
    // Both nodes now give the same path text, so a path identifies a node only while ids have no
    // dots.
    EXPECT_EQ(QStringLiteral("App.a.b"), unit->GetNode().GetNodePath());
}

TEST_F(UnitTreeTest, SetUnitOnAnOccupiedNodeKeepsTheFirstAndDeletesTheNewcomer)
{
    auto* first = new TracingUnit(QStringLiteral("H"), &trace_);
    Root()["App.Events"].AddChildUnit(first);
    auto* newcomer = new TracingUnit(QStringLiteral("H"), &trace_);
    // Unlike a refused AddChildUnit, SetUnit takes the newcomer over and deletes it, so the
    // pointer must not be used afterwards.
    Root()["App.Events.H"].SetUnit(newcomer);

    EXPECT_EQ(first, Root()["App.Events.H"].GetUnit());
    EXPECT_EQ(QStringList{"H"}, IdsOf(Root()["App.Events"].GetChildUnits()));
    EXPECT_EQ((QStringList{"init:App.Events.H", "delete:H"}), trace_);
    const QStringList reports = asserts_.Take();
    ASSERT_EQ(1, reports.size());
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Expression: unit_.isNull()"))) << qPrintable(reports[0]);

    // Here the newcomer is the stored unit, and deleting it would leave the node with a dangling
    // pointer.
    Root()["App.Events.H"].SetUnit(first); // the same unit again: reported, nothing deleted
    EXPECT_EQ(first, Root()["App.Events.H"].GetUnit());
    EXPECT_EQ(1, asserts_.Take().size());
    Root()["App.Events.H"].SetUnit(nullptr);
}

TEST_F(UnitTreeTest, AnEmptyIdIsReportedAndTheUnitStillMade)
{
    // Never placed in the tree, so it can live on the stack.
    PlainUnit unit{QString()};
    EXPECT_TRUE(unit.GetId().isEmpty());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Expression: !id_.isEmpty()")));
    asserts_.Take();
}

TEST_F(UnitTreeTest, AUnitDeletedInPlaceLeavesItsNodeAndTheSiblingOrder)
{
    GuiUnitsTreeNode& app = Root()["App"];
    app.AddChildUnit(new PlainUnit(QStringLiteral("A")));
    app.AddChildUnit(new PlainUnit(QStringLiteral("B")));
    ASSERT_EQ((QStringList{"A", "B"}), IdsOf(app.GetChildUnits()));
    // Deleting a unit directly is allowed: its node stays, forgets the unit and can take another.
    delete Root()["App.A"].GetUnit();
    EXPECT_EQ(nullptr, Root()["App.A"].GetUnit());
    EXPECT_EQ(QStringList{"B"}, IdsOf(app.GetChildUnits()));
    auto* again = new PlainUnit(QStringLiteral("A"));
    EXPECT_EQ(again, app.AddChildUnit(again));
    // The old position isn't kept; a unit placed again goes to the end.
    EXPECT_EQ((QStringList{"B", "A"}), IdsOf(app.GetChildUnits()));
}

namespace {

// Both lists hold ids separated by commas: the unit goes after those in insertAfter and before
// those in insertBefore.
struct Placement
{
    const char* id;
    const char* insertAfter;
    const char* insertBefore;
};

struct OrderCase
{
    const char* name;
    std::vector<Placement> placements;
    QStringList expected;
};

}

// Without constraints, placement order holds; otherwise a unit's predecessors are pulled in front
// of it. In the cycle of three, A needs C, C needs B, and B's need for A is ignored as A is
// already waiting, which gives B, C, A. Blanks aren't trimmed: in "B, C" the second entry is " C",
// which matches no id, so A waits for B alone.
TEST_F(UnitTreeTest, SiblingOrderFollowsInsertBeforeAndInsertAfter)
{
    const OrderCase cases[] = {
        {"unconstrained", {{"A", "", ""}, {"B", "", ""}, {"C", "", ""}}, {"A", "B", "C"}},
        {"before the first", {{"A", "", ""}, {"B", "", ""}, {"C", "", "A"}}, {"C", "A", "B"}},
        {"before, middle", {{"A", "", ""}, {"B", "", "A"}, {"C", "", ""}}, {"B", "A", "C"}},
        {"after the last", {{"A", "C", ""}, {"B", "", ""}, {"C", "", ""}}, {"C", "A", "B"}},
        {"after an unknown id", {{"A", "", ""}, {"B", "", ""}, {"C", "X", ""}}, {"A", "B", "C"}},
        {"ids are case-sensitive", {{"A", "b", ""}, {"B", "", ""}}, {"A", "B"}},
        {"cycle of two", {{"A", "B", ""}, {"B", "A", ""}, {"C", "", ""}}, {"B", "A", "C"}},
        {"cycle of three", {{"A", "C", ""}, {"B", "A", ""}, {"C", "B", ""}}, {"B", "C", "A"}},
        {"two ids", {{"A", "B,C", ""}, {"B", "", ""}, {"C", "", ""}}, {"B", "C", "A"}},
        {"comma and blank after", {{"A", "B, C", ""}, {"B", "", ""}, {"C", "", ""}}, {"B", "A", "C"}},
        {"comma and blank before", {{"A", "", ""}, {"B", "", ""}, {"C", "", "B, A"}}, {"A", "C", "B"}},
        {"empty entries", {{"A", ",,", ""}, {"B", "", ","}}, {"A", "B"}},
        {"both lists", {{"A", "", ""}, {"B", "C", "A"}, {"C", "", ""}}, {"C", "B", "A"}},
        {"self reference", {{"A", "A", "A"}, {"B", "", ""}}, {"A", "B"}},
    };
    int round = 0;
    for (const OrderCase& c : cases) {
        // A parent of its own for each case, so that ids can repeat between cases.
        GuiUnitsTreeNode& parent = Root()[QStringLiteral("Case%1").arg(++round)];
        for (const Placement& p : c.placements) {
            auto* unit = new PlainUnit(QString::fromLatin1(p.id));
            parent.AddChildUnit(unit);
            // Set after placement and still honoured, because the siblings are sorted when they
            // are first read.
            unit->SetOrder(QString::fromLatin1(p.insertAfter), QString::fromLatin1(p.insertBefore));
        }
        EXPECT_EQ(c.expected, IdsOf(parent.GetChildUnits())) << c.name;
        // Reading must not sort again into something else, which matters for the cycles.
        EXPECT_EQ(c.expected, IdsOf(parent.GetChildUnits())) << c.name << " (read again)";
    }
}

TEST_F(UnitTreeTest, ALatePlacementSortsThePreviousOrderFollowedByTheNewUnit)
{
    GuiUnitsTreeNode& parent = Root()["App.Menu"];
    for (const char* id : {"A", "B", "C"})
        parent.AddChildUnit(new PlainUnit(QString::fromLatin1(id)));
    // Takes effect at once, since the siblings haven't been read yet.
    Root()["App.Menu.C"].GetUnit()->SetOrder(QString(), QStringLiteral("A"));
    ASSERT_EQ((QStringList{"C", "A", "B"}), IdsOf(parent.GetChildUnits()));

    // A change of order after sorting waits for the next placement.
    Root()["App.Menu.B"].GetUnit()->SetOrder(QString(), QStringLiteral("C"));
    // B should now precede C, but no unit was placed since the last read, so the old order stands.
    EXPECT_EQ((QStringList{"C", "A", "B"}), IdsOf(parent.GetChildUnits()));

    auto* d = new PlainUnit(QStringLiteral("D"));
    parent.AddChildUnit(d);
    d->SetOrder(QStringLiteral("A"), QString());
    // The sort starts from C, A, B, D. C first needs B, giving B, C; then follow A and D, which
    // was to come after A.
    EXPECT_EQ((QStringList{"B", "C", "A", "D"}), IdsOf(parent.GetChildUnits()));
}

// This walk goes by id and not by display order: CompactForm comes before DetailedForm although it
// was placed later. Plain isn't localizable and is passed over, and Views has no unit but its
// child is still visited.
TEST_F(UnitTreeTest, LocalizationVisitsANodesUnitBeforeItsChildrenAndChildrenInIdOrder)
{
    Root()["App"].AddChildUnit(new LocalizableUnit(QStringLiteral("DetailedForm"), &trace_));
    Root()["App"].AddChildUnit(new LocalizableUnit(QStringLiteral("CompactForm"), &trace_));
    Root()["App.CompactForm.Views"].AddChildUnit(new LocalizableUnit(QStringLiteral("Main"), &trace_));
    Root()["App.CompactForm"].AddChildUnit(new TracingUnit(QStringLiteral("Plain"), &trace_));
    Root()["App.CompactForm"].AddChildUnit(new LocalizableUnit(QStringLiteral("Button"), &trace_));
    // Drops the init entries so that only the walk is compared.
    trace_.clear();

    GuiUnitsTree::GetInstance()->updateLocalization();
    EXPECT_EQ((QStringList{"localize:App.CompactForm", "localize:App.CompactForm.Button",
                  "localize:App.CompactForm.Views.Main", "localize:App.DetailedForm"}),
        trace_);
}

TEST_F(UnitTreeTest, DeletionRemovesChildrenInIdOrderBeforeTheParentsUnitWhileDisposing)
{
    struct DisposingProbe : TracingUnit
    {
        using TracingUnit::TracingUnit;
        // A derived destructor's body runs before the base's, so "disposing" appears just ahead of
        // "delete:App.A".
        ~DisposingProbe() override { trace_->append(GuiUnitsTree::IsDisposing() ? "disposing" : "not disposing"); }
    };
    Root().AddChildUnit(new TracingUnit(QStringLiteral("App"), &trace_));
    Root()["App"].AddChildUnit(new TracingUnit(QStringLiteral("B"), &trace_));
    Root()["App"].AddChildUnit(new DisposingProbe(QStringLiteral("A"), &trace_));
    Root()["App.A.Events"].AddChildUnit(new TracingUnit(QStringLiteral("X"), &trace_));
    trace_.clear();

    EXPECT_FALSE(GuiUnitsTree::IsDisposing());
    GuiUnitsTree::DeleteInstance();
    EXPECT_EQ(
        (QStringList{"delete:App.A.Events.X", "disposing", "delete:App.A", "delete:App.B", "delete:App"}), trace_);
    // The flag outlives the deletion and is cleared only by CreateInstance.
    EXPECT_TRUE(GuiUnitsTree::IsDisposing());
    EXPECT_EQ(nullptr, GuiUnitsTree::GetInstance());

    GuiUnitsTree::CreateInstance();
    EXPECT_FALSE(GuiUnitsTree::IsDisposing());
    GuiUnitsTree* tree = GuiUnitsTree::GetInstance();
    // A second call keeps the present tree and reports the misuse.
    GuiUnitsTree::CreateInstance();
    EXPECT_EQ(tree, GuiUnitsTree::GetInstance());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("instance_ != NULL")));
    asserts_.Take();
}

// A tree far deeper than any stack allows a recursion over: deleting it walks without recursing,
// still children before their unit, and takes along the nodes a unit's destructor makes meanwhile.
TEST_F(UnitTreeTest, ADeepTreeIsDeletedWithoutRecursingAndInOrder)
{
    struct LookingUp : TracingUnit
    {
        using TracingUnit::TracingUnit;
        // Adds a node while the tree is being taken down. The base destructor logs afterwards, so
        // "init:App.Late.Made" precedes "delete:App.Z".
        ~LookingUp() override { Root()["App.Late"].AddChildUnit(new TracingUnit(QStringLiteral("Made"), trace_)); }
    };
    GuiUnitsTreeNode* node = &Root()["App.Deep"];
    // Goes down one step at a time from the last node, which avoids building and walking a long
    // path for each level.
    for (int i = 0; i < 200000; ++i)
        node = &(*node)[QStringLiteral("n")];
    // The root has depth 0, App 1 and Deep 2, and the loop adds 200000.
    EXPECT_EQ(200002, node->GetDepth());
    node->AddChildUnit(new TracingUnit(QStringLiteral("Leaf"), &trace_));
    Root()["App"].AddChildUnit(new TracingUnit(QStringLiteral("Deep"), &trace_));
    Root()["App"].AddChildUnit(new LookingUp(QStringLiteral("Z"), &trace_));
    trace_.clear();

    GuiUnitsTree::DeleteInstance();
    // Leaf, Deep, the init of Made, Z and the deletion of Made; the bare nodes between them leave
    // no trace.
    ASSERT_EQ(5, trace_.size());
    // The path runs through 200000 nodes, so only its two ends are compared.
    EXPECT_TRUE(trace_[0].startsWith(QStringLiteral("delete:App.Deep.n.n.")));
    EXPECT_TRUE(trace_[0].endsWith(QStringLiteral(".n.Leaf")));
    EXPECT_EQ(trace_.mid(1), (QStringList{"delete:App.Deep", "init:App.Late.Made", "delete:App.Z", "delete:App.Late.Made"}));
    GuiUnitsTree::CreateInstance();
}

TEST_F(UnitTreeTest, TouchingTheTreeFromAnotherThreadIsReported)
{
    // Made on the GUI thread beforehand, so that the worker only finds existing nodes and adds
    // none.
    Root()["App.Actions"];
    std::thread worker([] { Root()["App.Actions"].GetChildUnits(); });
    // Joined before the reports are read, so the two threads don't use asserts_ at the same time.
    worker.join();
    const QStringList reports = asserts_.Take();
    // One access may report several times, so the number is left open and each text is checked.
    ASSERT_FALSE(reports.isEmpty());
    for (const QString& report : reports)
        EXPECT_TRUE(report.contains(QStringLiteral("Unexpected condition: IsOffGuiThread()"))) << qPrintable(report);
    // The same calls from the GUI thread must stay silent, which ties the reports to the thread
    // and not to the calls.
    Root()["App.Actions"].GetChildUnits();
    EXPECT_TRUE(asserts_.IsEmpty());
}
