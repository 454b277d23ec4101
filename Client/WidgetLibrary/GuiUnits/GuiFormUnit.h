#pragma once

#include "GuiUnits/GuiFactoryUnit.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QVector>

class QGraphicsEffect;

namespace Tovik {
namespace GuiUnits {

class GuiPropertiesUnit;

// The unit of one top-level window (a GUI::Form or GUI::DialogForm) made on demand: its node gets
// the actions "Actions.Show", "ShowModal", "Hide", "Minimize" and "Resize", the properties
// "IsOpen", "IsVisible", "Width" and "Height" in "Properties", and the events "Events.Created"
// and "Events.Closed" (run on every hide event of the window). Concrete units make the window.
class GuiFormUnit : public GuiFactoryUnit
{
public:
    // What ApplyEffects replaced on a form: whether it carried a tint, and that tint's colour and
    // strength. The effect object itself is deleted when another one is installed, so only its
    // parameters are kept; a form destroyed meanwhile is skipped.
    struct SavedEffect
    {
        QPointer<QWidget> form;
        bool present = false;
        QColor color;
        double strength = 0.0;
    };
    using EffectsMap = QVector<SavedEffect>;

    explicit GuiFormUnit(const QString& id);
    // Detaches the window's adapters first: the window may outlive the unit or go with it, and
    // its last hide event must not reach a unit half destroyed.
    ~GuiFormUnit() override;

    // Called once by a concrete unit's Init; false makes "Actions.Resize" do nothing at all.
    void AddFormNodes(bool resizable);
    // A hidden window shown minimised: in the desktop's list of windows, out of the way. Nothing
    // for a window not made yet or on screen already.
    void ShowMinimized();

protected:
    QWidget* CreateWidget() override = 0;

    virtual void Show();
    // The dialog's result; 0 when the window is no dialog or was hidden meanwhile.
    virtual int ShowModal();
    virtual void Hide();
    virtual void Close();
    virtual void Minimize();
    virtual void Resize(int width, int height);

    // Only on a window that exists already.
    void DisableReject(bool disabled);

    // Tints every form of the application (dialogs excepted) while a modal dialog runs; a second
    // dialog on top keeps the first tint to restore.
    static EffectsMap ApplyEffects(const QColor& color, double strength);
    static void RestoreEffects(const EffectsMap& effects);

private:
    static QGraphicsEffect* CreateGraphicsEffect(QWidget* parent, const QColor& color, double strength);

    GuiPropertiesUnit* Properties() const;
    void SetProperty(const QString& name, const QVariant& value);
    void Form_Created();
    void Form_Closed();

    QList<QPointer<QObject>> adapters_;
    // Minimised by Minimize and not shown normal by code since: the window system then keeps the
    // window's hint to come up minimised, through a restore by the desktop too.
    bool minimizedByCode_ = false;
};

}
}
