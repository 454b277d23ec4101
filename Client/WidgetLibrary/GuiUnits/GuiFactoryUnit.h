#pragma once

#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/Localizable.h"
#include "System/Assert.h"

#include <QPointer>
#include <QWidget>

namespace Tovik {
namespace GuiUnits {

// A unit whose widget is made on first use and announced through the node's "Events.Created"
// with the widget as the one argument. After the widget is destroyed the next use makes a new one.
class GuiFactoryUnit : public GuiUnitBase, public Localization::Localizable, public Widgetable
{
public:
    explicit GuiFactoryUnit(const QString& id);
    // Deletes the widget when it still exists and has no parent.
    ~GuiFactoryUnit() override;

    // Makes the widget when there is none, in the parent given to PlaceNewWidgetIn.
    QWidget* GetWidget() override;
    // GetWidget, where a widget made now is made in parent: a widget styled once where it goes is
    // not restyled by a move (under the application's style sheet, the whole tree again).
    QWidget* GetWidgetIn(QWidget* parent);
    // Where GetWidget makes a widget from now on, while that parent lives, so that a widget made
    // only when it is first needed still goes where it belongs.
    void PlaceNewWidgetIn(QWidget* parent) { placeIn_ = parent; }
    bool IsWidgetCreated() const { return !widget_.isNull(); }
    // GetWidget (which makes the widget when there is none) as that class; a report and null when
    // it is of another class or could not be made.
    template <typename T> T* GetWidgetAs()
    {
        T* t = qobject_cast<T*>(GetWidget());
        System::Assert::AlarmIfNotEqual(
            t != nullptr, true, QStringLiteral("t != NULL"), TOVIK_SOURCE_FILE_NAME, __LINE__);
        return t;
    }

protected:
    virtual QWidget* CreateWidget() = 0;
    // While CreateWidget runs for GetWidgetIn, its parent, else null. A widget made without it is
    // moved there before InitWidget, unless the unit says no here.
    QWidget* NewWidgetParent() const { return newWidgetParent_; }
    virtual bool MovesNewWidgetBeforeInit() const { return true; }
    // Runs right after the widget was made, before it is announced; GetWidget here returns it.
    virtual void InitWidget();

private:
    void CreateWidgetInternal();

    QPointer<QWidget> widget_;
    QWidget* newWidgetParent_ = nullptr;
    QPointer<QWidget> placeIn_;
};

}
}
