#include "GuiUnits/CompactMainWindow/LntCompactMainFormUnit.h"

#include "GUI/Button.h"
#include "GUI/CompactMainWindow/LntCompactMainForm.h"
#include "GUI/DockManager.h"
#include "GUI/Label.h"
#include "GUI/PixmapHelper.h"
#include "GUI/SmartButton.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/SignalAdapters.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"

#include <QCoreApplication>

namespace Tovik {
namespace GuiUnits {
namespace CompactMainWindow {

using GUI::CompactMainWindow::LntCompactMainForm;
using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using System::Delegate;
using System::MakeDynamicDelegate;

namespace {

const char kOperatorHomePage[] = "https://www.lunetra.example/";

GuiPropertiesUnit* PropertiesAt(const QString& path)
{
    return GuiUnitsTree::Root()[path].GetUnitAs<GuiPropertiesUnit>();
}

QVariant ReadProperty(const QString& path, const QString& name)
{
    GuiPropertiesUnit* properties = PropertiesAt(path);
    return properties != nullptr ? properties->GetPropertyVariant(name) : QVariant();
}

void RunAction(const QString& path, const QList<QVariant>& args = {}) { Executable::TryExecuteVariant(path, args); }

template <typename T> T* Child(QWidget* window, const char* name) { return window->findChild<T*>(QLatin1String(name)); }

}

LntCompactMainFormUnit::LntCompactMainFormUnit(const QString& id)
    : GuiFormUnit(id)
    , views_(
          *this, [this] { return IsWidgetCreated() ? GetWidget() : nullptr; }, true,
          QStringLiteral("LntCompactMainFormUnit"))
{
}

LntCompactMainFormUnit::~LntCompactMainFormUnit() = default;

QString LntCompactMainFormUnit::OperatorHomePage() { return QLatin1String(kOperatorHomePage); }

void LntCompactMainFormUnit::Init()
{
    GuiFormUnit::Init();
    const QString unitId = GetNode().GetNodePath().replace(QLatin1Char('.'), QLatin1Char('_'));
    GuiUnitsTree::Root()[QStringLiteral("App.Events.LockRaised")].AddChildUnit(new GuiActionUnit(
        unitId, MakeDynamicDelegate(Delegate<void(bool)>(this, &LntCompactMainFormUnit::App_LockRaised))));
    GuiUnitsTree::Root()[QStringLiteral("App.Events.HideAllFormsRaised")].AddChildUnit(
        new GuiActionUnit(unitId, MakeDynamicDelegate(Delegate<void()>(this, &LntCompactMainFormUnit::HideWindow))));
    GuiUnitsTree::Root()[QStringLiteral("App.Events.Initialized")].AddChildUnit(new GuiActionUnit(
        unitId, MakeDynamicDelegate(Delegate<void()>(this, &LntCompactMainFormUnit::App_Initialized))));
    for (const char* property :
        {"AppState", "MainState", "WifiState", "CardUnlockTriesRemained", "PinTriesRemained", "PukTriesRemained"}) {
        GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(
            new GuiPropertyChangeUnit(unitId, QLatin1String(property),
                MakeDynamicDelegate(Delegate<void(QString, QVariant)>(this, &LntCompactMainFormUnit::OnStateChanged))));
    }
    GetNode()[QStringLiteral("Actions")].AddChildUnit(new GuiActionUnit(QStringLiteral("SwitchToViewGroup"),
        MakeDynamicDelegate(Delegate<void(QString)>(this, &LntCompactMainFormUnit::SwitchToViewGroup))));
    AddFormNodes(false);
}

void LntCompactMainFormUnit::OnStateChanged(QString, QVariant) { ShowStateViews(); }

QWidget* LntCompactMainFormUnit::CreateWidget()
{
    return new LntCompactMainForm(HasNode() ? GetNode().GetNodePath() : QString());
}

void LntCompactMainFormUnit::InitWidget()
{
    auto* form = GetWidgetAs<LntCompactMainForm>();
    if (TOVIK_ALARM_IF(form == NULL))
        return;
    // Read for completeness: neither value changes this window.
    ReadProperty(QStringLiteral("App.Properties"), QStringLiteral("IsInternalProduct")).toBool();

    auto* skin = LntResourceManager::GetInstance();
    if (skin != nullptr) {
        form->setBackground(
            GUI::PixmapHelper::ResizePixmapByTiling(skin->DefaultWindowPixmap(), form->size(), 5, 5, 44, 5));
        Child<GUI::SmartButton>(form, "MinimizeButton")
            ->setRightIcon(skin->MinimizeButtonPixmap_Normal(), skin->MinimizeButtonPixmap_Hover(),
                skin->MinimizeButtonPixmap_Pressed(), QPixmap());
        Child<GUI::SmartButton>(form, "DetailedModeButton")
            ->setRightIcon(skin->DetailedModeButtonPixmap_Normal(), skin->DetailedModeButtonPixmap_Hover(),
                skin->DetailedModeButtonPixmap_Pressed(), QPixmap());
        Child<GUI::SmartButton>(form, "CloseButton")
            ->setLeftIcon(skin->CloseButtonPixmap_Normal(), skin->CloseButtonPixmap_Hover(),
                skin->CloseButtonPixmap_Pressed(), QPixmap());
        auto* settings = Child<GUI::Button>(form, "SettingsButton");
        settings->setIconIndent(10);
        settings->setIcon(skin->CompactForm_SettingsButtonIcon_Normal(), skin->CompactForm_SettingsButtonIcon_Hover(),
            skin->CompactForm_SettingsButtonIcon_Pressed(), QPixmap());
        auto* guide = Child<GUI::Button>(form, "ServiceGuideButton");
        guide->setIconIndent(10);
        guide->setIcon(skin->CompactForm_ServiceGuideIcon_Normal(), skin->CompactForm_ServiceGuideIcon_Hover(),
            skin->CompactForm_ServiceGuideIcon_Pressed(), QPixmap());
        Child<GUI::Button>(form, "Switch2g3gButton")
            ->setImage(skin->CompactForm_SwithButton2g3gPixmap_Normal(),
                skin->CompactForm_SwithButton2g3gPixmap_Hover(), skin->CompactForm_SwithButton2g3gPixmap_Pressed(),
                skin->CompactForm_SwithButton2g3gPixmap_Disabled());
        Child<GUI::Button>(form, "SwitchWifiButton")
            ->setImage(skin->CompactForm_SwithButtonWifiPixmap_Normal(),
                skin->CompactForm_SwithButtonWifiPixmap_Hover(), skin->CompactForm_SwithButtonWifiPixmap_Pressed(),
                skin->CompactForm_SwithButtonWifiPixmap_Disabled());
    }
    auto* logo = Child<GUI::Label>(form, "UrlLabel");
    logo->setAttribute(Qt::WA_NoMousePropagation);
    logo->setToolTip(OperatorHomePage());

    ShowStateViews();
    updateLocalization();
    for (const char* name : {"MinimizeButton", "DetailedModeButton", "CloseButton", "Switch2g3gButton",
             "SwitchWifiButton", "SettingsButton", "ServiceGuideButton"})
        Child<QWidget>(form, name)->setCursor(Qt::PointingHandCursor);

    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    AddAccelerators(QStringLiteral("App"), form);
    AddAccelerators(GetNode().GetNodePath(), form);

    const struct
    {
        const char* button;
        void (LntCompactMainFormUnit::*run)();
    } clicks[] = {{"MinimizeButton", &LntCompactMainFormUnit::MinimizeWindow},
        {"DetailedModeButton", &LntCompactMainFormUnit::ShowDetailedForm},
        {"CloseButton", &LntCompactMainFormUnit::HideWindow}, {"SettingsButton", &LntCompactMainFormUnit::OpenSettings},
        {"ServiceGuideButton", &LntCompactMainFormUnit::OpenServiceGuide},
        {"Switch2g3gButton", &LntCompactMainFormUnit::ShowMainViews},
        {"SwitchWifiButton", &LntCompactMainFormUnit::ShowWifiViews}};
    for (const auto& click : clicks)
        new ClickedSignalAdapterDelegate(
            Child<QWidget>(form, click.button), ClickedSignalAdapterDelegate::Handler(this, click.run));
    new LinkActivatedSignalAdapterDelegate(
        logo, LinkActivatedSignalAdapterDelegate::Handler(this, &LntCompactMainFormUnit::OpenHomePage));

    SwitchToViewGroup(
        ReadProperty(GetNode().GetNodePath() + QStringLiteral(".Properties"), QStringLiteral("CurrentViewGroup"))
            .toString());
    const QString title = QStringLiteral("Lunetra Internet");
    form->setWindowTitle(title);
    Child<GUI::Label>(form, "TitleLabel")->setText(title);
    Child<GUI::Label>(form, "TitleLabelBg")->setText(title);
    GUI::CompactMainWindow::MoveToTrayCorner(form);
    GUI::DockManager::GetInstance()->RegisterWindow(form);
}

void LntCompactMainFormUnit::updateLocalization()
{
    if (!IsWidgetCreated())
        return;
    QWidget* form = GetWidget();
    auto* texts = LntLocalizationManager::GetInstance();
    auto* skin = LntResourceManager::GetInstance();
    if (texts == nullptr || skin == nullptr)
        return;
    Child<QWidget>(form, "MinimizeButton")->setToolTip(texts->CompactForm_MinimizeButtonTooltip());
    Child<QWidget>(form, "DetailedModeButton")->setToolTip(texts->CompactForm_DetailedModeButtonTooltip());
    Child<QWidget>(form, "CloseButton")->setToolTip(texts->MainWindow_CloseButtonToolTip());
    const QColor normal = QColor::fromRgba(skin->ServiceButtonColor_Normal());
    const QColor hover = QColor::fromRgba(skin->ServiceButtonColor_Hover());
    const QColor pressed = QColor::fromRgba(skin->ServiceButtonColor_Pressed());
    auto* settings = Child<GUI::Button>(form, "SettingsButton");
    settings->setText(texts->CompactForm_SettingsButtonText(), normal, hover, pressed);
    auto* guide = Child<GUI::Button>(form, "ServiceGuideButton");
    guide->setText(texts->CompactForm_ServiceGuideButtonText(), normal, hover, pressed);
}

void LntCompactMainFormUnit::Show()
{
    if (ReadProperty(QStringLiteral("App.DetailedForm.Properties"), QStringLiteral("IsOpen")).toBool())
        RunAction(QStringLiteral("App.DetailedForm.Actions.Show"));
    GuiFormUnit::Show();
}

void LntCompactMainFormUnit::Close() { QCoreApplication::quit(); }

void LntCompactMainFormUnit::ShowDetailedForm()
{
    GuiPropertiesUnit* app = PropertiesAt(QStringLiteral("App.Properties"));
    if (app != nullptr && app->GetPropertyVariant(QStringLiteral("IsMainFormDetailed")) != QVariant(true))
        app->SetPropertyVariant(QStringLiteral("IsMainFormDetailed"), true);
    RunAction(QStringLiteral("App.DetailedForm.Actions.Show"));
    Hide();
}

void LntCompactMainFormUnit::App_LockRaised(bool locked)
{
    if (IsWidgetCreated()) {
        if (auto* form = GetWidgetAs<LntCompactMainForm>())
            form->lock(locked);
    }
    if (locked)
        Hide();
}

void LntCompactMainFormUnit::App_Initialized()
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    if (GuiPropertiesUnit* own = PropertiesAt(GetNode().GetNodePath() + QStringLiteral(".Properties")))
        own->SetPropertyVariant(QStringLiteral("CurrentViewGroup"), QStringLiteral("MainViews"));
}

void LntCompactMainFormUnit::OpenSettings()
{
    RunAction(QStringLiteral("App.DetailedForm.Actions.SwitchToTab"), {QStringLiteral("SettingsTab")});
    ShowDetailedForm();
}

void LntCompactMainFormUnit::OpenServiceGuide()
{
    RunAction(QStringLiteral("App.DetailedForm.Actions.SwitchToTab"), {QStringLiteral("AccountTab")});
    ShowDetailedForm();
}

void LntCompactMainFormUnit::ShowMainViews()
{
    SwitchToViewGroup(QStringLiteral("MainViews"));
    RunAction(QStringLiteral("App.DetailedForm.Actions.SwitchToViewGroup"), {QStringLiteral("MainViews")});
}

void LntCompactMainFormUnit::ShowWifiViews()
{
    SwitchToViewGroup(QStringLiteral("WifiViews"));
    RunAction(QStringLiteral("App.DetailedForm.Actions.SwitchToViewGroup"), {QStringLiteral("WifiViews")});
}

// Whatever the link says, the logo leads to the operator's home page.
void LntCompactMainFormUnit::OpenHomePage(const QString&)
{
    RunAction(QStringLiteral("App.Actions.OpenUrl"), {OperatorHomePage()});
}

}
}
}
