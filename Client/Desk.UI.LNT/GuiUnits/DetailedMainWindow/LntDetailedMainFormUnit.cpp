/*
 * Builds the detailed main window: a strip of buttons made from the children of the "Tabs" node,
 * the footer buttons, and notification marks on both. InitWidget dresses and wires the form and
 * ends in InitTabs, which makes the records and buttons, lays out the strip and opens a tab.
 * SwitchToTab sets the button states and gives the id to TabHelper, while the activating and
 * deactivating handlers show and hide the content. Notification state lives in TabInfo records
 * apart from the icons, so it can be set before the window is built. The messages tab has its own
 * record and a footer button, and stays out of tabInfos_.
 */
#include "GuiUnits/DetailedMainWindow/LntDetailedMainFormUnit.h"

#include "GUI/Button.h"
#include "GUI/DetailedMainWindow/LntDetailedMainForm.h"
#include "GUI/DockManager.h"
#include "GUI/Label.h"
#include "GUI/OverlayedWidget.h"
#include "GUI/SmartButton.h"
#include "GuiUnits/EmptyWidgetableUnit.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MainWindow/LntMainFormSupport.h"
#include "GuiUnits/SignalAdapters.h"
#include "GuiUnits/TabHelper.h"
#include "Localization/ResourceManagerBase.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"
#include "Web/LntWebViews.h"

#include <QHBoxLayout>

namespace Tovik {
namespace GuiUnits {
namespace DetailedMainWindow {

using GUI::DetailedMainWindow::LntDetailedMainForm;
using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using System::Delegate;
using System::MakeDynamicDelegate;
using namespace MainWindow;

namespace {

// LoadTabs, SwitchToTab and UpdateNotification treat this id apart, because it has no entry in
// tabInfos_.
const QString kMessagesTab = QStringLiteral("MessagesTab");
// Used both to place the footer icons and to fit the footer buttons' width, so the two stay in
// step.
const int kFooterIconIndent = 10;

// A tab icon from its path or URL, else from its Base64 bytes; null when both fail.
// The properties are read now, the picture is decoded when its state is first shown.
GUI::PixmapSource TabIcon(GuiPropertiesUnit& properties, const char* state)
{
    // The property name is built from the state: "Hover" reads IconUrlHover here and IconDataHover
    // below.
    const QString url = properties.GetPropertyVariant(QStringLiteral("IconUrl") + QLatin1String(state)).toString();
    const QString data = properties.GetPropertyVariant(QStringLiteral("IconData") + QLatin1String(state)).toString();
    // Both strings are captured by value, so the source can be run after the properties unit has
    // changed or gone.
    return [url, data]() {
        QPixmap pixmap = url.isEmpty() ? QPixmap() : Localization::ResourceManagerBase::ReadPixmap(url);
        // This one test covers an empty URL as well as a picture that could not be read.
        if (pixmap.isNull())
            pixmap.loadFromData(QByteArray::fromBase64(data.toLatin1()));
        return pixmap;
    };
}

// Shared by the tab buttons and MessagesButton. The colours go in together with the text, so a new
// caption has to pass them again.
void SetTabButtonCaption(GUI::Button* button, const QString& text, LntResourceManager& skin)
{
    button->setText(text, QColor::fromRgba(skin.TabButtonTextColor_Normal()),
        QColor::fromRgba(skin.TabButtonTextColor_Hover()), QColor::fromRgba(skin.TabButtonTextColor_Pressed()),
        QColor::fromRgba(skin.TabButtonTextColor_Disabled()));
}

}

// The width is a starting value, since the tab buttons expand along the strip; the height is also
// set as their minimum.
const QSize LntDetailedMainFormUnit::TabButtonSize(139, 54);

LntDetailedMainFormUnit::LntDetailedMainFormUnit(const QString& id)
    : LntMainFormUnit(id, false, QStringLiteral("App.CompactForm"))
{
}

LntDetailedMainFormUnit::~LntDetailedMainFormUnit() = default;

void LntDetailedMainFormUnit::AddWindowActions()
{
    // These actions take a tab or group id; SetTabNotificationText takes the id and the text. The
    // compact window opens the settings by running SwitchToTab with "SettingsTab".
    GuiUnitsTreeNode& actions = GetNode()[QStringLiteral("Actions")];
    using OneString = Delegate<void(QString)>;
    actions.AddChildUnit(new GuiActionUnit(QStringLiteral("SwitchToViewGroup"),
        MakeDynamicDelegate(OneString(this, &LntDetailedMainFormUnit::SwitchToViewGroup))));
    actions.AddChildUnit(new GuiActionUnit(
        QStringLiteral("SwitchToTab"), MakeDynamicDelegate(OneString(this, &LntDetailedMainFormUnit::SwitchToTab))));
    actions.AddChildUnit(new GuiActionUnit(QStringLiteral("ShowTabNotification"),
        MakeDynamicDelegate(OneString(this, &LntDetailedMainFormUnit::ShowTabNotification))));
    actions.AddChildUnit(new GuiActionUnit(QStringLiteral("HideTabNotification"),
        MakeDynamicDelegate(OneString(this, &LntDetailedMainFormUnit::HideTabNotification))));
    actions.AddChildUnit(new GuiActionUnit(QStringLiteral("SetTabNotificationText"),
        MakeDynamicDelegate(Delegate<void(QString, QString)>(this, &LntDetailedMainFormUnit::SetTabNotificationText))));
    actions.AddChildUnit(new GuiActionUnit(
        QStringLiteral("ReloadTab"), MakeDynamicDelegate(OneString(this, &LntDetailedMainFormUnit::ReloadTab))));
    // Unlike the actions above, the two event handlers receive the tree path of a tab's unit, not
    // its id, and look it up from the root.
    GetNode()[QStringLiteral("Events.TabUnitActivating")].AddChildUnit(new GuiActionUnit(
        this, MakeDynamicDelegate(OneString(this, &LntDetailedMainFormUnit::Tabs_TabUnitActivating))));
    GetNode()[QStringLiteral("Events.TabUnitDeactivating")].AddChildUnit(new GuiActionUnit(
        this, MakeDynamicDelegate(OneString(this, &LntDetailedMainFormUnit::Tabs_TabUnitDeactivating))));
}

QWidget* LntDetailedMainFormUnit::CreateWidget()
{
    return new LntDetailedMainForm(HasNode() ? GetNode().GetNodePath() : QString());
}

void LntDetailedMainFormUnit::InitWidget()
{
    auto* form = GetWidgetAs<LntDetailedMainForm>();
    if (TOVIK_ALARM_IF(form == NULL))
        return;

    DressFrame(form);
    if (auto* skin = LntResourceManager::GetInstance()) {
        auto* minimize = Child<GUI::SmartButton>(form, "MinimizeButton");
        auto* compact = Child<GUI::SmartButton>(form, "CompactModeButton");
        using Skin = LntResourceManager;
        // Pointers to the getters are passed here, not pixmaps, so building the arguments fetches
        // no picture.
        compact->setRightIcon(GUI::FromCatalogue(&Skin::CompactModeButtonPixmap_Normal,
            &Skin::CompactModeButtonPixmap_Hover, &Skin::CompactModeButtonPixmap_Pressed));
        for (GUI::SmartButton* button : {minimize, compact})
            button->setTextShadow(skin->SmartButton_ShadowOffset(), skin->SmartButton_ShadowColor());
        Child<GUI::Button>(form, "Switch2g3gButton")
            ->setImage(GUI::FromCatalogue(&Skin::SwithButton2g3gPixmap_Normal, &Skin::SwithButton2g3gPixmap_Hover,
                &Skin::SwithButton2g3gPixmap_Pressed, &Skin::SwithButton2g3gPixmap_Disabled));
        Child<GUI::Button>(form, "SwitchWifiButton")
            ->setImage(GUI::FromCatalogue(&Skin::SwithButtonWifiPixmap_Normal, &Skin::SwithButtonWifiPixmap_Hover,
                &Skin::SwithButtonWifiPixmap_Pressed, &Skin::SwithButtonWifiPixmap_Disabled));
        auto* messages = Child<GUI::Button>(form, "MessagesButton");
        auto* feedback = Child<GUI::Button>(form, "FeedbackButton");
        for (GUI::Button* button : {messages, feedback}) {
            button->setTextAlignment(Qt::AlignTop | Qt::AlignHCenter);
            button->setTextIndent(19);
            button->setBorders(4, 4, 4, 4);
            button->setIconIndent(kFooterIconIndent);
        }
        messages->setImage(GUI::FromCatalogue(&Skin::MessagesButtonPixmap_Normal, &Skin::MessagesButtonPixmap_Hover,
            &Skin::MessagesButtonPixmap_Pressed, &Skin::MessagesButtonPixmap_Disabled));
        // The pressed icon also serves the disabled state: SwitchToTab disables this button while
        // the messages tab is open, and the icon then looks held down.
        messages->setIcon(GUI::FromCatalogue(&Skin::Messages_Icon_Normal, &Skin::Messages_Icon_Hover,
            &Skin::Messages_Icon_Pressed, &Skin::Messages_Icon_Pressed));
        feedback->setImage(GUI::FromCatalogue(&Skin::FeedbackButtonPixmap_Normal, &Skin::FeedbackButtonPixmap_Hover,
            &Skin::FeedbackButtonPixmap_Pressed, &Skin::FeedbackButtonPixmap_Disabled));
        feedback->setIcon(GUI::FromCatalogue(&Skin::Feedback_Icon_Normal, &Skin::Feedback_Icon_Hover,
            &Skin::Feedback_Icon_Pressed, &Skin::Messages_Icon_Disabled));
    }
    // The button is offered only if the feedback form has content in the tree. This is decided
    // once, when the window is built.
    Child<QWidget>(form, "FeedbackButton")
        ->setVisible(GuiUnitsTree::Root()[QStringLiteral("App.FeedbackForm.Content")].GetUnit() != nullptr);

    if (HasNode()) {
        GuiUnitBase* bar = GetNode()[QStringLiteral("MessagesBar")].GetUnit();
        // A null unit casts to null, so a tree without a messages bar, or with a bar of another
        // kind, leaves the placeholder empty.
        if (auto* web = dynamic_cast<GuiScriptableUnit*>(bar)) {
            QWidget* barWidget = web->GetWidget();
            // A widget the unit already has is reused; a web view is created only when there is
            // none.
            if (barWidget == nullptr)
                barWidget = Web::CreateWebView(web);
            QWidget* placeholder = Child<QWidget>(form, "MessagesBarPlaceholder");
            if (barWidget != nullptr) {
                // setParent hides a widget, so show has to follow it. The geometry is set after it
                // too, as it is relative to the new parent.
                barWidget->setParent(placeholder);
                barWidget->setGeometry(QRect(QPoint(0, 0), placeholder->size()));
                barWidget->show();
            }
        }
    }

    // A new message is seen on the window too, not only in the notification area, which a desktop
    // may lack.
    auto* messages = Child<QWidget>(form, "MessagesButton");
    QWidget* mark = CreateNotificationIcon(messagesMark_, messages);
    mark->setParent(messages);
    mark->setObjectName(QStringLiteral("MessagesButtonNotification"));
    // The label handles no clicks itself: a press on a plain QLabel passes on to its parent, the
    // button, so the cursor matches the button's.
    mark->setCursor(Qt::PointingHandCursor);
    // setParent has hidden the label, so the recorded state is applied again. A notification set
    // before the window was built appears here.
    mark->setVisible(messagesMark_.IsNotificationVisible);
    messagesMarkIcon_ = mark;

    using Run = Delegate<void()>;
    WireWindow(form,
        {{"CompactModeButton", Run(this, &LntDetailedMainFormUnit::CompactModeButton_Clicked)},
            {"MessagesButton", Run(this, &LntDetailedMainFormUnit::MessagesButton_Clicked)},
            {"FeedbackButton", Run(this, &LntDetailedMainFormUnit::FeedbackButton_Clicked)}});
    // Tabs come from the unit's node, so without one the form stays without them, unplaced and
    // unregistered.
    if (!HasNode())
        return;
    form->moveToScreenCenter();
    GUI::DockManager::GetInstance()->RegisterWindow(form);
    // This comes last because opening the current tab puts its content into the form, which must
    // be ready by then.
    InitTabs();
}

void LntDetailedMainFormUnit::LocalizeWindow(QWidget* form, LntLocalizationManager& texts, LntResourceManager& skin)
{
    Child<QWidget>(form, "MinimizeButton")->setToolTip(texts.DetailedForm_MinimizeButtonTooltip());
    Child<QWidget>(form, "CompactModeButton")->setToolTip(texts.DetailedForm_CompactModeButtonTooltip());
    auto* logo = Child<QLabel>(form, "UrlLabel");
    logo->setText(skin.Form_LogoUrlFormat());
    // This has to follow setText, as it works on the rich text the label now holds.
    Localization::ResourceManagerBase::PrimeRichTextPictures(logo);
    SetTabButtonCaption(Child<GUI::Button>(form, "MessagesButton"), texts.Form_MessagesButtonText(), skin);
    Child<GUI::Button>(form, "FeedbackButton")
        ->setText(texts.Form_FeedbackButtonText(), QColor::fromRgba(skin.FeedbackButtonColor_Normal()),
            QColor::fromRgba(skin.FeedbackButtonColor_Hover()), QColor::fromRgba(skin.FeedbackButtonColor_Pressed()),
            QColor::fromRgba(skin.FeedbackButtonColor_Disabled()));
    // Both footer captions must be set by now, since the fit depends on them; the mark is moved
    // after it because the fit can change the button's width.
    if (auto* detailed = qobject_cast<LntDetailedMainForm*>(form))
        detailed->fitFooterButtons(kFooterIconIndent);
    // The caption of another language gives the button another width.
    if (messagesMarkIcon_)
        messagesMarkIcon_->move(messagesMarkIcon_->parentWidget()->width() - 27, 4);
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    // The messages tab is among these children too, but it has no record, so SetTabButtonText
    // returns false for it and nothing changes. The same happens for tabs whose button is not made
    // yet; CreateTabButton sets their caption itself.
    for (GuiUnitBase* tab : GetNode()[QStringLiteral("Tabs")].GetChildUnits())
        SetTabButtonText(tab->GetId(), TabTitle(tab->GetId()));
}

void LntDetailedMainFormUnit::CompactModeButton_Clicked()
{
    // The mode is stored before the compact window is shown, and this window withdraws last, as in
    // the compact window's ShowDetailedForm.
    WriteProperty(QStringLiteral("App.Properties"), QStringLiteral("IsMainFormDetailed"), false);
    RunAction(QStringLiteral("App.CompactForm.Actions.Show"));
    Withdraw();
}

void LntDetailedMainFormUnit::FeedbackButton_Clicked() { RunAction(QStringLiteral("App.FeedbackForm.Actions.Show")); }

// ---- Tabs

void LntDetailedMainFormUnit::LoadTabs()
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    // Starting from an empty list drops the notification state held in the old records, so callers
    // load only when the list is empty.
    tabInfos_.clear();
    // The order of the children in the tree becomes the order of the buttons in the strip.
    for (GuiUnitBase* tab : GetNode()[QStringLiteral("Tabs")].GetChildUnits()) {
        if (tab->GetId() == kMessagesTab)
            continue;
        auto info = TabInfoPtr::create();
        info->Name = tab->GetId();
        tabInfos_.append(info);
    }
}

void LntDetailedMainFormUnit::InitTabs()
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    // The list may already be filled, because UpdateNotification loads it when a notification
    // arrives before the window exists. Loading again would lose that notification.
    if (tabInfos_.isEmpty())
        LoadTabs();
    for (const TabInfoPtr& info : tabInfos_)
        CreateTabButton(info);
    // The strip is laid out before the Created event runs, so its handlers meet finished buttons.
    UpdateTabHeaderLayout();
    Executable::ExecuteChildren(GetNode().GetNodePath(QStringLiteral("Controls.TabHeader.Events.Created")));
    if (tabInfos_.isEmpty())
        return;
    // A stored tab wins over the first one: with "AboutTab" stored that tab is opened, with
    // nothing stored the first record's tab is.
    QString current = ReadProperty(OwnPropertiesPath(), QStringLiteral("CurrentTab")).toString();
    SwitchToTab(current.isEmpty() ? tabInfos_.first()->Name : current);
}

// The title may come from a localised text or from the "text" property of a scriptable unit. A
// missing unit or one of another kind gives an empty title.
QString LntDetailedMainFormUnit::TabTitle(const QString& tabId)
{
    GuiUnitBase* name = GetNode()[QStringLiteral("Tabs")][tabId][QStringLiteral("TabName")].GetUnit();
    if (auto* text = dynamic_cast<GuiLocalizationUnit*>(name))
        return text->GetText();
    if (auto* script = dynamic_cast<GuiScriptableUnit*>(name))
        return script->GetProperty<QString>(QStringLiteral("text"), QString());
    return QString();
}

void LntDetailedMainFormUnit::CreateTabButton(const TabInfoPtr& tabInfo)
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    GuiUnitsTreeNode& tabNode = GetNode()[QStringLiteral("Tabs")][tabInfo->Name];
    // An empty unit marks a tab without a button. It counts as created with a null TabButton, so
    // the layout passes over it and SwitchToTab refuses it once the window exists.
    if (dynamic_cast<EmptyWidgetableUnit*>(tabNode.GetUnit()) != nullptr) {
        tabInfo->IsCreated = true;
        TOVIK_ALARM_IF_NOT_EQUAL(tabInfo->TabButton == NULL, true);
        return;
    }
    auto* skin = LntResourceManager::GetInstance();
    // IsCreated stays false here, so UpdateTabHeaderLayout leaves the tab out of the strip.
    if (skin == nullptr)
        return;
    QWidget* strip = Child<QWidget>(GetWidget(), "TabsHeaderPlaceholder");
    // The placeholder holds the button and, over it, the notification icon; the strip lays out
    // placeholders, not the buttons themselves.
    auto* placeholder = new GUI::OverlayedWidget(strip);
    placeholder->setObjectName(tabInfo->Name + QStringLiteral("ButtonPlaceholder"));
    auto* button = new GUI::Button(placeholder);
    button->setObjectName(tabInfo->Name + QStringLiteral("Button"));
    for (QWidget* widget : {static_cast<QWidget*>(placeholder), static_cast<QWidget*>(button)}) {
        widget->setGeometry(QRect(QPoint(0, 0), TabButtonSize));
        // The strip may stretch the buttons sideways to share its width, but their height stays
        // fixed.
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        widget->setMinimumHeight(TabButtonSize.height());
    }
    button->setFrameShape(QFrame::NoFrame);
    button->setFrameShadow(QFrame::Plain);
    button->setLineWidth(0);
    auto* layout = new QHBoxLayout(placeholder);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button, 0, Qt::AlignBottom);

    // The record may already carry a notification, and the new icon takes its visibility and
    // tooltip from it.
    QWidget* icon = CreateNotificationIcon(*tabInfo, placeholder);
    placeholder->init(button, icon);
    // At the starting width of 139 this gives x = 112. UpdateTabHeaderLayout places the icon again
    // once the real width is known.
    icon->move(placeholder->width() - 27, 4);

    button->setImage(
        GUI::FromCatalogue(&LntResourceManager::TabButtonPixmap_Normal, &LntResourceManager::TabButtonPixmap_Hover,
            &LntResourceManager::TabButtonPixmap_Pressed, &LntResourceManager::TabButtonPixmap_Disabled));
    SetTabButtonCaption(button, TabTitle(tabInfo->Name), *skin);
    button->setTextAlignment(Qt::AlignTop | Qt::AlignHCenter);
    button->setTextIndent(14);
    button->setIconIndent(9);

    // A tab with a Properties unit brings its own icons; another one is looked up by name in the
    // table below.
    if (auto* properties = tabNode[QStringLiteral("Properties")].GetUnitAs<GuiPropertiesUnit>()) {
        button->setIcon({TabIcon(*properties, "Normal"), TabIcon(*properties, "Hover"), TabIcon(*properties, "Pressed"),
            TabIcon(*properties, "Disabled")});
    } else {
        using Getter = GUI::CataloguePixmap<LntResourceManager>;
        const struct
        {
            const char* tab;
            Getter normal, hover, pressed, disabled;
        } icons[] = {{"ServicesTab", &LntResourceManager::Home_Icon_Normal, &LntResourceManager::Home_Icon_Hover,
                         &LntResourceManager::Home_Icon_Pressed, &LntResourceManager::Home_Icon_Disabled},
            {"OptionsTab", &LntResourceManager::Options_Icon_Normal, &LntResourceManager::Options_Icon_Hover,
                &LntResourceManager::Options_Icon_Pressed, &LntResourceManager::Options_Icon_Disabled},
            {"AboutTab", &LntResourceManager::About_Icon_Normal, &LntResourceManager::About_Icon_Hover,
                &LntResourceManager::About_Icon_Pressed, &LntResourceManager::About_Icon_Disabled},
            {"SettingsTab", &LntResourceManager::Settings_Icon_Normal, &LntResourceManager::Settings_Icon_Hover,
                &LntResourceManager::Settings_Icon_Pressed, &LntResourceManager::Settings_Icon_Disabled},
            {"AccountTab", &LntResourceManager::Account_Icon_Normal, &LntResourceManager::Account_Icon_Hover,
                &LntResourceManager::Account_Icon_Pressed, &LntResourceManager::Account_Icon_Disabled}};
        // The names in the table differ, so at most one row matches; a tab that is in none gets no
        // icon.
        for (const auto& row : icons) {
            if (tabInfo->Name == QLatin1String(row.tab))
                button->setIcon(GUI::FromCatalogue(row.normal, row.hover, row.pressed, row.disabled));
        }
    }
    button->setCursor(Qt::PointingHandCursor);
    icon->setCursor(Qt::PointingHandCursor);
    new TabHeaderButtonClickedSignalAdapterDelegate(button,
        TabHeaderButtonClickedSignalAdapterDelegate::Handler(this, &LntDetailedMainFormUnit::TabButton_Clicked));
    // The record is filled in last, as other methods take a non-null TabButton to mean a finished
    // button.
    tabInfo->TabButton = button;
    tabInfo->TabButtonPlaceholder = placeholder;
    tabInfo->IsCreated = true;
}

void LntDetailedMainFormUnit::UpdateTabHeaderLayout()
{
    QWidget* strip = Child<QWidget>(GetWidget(), "TabsHeaderPlaceholder");
    // A widget holds one layout, and Qt refuses a second, so the old one goes first. Deleting a
    // layout leaves its widgets alive, and on the first call the pointer is null, which delete
    // accepts.
    delete strip->layout();
    auto* layout = new QHBoxLayout(strip);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const TabInfoPtr& info : tabInfos_) {
        if (info->IsCreated && info->TabButton != nullptr)
            layout->addWidget(info->TabButtonPlaceholder, 0, Qt::AlignBottom);
    }
    // Without this the layout would be applied later, from the event loop, and the widths read
    // below would be the old ones.
    layout->activate();
    // The marks keep to their buttons' top right corners, clear of the centred captions, at the
    // widths the strip gave the buttons.
    for (const TabInfoPtr& info : tabInfos_) {
        // A tab without a button has a null placeholder; the cast keeps it null and the test skips
        // it.
        auto* placeholder = qobject_cast<GUI::OverlayedWidget*>(info->TabButtonPlaceholder.data());
        if (placeholder != nullptr && placeholder->getOverlayWidget() != nullptr)
            placeholder->getOverlayWidget()->move(placeholder->width() - 27, 4);
    }
}

// An unknown id gives a null pointer, which callers have to test. The messages tab counts as
// unknown here.
LntDetailedMainFormUnit::TabInfoPtr LntDetailedMainFormUnit::FindTab(const QString& tabId) const
{
    for (const TabInfoPtr& info : tabInfos_) {
        if (info->Name == tabId)
            return info;
    }
    return TabInfoPtr();
}

void LntDetailedMainFormUnit::SwitchToTab(QString tabId)
{
    if (!HasNode())
        return;
    // An id that has no unit under "Tabs" is ignored and the current tab stays. An empty id passes
    // this test.
    if (!tabId.isEmpty() && GetNode()[QStringLiteral("Tabs")][tabId].GetUnit() == nullptr)
        return;
    // Before the window is built there are no buttons to update, and the id goes straight to
    // TabHelper.
    if (IsWidgetCreated()) {
        const TabInfoPtr target = FindTab(tabId);
        // The messages tab is exempt because it has no record; another tab needs a button to be
        // opened.
        if (tabId != kMessagesTab && (target.isNull() || target->TabButton == nullptr))
            return;
        auto* messages = Child<QWidget>(GetWidget(), "MessagesButton");
        messages->setEnabled(tabId != kMessagesTab);
        messages->setAttribute(Qt::WA_TransparentForMouseEvents, tabId == kMessagesTab);
        // Going over the whole list enables the button of the tab being left without having to
        // remember which it was. The open tab's button is disabled and lets the mouse through, so
        // it cannot be clicked again.
        for (const TabInfoPtr& info : tabInfos_) {
            if (info->TabButton == nullptr)
                continue;
            info->TabButton->setEnabled(info->Name != tabId);
            info->TabButton->setAttribute(Qt::WA_TransparentForMouseEvents, info->Name == tabId);
        }
        UpdateTabHeaderLayout();
    }
    // This is reached only after the refusals above, so a rejected id changes neither the buttons
    // nor the current tab.
    TabHelper::SetCurrentTab(GetNode().GetNodePath(), tabId);
}

void LntDetailedMainFormUnit::TabButton_Clicked(QObject* sender)
{
    for (const TabInfoPtr& info : tabInfos_) {
        if (info->TabButton == sender) {
            SwitchToTab(info->Name);
            return;
        }
    }
    // Reached only when the sender matches no record; the two constants differ, so the check fails
    // on purpose.
    TOVIK_ALARM_IF_NOT_EQUAL(false, true);
}

void LntDetailedMainFormUnit::Tabs_TabUnitActivating(QString tabPath)
{
    // Without the form there is no placeholder to put the content in.
    if (!IsWidgetCreated())
        return;
    GuiUnitBase* unit = GuiUnitsTree::Root()[tabPath].GetUnit();
    QWidget* content = Child<QWidget>(GetWidget(), "TabsPlaceholder");
    auto* factory = dynamic_cast<GuiFactoryUnit*>(unit);
    // This has to be asked before GetWidgetIn below, after which it could no longer tell a new
    // widget from an existing one.
    const bool made = factory != nullptr && !factory->IsWidgetCreated();
    auto* widgetable = dynamic_cast<Widgetable*>(unit);
    QWidget* widget = factory != nullptr ? factory->GetWidgetIn(content)
        : widgetable != nullptr          ? widgetable->GetWidget()
                                         : nullptr;
    // A unit that gave no widget must be scriptable, and its page then gets a web view.
    if (widget == nullptr) {
        auto* scriptableUnit = dynamic_cast<GuiScriptableUnit*>(unit);
        if (TOVIK_ALARM_IF(scriptableUnit == NULL))
            return;
        widget = Web::CreateWebView(scriptableUnit);
        if (widget == nullptr)
            return;
    }
    // Worked out before setParent, which changes the answer. A widget without a parent, or one the
    // factory has just made inside the placeholder, is fitted to it; one placed earlier keeps its
    // geometry.
    const bool placed = widget->parentWidget() == nullptr || (made && widget->parentWidget() == content);
    if (widget->parentWidget() == nullptr)
        widget->setParent(content);
    if (placed)
        widget->setGeometry(QRect(QPoint(0, 0), content->size()));
    // Needed on each activation, as both setParent and the deactivating handler hide the widget.
    widget->show();
    widget->setFocus(Qt::OtherFocusReason);
}

void LntDetailedMainFormUnit::Tabs_TabUnitDeactivating(QString tabPath)
{
    if (!IsWidgetCreated())
        return;
    auto* widgetable = dynamic_cast<Widgetable*>(GuiUnitsTree::Root()[tabPath].GetUnit());
    // The content is hidden and not destroyed, so the tab can return as it was left.
    if (QWidget* widget = widgetable != nullptr ? widgetable->GetWidget() : nullptr)
        widget->hide();
}

// The label is made without a parent, so the caller has to give it one: InitWidget does so with
// setParent, CreateTabButton passes it to the placeholder's init.
QWidget* LntDetailedMainFormUnit::CreateNotificationIcon(const TabInfo& mark, QWidget* button)
{
    auto* icon = new QLabel();
    // Without the skin the label has no picture but is still returned, so callers need no null
    // test.
    if (auto* skin = LntResourceManager::GetInstance()) {
        icon->setPixmap(skin->Button_NotificationIcon());
        icon->resize(skin->Button_NotificationIcon().size());
    }
    icon->move(button->width() - 27, 4);
    icon->setVisible(mark.IsNotificationVisible);
    icon->setToolTip(mark.NotificationText);
    return icon;
}

// Finds the record and the icon for an id and lets the callback change both. The icon is null when
// there is none yet, so the callback must test it; an unknown id does not reach the callback.
void LntDetailedMainFormUnit::UpdateNotification(
    const QString& tabId, const std::function<void(TabInfo&, QWidget* icon)>& change)
{
    if (tabId == kMessagesTab) {
        change(messagesMark_, messagesMarkIcon_.data());
        return;
    }
    // The records are made early so that the state has a place to wait until CreateTabButton reads
    // it.
    if (!IsWidgetCreated() && tabInfos_.isEmpty())
        LoadTabs();
    const TabInfoPtr info = FindTab(tabId);
    if (info.isNull())
        return;
    if (!IsWidgetCreated()) {
        change(*info, nullptr);
        return;
    }
    auto* placeholder = qobject_cast<GUI::OverlayedWidget*>(info->TabButtonPlaceholder.data());
    // The record is changed even when there is no icon, so the state is kept; the alarm is raised
    // afterwards.
    change(*info, placeholder != nullptr ? placeholder->getOverlayWidget() : nullptr);
    TOVIK_ALARM_IF(placeholder == NULL);
}

void LntDetailedMainFormUnit::SetTabNotificationVisible(const QString& tabId, bool visible)
{
    UpdateNotification(tabId, [visible](TabInfo& info, QWidget* icon) {
        info.IsNotificationVisible = visible;
        if (icon != nullptr)
            icon->setVisible(visible);
    });
}

void LntDetailedMainFormUnit::SetTabNotificationText(QString tabId, QString text)
{
    // Capturing the text by reference works because UpdateNotification runs the callback before it
    // returns and does not store it.
    UpdateNotification(tabId, [&text](TabInfo& info, QWidget* icon) {
        info.NotificationText = text;
        if (icon != nullptr)
            icon->setToolTip(text);
    });
}

// Returns false and changes nothing when the tab has no record or no button, or when there is no
// skin to take the colours from.
bool LntDetailedMainFormUnit::SetTabButtonText(const QString& tabId, const QString& text)
{
    const TabInfoPtr info = FindTab(tabId);
    auto* skin = LntResourceManager::GetInstance();
    if (info.isNull() || info->TabButton == nullptr || skin == nullptr)
        return false;
    SetTabButtonCaption(qobject_cast<GUI::Button*>(info->TabButton.data()), text, *skin);
    return true;
}

void LntDetailedMainFormUnit::ReloadTab(QString tabId)
{
    // The order matters: a window that is not built yet returns quietly, and the alarm is left for
    // a built one without a node.
    if (!IsWidgetCreated() || TOVIK_ALARM_IF(!HasNode()))
        return;
    // Only a tab whose unit is scriptable can be reloaded; an unknown id or a tab of another kind
    // raises the alarm.
    auto* scriptableUnit = dynamic_cast<GuiScriptableUnit*>(GetNode()[QStringLiteral("Tabs")][tabId].GetUnit());
    if (TOVIK_ALARM_IF(scriptableUnit == NULL))
        return;
    Web::ReloadWebView(scriptableUnit->GetWidget());
}

}
}
}
