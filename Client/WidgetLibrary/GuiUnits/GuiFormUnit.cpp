#include "GuiUnits/GuiFormUnit.h"

#include "GUI/DialogForm.h"
#include "GUI/Form.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/SignalAdapters.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsColorizeEffect>

namespace Tovik {
namespace GuiUnits {

using System::Delegate;
using System::MakeDynamicDelegate;

GuiFormUnit::GuiFormUnit(const QString& id)
    : GuiFactoryUnit(id)
{
}

GuiFormUnit::~GuiFormUnit()
{
    for (const QPointer<QObject>& adapter : adapters_)
        delete adapter.data();
}

void GuiFormUnit::AddFormNodes(bool resizable)
{
    GuiUnitsTreeNode& node = GetNode();
    if (!node.ContainsChildUnit(QStringLiteral("Properties")))
        node.AddChildUnit(new GuiPropertiesUnit(QStringLiteral("Properties")));

    GuiUnitsTreeNode& actions = node[QStringLiteral("Actions")];
    auto add = [&actions](GuiUnitBase* unit) {
        // A name already taken keeps its unit.
        if (actions.AddChildUnit(unit) == nullptr)
            delete unit;
    };
    add(new GuiActionUnit(QStringLiteral("Show"), MakeDynamicDelegate(Delegate<void()>(this, &GuiFormUnit::Show))));
    add(new GuiActionUnit(
        QStringLiteral("ShowModal"), MakeDynamicDelegate(Delegate<int()>(this, &GuiFormUnit::ShowModal))));
    add(new GuiActionUnit(QStringLiteral("Hide"), MakeDynamicDelegate(Delegate<void()>(this, &GuiFormUnit::Hide))));
    add(new GuiActionUnit(
        QStringLiteral("Minimize"), MakeDynamicDelegate(Delegate<void()>(this, &GuiFormUnit::Minimize))));
    add(new GuiActionUnit(QStringLiteral("Resize"),
        resizable ? MakeDynamicDelegate(Delegate<void(int, int)>(this, &GuiFormUnit::Resize))
                  : System::DynamicDelegate()));

    GuiUnitsTreeNode& created = node[QStringLiteral("Events.Created")];
    auto* hook = new GuiActionUnit(
        QStringLiteral("GuiFormUnit"), MakeDynamicDelegate(Delegate<void()>(this, &GuiFormUnit::Form_Created)));
    if (created.AddChildUnit(hook) == nullptr)
        delete hook;
}

GuiPropertiesUnit* GuiFormUnit::Properties() const
{
    const GuiUnitsTreeNode& node = GetNode();
    auto it = node.GetChildNodes().find(QStringLiteral("Properties"));
    if (it == node.GetChildNodes().end())
        return nullptr;
    return (*it)->GetUnitAs<GuiPropertiesUnit>();
}

void GuiFormUnit::SetProperty(const QString& name, const QVariant& value)
{
    GuiPropertiesUnit* properties = Properties();
    // Without the unit of AddFormNodes there is nowhere to keep the state.
    if (properties == nullptr)
        return;
    const QVariant current = properties->GetPropertyVariant(name);
    if (current.userType() == value.userType() && current == value)
        return;
    properties->SetPropertyVariant(name, value);
}

void GuiFormUnit::Show()
{
    QWidget* window = GetWidget();
    if (window == nullptr)
        return;
    if (!window->isVisible()) {
        window->show();
        // Restored by the desktop after a minimise of ours, the window keeps its hint to come up
        // minimised, and shown from hidden it would: a minimise and restore of our own, while it
        // is still unseen, sets the hint right.
        if (minimizedByCode_ && !window->isMinimized()) {
            window->setWindowState(window->windowState() | Qt::WindowMinimized);
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            minimizedByCode_ = false;
        }
    }
    if (window->isMinimized()) {
        minimizedByCode_ = false;
        if (window->isFullScreen())
            window->showFullScreen();
        else if (window->isMaximized())
            window->showMaximized();
        else
            window->showNormal();
    }
    window->raise();
    window->activateWindow();
    SetProperty(QStringLiteral("IsOpen"), true);
    SetProperty(QStringLiteral("IsVisible"), true);
}

int GuiFormUnit::ShowModal()
{
    auto* dialog = GetWidgetAs<QDialog>();
    if (dialog == nullptr)
        return 0;
    SetProperty(QStringLiteral("IsOpen"), true);
    SetProperty(QStringLiteral("IsVisible"), true);
    // The dialog may be deleted by a handler while it runs: its result is read only if it is not.
    QPointer<QDialog> guard(dialog);
    const int result = dialog->exec();
    SetProperty(QStringLiteral("IsVisible"), false);
    SetProperty(QStringLiteral("IsOpen"), false);
    return guard.isNull() ? 0 : result;
}

void GuiFormUnit::Hide()
{
    if (!IsWidgetCreated())
        return;
    QWidget* window = GetWidget();
    if (window->isVisible()) {
        if (window->isModal()) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (TOVIK_ALARM_IF(dialog == NULL))
                return;
            dialog->done(0);
        } else {
            window->hide();
        }
    }
    SetProperty(QStringLiteral("IsVisible"), false);
    SetProperty(QStringLiteral("IsOpen"), false);
}

void GuiFormUnit::Close() { Hide(); }

void GuiFormUnit::Minimize()
{
    if (!IsWidgetCreated())
        return;
    QWidget* window = GetWidget();
    if (!window->isVisible())
        return;
    // A window the desktop brought back (its task bar, an activation) can still count as minimised
    // here when the window system's notice of it has not come: minimising it again would change
    // nothing, so the stale state goes first.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->showMinimized();
    minimizedByCode_ = true;
}

void GuiFormUnit::ShowMinimized()
{
    if (!IsWidgetCreated())
        return;
    QWidget* window = GetWidget();
    if (window->isVisible())
        return;
    window->showMinimized();
    minimizedByCode_ = true;
    SetProperty(QStringLiteral("IsOpen"), true);
    SetProperty(QStringLiteral("IsVisible"), true);
}

void GuiFormUnit::Resize(int width, int height)
{
    SetProperty(QStringLiteral("Width"), width);
    SetProperty(QStringLiteral("Height"), height);
    if (!IsWidgetCreated() || width <= 0 || height <= 0)
        return;
    QWidget* window = GetWidget();
    if (window->size() != QSize(width, height))
        window->resize(width, height);
}

void GuiFormUnit::DisableReject(bool disabled)
{
    if (!IsWidgetCreated())
        return;
    if (auto* dialog = qobject_cast<GUI::DialogForm*>(GetWidget()))
        dialog->setRejectDisabled(disabled);
}

void GuiFormUnit::Form_Created()
{
    QWidget* window = GetWidget();
    if (window == nullptr)
        return;
    adapters_.append(new HideEventAdapterDelegate(window, Delegate<void()>(this, &GuiFormUnit::Form_Closed)));
    if (qobject_cast<GUI::Form*>(window) != nullptr) {
        adapters_.append(new BeforeHidingSignalAdapterDelegate(window, Delegate<void()>(this, &GuiFormUnit::Hide)));
        adapters_.append(new BeforeClosingSignalAdapterDelegate(window, Delegate<void()>(this, &GuiFormUnit::Close)));
    }
    SetProperty(QStringLiteral("IsVisible"), window->isVisible());
    GuiPropertiesUnit* properties = Properties();
    if (properties == nullptr)
        return;
    const int width = properties->GetPropertyVariant(QStringLiteral("Width")).toInt();
    const int height = properties->GetPropertyVariant(QStringLiteral("Height")).toInt();
    if (width > 0 && height > 0 && window->size() != QSize(width, height))
        window->resize(width, height);
}

void GuiFormUnit::Form_Closed()
{
    if (GuiUnitsTree::IsDisposing())
        return;
    Executable::ExecuteChildrenVariant(GetNode().GetNodePath(QStringLiteral("Events.Closed")), QList<QVariant>());
}

QGraphicsEffect* GuiFormUnit::CreateGraphicsEffect(QWidget* parent, const QColor& color, double strength)
{
    auto* effect = new QGraphicsColorizeEffect(parent);
    effect->setColor(color);
    effect->setStrength(strength);
    return effect;
}

GuiFormUnit::EffectsMap GuiFormUnit::ApplyEffects(const QColor& color, double strength)
{
    EffectsMap effects;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<GUI::Form*>(widget);
        if (form == nullptr)
            continue;
        SavedEffect saved;
        saved.form = form;
        if (auto* previous = qobject_cast<QGraphicsColorizeEffect*>(form->graphicsEffect())) {
            saved.present = true;
            saved.color = previous->color();
            saved.strength = previous->strength();
        }
        effects.append(saved);
        form->setGraphicsEffect(CreateGraphicsEffect(form, color, strength));
    }
    return effects;
}

void GuiFormUnit::RestoreEffects(const EffectsMap& effects)
{
    for (const SavedEffect& saved : effects) {
        if (saved.form.isNull())
            continue;
        saved.form->setGraphicsEffect(
            saved.present ? CreateGraphicsEffect(saved.form.data(), saved.color, saved.strength) : nullptr);
    }
}

}
}
