#pragma once

#include "System/Assert.h"

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Tovik {
namespace Scripting {
class JsGuiUnitsTreeNode;
}
namespace GuiUnits {

class GuiUnitBase;

// A node of the unit tree: an id, child nodes in id order, and at most one unit of its own.
// Nodes are made on demand and live as long as the tree.
class GuiUnitsTreeNode
{
public:
    using ChildNodes = QMap<QString, QSharedPointer<GuiUnitsTreeNode>>;
    using ChildUnits = std::vector<GuiUnitBase*>;

    // Takes the unit (may be null), as SetUnit does.
    GuiUnitsTreeNode(GuiUnitBase* unit, GuiUnitsTreeNode* parent, const QString& id);
    GuiUnitsTreeNode(const GuiUnitsTreeNode&) = delete;
    GuiUnitsTreeNode& operator=(const GuiUnitsTreeNode&) = delete;
    // Children go first, in id order, each with its subtree; then this node's unit.
    virtual ~GuiUnitsTreeNode();

    // The node at a dotted path below this one, made where missing. Empty segments are skipped;
    // a path without a dot names one child, so the empty path names a child with an empty id.
    GuiUnitsTreeNode& operator[](const QString& path);

    // As operator[], for paths from scripts: null, and nothing made, when the node would lie more
    // than depthLimit levels below the root (walks over the tree recurse along its depth).
    GuiUnitsTreeNode* Reach(const QString& path, int depthLimit);
    // How deep scripts may build: far below what the client's own trees need.
    static constexpr int ScriptDepthLimit = 64;
    // Levels below the root; the root is 0.
    int GetDepth() const { return depth_; }

    // Places the unit in the child named by its id. Null when the unit is null or that child
    // already holds a unit: the caller then still owns it.
    GuiUnitBase* AddChildUnit(GuiUnitBase* unit);
    // Takes the unit. A node that holds a unit already keeps it and deletes the newcomer.
    void SetUnit(GuiUnitBase* unit);
    bool ContainsChildUnit(const QString& id) const;

    const ChildNodes& GetChildNodes() const { return children_; }
    // The units of the child nodes in display order, reordered first when a unit was placed.
    const ChildUnits& GetChildUnits();

    GuiUnitBase* GetUnit() const { return unit_; }
    // The unit as that class: null without a unit, and a report and null for a unit of another class.
    template <typename T> T* GetUnitAs() const
    {
        if (unit_ == nullptr)
            return nullptr;
        T* t = dynamic_cast<T*>(unit_);
        System::Assert::AlarmIfNotEqual(
            t != nullptr, true, QStringLiteral("t != NULL"), TOVIK_SOURCE_FILE_NAME, __LINE__);
        return t;
    }
    const QString& GetId() const { return id_; }
    bool IsRoot() const { return parent_ == nullptr; }
    GuiUnitsTreeNode& GetParentNode() { return *parent_; }
    const GuiUnitsTreeNode& GetParentNode() const { return *parent_; }

    // The node's script face, made on the first call and kept by the node.
    Scripting::JsGuiUnitsTreeNode* GetScriptable();

    QString GetNodePath() const;
    QString GetNodePath(const QString& segment) const;
    QString GetNodePath(const QString& segment1, const QString& segment2) const;
    QString GetNodePath(const QString& segment1, const QString& segment2, const QString& segment3) const;
    QString GetNodePath(const QStringList& segments) const;

private:
    friend class GuiUnitBase;

    GuiUnitsTreeNode& GetChild(const QString& id);
    void Place(GuiUnitBase* unit);
    void SortChildUnits();
    void ProcessUnit(int index, const std::vector<std::vector<bool>>& mustFollow, std::vector<bool>& visited,
        std::vector<bool>& placed, ChildUnits& result) const;
    // A unit being deleted outside the node's own teardown.
    void ForgetUnit(GuiUnitBase* unit);
    // Deletes the child nodes with their subtrees, in id order and children before their unit,
    // without recursing: a script-made tree may be deep.
    void ReleaseChildren();

    GuiUnitsTreeNode* parent_;
    int depth_;
    QString id_;
    ChildNodes children_;
    bool childUnitsSorted_ = true;
    ChildUnits childUnits_;
    GuiUnitBase* unit_ = nullptr;
    std::unique_ptr<Scripting::JsGuiUnitsTreeNode> scriptable_;
};

}
}
