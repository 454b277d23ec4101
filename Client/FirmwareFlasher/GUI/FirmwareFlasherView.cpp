#include "GUI/FirmwareFlasherView.h"

#include <QLabel>

namespace Tovik {
namespace Update {
namespace GUI {

FirmwareFlasherView::FirmwareFlasherView(const QString& objectName)
{
    setObjectName(objectName);
    resize(Width, Height);
}

QLabel* FirmwareFlasherView::AddLabel(
    const QString& objectName, const QRect& geometry, Qt::Alignment alignment, bool wordWrap)
{
    auto* label = new QLabel(this);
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
