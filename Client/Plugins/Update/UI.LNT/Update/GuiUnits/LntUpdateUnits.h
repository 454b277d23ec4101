#pragma once

#include "Update/GuiUnits/UpdateFirmwareUpdatingViewUnit.h"
#include "Update/GuiUnits/UpdateFormUnit.h"
#include "Update/GuiUnits/UpdateInformationalViewUnit.h"
#include "Update/GuiUnits/UpdateProgressViewUnit.h"
#include "Update/GuiUnits/UpdateQuestionViewUnit.h"

#include <QString>

// The operator's update window units: they make the widgets of Update/GUI, style them, wire their
// events into the tree and keep their texts current. Without a node a unit styles its widget but
// wires nothing (reported).
namespace Tovik {
namespace Update {
namespace GuiUnits {

// The message page: the template with the main text for %1 and the additional text for %2, in one
// pass, so a marker inside the main text stays as it is.
QString ComposeUpdateMessage(const QString& messageTemplate, const QString& text, const QString& additionalText);

class LntUpdateFormUnit : public UpdateFormUnit
{
public:
    using UpdateFormUnit::UpdateFormUnit;

    void SetCloseButtonVisible(bool visible) override;
    bool SetUpdateResult(UPDATE_RESULT result) override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
    // A view's widget made on its first activation goes into "ViewPlaceholder".
    void OnUnitActivating(UpdateViewUnit* view) override;
};

class LntUpdateQuestionViewUnit : public UpdateQuestionViewUnit
{
public:
    using UpdateQuestionViewUnit::UpdateQuestionViewUnit;

    void SetTexts(const QString& text, const QString& additionalText) override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
};

class LntUpdateProgressViewUnit : public UpdateProgressViewUnit
{
public:
    using UpdateProgressViewUnit::UpdateProgressViewUnit;

    void OnActivated() override;
    void SetProgress(int percent) override;
    void SetCancelButtonVisible(bool visible) override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;

private:
    void Refresh();
};

class LntUpdateInformationalViewUnit : public UpdateInformationalViewUnit
{
public:
    using UpdateInformationalViewUnit::UpdateInformationalViewUnit;

    void SetSucceeded(bool succeeded) override;
    void SetTexts(const QString& text, const QString& additionalText) override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
};

class LntUpdateFirmwareUpdatingViewUnit : public UpdateFirmwareUpdatingViewUnit
{
public:
    using UpdateFirmwareUpdatingViewUnit::UpdateFirmwareUpdatingViewUnit;

    void ResetProgress() override;
    void IncrementProgress() override;
    void SetTexts(const QString& text, const QString& additionalText) override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
};

// Places the five units: the form under "App", the views under "App.UpdateForm.Views".
void RegisterLntUpdateUnits();

}
}
}
