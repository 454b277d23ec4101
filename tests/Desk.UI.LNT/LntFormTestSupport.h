#pragma once

#include "GuiTest.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"

#include <QPointer>
#include <QWidget>

// A plain window standing in for the detailed main window the operator dialogs belong to.
class LntHostWindow : public Tovik::GuiUnits::GuiUnitBase, public Tovik::GuiUnits::Widgetable
{
public:
    LntHostWindow()
        : GuiUnitBase(QStringLiteral("DetailedForm"))
        , window_(new QWidget())
    {
        window_->setGeometry(100, 100, 1008, 717);
        window_->show();
    }
    ~LntHostWindow() override { delete window_.data(); }
    QWidget* GetWidget() override { return window_; }

private:
    QPointer<QWidget> window_;
};

// The operator dialogs' fixture: English catalogues, "App.Properties" and the host window; the
// case adds its form units, then sets properties (the properties unit collects its handlers at
// the first set).
class LntFormTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Tovik::Localization::LntLocalizationManager::ResetInstance(Tovik::Localization::LANGUAGE_English);
        Tovik::Localization::LntResourceManager::CreateInstance(Tovik::Localization::LANGUAGE_English);
        Tovik::GuiUnits::GuiUnitsTreeNode& app = Tovik::GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App")];
        properties_ = new Tovik::GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties"));
        app.AddChildUnit(properties_);
        app.AddChildUnit(new LntHostWindow());
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        Tovik::Localization::LntResourceManager::DeleteInstance();
        Tovik::Localization::LntLocalizationManager::DeleteInstance();
    }
    void Set(const char* name, const QVariant& value) { properties_->SetPropertyVariant(QLatin1String(name), value); }

    Tovik::GuiUnits::GuiPropertiesUnit* properties_ = nullptr;
};
