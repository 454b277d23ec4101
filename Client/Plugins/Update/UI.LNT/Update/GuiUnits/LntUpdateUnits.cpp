/*
 * Binds the update window's widgets to the unit tree. A unit creates its widget, and InitWidget
 * then styles it, fills in its texts and connects its controls to nodes under the unit's own path;
 * later calls with results, progress or texts write into the same widgets. Texts come from
 * localization units below the unit's node, pictures and colours from the live resource manager,
 * with plain fallbacks while there is none. The views start without a parent and move into the
 * form's placeholder when they are activated.
 */
#include "Update/GuiUnits/LntUpdateUnits.h"

#include "LntPluginSkin.h"
#include "LntUpdateExtension.h"
#include "Localization/LntUpdateResourceManager.h"
#include "PluginUnitHelpers.h"
#include "Update/GUI/LntUpdateWidgets.h"

#include "GUI/ProgressAnimationLabel.h"
#include "GuiUnits/GuiUnitsTree.h"

#include <QProgressBar>

#include <initializer_list>

namespace Tovik {
namespace Update {
namespace GuiUnits {

using namespace Tovik::GuiUnits;
using namespace Tovik::Update::GUI;
using LntPluginSkin::Child;
using Localization::LntUpdateResourceManager;
using Tovik::GUI::Button;
using Tovik::GUI::Label;

namespace {

using Pixmap = const QPixmap& (LntUpdateResourceManager::*)();
using Color = unsigned int (LntUpdateResourceManager::*)() const;

// What one button needs for styling and captions. It holds pointers to the manager's accessors,
// not pictures or colours, so these constants can be built before a manager exists and nothing is
// loaded until a button is styled.
struct ButtonLook
{
    // One string serves as the widget's object name, as its node under "Controls" and in the path
    // of its caption, so the three must agree: OkButton takes its text from
    // "Controls.OkButton.Text".
    const char* name;
    Pixmap normal, hover, pressed;
    Color normalColor, hoverColor, pressedColor;
};

// Fills the seven fields from one token: OkButton yields the name "OkButton", accessors such as
// OkButtonPixmap_Normal and colours such as OkButton_TextColorNormal. A further button therefore
// needs accessors named to this pattern in the manager.
#define TOVIK_LNT_BUTTON_LOOK(Name)                                                                                    \
    {                                                                                                                  \
#Name, &LntUpdateResourceManager::Name##Pixmap_Normal, &LntUpdateResourceManager::Name##Pixmap_Hover,          \
            &LntUpdateResourceManager::Name##Pixmap_Pressed, &LntUpdateResourceManager::Name##_TextColorNormal,        \
            &LntUpdateResourceManager::Name##_TextColorHover, &LntUpdateResourceManager::Name##_TextColorPressed       \
    }
const ButtonLook kOk = TOVIK_LNT_BUTTON_LOOK(OkButton);
const ButtonLook kNo = TOVIK_LNT_BUTTON_LOOK(NoButton);
const ButtonLook kYes = TOVIK_LNT_BUTTON_LOOK(YesButton);
const ButtonLook kCancel = TOVIK_LNT_BUTTON_LOOK(CancelButton);
#undef TOVIK_LNT_BUTTON_LOOK

// Sets the pictures only; captions and their colours belong to LocalizeButtons, which runs again
// whenever the texts are refreshed.
void StyleButtons(QWidget* view, std::initializer_list<const ButtonLook*> looks)
{
    LntUpdateResourceManager* resources = LiveUpdateResources();
    for (const ButtonLook* look : looks) {
        auto* button = Child<Button>(view, look->name);
        // Without a manager there are no pictures to set, so the button keeps its plain look and
        // just gets the hand cursor.
        if (resources != nullptr)
            LntPluginSkin::StyleButton(
                button, (resources->*look->normal)(), (resources->*look->hover)(), (resources->*look->pressed)());
        else
            button->setCursor(Qt::PointingHandCursor);
    }
}

// The current text of the localization unit at the path below the placed unit; empty without one.
QString TextAt(GuiUnitBase& unit, const QString& path)
{
    auto* text = unit.GetNode()[path].GetUnitAs<GuiLocalizationUnit>();
    return text != nullptr ? text->GetText() : QString();
}

// Sets caption and text colours together, since the skin takes them in one call. The manager is
// fetched anew each time, so a refresh made once it exists also brings the colours.
void LocalizeButtons(GuiUnitBase& unit, QWidget* view, std::initializer_list<const ButtonLook*> looks)
{
    LntUpdateResourceManager* resources = LiveUpdateResources();
    for (const ButtonLook* look : looks) {
        const QString text = TextAt(unit, QStringLiteral("Controls.%1.Text").arg(QLatin1String(look->name)));
        auto* button = Child<Button>(view, look->name);
        if (resources != nullptr)
            LntPluginSkin::SetButtonText(button, text, (resources->*look->normalColor)(),
                (resources->*look->hoverColor)(), (resources->*look->pressedColor)());
        else
            button->setText(text);
    }
}

// Routes clicks to the node of the same name: under "App.UpdateForm.Views.QuestionView", NoButton
// reports to "App.UpdateForm.Views.QuestionView.Controls.NoButton". The unit must already have its
// node. Call it once per widget, from InitWidget and not from updateLocalization, as a further
// call makes a further set of adapters.
void ConnectButtons(GuiUnitBase& unit, QWidget* view, std::initializer_list<const ButtonLook*> looks)
{
    for (const ButtonLook* look : looks)
        new ClickedSignalAdapter(
            unit.GetNode().GetNodePath() + QStringLiteral(".Controls.") + QLatin1String(look->name),
            Child<QWidget>(view, look->name));
}

// Needs the node and a single call per widget, as ConnectButtons does. Used by the question and
// informational views, whose messages may carry links.
void ConnectMessageLinks(GuiUnitBase& unit, QWidget* view)
{
    new LinkActivatedSignalAdapter(
        unit.GetNode().GetNodePath() + QStringLiteral(".Controls.TextLabel"), Child<QWidget>(view, "TextLabel"));
}

// The widget when it exists and is of that class; never makes one.
template <typename W> W* Existing(GuiFactoryUnit& unit)
{
    // The created flag is tested before GetWidget is called, so a text refresh does not bring up a
    // window nobody has asked for.
    return unit.IsWidgetCreated() ? qobject_cast<W*>(unit.GetWidget()) : nullptr;
}

// A null view is accepted because callers pass the result of a cast straight in.
void SetMessage(QWidget* view, const QString& text, const QString& additionalText)
{
    if (view == nullptr)
        return;
    LntUpdateResourceManager* resources = LiveUpdateResources();
    // The template comes from the manager; without one the main text is shown by itself and the
    // additional text is left out.
    Child<Label>(view, "TextLabel")
        ->setText(resources != nullptr
                ? ComposeUpdateMessage(resources->UpdateWindow_MessageTemplate(), text, additionalText)
                : text);
}

// The texts of the units "Controls.TextLabel" and "Controls.AdditionalTextLabel" into the view.
template <typename Unit> void LocalizeMessage(Unit& unit)
{
    // Goes through the unit's own SetTexts, so texts from the tree and texts passed in by a caller
    // are composed the same way, and the later call wins.
    unit.SetTexts(TextAt(unit, QStringLiteral("Controls.TextLabel.Text")),
        TextAt(unit, QStringLiteral("Controls.AdditionalTextLabel.Text")));
}

}

QString ComposeUpdateMessage(const QString& messageTemplate, const QString& text, const QString& additionalText)
{
    // The two-argument form replaces both markers in one pass, so a marker inside a text stays as
    // it is. With the template "%1|%2", the text "at %2" and the addition "now", the result is "at
    // %2|now"; chained arg calls would give "at now|now".
    return messageTemplate.arg(text, additionalText);
}

// --- Form ---

QWidget* LntUpdateFormUnit::CreateWidget()
{
    // A unit outside the tree still gets a form, with an empty name.
    return new LntUpdateForm(HasNode() ? GetNode().GetNodePath() : QString());
}

void LntUpdateFormUnit::InitWidget()
{
    auto* form = qobject_cast<LntUpdateForm*>(GetWidget());
    if (form == nullptr)
        return;
    LntPluginSkin::StyleFrame(*form);
    updateLocalization();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    // The frame is connected by node path, hence after the check; a form without a node is styled
    // but stays unconnected.
    LntPluginSkin::ConnectFrame(*form, GetNode().GetNodePath());
}

void LntUpdateFormUnit::updateLocalization()
{
    auto* form = Existing<LntUpdateForm>(*this);
    if (form == nullptr || TOVIK_ALARM_IF_NOT_EQUAL(HasNode(), true))
        return;
    Child<QWidget>(form, "CloseButton")->setToolTip(TextAt(*this, QStringLiteral("Controls.CloseButton.ToolTip")));
    const QString title = TextAt(*this, QStringLiteral("Controls.TitleLabel.Text"));
    Child<Label>(form, "TitleLabel")->setText(title);
    // One text serves both the label drawn in the skinned frame and the title the window system
    // shows.
    form->setWindowTitle(title);
}

void LntUpdateFormUnit::SetCloseButtonVisible(bool visible)
{
    if (auto* form = GetWidgetAs<LntUpdateForm>())
        Child<QWidget>(form, "CloseButton")->setVisible(visible);
}

// Lets the base decide on the result first and passes its answer on unchanged. The title is read
// again only once the result is taken, so a title text that depends on the result is up to date; a
// refused result leaves the title as it was.
bool LntUpdateFormUnit::SetUpdateResult(UPDATE_RESULT result)
{
    const bool taken = UpdateFormUnit::SetUpdateResult(result);
    if (taken && HasNode()) {
        if (auto* form = GetWidgetAs<LntUpdateForm>()) {
            const QString title = TextAt(*this, QStringLiteral("Controls.TitleLabel.Text"));
            Child<Label>(form, "TitleLabel")->setText(title);
            form->setWindowTitle(title);
        }
    }
    return taken;
}

// CreateWidget makes the views without a parent, so the first activation puts the view into the
// form's placeholder, which then owns it as its Qt parent. Later activations find a parent and
// change nothing. In Qt, setParent also hides the widget, so the view still has to be shown after
// this.
void LntUpdateFormUnit::OnUnitActivating(UpdateViewUnit* view)
{
    QWidget* widget = view->GetWidget();
    auto* form = GetWidgetAs<LntUpdateForm>();
    if (widget != nullptr && form != nullptr && widget->parentWidget() == nullptr)
        widget->setParent(Child<QWidget>(form, "ViewPlaceholder"));
}

// --- Question view ---

QWidget* LntUpdateQuestionViewUnit::CreateWidget() { return new LntUpdateFormQuestionView(); }

void LntUpdateQuestionViewUnit::InitWidget()
{
    auto* view = qobject_cast<LntUpdateFormQuestionView*>(GetWidget());
    if (view == nullptr)
        return;
    LntPluginSkin::SetTextShadow(Child<Label>(view, "TextLabel"));
    StyleButtons(view, {&kNo, &kYes});
    updateLocalization();
    // The adapters below build their paths from the node, so a unit without one stops here with
    // its look set but its buttons and links unconnected.
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    ConnectButtons(*this, view, {&kNo, &kYes});
    ConnectMessageLinks(*this, view);
}

void LntUpdateQuestionViewUnit::updateLocalization()
{
    auto* view = Existing<LntUpdateFormQuestionView>(*this);
    if (view == nullptr || TOVIK_ALARM_IF(!HasNode()))
        return;
    // Captions go straight to the buttons, while the message takes the way through SetTexts and
    // the template.
    LocalizeButtons(*this, view, {&kNo, &kYes});
    LocalizeMessage(*this);
}

void LntUpdateQuestionViewUnit::SetTexts(const QString& text, const QString& additionalText)
{
    SetMessage(GetWidgetAs<LntUpdateFormQuestionView>(), text, additionalText);
}

// --- Progress view ---

QWidget* LntUpdateProgressViewUnit::CreateWidget() { return new LntUpdateFormProgressView(); }

void LntUpdateProgressViewUnit::InitWidget()
{
    auto* view = qobject_cast<LntUpdateFormProgressView*>(GetWidget());
    if (view == nullptr)
        return;
    LntPluginSkin::SetTextShadow(Child<Label>(view, "TextLabel"));
    StyleButtons(view, {&kCancel});
    updateLocalization();
    // The range is set before Refresh, because QProgressBar checks a new value against the range
    // in force.
    Child<QProgressBar>(view, "ProgressBar")->setRange(0, 100);
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    ConnectButtons(*this, view, {&kCancel});
    Refresh();
}

void LntUpdateProgressViewUnit::updateLocalization()
{
    auto* view = Existing<LntUpdateFormProgressView>(*this);
    if (view == nullptr || TOVIK_ALARM_IF(!HasNode()))
        return;
    LocalizeButtons(*this, view, {&kCancel});
    // This text is set as it stands, without the message template, and the view has no additional
    // text.
    Child<Label>(view, "TextLabel")->setText(TextAt(*this, QStringLiteral("Controls.TextLabel.Text")));
}

// Out-of-range values leave the bar where it was (QProgressBar) while the text shows the number.
void LntUpdateProgressViewUnit::Refresh()
{
    auto* view = Existing<LntUpdateFormProgressView>(*this);
    // A missing node is passed over quietly here, unlike in updateLocalization, which raises an
    // alarm for it.
    if (view == nullptr || !HasNode())
        return;
    Child<QProgressBar>(view, "ProgressBar")->setValue(GetProgress());
    // Read again at every step, since the text carries the percentage and would otherwise keep
    // showing the old number.
    Child<Label>(view, "TextLabel")->setText(TextAt(*this, QStringLiteral("Controls.TextLabel.Text")));
}

void LntUpdateProgressViewUnit::SetProgress(int percent)
{
    // The base has to store the value first: Refresh takes it back through GetProgress.
    UpdateProgressViewUnit::SetProgress(percent);
    Refresh();
}

void LntUpdateProgressViewUnit::SetCancelButtonVisible(bool visible)
{
    if (auto* view = GetWidgetAs<LntUpdateFormProgressView>())
        Child<QWidget>(view, "CancelButton")->setVisible(visible);
}

// The base's result handling sets the button's final visibility after this.
void LntUpdateProgressViewUnit::OnActivated() { SetCancelButtonVisible(true); }

// --- Informational view ---

QWidget* LntUpdateInformationalViewUnit::CreateWidget() { return new LntUpdateFormInformationalView(); }

void LntUpdateInformationalViewUnit::InitWidget()
{
    auto* view = qobject_cast<LntUpdateFormInformationalView*>(GetWidget());
    if (view == nullptr)
        return;
    LntPluginSkin::SetTextShadow(Child<Label>(view, "TextLabel"));
    StyleButtons(view, {&kOk});
    updateLocalization();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    // OK is the one button of this view; it and the message links report to nodes under the unit's
    // own path, so both calls come after the node check.
    ConnectButtons(*this, view, {&kOk});
    ConnectMessageLinks(*this, view);
}

void LntUpdateInformationalViewUnit::updateLocalization()
{
    auto* view = Existing<LntUpdateFormInformationalView>(*this);
    if (view == nullptr || TOVIK_ALARM_IF(!HasNode()))
        return;
    LocalizeButtons(*this, view, {&kOk});
    LocalizeMessage(*this);
}

// The flag is ignored: this view consists of a message and an OK button and has no separate look
// for success or failure, so the text has to tell them apart.
void LntUpdateInformationalViewUnit::SetSucceeded(bool) { }

void LntUpdateInformationalViewUnit::SetTexts(const QString& text, const QString& additionalText)
{
    SetMessage(GetWidgetAs<LntUpdateFormInformationalView>(), text, additionalText);
}

// --- Firmware updating view ---

QWidget* LntUpdateFirmwareUpdatingViewUnit::CreateWidget() { return new LntUpdateFormFirmwareUpdatingView(); }

// This view has neither buttons nor links, so it makes no adapters and needs no node check of its
// own; updateLocalization does the checking for the texts.
void LntUpdateFirmwareUpdatingViewUnit::InitWidget()
{
    auto* view = qobject_cast<LntUpdateFormFirmwareUpdatingView*>(GetWidget());
    if (view == nullptr)
        return;
    if (LntUpdateResourceManager* resources = LiveUpdateResources()) {
        // The label gets its pictures by number through the delegate, together with the count of
        // phases. The delegate is bound to the base class's method, hence the cast, and it refers
        // to the live manager, which must exist for as long as the label asks for pictures.
        // Without a manager the icon keeps the still picture from the layout.
        Child<Tovik::GUI::ProgressAnimationLabel>(view, "ProgressIcon")
            ->init(System::Delegate<const QPixmap&(int)>(static_cast<Localization::UpdateResourceManager*>(resources),
                       &Localization::UpdateResourceManager::UpdateFormProgressAnimationBitmap),
                resources->UpdateFormProgressAnimationPhasesCount());
    }
    updateLocalization();
}

void LntUpdateFirmwareUpdatingViewUnit::updateLocalization()
{
    if (Existing<LntUpdateFormFirmwareUpdatingView>(*this) == nullptr || TOVIK_ALARM_IF(!HasNode()))
        return;
    LocalizeMessage(*this);
}

// Together with IncrementProgress this leaves the pace to the caller: the unit has no timer, so
// the icon is stepped by calls from outside.
void LntUpdateFirmwareUpdatingViewUnit::ResetProgress()
{
    if (auto* view = GetWidgetAs<LntUpdateFormFirmwareUpdatingView>())
        Child<Tovik::GUI::ProgressAnimationLabel>(view, "ProgressIcon")->reset();
}

void LntUpdateFirmwareUpdatingViewUnit::IncrementProgress()
{
    if (auto* view = GetWidgetAs<LntUpdateFormFirmwareUpdatingView>())
        Child<Tovik::GUI::ProgressAnimationLabel>(view, "ProgressIcon")->incrementProgress();
}

void LntUpdateFirmwareUpdatingViewUnit::SetTexts(const QString& text, const QString& additionalText)
{
    SetMessage(GetWidgetAs<LntUpdateFormFirmwareUpdatingView>(), text, additionalText);
}

// Puts the form and its four views into the tree. The unit names become parts of the node paths,
// so they must match the paths under which the texts and the click handlers are kept. No widget is
// made here; that is left to each unit's CreateWidget.
void RegisterLntUpdateUnits()
{
    PluginUnits::AddChild(
        GuiUnitsTree::Root()[QStringLiteral("App")], new LntUpdateFormUnit(QStringLiteral("UpdateForm")));
    // Looked up after the form is added, because this path runs through the form's own node.
    GuiUnitsTreeNode& views = GuiUnitsTree::Root()[QStringLiteral("App.UpdateForm.Views")];
    PluginUnits::AddChild(views, new LntUpdateInformationalViewUnit(QStringLiteral("InformationalView")));
    PluginUnits::AddChild(views, new LntUpdateProgressViewUnit(QStringLiteral("ProgressView")));
    PluginUnits::AddChild(views, new LntUpdateQuestionViewUnit(QStringLiteral("QuestionView")));
    PluginUnits::AddChild(views, new LntUpdateFirmwareUpdatingViewUnit(QStringLiteral("FirmwareUpdatingView")));
}

}
}
}
