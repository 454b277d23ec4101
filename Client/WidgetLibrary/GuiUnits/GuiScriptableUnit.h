#pragma once

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/Menuable.h"
#include "GuiUnits/MenuableObject.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/Localizable.h"

#include <QObject>
#include <QPointer>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>

class QWidget;

namespace Tovik {
namespace GuiUnits {

namespace Private {
class GuiScriptableUnitWidgetableData;
}

class GuiUnitsTreeNode;

// A unit whose behaviour is a script object. Its keys are read live at every use; a key may be
// a value or a function called (with the object as this) at each read. It stands as an entry,
// separator or sub-menu ("text", "isSeparator", "isSubMenu", "isVisible", "isEnabled",
// "isChecked", "fontWeight"), runs its "callback" when executed, calls "updateLocalization" on a
// language change, watches "propertyName" under a properties unit's "Events.PropertyChanged",
// and shows the page at "url" as web content (CreateWidgetableData). It makes at most one Qt
// object in its life: a menu object or its web content, whichever is asked first.
class GuiScriptableUnit final : public GuiUnitBase,
                          public Localization::Localizable,
                          public Executable,
                          public Menuable,
                          public Widgetable
{
public:
    // A missing or empty "id" throws a TypeError into the calling script; the unit is made anyway.
    explicit GuiScriptableUnit(QScriptValue object);
    ~GuiScriptableUnit() override;

    // The script object itself, whatever the engine.
    QScriptValue GetScriptable(QScriptEngine* engine) override;
    virtual QString GetBackgroundColor();

    bool HasProperty(const QString& name) const;
    // Invalid when absent; the prototype chain counts.
    QScriptValue GetPropertyScriptable(const QString& name) const;
    // The default only for an absent key; a function is called; other values are converted.
    template <typename T> T GetProperty(const QString& name, const T& defaultValue) const
    {
        QScriptValue value = object_.property(name);
        if (!value.isValid())
            return defaultValue;
        if (value.isFunction())
            value = value.call(object_);
        return qscriptvalue_cast<T>(value);
    }

    QScriptValue InvokeScriptable(const QString& name, const QList<QScriptValue>& args);
    // The value is an array-like object of the arguments.
    QScriptValue InvokeScriptable(const QString& name, const QScriptValue& args);
    QVariant InvokeVariant(const QString& name, const QList<QVariant>& args);

    QVariant ExecuteVariant(const QList<QVariant>& args) override;
    QScriptValue ExecuteScriptable(const QScriptValue args) override;
    QScriptValue ExecuteScriptable(const QList<QScriptValue>& args) override;

    void updateLocalization() override;

    bool IsSeparator() override;
    bool IsSubMenu() override;
    bool IsVisible() override;
    bool IsEnabled() override;
    bool IsChecked() override;
    int GetFontWeight() override;
    QAction* GetAction() override;
    QMenu* GetMenu() override;
    QToolBar* GetToolBar() override;
    QMenu* CreateMenu(const ActionFactory& factory) override;
    QToolBar* CreateToolbar(const ActionFactory& factory) override;
    QAction* CreateMenuAction(const ActionFactory& factory) override;
    QAction* CreateToolbarAction(const ActionFactory& factory) override;
    void UpdateState() override;

    // The web view when the unit has web content, else null.
    QWidget* GetWidget() override;

    // Builds the unit's web content on the given web view class (defined in WebViewAdapterImpl.h,
    // where it is instantiated). A unit that has a Qt object already reports it and answers
    // GetWidget.
    template <typename TWebView> QWidget* CreateWidgetableData();

    // Stores the four pages of the browser plug-in flow (required, download progress, download
    // complete, download error) and hands them to the web content of the tree's scriptable units.
    static void SetFlashHtmlPages(const QString& required, const QString& downloadProgress,
        const QString& downloadComplete, const QString& downloadError);

    static QString flashRequiredHtml_;
    static QString flashDownloadProgressHtml_;
    static QString flashDownloadCompleteHtml_;
    static QString flashDownloadErrorHtml_;

private:
    Private::GuiScriptableUnitWidgetableData* GetWidgetableData() const;
    // Below a scriptable unit without web content the walk stops.
    static void SetFlashHtmlPagesForNode(GuiUnitsTreeNode& node);

    QScriptValue object_;
    MenuableObject obj_;
};

}
}
