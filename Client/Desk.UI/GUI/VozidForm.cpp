#include "GUI/VozidForm.h"

#include "Localization/ResourceManager.h"

#include <QColor>

namespace Tovik {
namespace GUI {

bool VozidForm::isActiveFormHighlighted_ = true;

VozidForm::VozidForm(QWidget* parent, const QString& first, const QString& second)
    : Form(parent, first, second)
{
    // Without the operator library there is no catalogue (the forwarder reported it): no icon then.
    if (Localization::ResourceManager* resources = Localization::ResourceManager::GetInstance())
        setWindowIcon(resources->MainIcon());
}

void VozidForm::updateLocalization() { }

QColor VozidForm::InactiveColor()
{
    if (!isActiveFormHighlighted_)
        return QColor();
    Localization::ResourceManager* resources = Localization::ResourceManager::GetInstance();
    return resources != nullptr ? QColor::fromRgba(resources->FormColorInactive()) : QColor();
}

void VozidForm::setBackground(const QPixmap& background) { Form::setBackground(background, QColor(), InactiveColor()); }

void VozidForm::setTiledBackground(const QPixmap& source, const QMargins& borders)
{
    Form::setTiledBackground(source, borders, QColor(), InactiveColor());
}

void VozidForm::setBackground(const QString& imagePath) { Form::setBackground(imagePath, QColor(), InactiveColor()); }

void VozidForm::lock(bool locked)
{
    setEnabled(!locked);
    if (locked && isVisible())
        setTopmost(false);
}

void VozidForm::setActiveFormHighlighted(bool highlighted) { isActiveFormHighlighted_ = highlighted; }

}
}
