/*
 * Lets a script object act as a tree unit: the C++ interfaces for menus, execution and
 * localization are answered by reading or calling keys of object_. The Qt side lives in obj_,
 * which holds either a menu object or web content, so the getters for the other types give null.
 * The id and the order are read once in the constructor, while state and text are read again at
 * each use. The browser plug-in pages are shared by all units through static strings and pushed
 * down the tree by a recursive walk.
 */
#include "GuiUnits/GuiScriptableUnit.h"

#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Private/GuiScriptableUnitWidgetableData.h"
#include "System/Assert.h"

#include <QAction>
#include <QMenu>
#include <QScriptContext>
#include <QToolBar>

#include <typeinfo>

namespace Tovik {
namespace GuiUnits {

QString GuiScriptableUnit::flashRequiredHtml_;
QString GuiScriptableUnit::flashDownloadProgressHtml_;
QString GuiScriptableUnit::flashDownloadCompleteHtml_;
QString GuiScriptableUnit::flashDownloadErrorHtml_;

namespace {

QString IdOf(const QScriptValue& object)
{
    const QScriptValue id = object.property(QStringLiteral("id"));
    // Undefined and null are sorted out first because toString would turn them into the texts
    // "undefined" and "null", which would pass as real ids.
    return id.isValid() && !id.isUndefined() && !id.isNull() ? id.toString() : QString();
}

}

GuiScriptableUnit::GuiScriptableUnit(QScriptValue object)
    : GuiUnitBase(IdOf(object))
    , object_(object)
    , obj_(QStringLiteral("obj_ == NULL"))
{
    // throwError only raises the error in the script context; C++ runs on, so the rest of the
    // constructor must cope with an empty id. A value without an engine has no context to raise it
    // in.
    if (GetId().isEmpty() && object_.engine() != nullptr && object_.engine()->currentContext() != nullptr)
        object_.engine()->currentContext()->throwError(
            QScriptContext::TypeError, QStringLiteral("Non-specified \"id\" property"));
    // Order is taken over here once; a later change of these keys in the script object has no
    // effect on it.
    SetOrder(GetProperty<QString>(QStringLiteral("insertAfter"), QString()),
        GetProperty<QString>(QStringLiteral("insertBefore"), QString()));
}

GuiScriptableUnit::~GuiScriptableUnit() = default;

QScriptValue GuiScriptableUnit::GetScriptable(QScriptEngine* engine)
{
    Q_UNUSED(engine);
    return object_;
}

QString GuiScriptableUnit::GetBackgroundColor()
{
    return GetProperty<QString>(QStringLiteral("backgroundColor"), QString());
}

// A key that is present but holds null or undefined still counts, since only an absent one gives
// an invalid value.
bool GuiScriptableUnit::HasProperty(const QString& name) const { return GetPropertyScriptable(name).isValid(); }

QScriptValue GuiScriptableUnit::GetPropertyScriptable(const QString& name) const { return object_.property(name); }

QScriptValue GuiScriptableUnit::InvokeScriptable(const QString& name, const QList<QScriptValue>& args)
{
    // The object is passed as this, so the script function can reach its own keys. When the key is
    // absent or no function, call does nothing and gives an invalid value.
    return object_.property(name).call(object_, args);
}

QScriptValue GuiScriptableUnit::InvokeScriptable(const QString& name, const QScriptValue& args)
{
    return object_.property(name).call(object_, args);
}

QVariant GuiScriptableUnit::InvokeVariant(const QString& name, const QList<QVariant>& args)
{
    QScriptEngine* engine = object_.engine();
    // Without an engine the arguments cannot be turned into script values, so nothing is called.
    if (engine == nullptr)
        return QVariant();
    QList<QScriptValue> values;
    values.reserve(args.size());
    // Null variants are passed as script null. A "PropertyChanged" callback thus gets (name, null)
    // when a property is removed.
    for (const QVariant& arg : args)
        values.append(arg.isNull() ? engine->nullValue() : engine->toScriptValue(arg));
    return InvokeScriptable(name, values).toVariant();
}

QVariant GuiScriptableUnit::ExecuteVariant(const QList<QVariant>& args)
{
    return InvokeVariant(QStringLiteral("callback"), args);
}

QScriptValue GuiScriptableUnit::ExecuteScriptable(const QScriptValue args)
{
    return InvokeScriptable(QStringLiteral("callback"), args);
}

QScriptValue GuiScriptableUnit::ExecuteScriptable(const QList<QScriptValue>& args)
{
    return InvokeScriptable(QStringLiteral("callback"), args);
}

void GuiScriptableUnit::updateLocalization()
{
    // The script's own hook runs first, so that it can renew its "text" before that key is read
    // below.
    if (HasProperty(QStringLiteral("updateLocalization")))
        InvokeScriptable(QStringLiteral("updateLocalization"), QList<QScriptValue>());
    // Web content, or no object at all, matches neither type and leaves "text" unread.
    if (QMenu* menu = obj_.As<QMenu>())
        menu->setTitle(GetProperty<QString>(QStringLiteral("text"), QString()));
    else if (QAction* action = obj_.As<QAction>())
        action->setText(GetProperty<QString>(QStringLiteral("text"), QString()));
}

bool GuiScriptableUnit::IsSeparator() { return GetProperty<bool>(QStringLiteral("isSeparator"), false); }

bool GuiScriptableUnit::IsSubMenu() { return GetProperty<bool>(QStringLiteral("isSubMenu"), false); }

// The default holds only for a missing key: an entry without "isVisible" is shown, but one whose
// key or function gives undefined converts to false and is hidden.
bool GuiScriptableUnit::IsVisible() { return GetProperty<bool>(QStringLiteral("isVisible"), true); }

bool GuiScriptableUnit::IsEnabled() { return GetProperty<bool>(QStringLiteral("isEnabled"), true); }

bool GuiScriptableUnit::IsChecked() { return GetProperty<bool>(QStringLiteral("isChecked"), false); }

int GuiScriptableUnit::GetFontWeight()
{
    return GetProperty<int>(QStringLiteral("fontWeight"), Menuable::GetFontWeight());
}

QAction* GuiScriptableUnit::GetAction() { return obj_.As<QAction>(); }

QMenu* GuiScriptableUnit::GetMenu() { return obj_.As<QMenu>(); }

QToolBar* GuiScriptableUnit::GetToolBar() { return obj_.As<QToolBar>(); }

Private::GuiScriptableUnitWidgetableData* GuiScriptableUnit::GetWidgetableData() const
{
    return obj_.As<Private::GuiScriptableUnitWidgetableData>();
}

QWidget* GuiScriptableUnit::GetWidget()
{
    Private::GuiScriptableUnitWidgetableData* data = GetWidgetableData();
    // A unit that became a menu, tool bar or action has no web content, so it answers null here
    // even though a Qt object exists.
    return data == nullptr ? nullptr : data->GetWidget();
}

QMenu* GuiScriptableUnit::CreateMenu(const ActionFactory& factory) { return CreateMenuIn(obj_, this, factory); }

QToolBar* GuiScriptableUnit::CreateToolbar(const ActionFactory& factory)
{
    return CreateToolbarIn(obj_, this, factory);
}

QAction* GuiScriptableUnit::CreateMenuAction(const ActionFactory& factory)
{
    return CreateMenuActionIn(obj_, this, factory);
}

QAction* GuiScriptableUnit::CreateToolbarAction(const ActionFactory& factory)
{
    return CreateToolbarActionIn(obj_, this, factory);
}

void GuiScriptableUnit::UpdateState()
{
    // Relabelling comes first and may run script code, so the state read afterwards already
    // includes what the "updateLocalization" hook changed.
    updateLocalization();
    Menuable::UpdateState(this);
}

void GuiScriptableUnit::SetFlashHtmlPages(const QString& required, const QString& downloadProgress,
    const QString& downloadComplete, const QString& downloadError)
{
    // The pages must be stored before the walk, which takes them from these strings and not from
    // the arguments.
    flashRequiredHtml_ = required;
    flashDownloadProgressHtml_ = downloadProgress;
    flashDownloadCompleteHtml_ = downloadComplete;
    flashDownloadErrorHtml_ = downloadError;
    // Before the tree exists the pages are only stored; Root is asked for only once there is an
    // instance.
    if (GuiUnitsTree::GetInstance() != nullptr)
        SetFlashHtmlPagesForNode(GuiUnitsTree::Root());
}

void GuiScriptableUnit::SetFlashHtmlPagesForNode(GuiUnitsTreeNode& node)
{
    // The class is final, so its exact type tells it: a dynamic cast compares the type names of
    // every base of each of the tree's several hundred units.
    GuiUnitBase* base = node.GetUnit();
    // The null test has to stand first: typeid on a dereferenced null pointer throws
    // std::bad_typeid. The exact type match also makes the static cast below valid.
    if (base != nullptr && typeid(*base) == typeid(GuiScriptableUnit)) {
        auto* unit = static_cast<GuiScriptableUnit*>(base);
        Private::GuiScriptableUnitWidgetableData* data = unit->GetWidgetableData();
        if (data == nullptr)
            return;
        data->SetFlashHtmlPages(
            flashRequiredHtml_, flashDownloadProgressHtml_, flashDownloadCompleteHtml_, flashDownloadErrorHtml_);
    }
    // Nodes without a unit, with a unit of another class or with web content are all passed
    // through to their children.
    const GuiUnitsTreeNode::ChildNodes children = node.GetChildNodes();
    for (const QSharedPointer<GuiUnitsTreeNode>& child : children)
        SetFlashHtmlPagesForNode(*child);
}

}
}
