#pragma once

#include "GuiUnits/MainWindow/Views/ViewUnit.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QLabel;
class QWidget;

namespace Tovik {
namespace GUI {
class Button;
class Label;
}
namespace Localization {
class LocalizationManager;
class LntLocalizationManager;
}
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
    // The same for an event whose first argument is a text, handed to the routine.
    void HandleTextEvent(const QString& eventName, std::function<void(const QString&)> run);

    // The skins of the command buttons.
    enum ButtonSkin
    {
        GrayButton,
        GreenButton,
    };
    // Borders, state images (none for disabled), the caption's shadow when asked, and the hand cursor.
    static void StyleButton(GUI::Button* button, ButtonSkin skin, bool shadow);
    static void SetButtonText(GUI::Button* button, ButtonSkin skin, const QString& text);
    // A click runs the action at `actionPath`, then `after` when given.
    static void WireClick(GUI::Button* button, const QString& actionPath, std::function<void()> after = {});
    // The title shadow of the skin.
    static void SetTitleShadow(GUI::Label* label);
    // Outside text (network names, replies) never goes through the rich-text engine.
    static void SetPlainText(GUI::Label* label, const QString& text);
    // The text as it fits `width` in the label's font, whole in the label's tooltip when cut.
    static QString FitName(QLabel* label, const QString& text, int width);
    static void SetConnectionPixmap(QLabel* icon, int signalLevel);

    // Texts of the catalogues; empty without one.
    static QString BaseText(const QString& (Localization::LocalizationManager::*text)() const);
    static QString LntText(const QString& (Localization::LntLocalizationManager::*text)() const);
    // A state property as it stands now; invalid when missing.
    static QVariant Property(const QString& name);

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
