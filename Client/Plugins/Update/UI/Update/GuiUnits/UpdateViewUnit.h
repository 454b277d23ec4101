#pragma once

#include "GuiUnits/GuiFactoryUnit.h"
#include "Update/UpdateResult.h"

#include <QString>

#include <functional>

namespace Tovik {
namespace Update {
namespace GuiUnits {

class UpdateFormUnit;

// A view of the update window ("App.UpdateForm.Views.<id>"): the operator extension gives it its
// widget and texts; this base keeps the text keys in the tree and switches views.
class UpdateViewUnit : public Tovik::GuiUnits::GuiFactoryUnit
{
public:
    explicit UpdateViewUnit(const QString& id);
    ~UpdateViewUnit() override;

    // Whether the view took the result and showed itself; the base takes none.
    virtual bool SetUpdateResult(UPDATE_RESULT result);
    virtual void OnActivating();
    virtual void OnActivated();
    virtual void OnDeactivating();
    virtual void OnDeactivated();

protected:
    // The view's row for the result: sets the keys of its "Controls.TextLabel" and
    // "Controls.AdditionalTextLabel" texts and gives their texts. False, and nothing changed, when
    // the view takes no such result or is not placed (reported).
    bool TakeResult(UPDATE_RESULT result, QString& text, QString& additionalText);
    // The same, then the texts handed to the view and the view made the form's current one.
    bool ShowResult(UPDATE_RESULT result, const std::function<void(const QString&, const QString&)>& setTexts);
    // Makes this view the form's current one; a missing form is reported.
    void ShowInForm();
};

// The form's unit at "App.UpdateForm", or null (reported when another class sits there).
UpdateFormUnit* FindUpdateForm();

// "Lunetra Internet", the %1 of the texts that name the product.
extern const char* const ProductName;

}
}
}
