#pragma once

#include "GuiUnits/MainWindow/Views/ViewUnit.h"

#include <QVariant>

#include <functional>
#include <vector>

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

// The shape every operator view shares. Its widget is made on first use and brought up to date at
// once: the view's styling, then every watched property as its handler applies it, then the texts.
// Watched properties and language changes touch the widget only while it exists, so a view that
// was never shown costs nothing and shows the current state when it first appears.
class LntViewUnit : public ViewUnit
{
public:
    // Sets the widget's texts from the current catalogues; nothing without a widget.
    void updateLocalization() final;

protected:
    explicit LntViewUnit(const QString& id);

    void InitWidget() final;
    // Shadows, button images and wiring of the new widget.
    virtual void StyleWidget();
    virtual void Localize() = 0;

    // Follows the "App.Properties" property; `apply` runs with the new value only while the
    // widget exists, and once with the current value when the widget is made. The watch unit's
    // id is this unit's node path with '.' as '_', then "_" and the property name, so the copies
    // of a view in the two main windows never collide. Call from Init.
    void WatchProperty(const QString& name, std::function<void(const QVariant&)> apply);
    // An action of this copy of the view: "<view path>.Actions.<id>".
    void AddOwnAction(const QString& id, std::function<void()> run);
    // A handler of the event under "App.Events", named after this unit's node path.
    void HandleEvent(const QString& eventName, std::function<void()> run);

private:
    void OnPropertyChanged(QString name, QVariant value);

    struct Watch
    {
        QString name;
        std::function<void(const QVariant&)> apply;
    };
    std::vector<Watch> watches_;
};

}
}
}
}
