/*
 * Checks the units tree as scripts see it through the global ApplicationTree. The tests run small
 * programs with Eval and compare the outcome with the C++ tree under Root(), or change the tree in
 * C++ and read it back from script. The first fixture covers nodes, paths, merging, limits, URLs
 * and enumeration; the second places script objects as units and drives them through the C++ unit
 * interface. Asserts that a step is expected to raise are counted in asserts_ and taken right
 * after it. Nodes keep their first unit, so tests give each new unit a free place.
 */
#include "ScriptedGuiTest.h"

#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiPropertiesUnit;
using Tovik::GuiUnits::GuiScriptableUnit;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

Tovik::GuiUnits::GuiUnitsTreeNode& Root() { return GuiUnitsTree::Root(); }

}

class ScriptWrapperTest : public ScriptedGuiTest
{
};

TEST_F(ScriptWrapperTest, NodesAndUnitsReadThroughTheTree)
{
    // The result is ten times the argument count, so callback(1, 2) gives 20 below only if both
    // arguments arrive and the result comes back to the script.
    Root()["App.Actions"].AddChildUnit(new GuiActionUnit(QStringLiteral("Connect"),
        log_.Unit(QStringLiteral("connect"), [](const QVariantList& args) { return args.size() * 10; })));
    Root()["App.Actions"].AddChildUnit(new GuiActionUnit(QStringLiteral("Next"), log_.Unit(QStringLiteral("next"))));
    Root()["App.Actions.Next"].GetUnit()->SetOrder(QStringLiteral("Connect"), QString());

    EXPECT_EQ(QStringLiteral("Actions"), Eval(QStringLiteral("ApplicationTree.App.Actions.id")).toString());
    // A dotted key in brackets leads to the same node as the chain of member reads above.
    EXPECT_EQ(QStringLiteral("Actions"), Eval(QStringLiteral("ApplicationTree['App.Actions'].id")).toString());
    EXPECT_TRUE(Eval(QStringLiteral("ApplicationTree.App.Actions.unit === undefined")).toBool());
    // The replace call turns the id Next into Connect, which works only if id reaches the script
    // as a real string. The text ends in a bar because insertBefore is still empty.
    EXPECT_EQ(QStringLiteral("Connect|Connect|"),
        Eval(QStringLiteral("var n = ApplicationTree.App.Actions.Next.unit; n.id.replace('Next', 'Connect') + '|' + "
                            "n.insertAfter + '|' + n.insertBefore"))
            .toString());
    // Both neighbours are set at once: the empty first argument clears the insertAfter that was
    // given in C++.
    Eval(QStringLiteral("ApplicationTree.App.Actions.Next.unit.setOrder('', 'Connect')"));
    EXPECT_EQ(QStringLiteral("Connect"), Root()["App.Actions.Next"].GetUnit()->GetInsertBefore());
    EXPECT_TRUE(Root()["App.Actions.Next"].GetUnit()->GetInsertAfter().isEmpty());

    // A read of a missing node makes it, empty.
    EXPECT_FALSE(Root().GetChildNodes().contains(QStringLiteral("NoSuchNode")));
    EXPECT_TRUE(Eval(QStringLiteral("ApplicationTree.NoSuchNode.unit === undefined")).toBool());
    EXPECT_TRUE(Root().GetChildNodes().contains(QStringLiteral("NoSuchNode")));

    // callback runs the action as the unit's method only.
    EXPECT_EQ(20, Eval(QStringLiteral("ApplicationTree.App.Actions.Connect.unit.callback(1, 2)")).toInt32());
    EXPECT_TRUE(
        Eval(QStringLiteral("var f = ApplicationTree.App.Actions.Connect.unit.callback; f() === undefined")).toBool());
    // Just the call made through the unit is logged. The detached f() had no unit as its this
    // value, so it gave undefined and ran nothing.
    ASSERT_EQ(1, log_.Calls().size());
    EXPECT_EQ(QStringLiteral("connect"), log_.Calls()[0].name);
    EXPECT_EQ((QVariantList{1, 2}), log_.Calls()[0].args);
}

TEST_F(ScriptWrapperTest, ItemsReadAndWriteThePropertiesUnit)
{
    auto* properties = new GuiPropertiesUnit(QStringLiteral("Properties"));
    Root()["App"].AddChildUnit(properties);
    // Watch is in place before the first set, since that is when the properties unit collects its
    // handlers. Its callback assigns to an undeclared name, which makes seen a global that a later
    // Eval can read.
    Eval(QStringLiteral("ApplicationTree.App.Properties.Events.PropertyChanged.addChildUnit('Watch', {"
                        "propertyName: 'MainState', callback: function(name, value) { seen = name + '=' + value; }})"));
    properties->SetPropertyVariant(QStringLiteral("AppState"), 3);

    EXPECT_EQ(3, Eval(QStringLiteral("ApplicationTree.App.Properties.unit.items.AppState")).toInt32());
    EXPECT_TRUE(Eval(QStringLiteral("ApplicationTree.App.Properties.unit.items.Missing === undefined")).toBool());
    // An assignment to an item goes through the unit's normal set, so it both stores the value and
    // runs Watch. The earlier set of AppState left seen alone because Watch is bound to MainState.
    Eval(QStringLiteral("ApplicationTree.App.Properties.unit.items.MainState = 5"));
    EXPECT_EQ(5, properties->GetPropertyVariant(QStringLiteral("MainState")).toInt());
    EXPECT_EQ(QStringLiteral("MainState=5"), Eval(QStringLiteral("seen")).toString());

    // A member name reads the member but writes the unit's property of that name.
    Eval(QStringLiteral("var items = ApplicationTree.App.Properties.unit.items; items.id = 'written'"));
    EXPECT_EQ(QStringLiteral("written"), properties->GetPropertyVariant(QStringLiteral("id")).toString());
    EXPECT_EQ(QStringLiteral("Properties"), Eval(QStringLiteral("items.id")).toString());
    // Enumeration gives the stored property names in sorted order, capitals first. The id in the
    // list is the property written above; the object's own members are not listed.
    EXPECT_EQ(QStringLiteral("AppState,MainState,id"),
        Eval(QStringLiteral("var names = []; for (var k in items) names.push(k); names.join(',')")).toString());
}

TEST_F(ScriptWrapperTest, MergePlacesNestedUnitsAndKeepsTheFirst)
{
    // In a merged object the key unit holds the unit for the current node, and other keys are
    // paths to child nodes, dotted or nested. The type 'properties' makes a GuiPropertiesUnit;
    // without a type the result is a GuiScriptableUnit.
    Eval(QStringLiteral("ApplicationTree.App.merge({'Forms.Main.Views.Start': {unit: {text: 'first'}, "
                        "Child: {unit: {type: 'properties', text: 'ignored'}}}})"));
    auto* start = dynamic_cast<GuiScriptableUnit*>(Root()["App.Forms.Main.Views.Start"].GetUnit());
    ASSERT_NE(nullptr, start);
    EXPECT_EQ(QStringLiteral("Start"), start->GetId());
    EXPECT_NE(nullptr, dynamic_cast<GuiPropertiesUnit*>(Root()["App.Forms.Main.Views.Start.Child"].GetUnit()));

    // Start already has a unit and keeps it, yet the merge goes on below that node and still
    // places Other.
    Eval(QStringLiteral("ApplicationTree.App.Forms.merge({Main: {Views: {Start: {unit: {text: 'second'}, "
                        "Other: {unit: {text: 'other'}}}}}})"));
    EXPECT_EQ(start, Root()["App.Forms.Main.Views.Start"].GetUnit());
    EXPECT_EQ(QStringLiteral("first"), start->GetProperty<QString>(QStringLiteral("text"), QString()));
    EXPECT_NE(nullptr, dynamic_cast<GuiScriptableUnit*>(Root()["App.Forms.Main.Views.Start.Other"].GetUnit()));

    // The unit is the script's own object, with the id of the place it went to.
    EXPECT_TRUE(Eval(QStringLiteral("var o = {id: 'Other', text: 'x'}; ApplicationTree.App.addChildUnit('Item', o); "
                                    "ApplicationTree.App.Item.unit === o && o.id === 'Item'"))
                    .toBool());
}

TEST_F(ScriptWrapperTest, ReplacingAnOccupiedNodeIsRefused)
{
    Eval(QStringLiteral("ApplicationTree.App.addChildUnit('Menu.Entry', {callback: function() { return 'old'; }})"));
    GuiScriptableUnit* first = dynamic_cast<GuiScriptableUnit*>(Root()["App.Menu.Entry"].GetUnit());
    ASSERT_NE(nullptr, first);

    // The id is written into the script object only when it is placed, so a refused object must
    // still have none.
    EXPECT_EQ(QStringLiteral("undefined"),
        Eval(QStringLiteral("var late = {callback: function() { return 'new'; }}; "
                            "ApplicationTree.App.addChildUnit('Menu.Entry', late); typeof late.id"))
            .toString());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("unit_.isNull()")));
    asserts_.Take();
    // The same pointer, and the same answer from script and from C++, show that the refusal left
    // the first unit working.
    ASSERT_EQ(first, Root()["App.Menu.Entry"].GetUnit());
    EXPECT_EQ(QStringLiteral("old"), Eval(QStringLiteral("ApplicationTree.App.Menu.Entry.unit.callback()")).toString());
    EXPECT_EQ(QStringLiteral("old"), first->ExecuteVariant({}).toString());
}

TEST_F(ScriptWrapperTest, AUnitWithoutAnIdThrowsIntoTheScriptAndIsPlaced)
{
    // The root node has no id to hand to the unit, so the object ends up without one. The error is
    // raised after the unit has gone into the node, which is why the root holds it afterwards.
    const QScriptValue error = Eval(QStringLiteral("ApplicationTree.merge({unit: {text: 'root'}})"), true);
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(QStringLiteral("TypeError: Non-specified \"id\" property"), error.toString());
    EXPECT_NE(nullptr, dynamic_cast<GuiScriptableUnit*>(Root().GetUnit()));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("!id_.isEmpty()")));
    asserts_.Take();
}

// A script cannot build a tree deeper than the bound, nor make merge run for ever: each way gets a
// script error, and the client and the tree run on.
TEST_F(ScriptWrapperTest, CyclicAndDeepTreesAreRefusedWithAScriptError)
{
    struct Case
    {
        const char* name;
        const char* program;
        const char* error;
    };
    // Joining an array of 70 empty elements gives 69 separators, so those paths have 69 segments
    // and pass the limit of 64. The doubling object is only 40 levels deep and holds no cycle, but
    // visiting both keys at each level would mean about 2^40 entries, so the entry limit has to
    // stop it. Sharing an object is thus told apart from a real cycle.
    const Case cases[] = {
        {"merge of an object that holds itself", "var t = {unit: {text: 'a'}}; t.Child = t; ApplicationTree.App.merge(t)",
            "TypeError: The merged tree contains itself"},
        {"merge of a cycle through a child", "var a = {}; var b = {X: a}; a.Y = b; ApplicationTree.App.merge(a)",
            "TypeError: The merged tree contains itself"},
        {"a path of 200000 segments", "ApplicationTree.App[new Array(200001).join('s.')]",
            "RangeError: The path goes deeper than 64 levels"},
        {"walking down one level at a time", "var n = ApplicationTree.App; for (var i = 0; i < 1000; ++i) n = n.w",
            "RangeError: The path goes deeper than 64 levels"},
        {"a deeply nested merge", "var t = {}; for (var i = 0; i < 1000; ++i) t = {m: t}; ApplicationTree.App.merge(t)",
            "RangeError: The path goes deeper than 64 levels"},
        {"a deep dotted key in a merge", "var t = {}; t[new Array(70).join('k.')] = {}; ApplicationTree.App.merge(t)",
            "RangeError: The path goes deeper than 64 levels"},
        {"a deep child unit", "ApplicationTree.App.addChildUnit(new Array(70).join('u.'), {text: 'x'})",
            "RangeError: The path goes deeper than 64 levels"},
        {"a shared object doubling each level",
            "var t = {}; for (var i = 0; i < 40; ++i) t = {a: t, b: t}; ApplicationTree.App.merge(t)",
            "RangeError: The merged tree has too many entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QLatin1String(c.error), Eval(QLatin1String(c.program), true).toString());
        // A plain read after each refusal shows that the engine still evaluates and that App is
        // still reachable.
        EXPECT_EQ(QStringLiteral("App"), Eval(QStringLiteral("ApplicationTree.App.id")).toString());
    }
    // Nothing went deeper than the bound: the deepest node is at most 64 below the root.
    int deepest = 0;
    // Visits the whole tree with an explicit list of open nodes instead of recursion.
    QList<const Tovik::GuiUnits::GuiUnitsTreeNode*> open{&Root()};
    while (!open.isEmpty()) {
        const Tovik::GuiUnits::GuiUnitsTreeNode* node = open.takeLast();
        deepest = std::max(deepest, node->GetDepth());
        for (const auto& child : node->GetChildNodes())
            open.append(child.data());
    }
    // The bound is met exactly because each n.w read makes a node: App is at depth 1, and the walk
    // adds 63 more before it is refused.
    EXPECT_EQ(64, deepest);
    // The self-holding object's unit was placed before the cycle was met; a path at the bound still works.
    EXPECT_NE(nullptr, dynamic_cast<GuiScriptableUnit*>(Root()["App"].GetUnit()));
    // An array of 64 elements joins to 63 segments, which with App makes 64. The trailing dot adds
    // no segment, as the id is still s.
    EXPECT_EQ(QStringLiteral("s"), Eval(QStringLiteral("ApplicationTree.App[new Array(64).join('s.')].id")).toString());
}

TEST_F(ScriptWrapperTest, RelativeUrlsResolveAgainstTheScriptFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("plugin/pages")));
    const QString script = dir.filePath(QStringLiteral("plugin/main.js"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case
    {
        const char* url;
        QString expected;
    };
    // Each url is script source, so its quotes belong to it. A relative string is resolved against
    // the folder of main.js, giving plugin/pages/a.html, although that page is never created. An
    // absolute address stays as it is, and so does the result of a function, even a relative one.
    const Case cases[] = {
        {"'pages/a.html'", QUrl::fromLocalFile(dir.filePath(QStringLiteral("plugin/pages/a.html"))).toString()},
        {"'http://127.0.0.1/a.html'", QStringLiteral("http://127.0.0.1/a.html")},
        {"function() { return 'pages/b.html'; }", QStringLiteral("pages/b.html")},
    };
    host_->setLocation(QUrl::fromLocalFile(script));
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own id, U0 to U2, because a node that already holds a unit would
        // refuse the next one.
        const QString id = QStringLiteral("U%1").arg(n++);
        Eval(QStringLiteral("ApplicationTree.App.addChildUnit('%1', {url: %2})").arg(id, QLatin1String(c.url)));
        auto* unit = dynamic_cast<GuiScriptableUnit*>(Root()["App"][id].GetUnit());
        ASSERT_NE(nullptr, unit) << c.url;
        EXPECT_EQ(c.expected, unit->GetProperty<QString>(QStringLiteral("url"), QString())) << c.url;
    }

    // Without a location the address stays as given.
    Engine()->globalObject().setProperty(QStringLiteral("location"), QScriptValue());
    // Assigning an invalid QScriptValue removed the global location, so there is no folder left to
    // resolve against.
    Eval(QStringLiteral("ApplicationTree.App.addChildUnit('Bare', {url: 'pages/a.html'})"));
    EXPECT_EQ(QStringLiteral("pages/a.html"),
        dynamic_cast<GuiScriptableUnit*>(Root()["App.Bare"].GetUnit())
            ->GetProperty<QString>(QStringLiteral("url"), QString()));
}

TEST_F(ScriptWrapperTest, EnumerationListsMembersBeforeChildIds)
{
    // Indexing is enough to make the nodes. Zeta is made before Alpha so that the order found
    // below can't be the order of creation.
    Root()["App.Zeta"];
    Root()["App.Alpha"];
    Root()["App.id"];
    const QStringList names = Eval(QStringLiteral("var names = []; for (var k in ApplicationTree.App) names.push(k); "
                                                  "names.join(',')"))
                                  .toString()
                                  .split(QLatin1Char(','));
    const int id = names.indexOf(QStringLiteral("id"));
    // Methods are listed by their signatures.
    const int merge = names.indexOf(QStringLiteral("merge(QScriptValue)"));
    const int alpha = names.indexOf(QStringLiteral("Alpha"));
    ASSERT_GE(id, 0);
    ASSERT_GE(merge, 0) << qPrintable(names.join(QLatin1Char(',')));
    ASSERT_GE(alpha, 0);
    EXPECT_LT(id, alpha);
    EXPECT_LT(merge, alpha);
    // Child ids come out sorted, with nothing between these two.
    EXPECT_EQ(alpha + 1, names.indexOf(QStringLiteral("Zeta")));
    // A child named like a member is hidden by it, but paths still reach it.
    EXPECT_EQ(QStringLiteral("App"), Eval(QStringLiteral("ApplicationTree.App.id")).toString());
    // From script, App.id reads the member, so the result is checked through the C++ path, which
    // leads to the child node.
    Eval(QStringLiteral("ApplicationTree.App.addChildUnit('id', {text: 'hidden'})"));
    EXPECT_NE(nullptr, Root()["App.id"].GetUnit());
}

class ScriptableUnitTest : public ScriptedGuiTest
{
protected:
    // Places a script object under App.Menu.Items and returns its unit. The object text is pasted
    // into the program as source, so it may contain functions. The result is null if the node
    // holds no GuiScriptableUnit.
    GuiScriptableUnit* Place(const QString& id, const QString& object)
    {
        Eval(QStringLiteral("ApplicationTree.App.Menu.Items.addChildUnit('%1', %2)").arg(id, object));
        return dynamic_cast<GuiScriptableUnit*>(Root()["App.Menu.Items"][id].GetUnit());
    }
};

TEST_F(ScriptableUnitTest, KeysAreReadLiveAsValuesOrFunctions)
{
    // The number 0 is converted to false. The three keys that are absent fall back to visible,
    // unchecked and a font weight of 400.
    GuiScriptableUnit* plain = Place(QStringLiteral("Plain"), QStringLiteral("{isEnabled: 0}"));
    ASSERT_NE(nullptr, plain);
    EXPECT_FALSE(plain->IsEnabled());
    EXPECT_TRUE(plain->IsVisible());
    EXPECT_FALSE(plain->IsChecked());
    EXPECT_EQ(400, plain->GetFontWeight());

    // Each font weight read raises reads by one, and isVisible needs more than one. After the
    // first read 1 > 1 is false, after the second 2 > 1 is true, so neither result may be cached
    // and both functions must get the unit's object as this.
    GuiScriptableUnit* computed = Place(QStringLiteral("Computed"),
        QStringLiteral("{reads: 0, fontWeight: function() { this.reads++; return 700; }, "
                       "isVisible: function() { return this.reads > 1; }}"));
    ASSERT_NE(nullptr, computed);
    EXPECT_EQ(700, computed->GetFontWeight());
    EXPECT_FALSE(computed->IsVisible());
    EXPECT_EQ(700, computed->GetFontWeight());
    EXPECT_TRUE(computed->IsVisible());
    // A key added later by the script is seen.
    Eval(QStringLiteral("ApplicationTree.App.Menu.Items.Plain.unit.isChecked = true"));
    EXPECT_TRUE(plain->IsChecked());
}

TEST_F(ScriptableUnitTest, ExecutionCallsTheCallbackWithTheObjectAsThis)
{
    GuiScriptableUnit* unit = Place(QStringLiteral("Handler"),
        QStringLiteral("{tag: 'me', callback: function(name, value) { return this.tag + ':' + name + ':' + value; }}"));
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(QStringLiteral("me:AppState:3"), unit->ExecuteVariant({QStringLiteral("AppState"), 3}).toString());
    // An invalid variant reaches the script as null, not as undefined.
    EXPECT_EQ(QStringLiteral("me:null:1"), unit->ExecuteVariant({QVariant(), 1}).toString());
    GuiScriptableUnit* silent = Place(QStringLiteral("Silent"), QStringLiteral("{}"));
    // Without a callback key, execution does nothing and gives an invalid variant.
    EXPECT_FALSE(silent->ExecuteVariant({1}).isValid());
}

TEST_F(ScriptableUnitTest, MenuEntriesAreMadeOnceAndRelabelledOnLanguageChange)
{
    // While next is unset the function keeps the current text, so a language change before that
    // would not blank the label.
    GuiScriptableUnit* entry = Place(QStringLiteral("Entry"),
        QStringLiteral("{text: 'Connect', updateLocalization: function() { this.text = this.next || this.text; }}"));
    ASSERT_NE(nullptr, entry);
    QAction* action = entry->CreateMenuAction({});
    ASSERT_NE(nullptr, action);
    EXPECT_EQ(QStringLiteral("Connect"), action->text());
    // A second request returns the existing action and raises the assert; it does not make another
    // one.
    EXPECT_EQ(action, entry->CreateMenuAction({}));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("obj_ == NULL")));
    asserts_.Take();
    EXPECT_EQ(nullptr, entry->GetWidget());

    Eval(QStringLiteral("ApplicationTree.App.Menu.Items.Entry.unit.next = 'Verbinden'"));
    // The tree passes the language change on to the unit, whose script function sets the new text.
    // The action made earlier must then show it without being made again.
    GuiUnitsTree::GetInstance()->updateLocalization();
    EXPECT_EQ(QStringLiteral("Verbinden"), action->text());

    GuiScriptableUnit* sub = Place(QStringLiteral("Sub"), QStringLiteral("{isSubMenu: true, text: 'More'}"));
    // For a submenu the unit owns no separate entry: the action returned is the menuAction of its
    // QMenu, and the text becomes the menu title.
    QAction* menuAction = sub->CreateMenuAction({});
    ASSERT_NE(nullptr, sub->GetMenu());
    EXPECT_EQ(sub->GetMenu()->menuAction(), menuAction);
    EXPECT_EQ(QStringLiteral("More"), sub->GetMenu()->title());
    EXPECT_EQ(menuAction, sub->CreateMenuAction({}));
}
