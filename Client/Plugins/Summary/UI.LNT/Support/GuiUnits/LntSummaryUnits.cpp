#include "Support/GuiUnits/LntSummaryUnits.h"

#include "LntPluginSkin.h"
#include "LntSummaryExtension.h"
#include "Localization/LntSummaryResourceManager.h"
#include "Localization/SummaryLocalizationManager.h"
#include "PluginUnitHelpers.h"
#include "Support/GUI/LntSummaryWidgets.h"

#include "GUI/ProgressAnimationLabel.h"
#include "GuiUnits/GuiUnitsTree.h"

namespace Tovik {
namespace Support {
namespace GuiUnits {

using namespace Tovik::GuiUnits;
using namespace Tovik::Support::GUI;
using LntPluginSkin::Child;
using Localization::LntSummaryResourceManager;
using Localization::SummaryLocalizationManager;
using Tovik::GUI::Button;
using Tovik::GUI::Label;

namespace {

using Pixmap = const QPixmap& (LntSummaryResourceManager::*)();
using Color = unsigned int (LntSummaryResourceManager::*)() const;
using Caption = const QString& (SummaryLocalizationManager::*)() const;

// A view with a message label and one big grey button, whose caption comes from the catalogue.
struct ButtonView
{
    const char* label;
    const char* button;
    Pixmap normal, hover, pressed;
    Color normalColor, hoverColor, pressedColor;
    Caption caption;
};

#define TOVIK_LNT_BUTTON_VIEW(Label, Name)                                                                             \
    {                                                                                                                  \
        Label, #Name, &LntSummaryResourceManager::Name##Pixmap_Normal, &LntSummaryResourceManager::Name##Pixmap_Hover, \
            &LntSummaryResourceManager::Name##Pixmap_Pressed, &LntSummaryResourceManager::Name##_TextColorNormal,      \
            &LntSummaryResourceManager::Name##_TextColorHover, &LntSummaryResourceManager::Name##_TextColorPressed,    \
            &SummaryLocalizationManager::SummaryWindow_##Name##Text                                                    \
    }
const ButtonView kInformational = TOVIK_LNT_BUTTON_VIEW("InformationalLabel", ShowSummaryButton);
const ButtonView kProgress = TOVIK_LNT_BUTTON_VIEW("ProgressTextLabel", CancelButton);
#undef TOVIK_LNT_BUTTON_VIEW

QString LabelText(GuiUnitBase& unit)
{
    GuiLocalizationUnit* text = PluginUnits::TextUnit(unit, QStringLiteral("Controls.TextLabel"));
    return text != nullptr ? text->GetText() : QString();
}

template <typename W> W* Existing(GuiFactoryUnit& unit)
{
    return unit.IsWidgetCreated() ? qobject_cast<W*>(unit.GetWidget()) : nullptr;
}

void StyleButtonView(GuiFactoryUnit& unit, QWidget* view, const ButtonView& look)
{
    LntPluginSkin::SetTextShadow(Child<Label>(view, look.label));
    auto* button = Child<Button>(view, look.button);
    if (Localization::ResourceManager* client = Localization::ResourceManager::GetInstance())
        button->setTextShadow(client->SmartButton_ShadowOffset(), client->SmartButton_ShadowColor());
    if (LntSummaryResourceManager* resources = LiveSummaryResources())
        LntPluginSkin::StyleButton(
            button, (resources->*look.normal)(), (resources->*look.hover)(), (resources->*look.pressed)());
    unit.updateLocalization();
    button->setCursor(Qt::PointingHandCursor);
}

void ConnectButtonView(GuiUnitBase& unit, QWidget* view, const ButtonView& look)
{
    new ClickedSignalAdapter(unit.GetNode().GetNodePath() + QStringLiteral(".Controls.") + QLatin1String(look.button),
        Child<QWidget>(view, look.button));
}

void LocalizeButtonView(GuiUnitBase& unit, QWidget* view, const ButtonView& look)
{
    Child<Label>(view, look.label)->setText(LabelText(unit));
    SummaryLocalizationManager* catalogue = SummaryLocalizationManager::GetInstance();
    LntSummaryResourceManager* resources = LiveSummaryResources();
    if (catalogue == nullptr || resources == nullptr)
        return;
    LntPluginSkin::SetButtonText(Child<Button>(view, look.button), (catalogue->*look.caption)(),
        (resources->*look.normalColor)(), (resources->*look.hoverColor)(), (resources->*look.pressedColor)());
}

}

// --- Form ---

QWidget* LntSummaryFormUnit::CreateWidget()
{
    return new LntSummaryForm(HasNode() ? GetNode().GetNodePath() : QString());
}

void LntSummaryFormUnit::InitWidget()
{
    auto* form = qobject_cast<LntSummaryForm*>(GetWidget());
    if (form == nullptr)
        return;
    form->setWindowFlags(form->windowFlags() & ~Qt::WindowSystemMenuHint);
    LntPluginSkin::StyleFrame(*form);
    updateLocalization();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    LntPluginSkin::ConnectFrame(*form, GetNode().GetNodePath());
}

void LntSummaryFormUnit::updateLocalization()
{
    auto* form = Existing<LntSummaryForm>(*this);
    if (form == nullptr || TOVIK_ALARM_IF(!HasNode()))
        return;
    auto* tip = GetNode()[QStringLiteral("Controls.CloseButton.ToolTip")].GetUnitAs<GuiLocalizationUnit>();
    Child<QWidget>(form, "CloseButton")->setToolTip(tip != nullptr ? tip->GetText() : QString());
    GuiLocalizationUnit* title = PluginUnits::TextUnit(*this, QStringLiteral("Controls.TitleLabel"));
    SetTitle(title != nullptr ? title->GetText() : QString());
}

void LntSummaryFormUnit::SetTitle(const QString& title)
{
    if (auto* form = GetWidgetAs<LntSummaryForm>()) {
        Child<Label>(form, "TitleLabel")->setText(title);
        form->setWindowTitle(title);
    }
}

void LntSummaryFormUnit::OnUnitActivating(SummaryViewUnit* view)
{
    QWidget* widget = view->GetWidget();
    auto* form = GetWidgetAs<LntSummaryForm>();
    if (widget != nullptr && form != nullptr && widget->parentWidget() == nullptr)
        widget->setParent(Child<QWidget>(form, "ViewPlaceholder"));
}

// --- Informational view ---

QWidget* LntSummaryInformationalViewUnit::CreateWidget() { return new LntSummaryInformationalView(); }

void LntSummaryInformationalViewUnit::InitWidget()
{
    auto* view = qobject_cast<LntSummaryInformationalView*>(GetWidget());
    if (view == nullptr)
        return;
    StyleButtonView(*this, view, kInformational);
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    ConnectButtonView(*this, view, kInformational);
}

void LntSummaryInformationalViewUnit::updateLocalization()
{
    auto* view = Existing<LntSummaryInformationalView>(*this);
    if (view == nullptr || TOVIK_ALARM_IF(!HasNode()))
        return;
    LocalizeButtonView(*this, view, kInformational);
}

void LntSummaryInformationalViewUnit::SetText(const QString& text)
{
    if (auto* view = GetWidgetAs<LntSummaryInformationalView>())
        Child<Label>(view, kInformational.label)->setText(text);
}

// --- Progress view ---

QWidget* LntSummaryProgressViewUnit::CreateWidget() { return new LntSummaryProgressView(); }

void LntSummaryProgressViewUnit::InitWidget()
{
    auto* view = qobject_cast<LntSummaryProgressView*>(GetWidget());
    if (view == nullptr)
        return;
    StyleButtonView(*this, view, kProgress);
    if (Localization::SummaryResourceManager* resources = LiveSummaryResources()) {
        Child<Tovik::GUI::ProgressAnimationLabel>(view, "ProgressIcon")
            ->init(System::Delegate<const QPixmap&(int)>(
                       resources, &Localization::SummaryResourceManager::SummaryFormProgressAnimationBitmap),
                resources->SummaryFormProgressAnimationPhasesCount());
    }
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    ConnectButtonView(*this, view, kProgress);
}

void LntSummaryProgressViewUnit::updateLocalization()
{
    auto* view = Existing<LntSummaryProgressView>(*this);
    if (view == nullptr || TOVIK_ALARM_IF(!HasNode()))
        return;
    LocalizeButtonView(*this, view, kProgress);
}

void LntSummaryProgressViewUnit::SetText(const QString& text)
{
    if (auto* view = GetWidgetAs<LntSummaryProgressView>())
        Child<Label>(view, kProgress.label)->setText(text);
}

void LntSummaryProgressViewUnit::ResetProgress()
{
    if (auto* view = GetWidgetAs<LntSummaryProgressView>())
        Child<Tovik::GUI::ProgressAnimationLabel>(view, "ProgressIcon")->reset();
}

void LntSummaryProgressViewUnit::IncrementProgress()
{
    if (auto* view = GetWidgetAs<LntSummaryProgressView>())
        Child<Tovik::GUI::ProgressAnimationLabel>(view, "ProgressIcon")->incrementProgress();
}

// --- Result view ---

QWidget* LntSummaryResultViewUnit::CreateWidget() { return new LntSummaryResultView(); }

// No text until a result code or a language change.
void LntSummaryResultViewUnit::InitWidget()
{
    if (auto* view = qobject_cast<LntSummaryResultView*>(GetWidget()))
        LntPluginSkin::SetTextShadow(Child<Label>(view, "InformationalLabel"));
}

void LntSummaryResultViewUnit::updateLocalization()
{
    auto* view = Existing<LntSummaryResultView>(*this);
    if (view == nullptr || TOVIK_ALARM_IF(!HasNode()))
        return;
    Child<Label>(view, "InformationalLabel")->setText(LabelText(*this));
}

void LntSummaryResultViewUnit::SetResultCode(const QString& code)
{
    SummaryResultViewUnit::SetResultCode(code);
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    if (auto* view = GetWidgetAs<LntSummaryResultView>())
        Child<Label>(view, "InformationalLabel")->setText(LabelText(*this));
}

void RegisterLntSummaryUnits()
{
    PluginUnits::AddChild(
        GuiUnitsTree::Root()[QStringLiteral("App")], new LntSummaryFormUnit(QStringLiteral("SummaryForm")));
    GuiUnitsTreeNode& views = GuiUnitsTree::Root()[QStringLiteral("App.SummaryForm.Views")];
    PluginUnits::AddChild(views, new LntSummaryInformationalViewUnit(QStringLiteral("InformationalView")));
    PluginUnits::AddChild(views, new LntSummaryProgressViewUnit(QStringLiteral("ProgressView")));
    PluginUnits::AddChild(views, new LntSummaryResultViewUnit(QStringLiteral("ResultView")));
}

}
}
}
