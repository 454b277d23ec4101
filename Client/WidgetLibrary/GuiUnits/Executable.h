#pragma once

#include <QList>
#include <QScriptValue>
#include <QString>
#include <QVariant>

namespace Tovik {
namespace GuiUnits {

class GuiUnitBase;

// The facet of a unit that can be run, and the operations that run units by pointer or by dotted
// path. An event N of the unit at path P is raised by running every Executable unit under the
// node P.Events.N in display order (ExecuteChildren...).
class Executable
{
public:
    Executable() = default;
    Executable(const Executable&) { }
    Executable& operator=(const Executable&) { return *this; }
    virtual ~Executable();

    virtual QVariant ExecuteVariant(const QList<QVariant>& args) = 0;
    // The value holds the arguments as an array-like object.
    virtual QScriptValue ExecuteScriptable(const QScriptValue args) = 0;
    virtual QScriptValue ExecuteScriptable(const QList<QScriptValue>& args) = 0;

    // Whether the unit (or the unit at the path) is Executable and ran; the result is stored only
    // then. Path forms create the missing nodes of the path.
    static bool TryExecuteVariant(GuiUnitBase* unit, const QList<QVariant>& args, QVariant* result = nullptr);
    static bool TryExecuteVariant(const QString& path, const QList<QVariant>& args, QVariant* result = nullptr);
    static bool TryExecuteScriptable(GuiUnitBase* unit, const QScriptValue args, QScriptValue* result = nullptr);
    static bool TryExecuteScriptable(
        GuiUnitBase* unit, const QList<QScriptValue>& args, QScriptValue* result = nullptr);
    static bool TryExecuteScriptable(const QString& path, const QScriptValue args, QScriptValue* result = nullptr);
    static bool TryExecuteScriptable(
        const QString& path, const QList<QScriptValue>& args, QScriptValue* result = nullptr);
    static bool TryExecute(GuiUnitBase* unit);
    static bool TryExecute(const QString& path);

    // As the Try forms; a target that cannot run is reported and gives an invalid QVariant or the
    // undefined script value.
    static QVariant ExecuteVariant(GuiUnitBase* unit, const QList<QVariant>& args);
    static QVariant ExecuteVariant(const QString& path, const QList<QVariant>& args);
    static QScriptValue ExecuteScriptable(GuiUnitBase* unit, const QScriptValue args);
    static QScriptValue ExecuteScriptable(GuiUnitBase* unit, const QList<QScriptValue>& args);
    static QScriptValue ExecuteScriptable(const QString& path, const QScriptValue args);
    static QScriptValue ExecuteScriptable(const QString& path, const QList<QScriptValue>& args);
    static void Execute(GuiUnitBase* unit);
    static void Execute(const QString& path);

    // Runs every Executable child unit of the node at the path, in display order, with the same
    // arguments; results are dropped and other units skipped silently. Units placed by a handler
    // run from the next raising on.
    static void ExecuteChildrenVariant(const QString& path, const QList<QVariant>& args);
    static void ExecuteChildrenScriptable(const QString& path, const QScriptValue args);
    static void ExecuteChildrenScriptable(const QString& path, const QList<QScriptValue>& args);
    static void ExecuteChildren(const QString& path);
};

}
}
