#include "GuiTest.h"
#include "TestUnits.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionRefUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "Plugin/InterfaceContainer.h"
#include "Scripting/ScriptingHost.h"

#include <QScriptEngine>

#include <functional>
#include <memory>

using namespace Tovik::GuiUnits;
using Tovik::System::DynamicDelegate;

namespace {

GuiUnitsTreeNode& Root() { return GuiUnitsTree::Root(); }

class ExecutableTest : public GuiTest
{
protected:
    GuiActionUnit* AddAction(const QString& parentPath, const QString& id, CallLog::Action action = CallLog::Action())
    {
        auto* unit = new GuiActionUnit(id, log_.Unit(id, action));
        Root()[parentPath].AddChildUnit(unit);
        return unit;
    }
};

const QString MissingPathReport =
    QStringLiteral("Expression: TryExecuteVariant(GuiUnitsTree::Root()[path].GetUnit(), args, &result)");

}

TEST_F(ExecutableTest, RunsAnActionByPathWithItsArgumentsAndResult)
{
    AddAction(QStringLiteral("App.Actions"), QStringLiteral("Connect"),
        [](const QVariantList& args) { return QVariant(args.value(0).toInt() * 2); });
    EXPECT_EQ(QVariant(42), Executable::ExecuteVariant(QStringLiteral("App.Actions.Connect"), {21, "x"}));
    QVariant result;
    EXPECT_TRUE(Executable::TryExecuteVariant(QStringLiteral("App.Actions.Connect"), {5}, &result));
    EXPECT_EQ(QVariant(10), result);
    EXPECT_TRUE(Executable::TryExecute(QStringLiteral("App.Actions.Connect")));
    Executable::Execute(QStringLiteral("App.Actions.Connect"));
    ASSERT_EQ(4, log_.Calls().size());
    EXPECT_EQ((QVariantList{21, "x"}), log_.Calls()[0].args);
    EXPECT_EQ(QVariantList(), log_.Calls()[3].args);
}

TEST_F(ExecutableTest, ATargetThatCannotRunIsFalseForTryAndReportedForExecute)
{
    Root()["App"].AddChildUnit(new GuiPropertiesUnit(QStringLiteral("Properties")));
    QVariant result(QStringLiteral("untouched"));
    EXPECT_FALSE(Executable::TryExecuteVariant(QStringLiteral("App.Properties"), {}, &result));
    EXPECT_FALSE(Executable::TryExecuteVariant(QStringLiteral("App.Nothing"), {}, &result));
    EXPECT_FALSE(Executable::TryExecute(static_cast<GuiUnitBase*>(nullptr)));
    EXPECT_EQ(QVariant(QStringLiteral("untouched")), result);
    EXPECT_TRUE(asserts_.IsEmpty());

    EXPECT_FALSE(Executable::ExecuteVariant(QStringLiteral("App.Actions.Connect"), {}).isValid());
    EXPECT_TRUE(Root()["App.Actions"].ContainsChildUnit(QStringLiteral("Connect")));
    const QStringList reports = asserts_.Take();
    ASSERT_EQ(1, reports.size());
    EXPECT_TRUE(reports[0].contains(MissingPathReport));
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Expected value: True")));
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Actual value: False")));

    const QScriptValue scripted =
        Executable::ExecuteScriptable(QStringLiteral("App.Properties"), QList<QScriptValue>());
    EXPECT_TRUE(scripted.isUndefined());
    EXPECT_FALSE(scripted.isNull());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Expression: TryExecuteScriptable(GuiUnitsTree::Root()[path]")));
    Executable::Execute(static_cast<GuiUnitBase*>(nullptr));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Expression: TryExecuteVariant(actionUnit, args, &result)")));
    asserts_.Take();
}

TEST_F(ExecutableTest, AnEventRunsItsExecutableChildrenInDisplayOrderWithTheSameArguments)
{
    const QString event = QStringLiteral("App.Events.Initialized");
    AddAction(event, QStringLiteral("First"));
    Root()[event].AddChildUnit(new PlainUnit(QStringLiteral("NotExecutable")));
    AddAction(event, QStringLiteral("Second"));
    AddAction(event, QStringLiteral("Third"))->SetOrder(QString(), QStringLiteral("First"));

    Executable::ExecuteChildrenVariant(event, {7});
    EXPECT_EQ((QStringList{"Third", "First", "Second"}), log_.Names());
    for (const CallLog::Call& call : log_.Calls())
        EXPECT_EQ(QVariantList{7}, call.args) << qPrintable(call.name);

    log_.Clear();
    Executable::ExecuteChildren(QStringLiteral("App.Events.Nobody"));
    EXPECT_TRUE(log_.Calls().isEmpty());
    EXPECT_TRUE(Root()["App.Events"].ContainsChildUnit(QStringLiteral("Nobody")));
}

TEST_F(ExecutableTest, AHandlerPlacedOrDestroyedDuringARaisingTakesEffectSafely)
{
    const QString event = QStringLiteral("App.Clipboard.Events.DataChanged");
    AddAction(event, QStringLiteral("Adder"), [this, event](const QVariantList&) {
        if (!Root()[event].ContainsChildUnit(QStringLiteral("Late")))
            AddAction(event, QStringLiteral("Late"));
        return QVariant();
    });
    AddAction(event, QStringLiteral("Killer"), [event](const QVariantList&) {
        delete Root()[event + QStringLiteral(".Victim")].GetUnit();
        return QVariant();
    });
    AddAction(event, QStringLiteral("Victim"));

    Executable::ExecuteChildren(event);
    EXPECT_EQ((QStringList{"Adder", "Killer"}), log_.Names());
    log_.Clear();
    Executable::ExecuteChildren(event);
    EXPECT_EQ((QStringList{"Adder", "Killer", "Late"}), log_.Names());
}

TEST_F(ExecutableTest, AnEmptyCallbackRunsNothingAndReportsNothing)
{
    Root()["App.Actions"].AddChildUnit(new GuiActionUnit(QStringLiteral("Empty"), DynamicDelegate()));
    QVariant result(1);
    EXPECT_TRUE(Executable::TryExecuteVariant(QStringLiteral("App.Actions.Empty"), {}, &result));
    EXPECT_FALSE(result.isValid());
}

TEST_F(ExecutableTest, AReferenceRunsItsTargetLookedUpAtEachRun)
{
    Root()["App.Actions"].AddChildUnit(
        new GuiActionRefUnit(QStringLiteral("Refresh"), QStringLiteral("App.Actions.Reload")));
    EXPECT_FALSE(Executable::ExecuteVariant(QStringLiteral("App.Actions.Refresh"), {}).isValid());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Expression: TryExecuteVariant(actionUnit, args, &result)")));
    asserts_.Take();

    AddAction(QStringLiteral("App.Actions"), QStringLiteral("Reload"), [](const QVariantList&) { return QVariant(5); });
    EXPECT_EQ(QVariant(5), Executable::ExecuteVariant(QStringLiteral("App.Actions.Refresh"), {"a"}));
    ASSERT_EQ(1, log_.Calls().size());
    EXPECT_EQ(QVariantList{"a"}, log_.Calls()[0].args);
}

TEST_F(ExecutableTest, AChainOfReferencesThatLoopsIsReportedAndRunsNothing)
{
    Root()["App"].AddChildUnit(new GuiActionRefUnit(QStringLiteral("A"), QStringLiteral("App.B")));
    Root()["App"].AddChildUnit(new GuiActionRefUnit(QStringLiteral("B"), QStringLiteral("App.C")));
    Root()["App"].AddChildUnit(new GuiActionRefUnit(QStringLiteral("C"), QStringLiteral("App.B")));
    EXPECT_FALSE(Executable::ExecuteVariant(QStringLiteral("App.A"), {}).isValid());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Unexpected condition: ChainLoops(this)")));
    asserts_.Take();
}

TEST_F(ExecutableTest, UnitsMadeForAnOwnerTakeItsPathAsId)
{
    auto* owner = new PlainUnit(QStringLiteral("DetailedForm"));
    Root()["App"].AddChildUnit(owner);
    const DynamicDelegate callback = log_.Unit(QStringLiteral("cb"));
    const std::unique_ptr<GuiUnitBase> units[] = {
        std::make_unique<GuiActionUnit>(owner, callback),
        std::make_unique<GuiActionRefUnit>(owner, QStringLiteral("App.X")),
        std::make_unique<GuiAcceleratorUnit>(owner, Tovik::AcceleratorTable::VK_F5, Qt::NoModifier, callback),
        std::make_unique<GuiPropertyChangeUnit>(owner, QString(), callback),
    };
    for (const auto& unit : units)
        EXPECT_EQ(QStringLiteral("App_DetailedForm"), unit->GetId());
    EXPECT_EQ(QStringLiteral("App_DetailedForm_WifiState"),
        GuiPropertyChangeUnit(owner, QStringLiteral("WifiState"), callback).GetId());
    EXPECT_EQ(QStringLiteral("H_MainState"),
        GuiPropertyChangeUnit(QStringLiteral("H"), QStringLiteral("MainState"), callback).GetId());

    auto* first = new GuiActionUnit(owner, callback);
    auto second = std::make_unique<GuiActionUnit>(owner, callback);
    EXPECT_EQ(first, Root()["App.DetailedForm.Actions"].AddChildUnit(first));
    EXPECT_EQ(nullptr, Root()["App.DetailedForm.Actions"].AddChildUnit(second.get()));

    PlainUnit unplaced(QStringLiteral("Loose"));
    EXPECT_TRUE(GuiActionUnit(&unplaced, callback).GetId().isEmpty());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("!id_.isEmpty()")));
    asserts_.Take();
}

TEST_F(ExecutableTest, AnAcceleratorUnitRunsLikeAnAction)
{
    Root()["App.Accelerators"].AddChildUnit(
        new GuiAcceleratorUnit(QStringLiteral("Hide"), Tovik::AcceleratorTable::VK_ESCAPE, Qt::NoModifier,
            log_.Unit(QStringLiteral("Hide"), [](const QVariantList&) { return QVariant(true); })));
    EXPECT_EQ(QVariant(true), Executable::ExecuteVariant(QStringLiteral("App.Accelerators.Hide"), {"App.Form", ""}));
    ASSERT_EQ(1, log_.Calls().size());
    EXPECT_EQ((QVariantList{"App.Form", ""}), log_.Calls()[0].args);
}

namespace {

class ScriptedExecutableTest : public ExecutableTest
{
protected:
    void SetUp() override
    {
        ExecutableTest::SetUp();
        auto* container = new Tovik::Plugin::InterfaceContainer();
        container->AddInterface<Tovik::Scripting::ScriptingHost>(&host_);
        Tovik::Plugin::InterfaceProvider::instance_.reset(container);
    }
    void TearDown() override
    {
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        ExecutableTest::TearDown();
    }

    Tovik::Scripting::ScriptingHost host_;
};

}

TEST_F(ScriptedExecutableTest, ScriptFormsRunInTheHostsEngine)
{
    QScriptEngine* engine = host_.getEngine();
    AddAction(QStringLiteral("App.Actions"), QStringLiteral("Sum"),
        [](const QVariantList& args) { return QVariant(args.value(0).toInt() + args.value(1).toInt()); });
    const QScriptValue sum = Executable::ExecuteScriptable(
        QStringLiteral("App.Actions.Sum"), QList<QScriptValue>{QScriptValue(2), QScriptValue(3)});
    EXPECT_EQ(5, sum.toInt32());

    AddAction(QStringLiteral("App.Events.Ping"), QStringLiteral("One"));
    AddAction(QStringLiteral("App.Events.Ping"), QStringLiteral("Two"));
    log_.Clear();
    QScriptValue array = engine->newArray(2);
    array.setProperty(0, QScriptValue(QStringLiteral("a")));
    array.setProperty(1, QScriptValue(1));
    Executable::ExecuteChildrenScriptable(QStringLiteral("App.Events.Ping"), array);
    ASSERT_EQ((QStringList{"One", "Two"}), log_.Names());
    EXPECT_EQ((QVariantList{"a", 1}), log_.Calls()[1].args);
}

TEST_F(ExecutableTest, ScriptFormsWithoutAScriptingHostRunNothing)
{
    AddAction(QStringLiteral("App.Actions"), QStringLiteral("Sum"));
    EXPECT_TRUE(Executable::ExecuteScriptable(QStringLiteral("App.Actions.Sum"), QList<QScriptValue>{QScriptValue(1)})
                    .isUndefined());
    EXPECT_TRUE(log_.Calls().isEmpty());
    EXPECT_FALSE(asserts_.Take().isEmpty());
}
