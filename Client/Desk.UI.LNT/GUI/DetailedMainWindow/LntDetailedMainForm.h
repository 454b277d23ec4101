#pragma once

#include "GUI/VozidForm.h"

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {

// The large main window (1008 × 717): title bar, a header with the logo, the two state view areas
// and the tab strip, the tab content area, and a footer with the feedback and messages buttons and
// the messages bar. Built in code; the unit styles, words and wires it.
class LntDetailedMainForm : public VozidForm
{
    Q_OBJECT
public:
    explicit LntDetailedMainForm(const QString& nodePath);
    ~LntDetailedMainForm() override;

    // Widens the footer's two buttons to their icons and captions, which differ in length from one
    // language to another; each keeps its drawn width at least, and the dividers and the messages
    // bar move along. `iconIndent` is the buttons' gap between icon and caption.
    void fitFooterButtons(int iconIndent);
};

}
}
}
