#pragma once

#include <QWidget>

namespace Tovik {
namespace GUI {
class Label;
}
}

namespace Tovik {
namespace Update {
namespace GUI {

// A page of the flasher's window; all pages have the window's size and show in the same place.
class FirmwareFlasherView : public QWidget
{
    Q_OBJECT
public:
    static const int Width = 380;
    static const int Height = 224;

    explicit FirmwareFlasherView(const QString& objectName);

    // Right after the view became current and was shown; right before it is replaced and hidden.
    virtual void activate() { }
    virtual void deactivate() { }

protected:
    // The labels show plain or rich text as the text itself tells.
    Tovik::GUI::Label* AddLabel(
        const QString& objectName, const QRect& geometry, Qt::Alignment alignment, bool wordWrap);
};

}
}
}
