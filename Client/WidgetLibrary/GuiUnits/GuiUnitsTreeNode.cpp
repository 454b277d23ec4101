#include "GuiUnits/GuiUnitsTreeNode.h"

#include "Scripting/JsGuiUnitsTreeNode.h"

#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/Private/GuiThread.h"
#include "System/Assert.h"

#include <algorithm>

namespace Tovik {
namespace GuiUnits {

namespace {

const QLatin1Char Dot('.');
const QLatin1Char Comma(',');

}

GuiUnitsTreeNode::GuiUnitsTreeNode(GuiUnitBase* unit, GuiUnitsTreeNode* parent, const QString& id)
    : parent_(parent)
    , depth_(parent != nullptr ? parent->depth_ + 1 : 0)
    , id_(id)
{
    Place(unit);
}

GuiUnitsTreeNode::~GuiUnitsTreeNode()
{
    ReleaseChildren();
    GuiUnitBase* unit = unit_;
    unit_ = nullptr;
    delete unit;
    // Nodes a unit's destructor made meanwhile go with this node.
    ReleaseChildren();
}

void GuiUnitsTreeNode::ReleaseChildren()
{
    // Each node's children are taken out of it before any is released; a destructor that looks a
    // path up meanwhile finds an empty map, and the nodes it makes there are released in turn
    // before the node itself.
    struct Level
    {
        QSharedPointer<GuiUnitsTreeNode> node;
        ChildNodes children;
    };
    std::vector<Level> stack(1);
    childUnits_.clear();
    stack.back().children.swap(children_);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (!level.children.isEmpty()) {
            QSharedPointer<GuiUnitsTreeNode> child = level.children.take(level.children.firstKey());
            child->childUnits_.clear();
            Level next{child, ChildNodes()};
            next.children.swap(child->children_);
            stack.push_back(std::move(next));
            continue;
        }
        if (level.node.isNull()) {
            if (children_.isEmpty()) {
                stack.pop_back();
            } else {
                level.children.swap(children_);
            }
            continue;
        }
        if (!level.node->children_.isEmpty()) {
            level.children.swap(level.node->children_);
            continue;
        }
        // Its subtree is gone: only its unit is left to delete.
        QSharedPointer<GuiUnitsTreeNode> done = std::move(level.node);
        stack.pop_back();
        done.reset();
    }
}

GuiUnitsTreeNode& GuiUnitsTreeNode::operator[](const QString& path)
{
    TOVIK_ALARM_IF_OFF_GUI_THREAD();
    // Walked segment by segment, empty ones skipped: an existing node is found without copying
    // its segment; only a new node gets an id of its own.
    GuiUnitsTreeNode* node = this;
    const int size = path.size();
    for (int start = 0; start <= size;) {
        int dot = path.indexOf(Dot, start);
        if (dot < 0) {
            if (start == 0)
                return GetChild(path);
            dot = size;
        }
        if (dot > start) {
            const ChildNodes::const_iterator it =
                node->children_.constFind(QString::fromRawData(path.constData() + start, dot - start));
            node = it != node->children_.constEnd() ? it.value().data() : &node->GetChild(path.mid(start, dot - start));
        }
        start = dot + 1;
    }
    return *node;
}

GuiUnitsTreeNode* GuiUnitsTreeNode::Reach(const QString& path, int depthLimit)
{
    TOVIK_ALARM_IF_OFF_GUI_THREAD();
    const QStringList segments =
        path.contains(Dot) ? path.split(Dot, Qt::SkipEmptyParts) : QStringList{path};
    if (depth_ + segments.size() > depthLimit)
        return nullptr;
    GuiUnitsTreeNode* node = this;
    for (const QString& segment : segments)
        node = &node->GetChild(segment);
    return node;
}

GuiUnitsTreeNode& GuiUnitsTreeNode::GetChild(const QString& id)
{
    ChildNodes::iterator it = children_.find(id);
    if (it == children_.end())
        it = children_.insert(id, QSharedPointer<GuiUnitsTreeNode>::create(nullptr, this, id));
    return *it.value();
}

GuiUnitBase* GuiUnitsTreeNode::AddChildUnit(GuiUnitBase* unit)
{
    TOVIK_ALARM_IF_OFF_GUI_THREAD();
    if (TOVIK_ALARM_IF(unit == NULL))
        return nullptr;
    GuiUnitsTreeNode& child = GetChild(unit->GetId());
    if (child.unit_ != nullptr)
        return nullptr;
    child.Place(unit);
    return unit;
}

void GuiUnitsTreeNode::SetUnit(GuiUnitBase* unit)
{
    TOVIK_ALARM_IF_OFF_GUI_THREAD();
    Place(unit);
}

void GuiUnitsTreeNode::Place(GuiUnitBase* unit)
{
    if (unit == nullptr)
        return;
    if (System::Assert::AlarmIfNotEqual(
            unit_ == nullptr, true, QStringLiteral("unit_.isNull()"), TOVIK_SOURCE_FILE_NAME, __LINE__)) {
        // The first unit stays: handler lists and the parent's order may already point at it.
        if (unit != unit_)
            delete unit;
        return;
    }
    unit_ = unit;
    if (parent_ != nullptr) {
        parent_->childUnitsSorted_ = false;
        parent_->childUnits_.push_back(unit);
    }
    unit->SetNode(this);
    unit->Init();
}

void GuiUnitsTreeNode::ForgetUnit(GuiUnitBase* unit)
{
    if (unit_ != unit)
        return;
    unit_ = nullptr;
    if (parent_ != nullptr) {
        ChildUnits& siblings = parent_->childUnits_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), unit), siblings.end());
    }
}

bool GuiUnitsTreeNode::ContainsChildUnit(const QString& id) const { return children_.contains(id); }

const GuiUnitsTreeNode::ChildUnits& GuiUnitsTreeNode::GetChildUnits()
{
    TOVIK_ALARM_IF_OFF_GUI_THREAD();
    if (!childUnitsSorted_) {
        SortChildUnits();
        childUnitsSorted_ = true;
    }
    return childUnits_;
}

void GuiUnitsTreeNode::SortChildUnits()
{
    const int count = static_cast<int>(childUnits_.size());
    const bool constrained = std::any_of(childUnits_.begin(), childUnits_.end(), [](const GuiUnitBase* unit) {
        return !unit->GetInsertBefore().isEmpty() || !unit->GetInsertAfter().isEmpty();
    });
    if (count == 0 || !constrained)
        return;

    // mustFollow[i][j]: unit i is placed after unit j. Entries are matched exactly, blanks and all.
    std::vector<std::vector<bool>> mustFollow(count, std::vector<bool>(count, false));
    for (int i = 0; i < count; ++i) {
        const GuiUnitBase* unit = childUnits_[i];
        if (!unit->GetInsertBefore().isEmpty()) {
            for (const QString& id : unit->GetInsertBefore().split(Comma))
                for (int j = 0; j < count; ++j)
                    if (childUnits_[j]->GetId() == id)
                        mustFollow[j][i] = true;
        }
        if (!unit->GetInsertAfter().isEmpty()) {
            for (const QString& id : unit->GetInsertAfter().split(Comma))
                for (int j = 0; j < count; ++j)
                    if (childUnits_[j]->GetId() == id)
                        mustFollow[i][j] = true;
        }
    }

    std::vector<bool> visited(count, false);
    std::vector<bool> placed(count, false);
    ChildUnits newUnits;
    newUnits.reserve(count);
    for (int i = 0; i < count; ++i)
        ProcessUnit(i, mustFollow, visited, placed, newUnits);
    if (System::Assert::AlarmIfNotEqual(static_cast<int>(newUnits.size()), count, QStringLiteral("newUnits.size()"),
            TOVIK_SOURCE_FILE_NAME, __LINE__))
        return;
    childUnits_.swap(newUnits);
}

// Depth first along the must-follow relation: a cycle is cut where it closes.
void GuiUnitsTreeNode::ProcessUnit(int index, const std::vector<std::vector<bool>>& mustFollow,
    std::vector<bool>& visited, std::vector<bool>& placed, ChildUnits& result) const
{
    if (visited[index])
        return;
    visited[index] = true;
    const int count = static_cast<int>(mustFollow.size());
    for (int j = 0; j < count; ++j)
        if (mustFollow[index][j])
            ProcessUnit(j, mustFollow, visited, placed, result);
    if (!placed[index]) {
        placed[index] = true;
        result.push_back(childUnits_[index]);
    }
}

QString GuiUnitsTreeNode::GetNodePath() const
{
    QStringList ids;
    for (const GuiUnitsTreeNode* node = this; node->parent_ != nullptr; node = node->parent_)
        ids.prepend(node->id_);
    return ids.join(Dot);
}

QString GuiUnitsTreeNode::GetNodePath(const QString& segment) const { return GetNodePath(QStringList{segment}); }

QString GuiUnitsTreeNode::GetNodePath(const QString& segment1, const QString& segment2) const
{
    return GetNodePath(QStringList{segment1, segment2});
}

QString GuiUnitsTreeNode::GetNodePath(const QString& segment1, const QString& segment2, const QString& segment3) const
{
    return GetNodePath(QStringList{segment1, segment2, segment3});
}

QString GuiUnitsTreeNode::GetNodePath(const QStringList& segments) const
{
    return (QStringList{GetNodePath()} + segments).join(Dot);
}
Scripting::JsGuiUnitsTreeNode* GuiUnitsTreeNode::GetScriptable()
{
    if (!scriptable_)
        scriptable_.reset(new Scripting::JsGuiUnitsTreeNode(this));
    return scriptable_.get();
}

}
}
