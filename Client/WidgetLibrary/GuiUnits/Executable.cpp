/*
 * Runs units that are Executable, given directly or by their path in the units tree, with variant
 * or script arguments. The calls for a single unit meet in TryRun, which casts the unit and picks
 * the fitting Run overload. The Try calls tell by their return value whether the unit could run,
 * while the Execute calls raise an alarm and return a default. The calls for children go through
 * RunChildren, which passes over children that cannot run.
 */
#include "GuiUnits/Executable.h"

#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitPointer.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Assert.h"

#include <vector>

namespace Tovik {
namespace GuiUnits {

namespace {

GuiUnitBase* UnitAt(const QString& path) { return GuiUnitsTree::Root()[path].GetUnit(); }

// The argument type selects among the three overloads, so the templates below can serve variants
// and script values with the same code.
QVariant Run(Executable* executable, const QList<QVariant>& args) { return executable->ExecuteVariant(args); }

QScriptValue Run(Executable* executable, const QScriptValue& args) { return executable->ExecuteScriptable(args); }

QScriptValue Run(Executable* executable, const QList<QScriptValue>& args)
{
    return executable->ExecuteScriptable(args);
}

template <typename Args, typename Result> bool TryRun(GuiUnitBase* unit, const Args& args, Result* result)
{
    // The cast of a null unit is null as well, so a missing unit and one that is not Executable
    // both return false and leave the result untouched.
    auto* executable = dynamic_cast<Executable*>(unit);
    if (executable == nullptr)
        return false;
    Result value = Run(executable, args);
    // The result pointer may be null when the caller does not want the value; the unit has run all
    // the same.
    if (result != nullptr)
        *result = value;
    return true;
}

// The expected-value report of a unit that could not run.
template <typename Args, typename Result>
Result RunExpected(GuiUnitBase* unit, const Args& args, Result result, const char* expression, int line)
{
    // The result comes in holding the default and is replaced only if the unit runs. The line is a
    // parameter so that the alarm points to the calling overload and not here.
    System::Assert::AlarmIfNotEqual(
        TryRun(unit, args, &result), true, QString::fromLatin1(expression), TOVIK_SOURCE_FILE_NAME, line);
    return result;
}

// The children as they stand before the first one runs; a handler may destroy a later sibling,
// which then reads null and is skipped.
template <typename Args> void RunChildren(const QString& path, const Args& args)
{
    const GuiUnitsTreeNode::ChildUnits& units = GuiUnitsTree::Root()[path].GetChildUnits();
    // Copying matters because the units are held by reference and a handler may change the tree
    // during the loop.
    const std::vector<GuiUnitPointer> children(units.begin(), units.end());
    for (const GuiUnitPointer& child : children) {
        // Get() is asked only when the child's turn comes, so it sees what earlier handlers did.
        // Return values are dropped.
        if (auto* executable = dynamic_cast<Executable*>(child.Get()))
            Run(executable, args);
    }
}

// A default QScriptValue is invalid, which is not the same as the script value undefined, so the
// latter is made explicitly.
QScriptValue Undefined() { return QScriptValue(QScriptValue::UndefinedValue); }

}

Executable::~Executable() = default;

bool Executable::TryExecuteVariant(GuiUnitBase* unit, const QList<QVariant>& args, QVariant* result)
{
    return TryRun(unit, args, result);
}

bool Executable::TryExecuteVariant(const QString& path, const QList<QVariant>& args, QVariant* result)
{
    return TryRun(UnitAt(path), args, result);
}

bool Executable::TryExecuteScriptable(GuiUnitBase* unit, const QScriptValue args, QScriptValue* result)
{
    return TryRun(unit, args, result);
}

bool Executable::TryExecuteScriptable(GuiUnitBase* unit, const QList<QScriptValue>& args, QScriptValue* result)
{
    return TryRun(unit, args, result);
}

bool Executable::TryExecuteScriptable(const QString& path, const QScriptValue args, QScriptValue* result)
{
    return TryRun(UnitAt(path), args, result);
}

bool Executable::TryExecuteScriptable(const QString& path, const QList<QScriptValue>& args, QScriptValue* result)
{
    return TryRun(UnitAt(path), args, result);
}

bool Executable::TryExecute(GuiUnitBase* unit) { return TryExecuteVariant(unit, QList<QVariant>()); }

bool Executable::TryExecute(const QString& path) { return TryExecuteVariant(path, QList<QVariant>()); }

QVariant Executable::ExecuteVariant(GuiUnitBase* actionUnit, const QList<QVariant>& args)
{
    // The expression is passed as text because RunExpected is a function and cannot quote its
    // arguments as a macro would.
    return RunExpected(actionUnit, args, QVariant(), "TryExecuteVariant(actionUnit, args, &result)", __LINE__);
}

QVariant Executable::ExecuteVariant(const QString& path, const QList<QVariant>& args)
{
    return RunExpected(UnitAt(path), args, QVariant(),
        "TryExecuteVariant(GuiUnitsTree::Root()[path].GetUnit(), args, &result)", __LINE__);
}

QScriptValue Executable::ExecuteScriptable(GuiUnitBase* actionUnit, const QScriptValue args)
{
    return RunExpected(actionUnit, args, Undefined(), "TryExecuteScriptable(actionUnit, args, &result)", __LINE__);
}

QScriptValue Executable::ExecuteScriptable(GuiUnitBase* actionUnit, const QList<QScriptValue>& args)
{
    return RunExpected(actionUnit, args, Undefined(), "TryExecuteScriptable(actionUnit, args, &result)", __LINE__);
}

QScriptValue Executable::ExecuteScriptable(const QString& path, const QScriptValue args)
{
    return RunExpected(UnitAt(path), args, Undefined(),
        "TryExecuteScriptable(GuiUnitsTree::Root()[path].GetUnit(), args, &result)", __LINE__);
}

QScriptValue Executable::ExecuteScriptable(const QString& path, const QList<QScriptValue>& args)
{
    return RunExpected(UnitAt(path), args, Undefined(),
        "TryExecuteScriptable(GuiUnitsTree::Root()[path].GetUnit(), args, &result)", __LINE__);
}

// The value is dropped, but a unit that cannot run still raises the alarm, unlike with TryExecute.
void Executable::Execute(GuiUnitBase* unit) { ExecuteVariant(unit, QList<QVariant>()); }

void Executable::Execute(const QString& path) { ExecuteVariant(path, QList<QVariant>()); }

void Executable::ExecuteChildrenVariant(const QString& path, const QList<QVariant>& args) { RunChildren(path, args); }

void Executable::ExecuteChildrenScriptable(const QString& path, const QScriptValue args) { RunChildren(path, args); }

void Executable::ExecuteChildrenScriptable(const QString& path, const QList<QScriptValue>& args)
{
    RunChildren(path, args);
}

// Without arguments the children are run through the variant form, with an empty list.
void Executable::ExecuteChildren(const QString& path) { ExecuteChildrenVariant(path, QList<QVariant>()); }

}
}
