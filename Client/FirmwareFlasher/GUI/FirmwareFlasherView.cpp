#include "GUI/FirmwareFlasherView.h"

#include "GUI/Label.h"

namespace Tovik {
namespace Update {
namespace GUI {

FirmwareFlasherView::FirmwareFlasherView(const QString& objectName)
{
    setObjectName(objectName);
    resize(Width, Height);
}

Tovik::GUI::Label* FirmwareFlasherView::AddLabel(
    const QString& objectName, const QRect& geometry, Qt::Alignment alignment, bool wordWrap)
{
    auto* label = new Tovik::GUI::Label(this);
    label->setObjectName(objectName);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    label->setWordWrap(wordWrap);
    label->setTextFormat(Qt::AutoText);
    return label;
}

}
}
}
