#pragma once

#include "Support/GuiUnits/SummaryFormUnit.h"
#include "Support/GuiUnits/SummaryInformationalViewUnit.h"
#include "Support/GuiUnits/SummaryProgressViewUnit.h"
#include "Support/GuiUnits/SummaryResultViewUnit.h"

// The operator's summary window units: they make the widgets of Support/GUI, style them, wire
// their events into the tree and keep their texts current. Without a node a unit styles its
// widget but wires nothing (reported).
namespace Tovik {
namespace Support {
namespace GuiUnits {

class LntSummaryFormUnit : public SummaryFormUnit
{
public:
    using SummaryFormUnit::SummaryFormUnit;

    void SetTitle(const QString& title) override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
    // A view's widget made on its first activation goes into "ViewPlaceholder".
    void OnUnitActivating(SummaryViewUnit* view) override;
};

class LntSummaryInformationalViewUnit : public SummaryInformationalViewUnit
{
public:
    using SummaryInformationalViewUnit::SummaryInformationalViewUnit;

    void SetText(const QString& text) override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
};

class LntSummaryProgressViewUnit : public SummaryProgressViewUnit
{
public:
    using SummaryProgressViewUnit::SummaryProgressViewUnit;

    void SetText(const QString& text) override;
    void ResetProgress() override;
    void IncrementProgress() override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
};

class LntSummaryResultViewUnit : public SummaryResultViewUnit
{
public:
    using SummaryResultViewUnit::SummaryResultViewUnit;

    void SetResultCode(const QString& code) override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
};

// Places the four units: the form under "App", the views under "App.SummaryForm.Views".
void RegisterLntSummaryUnits();

}
}
}
