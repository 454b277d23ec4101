/*
 * Creates the styled labels, buttons and pictures from which the views are put together. Each
 * helper returns a child owned by the given parent, so callers never delete it.
 */
#include "GUI/DetailedMainWindow/Views/LntViewParts.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "Localization/ResourceManagerBase.h"

#include <QPixmap>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {

// Bare red, green, blue values, because the style sheet adds the rgb() around them.
const char* const kViewGrey = "88, 88, 88";
const char* const kViewGreen = "62, 122, 22";

Label* AddViewText(
    QWidget* parent, const char* name, const QRect& geometry, int px, const char* colour, Qt::Alignment alignment)
{
    auto* label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    // The selector is the object name, so renaming the label later loses the style. "TitleLabel",
    // kViewGrey and 15 give "#TitleLabel" with rgb(88, 88, 88) and a 15px font.
    label->setStyleSheet(QStringLiteral("#%1 {\n\tcolor: rgb(%2);\n\tfont: %3px \"SkinNormal\";\n\tborder:none;\n}\n")
                             .arg(QLatin1String(name), QLatin1String(colour))
                             .arg(px));
    label->setAlignment(alignment);
    return label;
}

Button* AddViewButton(QWidget* parent, const char* name, const QRect& geometry, const char* captionStyle)
{
    // captionStyle must hold complete declarations, as it becomes the whole body of the rule.
    auto* button = new Button(parent, QLatin1String(name),
        QStringLiteral("Tovik--GUI--Button #TextLabel {\n\t%1\n}\n").arg(QLatin1String(captionStyle)));
    button->setGeometry(geometry);
    button->setFrameShape(QFrame::NoFrame);
    button->setFrameShadow(QFrame::Plain);
    return button;
}

QLabel* AddViewPicture(QWidget* parent, const char* name, const QRect& geometry, const char* resource)
{
    auto* picture = new QLabel(parent);
    picture->setObjectName(QLatin1String(name));
    picture->setGeometry(geometry);
    // A null resource leaves the label empty for the caller to fill.
    if (resource != nullptr)
        picture->setPixmap(Localization::ResourceManagerBase::ReadPixmap(QLatin1String(resource)));
    return picture;
}

}
}
}
}
