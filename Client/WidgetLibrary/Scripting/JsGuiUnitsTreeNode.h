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

    QString id() const;
    // Undefined without a unit; a unit made from a script object gives that very object.
    QScriptValue unit() const;
    // The node at the dotted path below this one gets a unit made from the object; a node that
    // holds a unit already refuses it.
    Q_INVOKABLE void addChildUnit(const QString& id, const QScriptValue& unit);
    // Every "unit" key places a unit where none is yet; every other key names a (dotted) child
    // path merged recursively.
    Q_INVOKABLE void merge(const QScriptValue& tree);

private:
    void SetUnit(QScriptEngine* engine, QScriptValue value);
    void Merge(QScriptEngine* engine, const QScriptValue& tree);

    GuiUnits::GuiUnitsTreeNode* node_;
};

}
}
