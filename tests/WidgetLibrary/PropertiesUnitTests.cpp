/*
 * Checks how a properties unit stores named values and notifies the change handlers placed below
 * it in the units tree. The fixture puts one GuiPropertiesUnit under App, the tests add handlers
 * with Subscribe, and their calls land in the shared log_. Calls() turns that log into strings, so
 * one list comparison covers which handlers ran, in what order and with which type and value.
 * Handlers are collected at the first set, so they have to be placed before it.
 */
#include "GuiTest.h"
#include "TestUnits.h"

#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"

#include <QScriptEngine>

using namespace Tovik::GuiUnits;

namespace {

GuiUnitsTreeNode& Root() { return GuiUnitsTree::Root(); }

const QString Handlers = QStringLiteral("App.Properties.Events.PropertyChanged");

class PropertiesUnitTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        properties_ = new GuiPropertiesUnit(QStringLiteral("Properties"));
        Root()["App"].AddChildUnit(properties_);
    }

    // A named handler gets the node key id_propertyName, so First for AppState sits at
    // First_AppState. An empty name makes a catch-all handler whose key is the bare id. Ordering
    // and path lookups need that key, while the log shows only the id.
    GuiPropertyChangeUnit* Subscribe(
        const QString& id, const QString& propertyName, CallLog::Action action = CallLog::Action())
    {
        auto* unit = new GuiPropertyChangeUnit(id, propertyName, log_.Unit(id, action));
        Root()[Handlers].AddChildUnit(unit);
        return unit;
    }

    // "handler(name=value)" per call.
    QStringList Calls() const
    {
        QStringList calls;
        for (const CallLog::Call& call : log_.Calls()) {
            // The type name is part of the text because 3 and 3.0 both print as 3: they give int:3
            // and double:3. An invalid variant has no type and gives All(AppState=invalid).
            // value() returns an invalid variant for a missing argument instead of reading past
            // the list.
            const QVariant value = call.args.value(1);
            calls.append(QStringLiteral("%1(%2=%3%4)")
                             .arg(call.name, call.args.value(0).toString(),
                                 value.isValid() ? QString::fromLatin1(value.typeName()) + QLatin1Char(':')
                                                 : QStringLiteral("invalid"),
                                 value.toString()));
        }
        return calls;
    }

    GuiPropertiesUnit* properties_ = nullptr;
};

// One set and what must hold right after it. The steps share one unit, so each starts from the
// state the previous one left.
struct SetStep
{
    const char* name;
    QVariant value;
    QStringList expectedCalls;
    bool presentAfter;
};

}

TEST_F(PropertiesUnitTest, ChangesAdditionsAndRemovalsRunNamedHandlersThenCatchAllHandlers)
{
    Subscribe(QStringLiteral("H"), QStringLiteral("MainState"));
    Subscribe(QStringLiteral("All"), QString());
    // Setting the same value with the same type is silent, but a change of type alone notifies. A
    // null QString removes the property just as an invalid variant does, whereas an empty,
    // non-null string is stored. An invalid variant set on the already absent AppState still runs
    // the handlers.
    const SetStep steps[] = {
        {"AppState", QVariant(3), {"All(AppState=int:3)"}, true},
        {"AppState", QVariant(3), {}, true},
        {"AppState", QVariant(3.0), {"All(AppState=double:3)"}, true},
        {"AppState", QVariant(QStringLiteral("3")), {"All(AppState=QString:3)"}, true},
        {"AppState", QVariant(QString()), {"All(AppState=QString:)"}, false},
        {"AppState", QVariant(), {"All(AppState=invalid)"}, false},
        {"MainState", QVariant(1), {"H(MainState=int:1)", "All(MainState=int:1)"}, true},
        {"WifiState", QVariant(1), {"All(WifiState=int:1)"}, true},
        {"MainState", QVariant(QStringLiteral("")), {"H(MainState=QString:)", "All(MainState=QString:)"}, true},
        {"MainState", QVariant(), {"H(MainState=invalid)", "All(MainState=invalid)"}, false},
    };
    for (const SetStep& step : steps) {
        log_.Clear();
        const QString name = QString::fromLatin1(step.name);
        properties_->SetPropertyVariant(name, step.value);
        EXPECT_EQ(step.expectedCalls, Calls()) << step.name << " = " << qPrintable(step.value.toString());
        EXPECT_EQ(step.presentAfter, properties_->HasProperty(name)) << step.name;
        if (step.presentAfter) {
            // QVariant equality may convert between types, so the log comparison above, not this
            // check, is what tells int 3 from double 3.
            EXPECT_EQ(step.value, properties_->GetPropertyVariant(name)) << step.name;
        } else {
            EXPECT_FALSE(properties_->GetPropertyVariant(name).isValid()) << step.name;
        }
    }
    EXPECT_EQ((QStringList{"WifiState"}), properties_->GetItems().keys());

    log_.Clear();
    // Removal notifies even when the name was never set.
    properties_->RemoveProperty(QStringLiteral("Never"));
    EXPECT_EQ((QStringList{"All(Never=invalid)"}), Calls());
    EXPECT_FALSE(properties_->HasProperty(QStringLiteral("Never")));
}

TEST_F(PropertiesUnitTest, HandlersOfOneNameRunInDisplayOrderAndOtherUnitsAreIgnored)
{
    Subscribe(QStringLiteral("All"), QString());
    Subscribe(QStringLiteral("First"), QStringLiteral("AppState"));
    Root()[Handlers].AddChildUnit(new GuiActionUnit(QStringLiteral("Action"), log_.Unit(QStringLiteral("Action"))));
    Root()[Handlers].AddChildUnit(new PlainUnit(QStringLiteral("Plain")));
    // Ordered before First by its node key, Second runs first although it was added last. All was
    // added first and still comes last, because catch-all handlers follow the named ones.
    Subscribe(QStringLiteral("Second"), QStringLiteral("AppState"))
        ->SetOrder(QString(), QStringLiteral("First_AppState"));

    properties_->SetPropertyVariant(QStringLiteral("AppState"), 2);
    EXPECT_EQ((QStringList{"Second(AppState=int:2)", "First(AppState=int:2)", "All(AppState=int:2)"}), Calls());
}

TEST_F(PropertiesUnitTest, ASetInsideAHandlerCompletesBeforeTheOuterRunGoesOn)
{
    Subscribe(QStringLiteral("OnA"), QStringLiteral("A"), [this](const QVariantList&) {
        // The inner set of B runs to its end while the outer set of A is still between OnA and
        // All, hence All(B) ahead of All(A).
        properties_->SetPropertyVariant(QStringLiteral("B"), 1);
        return QVariant();
    });
    Subscribe(QStringLiteral("All"), QString());
    properties_->SetPropertyVariant(QStringLiteral("A"), 1);
    EXPECT_EQ((QStringList{"OnA(A=int:1)", "All(B=int:1)", "All(A=int:1)"}), Calls());
    EXPECT_TRUE(properties_->HasProperty(QStringLiteral("B")));
}

TEST_F(PropertiesUnitTest, HandlersPlacedAfterTheFirstSetAreNeverRun)
{
    Subscribe(QStringLiteral("Early"), QString());
    properties_->SetPropertyVariant(QStringLiteral("AppState"), 1);
    // The first set has already collected the handlers for all names, so even LateNamed misses
    // out, though Fresh is set for the first time below.
    Subscribe(QStringLiteral("Late"), QString());
    Subscribe(QStringLiteral("LateNamed"), QStringLiteral("Fresh"));
    log_.Clear();
    properties_->SetPropertyVariant(QStringLiteral("AppState"), 2);
    properties_->SetPropertyVariant(QStringLiteral("Fresh"), 1);
    EXPECT_EQ((QStringList{"Early(AppState=int:2)", "Early(Fresh=int:1)"}), Calls());
}

TEST_F(PropertiesUnitTest, ReadsDoNotCollectTheHandlers)
{
    // Both reads come before a handler exists; had one of them collected, All would be missing
    // from the calls.
    EXPECT_FALSE(properties_->HasProperty(QStringLiteral("AppState")));
    EXPECT_FALSE(properties_->GetPropertyVariant(QStringLiteral("AppState")).isValid());
    Subscribe(QStringLiteral("All"), QString());
    properties_->SetPropertyVariant(QStringLiteral("AppState"), 1);
    EXPECT_EQ((QStringList{"All(AppState=int:1)"}), Calls());
}

// Handler units destroyed or replaced after the handlers were collected are never called: under
// AddressSanitizer a call on a dead unit fails the run.
TEST_F(PropertiesUnitTest, ADestroyedOrReplacedHandlerIsNeverCalled)
{
    // Deletes Victim during the very run that would reach it next. The action runs again for S=2,
    // when the node has no unit left and delete gets a null pointer, which does nothing.
    Subscribe(QStringLiteral("Killer"), QStringLiteral("S"), [](const QVariantList&) {
        delete Root()[Handlers + QStringLiteral(".Victim_S")].GetUnit();
        return QVariant();
    });
    Subscribe(QStringLiteral("Victim"), QStringLiteral("S"));
    Subscribe(QStringLiteral("Gone"), QString());
    Subscribe(QStringLiteral("Kept"), QString());
    properties_->SetPropertyVariant(QStringLiteral("Start"), 1);
    log_.Clear();

    delete Root()[Handlers + QStringLiteral(".Gone")].GetUnit();
    // An occupied node refuses the new unit and reports it through the assert, so Kept goes on
    // being called and Newcomer never logs.
    Root()[Handlers + QStringLiteral(".Kept")].SetUnit(
        new GuiPropertyChangeUnit(QStringLiteral("Kept"), QString(), log_.Unit(QStringLiteral("Newcomer"))));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Expression: unit_.isNull()")));
    asserts_.Take();

    properties_->SetPropertyVariant(QStringLiteral("S"), 1);
    EXPECT_EQ((QStringList{"Killer(S=int:1)", "Kept(S=int:1)"}), Calls());
    log_.Clear();
    properties_->SetPropertyVariant(QStringLiteral("S"), 2);
    EXPECT_EQ((QStringList{"Killer(S=int:2)", "Kept(S=int:2)"}), Calls());
}

TEST_F(PropertiesUnitTest, ScriptFormsConvertValues)
{
    QScriptEngine engine;
    EXPECT_FALSE(properties_->GetPropertyScriptable(&engine, QStringLiteral("Absent")).isValid());
    properties_->SetPropertyScriptable(QStringLiteral("Text"), QScriptValue(QStringLiteral("on")));
    EXPECT_EQ(QVariant(QStringLiteral("on")), properties_->GetPropertyVariant(QStringLiteral("Text")));
    const QScriptValue text = properties_->GetPropertyScriptable(&engine, QStringLiteral("Text"));
    EXPECT_TRUE(text.isString());
    EXPECT_EQ(QStringLiteral("on"), text.toString());
    properties_->SetPropertyVariant(QStringLiteral("Number"), 4);
    EXPECT_EQ(4, properties_->GetPropertyScriptable(&engine, QStringLiteral("Number")).toInt32());
    // A script null removes the property, as an invalid variant does.
    properties_->SetPropertyScriptable(QStringLiteral("Text"), engine.nullValue());
    EXPECT_FALSE(properties_->HasProperty(QStringLiteral("Text")));
}
