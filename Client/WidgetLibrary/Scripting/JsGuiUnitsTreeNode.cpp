/*
 * Lets scripts build the tree of GUI units out of plain script objects. addChildUnit and merge
 * both walk to a node with Reach, which makes the nodes on the way, and hand the object to SetUnit
 * on that node's wrapper. The engine is passed along as an argument, because engine() is set only
 * on the wrapper that the script itself called. Refusals are raised as script errors in the
 * engine's current context.
 */
#include "Scripting/JsGuiUnitsTreeNode.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Scripting/Private/JsGuiScriptClasses.h"
#include "System/Assert.h"

#include <QDir>
#include <QList>
#include <QScriptContext>
#include <QFileInfo>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QUrl>

namespace Tovik {
namespace Scripting {

namespace {

const QScriptValue::PropertyFlags kKeepFlags = QScriptValue::KeepExistingFlags;

// The folder of the running script as a file URL ending in "/", or an empty URL.
QUrl ScriptFolderUrl(QScriptEngine* engine)
{
    const QScriptValue location = engine->globalObject().property(QStringLiteral("location"));
    if (!location.isValid() || location.isUndefined() || location.isNull())
        return QUrl();
    // Empty for a location that is not a file URL, so such a script has no folder to resolve
    // against.
    const QString path = QUrl(location.toString()).toLocalFile();
    if (path.isEmpty())
        return QUrl();
    QFileInfo info(path);
    const QString folder = info.isFile() ? info.absolutePath() : info.absoluteFilePath();
    return QUrl::fromLocalFile(folder + QLatin1Char('/'));
}

}

JsGuiUnitsTreeNode::JsGuiUnitsTreeNode(GuiUnits::GuiUnitsTreeNode* node)
    : node_(node)
{
}

JsGuiUnitsTreeNode::~JsGuiUnitsTreeNode() = default;

QScriptValue JsGuiUnitsTreeNode::NewNodeObject(QScriptEngine* engine, GuiUnits::GuiUnitsTreeNode& node)
{
    // Qt keeps ownership, so collecting the script object leaves the wrapper alive for the node.
    // Each call makes a new object over the same wrapper; two script reads of one node are
    // therefore not strictly equal.
    const QScriptValue data = engine->newQObject(node.GetScriptable(), QScriptEngine::QtOwnership,
        QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater);
    return engine->newObject(Private::JsGuiUnitsTreeNodeClass::ForEngine(engine), data);
}

QString JsGuiUnitsTreeNode::id() const { return node_->GetId(); }

QScriptValue JsGuiUnitsTreeNode::unit() const
{
    GuiUnits::GuiUnitBase* unit = node_->GetUnit();
    // engine() is null when the call comes from C++ and not from a script.
    if (unit == nullptr || engine() == nullptr)
        return QScriptValue();
    return unit->GetScriptable(engine());
}

QScriptValue JsGuiUnitsTreeNode::ThrowTooDeep(QScriptEngine* engine)
{
    return engine->currentContext()->throwError(QScriptContext::RangeError,
        QStringLiteral("The path goes deeper than %1 levels").arg(GuiUnits::GuiUnitsTreeNode::ScriptDepthLimit));
}

void JsGuiUnitsTreeNode::addChildUnit(const QString& id, const QScriptValue& unit)
{
    if (engine() == nullptr)
        return;
    GuiUnits::GuiUnitsTreeNode* child = node_->Reach(id, GuiUnits::GuiUnitsTreeNode::ScriptDepthLimit);
    if (child == nullptr) {
        ThrowTooDeep(engine());
        return;
    }
    child->GetScriptable()->SetUnit(engine(), unit);
}

// One state serves a whole merge and goes down the recursion by reference, so its limit covers the
// entire tree, not each level.
struct JsGuiUnitsTreeNode::MergeState
{
    // The objects being merged, outermost first: one met again below itself is a cycle.
    QList<QScriptValue> open;
    // Entries a merge may still visit: shared objects can make a small script's tree huge.
    int entriesLeft = 20000;
};

void JsGuiUnitsTreeNode::merge(const QScriptValue& tree)
{
    if (engine() == nullptr)
        return;
    MergeState state;
    Merge(engine(), tree, state);
}

// The value is a handle to the script's own object, so the id and url written below show up in
// that object too. A type of "Properties", in any letter case, makes a properties unit instead and
// leaves the object unchanged.
void JsGuiUnitsTreeNode::SetUnit(QScriptEngine* engine, QScriptValue value)
{
    // Refused before the object is touched: the unit in place may be referred to by handler
    // lists, and the script keeps its object as it gave it.
    if (System::Assert::AlarmIfNotEqual(
            node_->GetUnit() == nullptr, true, QStringLiteral("unit_.isNull()"), TOVIK_SOURCE_FILE_NAME, __LINE__))
        return;
    const QScriptValue type = value.property(QStringLiteral("type"));
    if (type.isValid() && type.toString().compare(QStringLiteral("Properties"), Qt::CaseInsensitive) == 0) {
        node_->SetUnit(new GuiUnits::GuiPropertiesUnit(node_->GetId()));
        return;
    }
    value.setProperty(QStringLiteral("id"), QScriptValue(engine, node_->GetId()), kKeepFlags);
    const QScriptValue url = value.property(QStringLiteral("url"));
    // A url given as a function is left alone: its toString would give the source text.
    if (url.isValid() && !url.isFunction()) {
        const QUrl relative(url.toString());
        if (relative.isRelative()) {
            const QUrl base = ScriptFolderUrl(engine);
            if (base.isValid() && !base.isEmpty())
                value.setProperty(
                    QStringLiteral("url"), QScriptValue(engine, base.resolved(relative).toString()), kKeepFlags);
        }
    }
    node_->SetUnit(new GuiUnits::GuiScriptableUnit(value));
}

bool JsGuiUnitsTreeNode::Merge(QScriptEngine* engine, const QScriptValue& tree, MergeState& state)
{
    // For objects strictlyEquals compares identity, so two separate objects with equal content are
    // not a cycle. Plain values never match, as only objects are put in the list.
    for (const QScriptValue& outer : state.open)
        if (outer.strictlyEquals(tree)) {
            engine->currentContext()->throwError(
                QScriptContext::TypeError, QStringLiteral("The merged tree contains itself"));
            return false;
        }
    if (tree.isObject())
        state.open.append(tree);
    QScriptValueIterator it(tree);
    while (it.hasNext()) {
        it.next();
        // Counted before the key is looked at, so "unit" entries cost one as well; entry 20001 is
        // refused. A chain of ten objects, each holding the next under two keys, costs 2 + 4 + ...
        // + 1024 = 2046.
        if (--state.entriesLeft < 0) {
            engine->currentContext()->throwError(
                QScriptContext::RangeError, QStringLiteral("The merged tree has too many entries"));
            return false;
        }
        if (it.name() == QLatin1String("unit")) {
            // An occupied node is passed over quietly here, without the alarm SetUnit would raise.
            // The keys inside the unit's object are its own data and are not merged as child
            // paths.
            if (node_->GetUnit() == nullptr)
                SetUnit(engine, it.value());
            continue;
        }
        GuiUnits::GuiUnitsTreeNode* child = node_->Reach(it.name(), GuiUnits::GuiUnitsTreeNode::ScriptDepthLimit);
        if (child == nullptr) {
            ThrowTooDeep(engine);
            return false;
        }
        if (!child->GetScriptable()->Merge(engine, it.value(), state))
            return false;
    }
    // Taken off again so that an object shared by two siblings is merged twice and not mistaken
    // for a cycle. The refusing returns skip this, since they end the whole merge and the state
    // goes with it.
    if (tree.isObject())
        state.open.removeLast();
    return true;
}

}
}
