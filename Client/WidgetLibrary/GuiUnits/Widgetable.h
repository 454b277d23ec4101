#pragma once

class QWidget;

namespace Tovik {
namespace GuiUnits {

// The facet of a unit that owns a widget. Objects are deleted through their unit side, so the
// destructor is neither virtual nor public.
class Widgetable
{
public:
    Widgetable() = default;
    Widgetable(const Widgetable&) { }
    Widgetable& operator=(const Widgetable&) { return *this; }

    virtual QWidget* GetWidget();

protected:
    ~Widgetable() = default;
};

}
}
