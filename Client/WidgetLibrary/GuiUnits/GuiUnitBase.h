#pragma once

#include <QScriptValue>
#include <QString>

#include <memory>

class QScriptEngine;

namespace Tovik {
namespace Scripting {
class JsGuiUnitBase;
}
namespace GuiUnits {

class GuiUnitsTreeNode;

// The base of every unit of the tree. A unit is placed once, in the child node named by its id,
// and belongs to that node from then on.
class GuiUnitBase
{
public:
    explicit GuiUnitBase(const QString& id);
    GuiUnitBase(const GuiUnitBase&) = delete;
    GuiUnitBase& operator=(const GuiUnitBase&) = delete;
    // A placed unit deleted by anyone but its node leaves its node and its parent's list first.
    virtual ~GuiUnitBase();

    // Runs once, right after the unit was placed; the node is known here.
    virtual void Init();
    // The unit as the script sees it: by default its wrapper (made once, kept by the unit) as a
    // QObject value the engine never deletes.
    virtual QScriptValue GetScriptable(QScriptEngine* engine);

    const QString& GetId() const { return id_; }
    const QString& GetInsertBefore() const { return insertBefore_; }
    const QString& GetInsertAfter() const { return insertAfter_; }
    // Takes effect at the parent's next reordering, which only the placing of a sibling requests.
    void SetOrder(const QString& insertAfter, const QString& insertBefore);

    void SetNode(GuiUnitsTreeNode* node);
    bool HasNode() const { return node_ != nullptr; }
    // Only valid once the unit is placed.
    GuiUnitsTreeNode& GetNode() { return *node_; }
    const GuiUnitsTreeNode& GetNode() const { return *node_; }

protected:
    virtual Scripting::JsGuiUnitBase* CreateScriptableUnit();

    // The id of a unit made for another one: the owner's node path with every "." made "_". An
    // owner that is not placed gives an empty id (reported by the constructor).
    static QString IdFromOwner(const GuiUnitBase* owner);

private:
    friend class GuiUnitPointer;

    QString id_;
    QString insertBefore_;
    QString insertAfter_;
    GuiUnitsTreeNode* node_ = nullptr;
    std::unique_ptr<Scripting::JsGuiUnitBase> scriptable_;
    // Guards (GuiUnitPointer) watch this: it goes with the unit.
    std::shared_ptr<GuiUnitBase*> self_;
};

}
}
