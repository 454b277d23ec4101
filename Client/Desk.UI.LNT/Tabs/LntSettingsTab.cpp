/*
 * Shows the settings page and passes the user's choices on as actions, without storing any setting
 * itself. Values come from "App.Properties": Init ties each watched property to an Update method
 * that refills its controls. Input goes the other way, from a widget signal through an adapter to
 * a handler that runs an action by its path in the tree. Since refilling a control can raise the
 * same signals as the user does, the Update methods block signals while they write; otherwise a
 * changed property would come back as a new request.
 */
#include "Tabs/LntSettingsTab.h"

#include "Forms/LntFormSupport.h"
#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GUI/NoFocusProxyStyle.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/SignalAdapters.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "Network/NetworkProfile.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"
#include "Tabs/LntTabSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {

const char* const SETTINGS_LABEL_STYLE = "background: none; font: 18px \"SkinNormal\"; color: rgb(88, 88, 88);";

namespace {

const char* const STYLE_LD = SETTINGS_LABEL_STYLE;
const char* const STYLE_T = "background: none; color: rgb(0,0,0); font: 24px \"SkinNormal\";";
const char* const STYLE_B = "Tovik--GUI--Button { border: none; }";
const char* const STYLE_P = "Tovik--GUI--Button #TextLabel { font: 18px \"SkinNormal\"; }";
// The check box pictures come from this sheet, which is set on the placeholder holding the rows.
// The 19px indicator and 10px spacing also matter for the width allowance in updateLocalization.
const char* const STYLE_C = "QCheckBox { font: 18px \"SkinNormal\"; color: rgb(88, 88, 88); spacing: 10px; }"
                            "QCheckBox::indicator { width: 19px; height: 19px; }"
                            "QCheckBox::indicator:checked { image: url(:/Resources/CheckBox_Checked.png); }"
                            "QCheckBox::indicator:unchecked { image: url(:/Resources/CheckBox_Unchecked.png); }";

// The %1 marker takes the background picture, as wide and narrow boxes need different ones.
// Another percent sign followed by a digit in this text would be taken for a marker too.
QString ComboStyle(const char* background)
{
    return QStringLiteral(
        "QComboBox { color: rgb(32,32,32); font: 18px \"SkinNormal\"; background-image: url(%1); "
        "padding: 0px 4px 0px 10px; margin: 0px; border: none; }"
        "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 33px; "
        "right: 2px; padding: 0px; margin: 0px; border: none; }"
        "QComboBox::down-arrow { image: url(:/Resources/ComboBox_DropDown_Normal.png); }"
        "QComboBox::down-arrow:hover { image: url(:/Resources/ComboBox_DropDown_Hover.png); }"
        "QComboBox::down-arrow:pressed { image: url(:/Resources/ComboBox_DropDown_Pressed.png); }"
        "QComboBox QAbstractItemView { background: white; color: rgb(32,32,32); font: 18px \"SkinNormal\"; "
        "border: 1px solid gray; padding: 0px; margin-top: 0px; margin-bottom: 0px; }"
        "QComboBox QAbstractItemView::item { padding: 0px; min-height: 33px; max-height: 33px; height: 33px; }")
        .arg(QLatin1String(background));
}

// Adds a row to the end of the layout, so the order of calls is the order on screen. Each setting
// has its own row widget so that it can be hidden whole, label and controls together.
QWidget* Row(QVBoxLayout* layout, QWidget* parent, const char* name, QSizePolicy::Policy vertical, int minimumWidth)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QLatin1String(name));
    row->setSizePolicy(QSizePolicy::Preferred, vertical);
    row->setMinimumSize(minimumWidth, 37);
    layout->addWidget(row);
    return row;
}

Label* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const char* style)
{
    auto* label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

Button* MakeButton(QWidget* parent, const char* name, const QRect& geometry, const char* style)
{
    auto* button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setStyleSheet(QLatin1String(style));
    button->setFrameShape(QFrame::NoFrame);
    button->setFrameShadow(QFrame::Plain);
    return button;
}

// Equal minimum and maximum sizes pin the box to its drawn size, so that long entries can't
// stretch it over the buttons beside it. Click focus keeps it out of the Tab order.
QComboBox* MakeCombo(QWidget* parent, const char* name, int x, int width, const char* background)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setGeometry(x, 0, width, 37);
    combo->setMinimumSize(width, 37);
    combo->setMaximumSize(width, 37);
    combo->setFocusPolicy(Qt::ClickFocus);
    combo->setStyleSheet(ComboStyle(background));
    return combo;
}

// The left edge of 179 lines the check boxes up with the combo boxes above them. The width is just
// a start value; updateLocalization widens it for longer captions.
QCheckBox* MakeCheck(QWidget* parent, const char* name, int width)
{
    auto* check = new QCheckBox(parent);
    check->setObjectName(QLatin1String(name));
    check->setGeometry(179, 0, width, 37);
    check->setFocusPolicy(Qt::NoFocus);
    return check;
}

}

LntDetailedSettingsTab::LntDetailedSettingsTab(QWidget* parent)
    : QFrame(parent)
{
    setupUi();
}

// Builds the widgets with fixed geometry for the header part and a vertical layout for the rows.
// The order matters: a row must exist before its contents, and all captioned widgets before
// retranslateUi.
void LntDetailedSettingsTab::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LntDetailedSettingsTabClass"));
    resize(1000, 570);
    const char* const bg = ":/Resources/ComboBox_Bk_Normal.png";
    const char* const smallBg = ":/Resources/ComboBox_Bk_Small_Normal.png";
    TitleLabel = MakeLabel(this, "TitleLabel", QRect(27, 89, 473, 29), STYLE_T);
    TitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LeftPlaceholder = new QWidget(this);
    LeftPlaceholder->setObjectName(QStringLiteral("LeftPlaceholder"));
    // Wider than drawn, so that long check box captions are not cut.
    LeftPlaceholder->setGeometry(28, 132, 946, 331);
    LeftPlaceholder->setStyleSheet(QLatin1String(STYLE_C));
    verticalLayout = new QVBoxLayout(LeftPlaceholder);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(32);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    LanguagePlaceholder = Row(verticalLayout, LeftPlaceholder, "LanguagePlaceholder", QSizePolicy::Fixed, 412);
    LanguageLabel = MakeLabel(LanguagePlaceholder, "LanguageLabel", QRect(0, 0, 175, 37), STYLE_LD);
    LanguageComboBox = MakeCombo(LanguagePlaceholder, "LanguageComboBox", 179, 292, bg);

    ProfilePlaceholder = Row(verticalLayout, LeftPlaceholder, "ProfilePlaceholder", QSizePolicy::Fixed, 412);
    ProfileLabel = MakeLabel(ProfilePlaceholder, "ProfileLabel", QRect(0, 0, 175, 37), STYLE_LD);
    ProfileLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ProfileLabel->setWordWrap(false);
    DeleteButton = MakeButton(ProfilePlaceholder, "DeleteButton", QRect(434, 0, 37, 37), STYLE_B);
    EditButton = MakeButton(ProfilePlaceholder, "EditButton", QRect(388, 0, 37, 37), STYLE_B);
    // Narrower than the language box to leave room for the two buttons: it ends at 179 + 200 =
    // 379, the edit button starts at 388 and the delete button at 434.
    ProfileComboBox = MakeCombo(ProfilePlaceholder, "ProfileComboBox", 179, 200, smallBg);

    ConnectionModePlaceholder =
        Row(verticalLayout, LeftPlaceholder, "ConnectionModePlaceholder", QSizePolicy::Fixed, 412);
    ConnectionModeLabel = MakeLabel(ConnectionModePlaceholder, "ConnectionModeLabel", QRect(0, 0, 175, 37), STYLE_LD);
    ConnectionModeComboBox = MakeCombo(ConnectionModePlaceholder, "ConnectionModeComboBox", 179, 292, bg);

    NetworkSelectionModePlaceholder =
        Row(verticalLayout, LeftPlaceholder, "NetworkSelectionModePlaceholder", QSizePolicy::Fixed, 412);
    NetworkSelectionModeLabel =
        MakeLabel(NetworkSelectionModePlaceholder, "NetworkSelectionModeLabel", QRect(0, 0, 175, 37), STYLE_LD);
    NetworkSelectionModeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    NetworkSelectionModeLabel->setWordWrap(false);
    NetworkSelectionModeEditButton =
        MakeButton(NetworkSelectionModePlaceholder, "NetworkSelectionModeEditButton", QRect(388, 0, 37, 37), STYLE_B);
    NetworkSelectionModeComboBox =
        MakeCombo(NetworkSelectionModePlaceholder, "NetworkSelectionModeComboBox", 179, 200, smallBg);

    AutoConnectPlaceholder = Row(verticalLayout, LeftPlaceholder, "AutoConnectPlaceholder", QSizePolicy::Preferred, 0);
    AutoConnectCheckBox = MakeCheck(AutoConnectPlaceholder, "AutoConnectCheckBox", 343);
    PreferWifiPlaceholder = Row(verticalLayout, LeftPlaceholder, "PreferWifiPlaceholder", QSizePolicy::Preferred, 0);
    PreferWifiCheckBox = MakeCheck(PreferWifiPlaceholder, "PreferWifiCheckBox", 397);
    // Takes up the height left over, so visible rows stay packed at the top when others are
    // hidden.
    verticalSpacer = new QSpacerItem(20, 121, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);

    // These two buttons lie outside the layout and keep their own positions. UpdatePasswordButtons
    // measures the space between them and moves the second one when the first grows.
    EnableDisablePasswordButton = MakeButton(this, "EnableDisablePasswordButton", QRect(28, 25, 173, 37), STYLE_P);
    ChangePasswordButton = MakeButton(this, "ChangePasswordButton", QRect(213, 25, 153, 37), STYLE_P);
    // Shares its place with the rows: it covers y 140 to 202, while the row area starts at 132.
    // The unit shows this text when there is no device, which is also when it hides the mobile
    // rows.
    DescriptionLabel = MakeLabel(this, "DescriptionLabel", QRect(27, 140, 946, 62), STYLE_LD);
    QFont font;
    font.setFamily(QStringLiteral("SkinNormal"));
    font.setBold(false);
    font.setItalic(false);
    font.setWeight(50);
    DescriptionLabel->setFont(font);
    DescriptionLabel->setTextFormat(Qt::AutoText);
    DescriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DescriptionLabel->setWordWrap(true);

    // Each raise puts its widget on top of the earlier ones, so the order sets the stacking: the
    // row area over the description, and the password buttons last.
    DescriptionLabel->raise();
    TitleLabel->raise();
    LeftPlaceholder->raise();
    EnableDisablePasswordButton->raise();
    ChangePasswordButton->raise();
    retranslateUi();
    // Finds slots by the object names of child widgets, so it must run after the names are set.
    QMetaObject::connectSlotsByName(this);
}

// English texts that stand in until the unit's updateLocalization replaces them from the
// catalogue.
void LntDetailedSettingsTab::retranslateUi()
{
    setWindowTitle(QStringLiteral("Settings"));
    TitleLabel->setText(QStringLiteral("Settings"));
    LanguageLabel->setText(QStringLiteral("Language:"));
    ProfileLabel->setText(QStringLiteral("Profile:"));
    ConnectionModeLabel->setText(QStringLiteral("Network Mode:"));
    NetworkSelectionModeLabel->setText(QStringLiteral("Network selection:"));
    AutoConnectCheckBox->setText(QStringLiteral("Autoconnect"));
    PreferWifiCheckBox->setText(QStringLiteral("Prefer Wi-Fi"));
    DescriptionLabel->setText(QStringLiteral("Description"));
}

}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using Network::NetworkProfile;
using Network::GuiUnits::LntProperty;
using System::Delegate;
using System::MakeDynamicDelegate;
using Tovik::GUI::Button;
using Tovik::GUI::NoFocusProxyStyle;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedSettingsTab;

namespace {

const QString SOURCE = TOVIK_SOURCE_FILE_NAME;

// The caller passes its own __LINE__, so that the report points to the failed check and not to
// this helper. The result is true when the condition holds, and callers use it to leave early.
bool Alarm(bool condition, const char* text, int line)
{
    return System::Assert::AlarmIfHelperFunction(condition, QLatin1String(text), SOURCE, line);
}

// Builds a new list from the property on each call. A profile index fits only the list it was
// taken from, so code that gets an index from the combo box compares it with the size of a fresh
// list.
QList<NetworkProfile> Profiles()
{
    QList<NetworkProfile> profiles;
    for (const QVariant& item : LntProperty(QStringLiteral("NetworkProfiles")).toList())
        profiles.append(NetworkProfile::FromVariantMap(item.toMap()));
    return profiles;
}

// An unset property reads as 0, because an invalid QVariant converts to 0.
int Prop(const char* name) { return LntProperty(QLatin1String(name)).toInt(); }

// True if at least one of the bits 2, 4 and 8 is set. Technologies 10 (2 + 8) gives true,
// technologies 1 gives false and leaves the profile and mode rows hidden.
bool Mobile(int technologies) { return (technologies & (2 | 4 | 8)) != 0; }

// The stand-in skin font runs wider than the layout was drawn for, and translations are longer:
// buttons and check boxes grow to their caption rather than cut it off.
int CaptionWidth(const QString& text)
{
    // Must match the family and the 18px of the check box style sheet, or the measured width won't
    // fit the drawn text.
    QFont font(QStringLiteral("SkinNormal"));
    font.setPixelSize(18);
    return QFontMetrics(font).horizontalAdvance(text);
}

// The caption is set first because the width is then worked out from the button itself. The
// present width goes in as the least one, so a button widened for one language stays wide for the
// next.
void SetGrayCaption(Button* button, const QString& text)
{
    SetLntGrayCaption(button, text);
    button->resize(LntCaptionWidth(button, button->width()), button->height());
}

}

LntDetailedSettingsTabUnit::LntDetailedSettingsTabUnit(const QString& id)
    : DetailedTabUnit(id)
{
}

// The handlers come in two kinds. Those with parameters receive the property name and its new
// value; those without read what they need themselves, so several properties and events can share
// them.
void LntDetailedSettingsTabUnit::Init()
{
    GuiUnitBase::Init();
    using Self = LntDetailedSettingsTabUnit;
    GuiUnitsTreeNode& root = GuiUnitsTree::Root();
    root[QStringLiteral("App.Events.Initialized")].AddChildUnit(
        new GuiActionUnit(this, MakeDynamicDelegate(Delegate<void()>(this, &Self::OnApplicationInitialized))));
    GuiUnitsTreeNode& changes = root[QStringLiteral("App.Properties.Events.PropertyChanged")];
    auto watch = [&](const char* name, const System::DynamicDelegate& handler) {
        changes.AddChildUnit(new GuiPropertyChangeUnit(this, QLatin1String(name), handler));
    };
    const auto connectionModes = MakeDynamicDelegate(Delegate<void()>(this, &Self::UpdateConnectionModes));
    const auto all = MakeDynamicDelegate(Delegate<void()>(this, &Self::UpdateAll));
    const auto profiles = MakeDynamicDelegate(Delegate<void()>(this, &Self::UpdateProfiles));
    watch("SupportedNetworkTechnologies", connectionModes);
    // These states decide which rows and buttons may be seen, so a change in one of them refreshes
    // most of the page and not a single control.
    for (const char* name : {"AppState", "MainState", "WifiState", "ConnectionMode"})
        watch(name, all);
    watch("IsReadyToConnectSupported",
        MakeDynamicDelegate(Delegate<void(QString, bool)>(this, &Self::UpdateAutoConnectVisibility)));
    watch("IsAutoConnectEnabled",
        MakeDynamicDelegate(Delegate<void(QString, bool)>(this, &Self::UpdateAutoConnectCheckBox)));
    watch("IsPreferWifiEnabled",
        MakeDynamicDelegate(Delegate<void(QString, bool)>(this, &Self::UpdatePreferWifiCheckBox)));
    watch("ConnectionModePreference", connectionModes);
    watch("NetworkProfiles", profiles);
    watch("CurrentNetworkProfileId", profiles);
    watch("PasswordProtectionMode",
        MakeDynamicDelegate(Delegate<void(QString, int)>(this, &Self::UpdatePasswordButtons)));
    watch("IsAutoNetworkSelection", MakeDynamicDelegate(Delegate<void()>(this, &Self::OnAutoNetworkSelectionChanged)));
    // Success and failure lead to the same refill. After a failure this puts the box back to the
    // stored preference, as UpdateConnectionModes reads the property and not what the user picked.
    for (const char* event : {"SetConnectionModePreferenceFailed", "SetConnectionModePreferenceSucceeded"})
        root[QStringLiteral("App.Events.") + QLatin1String(event)].AddChildUnit(
            new GuiActionUnit(this, connectionModes));
    AddLntTabNodes(*this, QStringLiteral("Form_SettingsTabText"));
}

// For code that may run before the page is opened, such as property changes: gives null then.
// Tab() is meant for handlers of the page's own controls, where the widget must already exist.
LntDetailedSettingsTab* LntDetailedSettingsTabUnit::Existing()
{
    return IsWidgetCreated() ? qobject_cast<LntDetailedSettingsTab*>(GetWidget()) : nullptr;
}

LntDetailedSettingsTab* LntDetailedSettingsTabUnit::Tab() { return GetWidgetAs<LntDetailedSettingsTab>(); }

QWidget* LntDetailedSettingsTabUnit::CreateWidget() { return new LntDetailedSettingsTab(); }

// The tab's icons are set when the application reports that it is initialized, and need the unit's
// node.
void LntDetailedSettingsTabUnit::OnApplicationInitialized()
{
    if (Alarm(!HasNode(), "!HasNode()", __LINE__))
        return;
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    SetLntTabIcons(*this, rm.SettingsTab_Icon_Url_Normal(), rm.SettingsTab_Icon_Url_Hover(),
        rm.SettingsTab_Icon_Url_Pressed(), rm.SettingsTab_Icon_Url_Disabled());
}

// Sets pictures and styles, connects the signals and then fills in texts and values. The
// connections are already live during that filling, which is why the refilling methods must block
// signals.
void LntDetailedSettingsTabUnit::InitWidget()
{
    LntDetailedSettingsTab* tab = Tab();
    if (tab == nullptr)
        return;
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    for (Button* edit : {tab->EditButton, tab->NetworkSelectionModeEditButton})
        edit->setImage(rm.SettingsTab_EditButtonPixmap_Normal(), rm.SettingsTab_EditButtonPixmap_Hover(),
            rm.SettingsTab_EditButtonPixmap_Pressed(), rm.SettingsTab_EditButtonPixmap_Disabled());
    tab->DeleteButton->setImage(rm.SettingsTab_DeleteButtonPixmap_Normal(), rm.SettingsTab_DeleteButtonPixmap_Hover(),
        rm.SettingsTab_DeleteButtonPixmap_Pressed(), rm.SettingsTab_DeleteButtonPixmap_Disabled());
    // One style for the four boxes; it and the delegates go with the page.
    auto* style = new NoFocusProxyStyle();
    // QWidget::setStyle does not take ownership of the style. With the page as parent, the shared
    // object is deleted with it, and not with one of the four boxes.
    style->setParent(tab);
    for (QComboBox* combo :
        {tab->LanguageComboBox, tab->ProfileComboBox, tab->ConnectionModeComboBox, tab->NetworkSelectionModeComboBox}) {
        // The item rules of the combo style sheet, such as the 33px height, take effect only with
        // a QStyledItemDelegate; the delegate a combo box has by default ignores them.
        combo->setItemDelegate(new QStyledItemDelegate(combo));
        combo->setStyle(style);
    }
    for (Button* button : {tab->EnableDisablePasswordButton, tab->ChangePasswordButton}) {
        button->setBorders(4, 4, 4, 4);
        button->setImage(rm.GrayButtonBigPixmap_Normal(), rm.GrayButtonBigPixmap_Hover(),
            rm.GrayButtonBigPixmap_Pressed(), QPixmap());
    }
    // A hidden row takes no space in a vertical layout, so the profile row moves up to the top.
    tab->LanguagePlaceholder->hide();
    for (Button* button : {tab->EditButton, tab->DeleteButton, tab->EnableDisablePasswordButton,
             tab->ChangePasswordButton, tab->NetworkSelectionModeEditButton})
        button->setCursor(Qt::PointingHandCursor);

    using Self = LntDetailedSettingsTabUnit;
    using Index = Delegate<void(int)>;
    using Click = Delegate<void()>;
    new CurrentIndexChangedSignalAdapterDelegate(
        tab->LanguageComboBox, Index(this, &Self::LanguageComboBox_CurrentIndexChanged));
    new CurrentIndexChangedSignalAdapterDelegate(
        tab->ConnectionModeComboBox, Index(this, &Self::ConnectionModeComboBox_CurrentIndexChanged));
    new StateChangedSignalAdapterDelegate(
        tab->AutoConnectCheckBox, Index(this, &Self::AutoConnectCheckBox_StateChanged));
    new StateChangedSignalAdapterDelegate(tab->PreferWifiCheckBox, Index(this, &Self::PreferWifiCheckBox_StateChanged));
    new ClickedSignalAdapterDelegate(tab->EditButton, Click(this, &Self::EditButton_Clicked));
    new ClickedSignalAdapterDelegate(tab->DeleteButton, Click(this, &Self::DeleteButton_Clicked));
    // The profile box needs two signals. currentIndexChanged reports a switch to another profile,
    // while activated also comes when the user picks the row already selected; "new profile" needs
    // that, since it can be the current row.
    new CurrentIndexChangedSignalAdapterDelegate(
        tab->ProfileComboBox, Index(this, &Self::ProfileComboBox_CurrentIndexChanged));
    new ActivatedSignalAdapterDelegate(tab->ProfileComboBox, Index(this, &Self::ProfileComboBox_Activated));
    new ClickedSignalAdapterDelegate(
        tab->EnableDisablePasswordButton, Click(this, &Self::EnableDisablePasswordButton_Clicked));
    new ClickedSignalAdapterDelegate(tab->ChangePasswordButton, Click(this, &Self::ChangePasswordButton_Clicked));
    new ClickedSignalAdapterDelegate(
        tab->NetworkSelectionModeEditButton, Click(this, &Self::NetworkSelectionModeEditButton_Clicked));
    new CurrentIndexChangedSignalAdapterDelegate(
        tab->NetworkSelectionModeComboBox, Index(this, &Self::NetworkSelectionModeComboBox_CurrentIndexChanged));
    // Fills the lists and captions first; UpdateAll then sets the visibility and the check boxes
    // from the current properties.
    updateLocalization();
    UpdateAll();
}

// Beyond plain captions, it rebuilds the lists, as their entries are translated texts too. It also
// works as the first fill when called from InitWidget.
void LntDetailedSettingsTabUnit::updateLocalization()
{
    LntDetailedSettingsTab* tab = Existing();
    if (tab == nullptr)
        return;
    LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    tab->TitleLabel->setText(texts.SettingsTab_TitleText());
    tab->DescriptionLabel->setText(texts.SettingsTab_DescriptionText());
    tab->LanguageLabel->setText(texts.SettingsTab_LanguageText());
    tab->ConnectionModeLabel->setText(texts.SettingsTab_NetworkModeText());
    tab->AutoConnectCheckBox->setText(texts.SettingsTab_AutoConnectText());
    tab->PreferWifiCheckBox->setText(texts.SettingsTab_PreferWifiText());
    tab->ProfileLabel->setText(texts.SettingsTab_ProfileText());
    tab->NetworkSelectionModeLabel->setText(texts.SettingsTab_NetworkSelectionModeLabel());
    // Allows 40 pixels for the indicator (19), the spacing (10) and some room to spare. A box 343
    // wide with a 320 pixel caption grows to 360; with a 250 pixel caption it stays at 343.
    for (QCheckBox* check : {tab->AutoConnectCheckBox, tab->PreferWifiCheckBox})
        check->resize(std::max(check->width(), CaptionWidth(check->text()) + 40), check->height());
    SetGrayCaption(tab->ChangePasswordButton, texts.SettingsTab_ChangePasswordButtonText());
    tab->EditButton->setToolTip(texts.SettingsTab_EditButton_TooltipText());
    tab->DeleteButton->setToolTip(texts.SettingsTab_DeleteButton_TooltipText());
    tab->NetworkSelectionModeEditButton->setToolTip(texts.SettingsTab_NetworkSelectionModeEditButton_TooltipText());
    {
        // Clearing and refilling changes the current index. Unblocked, that would run the
        // ChangeLanguage action in the middle of a language change. The blocker ends with this
        // inner scope.
        QSignalBlocker blocker(tab->LanguageComboBox);
        tab->LanguageComboBox->clear();
        tab->LanguageComboBox->addItem(texts.SettingsTab_Language_RussianText(), int(Localization::LANGUAGE_Russian));
        tab->LanguageComboBox->addItem(texts.SettingsTab_Language_EnglishText(), int(Localization::LANGUAGE_English));
        const int language = int(texts.GetLanguage());
        // Looks for the entry by its stored language code, so the selection doesn't depend on the
        // order of the entries.
        for (int i = 0; i < tab->LanguageComboBox->count(); ++i) {
            if (tab->LanguageComboBox->itemData(i).toInt() == language) {
                tab->LanguageComboBox->setCurrentIndex(i);
                break;
            }
        }
        AdjustLntComboBoxPopup(tab->LanguageComboBox, SOURCE, __LINE__);
    }
    if (tab->ProfileComboBox->count() > 0)
        tab->ProfileComboBox->setItemText(0, texts.SettingsTab_NewProfileText());
    UpdatePasswordButtons(QStringLiteral("PasswordProtectionMode"), Prop("PasswordProtectionMode"));
    // These three rebuild their boxes from the properties and pick the selection anew, so a change
    // of language keeps what was chosen.
    UpdateConnectionModes();
    UpdateProfiles();
    OnAutoNetworkSelectionChanged();
}

// The profile list and the network selection box are not refilled here; they have their own
// watched properties and are refreshed by updateLocalization.
void LntDetailedSettingsTabUnit::UpdateAll()
{
    if (Existing() == nullptr)
        return;
    UpdateDescription();
    // The handler ignores the property name, so an empty one will do when it is called directly.
    UpdateAutoConnectVisibility(QString(), LntProperty(QStringLiteral("IsReadyToConnectSupported")).toBool());
    UpdateAutoConnectCheckBox(QString(), LntProperty(QStringLiteral("IsAutoConnectEnabled")).toBool());
    UpdatePreferWifiCheckBox(QString(), LntProperty(QStringLiteral("IsPreferWifiEnabled")).toBool());
    UpdatePasswordButtons(QString(), Prop("PasswordProtectionMode"));
    UpdateConnectionModes();
}

// The description takes the place of the settings rows, so it is visible exactly when no device is
// present.
void LntDetailedSettingsTabUnit::UpdateDescription()
{
    if (LntDetailedSettingsTab* tab = Existing())
        tab->DescriptionLabel->setVisible(!LntDevicePresent());
}

// Needs both a device and its support for the feature. UpdateAll calls this as well, because the
// device can come or go without the watched property changing.
void LntDetailedSettingsTabUnit::UpdateAutoConnectVisibility(QString, bool supported)
{
    if (LntDetailedSettingsTab* tab = Existing())
        tab->AutoConnectPlaceholder->setVisible(LntDevicePresent() && supported);
}

void LntDetailedSettingsTabUnit::UpdateAutoConnectCheckBox(QString, bool enabled)
{
    if (LntDetailedSettingsTab* tab = Existing()) {
        // setChecked emits stateChanged when the state differs. Without the blocker, a value that
        // has just come from the property would be sent back through SetAutoConnect.
        QSignalBlocker blocker(tab->AutoConnectCheckBox);
        tab->AutoConnectCheckBox->setChecked(enabled);
    }
}

void LntDetailedSettingsTabUnit::UpdatePreferWifiCheckBox(QString, bool enabled)
{
    if (LntDetailedSettingsTab* tab = Existing()) {
        // Blocked for the same reason as the auto-connect box: the new state comes from the
        // property and must not run SetPreferWifi.
        QSignalBlocker blocker(tab->PreferWifiCheckBox);
        tab->PreferWifiCheckBox->setChecked(enabled);
    }
}

// Mode 1 offers to disable protection or change the password, mode 2 offers to enable it, and any
// other mode hides both buttons.
void LntDetailedSettingsTabUnit::UpdatePasswordButtons(QString, int mode)
{
    LntDetailedSettingsTab* tab = Existing();
    if (tab == nullptr)
        return;
    const int mainState = Prop("MainState");
    // Main states 13 to 17 hide the buttons even when a device is present; 12 and 18 do not.
    const bool usable = LntDevicePresent() && (mainState < 13 || mainState > 17);
    const bool visible = usable && (mode == 1 || mode == 2);
    tab->EnableDisablePasswordButton->setVisible(visible);
    tab->ChangePasswordButton->setVisible(visible && mode == 1);
    if (!visible)
        return;
    // Measured before the caption can widen the first button. As drawn, right() is 28 + 173 - 1 =
    // 200 and the second button starts at 213, which gives 13. If the first button grows to 220,
    // its right edge becomes 247 and the second moves to 260.
    const int gap = tab->ChangePasswordButton->x() - tab->EnableDisablePasswordButton->geometry().right();
    LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    if (mode == 2) {
        SetGrayCaption(tab->EnableDisablePasswordButton, texts.SettingsTab_EnablePasswordButtonText());
        tab->EnableDisablePasswordButton->setToolTip(texts.SettingsTab_EnablePasswordButtonTooltipText());
    } else {
        SetGrayCaption(tab->EnableDisablePasswordButton, texts.SettingsTab_DisablePasswordButtonText());
        tab->EnableDisablePasswordButton->setToolTip(texts.SettingsTab_DisablePasswordButtonTooltipText());
    }
    tab->ChangePasswordButton->move(tab->EnableDisablePasswordButton->geometry().right() + gap, 25);
}

// Sets which mobile rows are visible, then rebuilds the mode list from the technologies the device
// supports. The list is refilled even when its row is hidden, so it is right as soon as the row
// appears.
void LntDetailedSettingsTabUnit::UpdateConnectionModes()
{
    LntDetailedSettingsTab* tab = Existing();
    if (tab == nullptr)
        return;
    const int mainState = Prop("MainState");
    const int technologies = LntSupportedTechnologies();
    const bool mobile = LntDevicePresent() && Mobile(technologies);
    tab->ProfilePlaceholder->setVisible(mobile);
    tab->ConnectionModePlaceholder->setVisible(mobile);
    // Main states 14 to 17 hide this row. State 13 does not, although it hides the password
    // buttons.
    tab->NetworkSelectionModePlaceholder->setVisible(mobile && (mainState < 14 || mainState > 17));
    tab->PreferWifiPlaceholder->setVisible(mobile && Prop("WifiState") != 0);

    QComboBox* combo = tab->ConnectionModeComboBox;
    // Covers the whole refill until the method returns; otherwise selecting an entry here would
    // run SetConnectionModePreference.
    QSignalBlocker blocker(combo);
    combo->clear();
    int wanted = Prop("ConnectionModePreference");
    LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    const bool lte = (technologies & 2) != 0;
    // The automatic entry carries a different code depending on bit 2 of the technologies: 6 with
    // it, 5 without. The code is what the action later receives, so it has to suit the device.
    const int autoMode = lte ? 6 : 5;
    combo->addItem(texts.SettingsTab_NetworkMode_AutoActionText(), autoMode);
    bool known = wanted == autoMode;
    // Joins each technology bit to the mode code stored in its entry; the two numberings differ,
    // for instance bit 8 goes with code 2. The order here is the order in the list.
    const struct
    {
        int flag, data;
        const QString& text;
    } items[] = {{2, 3, texts.SettingsTab_NetworkMode_LteOnlyActionText()},
        {8, 2, texts.SettingsTab_NetworkMode_3gOnlyActionText()},
        {4, 1, texts.SettingsTab_NetworkMode_2gOnlyActionText()}};
    for (const auto& item : items) {
        if ((technologies & item.flag) == 0)
            continue;
        combo->addItem(item.text, item.data);
        known = known || wanted == item.data;
    }
    // A preference that is not on offer falls back to automatic. With technologies 12 (4 + 8) the
    // list holds codes 5, 2 and 1; a stored preference of 3 is not among them, so 5 is selected.
    // This changes the display alone and sends no action.
    if (!known)
        wanted = autoMode;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toInt() == wanted) {
            combo->setCurrentIndex(i);
            break;
        }
    }
    AdjustLntComboBoxPopup(combo, SOURCE, __LINE__);
}

// Row 0 is the "new profile" entry and profile i stands in row i + 1. Each entry stores the
// profile index as its data, with -1 for "new profile", so handlers can work without that shift.
void LntDetailedSettingsTabUnit::UpdateProfiles()
{
    LntDetailedSettingsTab* tab = Existing();
    if (tab == nullptr)
        return;
    const QList<NetworkProfile> profiles = Profiles();
    const QString currentId = LntProperty(QStringLiteral("CurrentNetworkProfileId")).toString();
    LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    QComboBox* combo = tab->ProfileComboBox;
    QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(texts.SettingsTab_NewProfileText(), -1);
    // Starting choice, which stays if no profile has the current id.
    combo->setCurrentIndex(0);
    for (int i = 0; i < profiles.size(); ++i) {
        const NetworkProfile& profile = profiles[i];
        QString text = profile.GetName();
        // Automatic profiles are marked as such in the list: with the name worked into a format
        // text, or with a general text when they have no name.
        if (profile.IsAuto())
            text = profile.GetName().isEmpty()
                ? texts.SettingsTab_AutoNetworkProfileText()
                : texts.SettingsTab_AutoNetworkProfileFormatText().arg(profile.GetName());
        combo->addItem(text, i);
        if (profile.GetId() == currentId) {
            combo->setCurrentIndex(i + 1);
            // An automatic profile can't be removed; DeleteButton_Clicked checks this again.
            tab->DeleteButton->setEnabled(!profile.IsAuto());
        }
    }
    AdjustLntComboBoxPopup(combo, SOURCE, __LINE__);
}

void LntDetailedSettingsTabUnit::OnAutoNetworkSelectionChanged()
{
    if (IsWidgetCreated())
        UpdateNetworkSelectionMode(LntProperty(QStringLiteral("IsAutoNetworkSelection")).toBool());
}

// Both entry texts depend on the present mode, so the box is rebuilt and not just reselected. The
// data, true for automatic and false for manual, is what the change handler looks at.
void LntDetailedSettingsTabUnit::UpdateNetworkSelectionMode(bool isAuto)
{
    LntDetailedSettingsTab* tab = Existing();
    if (tab == nullptr)
        return;
    LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    QComboBox* combo = tab->NetworkSelectionModeComboBox;
    QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(isAuto ? texts.SettingsTab_AutoMode_AutoText() : texts.SettingsTab_ManualMode_AutoText(), true);
    combo->addItem(isAuto ? texts.SettingsTab_AutoMode_ManualText() : texts.SettingsTab_ManualMode_ManualText(), false);
    combo->setCurrentIndex(isAuto ? 0 : 1);
    tab->NetworkSelectionModeEditButton->setEnabled(!isAuto);
    AdjustLntComboBoxPopup(combo, SOURCE, __LINE__);
}

// Returns the stored profile index and not the row: row 3 gives 2, and "new profile" gives -1. An
// empty box also gives -1, after an alarm, so callers can treat any negative value as "no
// profile".
int LntDetailedSettingsTabUnit::GetCurrentProfileIndex()
{
    const int currentIndex = Tab()->ProfileComboBox->currentIndex();
    if (Alarm(currentIndex < 0, "currentIndex < 0", __LINE__))
        return -1;
    return Tab()->ProfileComboBox->itemData(currentIndex).toInt();
}

// An index inside the list opens that profile for editing. Any other value, such as the -1 passed
// for "new profile", opens the form with a new one.
void LntDetailedSettingsTabUnit::ShowProfileForm(int profileIndex)
{
    if (Alarm(!HasNode(), "!HasNode()", __LINE__))
        return;
    const QList<NetworkProfile> profiles = Profiles();
    NetworkProfile profile;
    if (profileIndex >= 0 && profileIndex < profiles.size()) {
        profile = profiles[profileIndex];
    } else {
        // A new profile starts from the automatic one's access settings, without its name.
        for (const NetworkProfile& existing : profiles) {
            if (!existing.IsAuto())
                continue;
            profile.SetApn(existing.GetApn());
            profile.SetNumber(existing.GetNumber());
            profile.SetUserName(existing.GetUserName());
            profile.SetPassword(existing.GetPassword());
            break;
        }
    }
    // The form gets its data before it is shown, so that it doesn't open with the contents of an
    // earlier use.
    RunLntAction(QStringLiteral("App.NetworkProfileForm.Actions.SetProfile"), {QVariant(profile.ToVariantMap())});
    RunLntAction(QStringLiteral("App.NetworkProfileForm.Actions.Show"));
}

void LntDetailedSettingsTabUnit::LanguageComboBox_CurrentIndexChanged(int index)
{
    RunLntAction(QStringLiteral("App.Actions.ChangeLanguage"), {Tab()->LanguageComboBox->itemData(index).toInt()});
}

// Sends the code stored in the entry, as the row numbers shift with the device. With technologies
// 2 alone, row 1 is code 3; with technologies 8 alone, row 1 is code 2.
void LntDetailedSettingsTabUnit::ConnectionModeComboBox_CurrentIndexChanged(int index)
{
    RunLntAction(QStringLiteral("App.Actions.SetConnectionModePreference"),
        {Tab()->ConnectionModeComboBox->itemData(index).toInt()});
}

void LntDetailedSettingsTabUnit::AutoConnectCheckBox_StateChanged(int state)
{
    RunLntAction(QStringLiteral("App.Actions.SetAutoConnect"), {state == Qt::Checked});
}

void LntDetailedSettingsTabUnit::PreferWifiCheckBox_StateChanged(int state)
{
    RunLntAction(QStringLiteral("App.Actions.SetPreferWifi"), {state == Qt::Checked});
}

void LntDetailedSettingsTabUnit::EditButton_Clicked()
{
    const int profileIndex = GetCurrentProfileIndex();
    // The "new profile" entry has index -1 and can't be edited, so the click ends here with an
    // alarm.
    if (Alarm(profileIndex < 0, "profileIndex < 0", __LINE__))
        return;
    ShowProfileForm(profileIndex);
}

// Runs through its checks from the selection to the stored profile and sends an action only if all
// pass. The box itself is not changed here; it is refilled when the profile property changes.
void LntDetailedSettingsTabUnit::DeleteButton_Clicked()
{
    const int profileIndex = GetCurrentProfileIndex();
    if (Alarm(profileIndex < 0, "profileIndex < 0", __LINE__))
        return;
    const QList<NetworkProfile> profiles = Profiles();
    // The list may have become shorter since the box was filled, in which case the index no longer
    // points to a profile.
    if (profileIndex >= profiles.size())
        return;
    const NetworkProfile& profile = profiles[profileIndex];
    if (Alarm(profile.IsAuto(), "profile.IsAuto()", __LINE__))
        return;
    // Passes the id and not the index, because an id still means the same profile if the list has
    // changed in between.
    RunLntAction(QStringLiteral("App.Actions.RemoveNetworkProfile"), {profile.GetId()});
}

void LntDetailedSettingsTabUnit::ProfileComboBox_CurrentIndexChanged(int index)
{
    // "New profile" is not a profile to activate; ProfileComboBox_Activated deals with it.
    if (index == 0)
        return;
    const QList<NetworkProfile> profiles = Profiles();
    const int profileIndex = GetCurrentProfileIndex();
    if (Alarm(profileIndex < 0, "profileIndex < 0", __LINE__) || profileIndex >= profiles.size())
        return;
    const NetworkProfile& profile = profiles[profileIndex];
    // Adjusted at once, without waiting for the property change that follows when the profile
    // becomes the current one.
    Tab()->DeleteButton->setEnabled(!profile.IsAuto());
    RunLntAction(QStringLiteral("App.Actions.ActivateNetworkProfile"), {profile.GetId()});
}

void LntDetailedSettingsTabUnit::ProfileComboBox_Activated(int index)
{
    if (index != 0)
        return;
    // Puts the selection back on the current profile before the form opens. If the user cancels,
    // the box then doesn't stay on "new profile".
    UpdateProfiles();
    ShowProfileForm(-1);
}

void LntDetailedSettingsTabUnit::EnableDisablePasswordButton_Clicked()
{
    RunLntAction(QStringLiteral("App.PasswordProtectionModeForm.Actions.ShowModal"));
}

void LntDetailedSettingsTabUnit::ChangePasswordButton_Clicked()
{
    RunLntAction(QStringLiteral("App.PasswordChangeForm.Actions.ShowModal"));
}

void LntDetailedSettingsTabUnit::NetworkSelectionModeEditButton_Clicked()
{
    RunLntAction(QStringLiteral("App.NetworkSelectionForm.Actions.ShowModal"));
}

// Choosing automatic takes effect at once, while choosing manual first needs a network from the
// form. Manual therefore isn't shown as selected until the property says so.
void LntDetailedSettingsTabUnit::NetworkSelectionModeComboBox_CurrentIndexChanged(int index)
{
    QComboBox* combo = Tab()->NetworkSelectionModeComboBox;
    if (combo->itemData(index).toBool()) {
        RunLntAction(QStringLiteral("App.Actions.SetAutoNetworkSelection"));
        // Rebuilds the box straight away, because the entry texts and the edit button differ
        // between the two modes.
        UpdateNetworkSelectionMode(true);
        return;
    }
    {
        // A change to manual can only start from automatic, so row 0 is the one to return to.
        // Without the blocker, this would call the handler again with the automatic entry and run
        // SetAutoNetworkSelection before the form opens.
        QSignalBlocker blocker(combo);
        combo->setCurrentIndex(0);
    }
    RunLntAction(QStringLiteral("App.NetworkSelectionForm.Actions.ShowModal"));
}

}
}
}
}
