#pragma once

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

class QScriptEngine;

namespace Tovik {
namespace GuiUnits {
class GuiUnitsTreeNode;
}
namespace Scripting {

// The script face of one tree node. Scripts see it through node objects whose other properties
// are the child nodes, made on first read. The node owns it.
class JsGuiUnitsTreeNode : public QObject, public QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QScriptValue unit READ unit)
public:
    explicit JsGuiUnitsTreeNode(GuiUnits::GuiUnitsTreeNode* node);
    ~JsGuiUnitsTreeNode() override;

    GuiUnits::GuiUnitsTreeNode& GetNode() const { return *node_; }

    // A new script object for the node in that engine (the engine's node class, its wrapper as data).
    static QScriptValue NewNodeObject(QScriptEngine* engine, GuiUnits::GuiUnitsTreeNode& node);

    // Raises the script error for a path deeper than scripts may build; its result is returned
    // to the script in place of a node.
    static QScriptValue ThrowTooDeep(QScriptEngine* engine);

    QString id() const;
    // Undefined without a unit; a unit made from a script object gives that very object.
    QScriptValue unit() const;
    // The node at the dotted path below this one gets a unit made from the object; a node that
    // holds a unit already refuses it.
    Q_INVOKABLE void addChildUnit(const QString& id, const QScriptValue& unit);
    // Every "unit" key places a unit where none is yet; every other key names a (dotted) child
    // path merged recursively. An object that holds itself, a tree deeper than scripts may build
    // or one with too many entries ends the merge with a script error; what was merged stays.
    Q_INVOKABLE void merge(const QScriptValue& tree);

private:
    struct MergeState;

    void SetUnit(QScriptEngine* engine, QScriptValue value);
    // False when the merge was refused (the script error is raised).
    bool Merge(QScriptEngine* engine, const QScriptValue& tree, MergeState& state);

    GuiUnits::GuiUnitsTreeNode* node_;
};

}
}
