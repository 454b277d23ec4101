#pragma once

#include "GuiUnits/GuiUnitBase.h"

#include <QScopedPointer>
#include <QString>

namespace Tovik {
namespace GuiUnits {

namespace Private {
class GuiLocalizationUnitImplBase;
}

// A unit that stands for one catalogue text: it keeps the key, never the text, so a read by tree
// path always gives the current language (a menu item's "Text" child, for one).
class GuiLocalizationUnit : public GuiUnitBase
{
public:
    GuiLocalizationUnit(const QString& id, const QString& textId);
    ~GuiLocalizationUnit() override;

    // Another key; the text follows at once.
    void SetId(const QString& textId);
    // Another key whose text has "%1" replaced by the argument (an integer in base 10) on every read.
    void SetId(const QString& textId, const QString& argument);
    void SetId(const QString& textId, int argument);
    // Null for the empty key; an unregistered key is reported and gives an empty text.
    virtual QString GetText() const;

private:
    QScopedPointer<Private::GuiLocalizationUnitImplBase> unitImpl_;
};

}
}
