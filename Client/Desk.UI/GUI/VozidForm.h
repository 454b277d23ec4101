#pragma once

#include "GUI/Form.h"
#include "Localization/Localizable.h"

namespace Tovik {
namespace GUI {

// The base of every client window: the client's icon, the background tinted for inactive windows
// when the client highlights the active one, and a lock that disables the window.
class VozidForm : public Form, public Localization::Localizable
{
    Q_OBJECT
    Q_INTERFACES(Tovik::Localization::Localizable)
public:
    // The strings go to the accelerator part of Form.
    VozidForm(QWidget* parent, const QString& first, const QString& second);

    void updateLocalization() override;

    void setBackground(const QPixmap& background);
    void setBackground(const QString& imagePath);
    void setTiledBackground(const QPixmap& source, const QMargins& borders);

    // A visible window that is locked also stops staying on top; unlocking leaves that alone.
    virtual void lock(bool locked);

    // Set once by the client core during its start.
    static void setActiveFormHighlighted(bool highlighted);

private:
    static QColor InactiveColor();

    static bool isActiveFormHighlighted_;
};

}
}
