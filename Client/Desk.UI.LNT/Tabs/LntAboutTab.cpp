/*
 * Builds the about tab's widget and runs the unit that fills it from the shared property tree. The
 * unit subscribes to property changes in Init, long before a widget need exists; each handler goes
 * through Existing() and does nothing until then. InitWidget later catches up by reading the
 * stored properties, applying the localized texts and restoring the remembered button visibility.
 * Device values pass through a connection test on their way to the labels, so a change of AppState
 * redraws them all. Row fitting comes last in each of these paths, after the texts it depends on.
 */
#include "Tabs/LntAboutTab.h"

#include "Forms/LntFormSupport.h"
#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/SignalAdapters.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"

#include <QLabel>

#include <algorithm>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {

namespace {

const GuiUnits::DetailedMainWindow::Tabs::LntTextStyle VALUE_STYLE = {qRgb(32, 32, 32), 21};
// In a Qt style sheet a namespaced class is written with "--" for "::", so this matches
// Tovik::GUI::Button and styles its descendant named TextLabel. Renaming the class, its namespace
// or that child would silently drop the font.
const char* const BUTTON_STYLE = "Tovik--GUI--Button #TextLabel { font: 18px \"SkinNormal\"; }";

// The button belongs to its parent widget. The geometry given here is only the starting one:
// updateLocalization sizes both buttons again to suit their captions.
Button* MakeButton(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setStyleSheet(QLatin1String(BUTTON_STYLE));
    button->setFrameShape(QFrame::NoFrame);
    button->setFrameShadow(QFrame::Plain);
    return button;
}

}

// Lays the rows out at fixed positions for a 1000 by 481 page: the left column starts at x 27, the
// right one at x 520, and rows lie 47 pixels apart (y 129, 176, 223). No property or localized
// text is read here, so the widget can be built without the unit.
LntDetailedAboutTab::LntDetailedAboutTab(QWidget* parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LntDetailedAboutTabClass"));
    resize(1000, 481);
    setStyleSheet(QString());
    using GuiUnits::DetailedMainWindow::Tabs::MakeLntValueRow;
    version = MakeLntValueRow(this, QStringLiteral("PelkoAccessVersion"), 1, QRect(27, 129, 452, 31), VALUE_STYLE);
    version.placeholder->setObjectName(QStringLiteral("VersionPlaceholder"));
    version.value->setCursor(Qt::IBeamCursor);
    version.value->setMouseTracking(true);
    version.value->setFocusPolicy(Qt::NoFocus);
    deviceId = MakeLntValueRow(this, QStringLiteral("DeviceId"), 6, QRect(520, 223, 452, 31), VALUE_STYLE);
    deviceId.placeholder->setObjectName(QStringLiteral("AddressPlaceholder"));
    driverVersion = MakeLntValueRow(this, QStringLiteral("DriverVersion"), 2, QRect(27, 176, 452, 31), VALUE_STYLE);
    modelName = MakeLntValueRow(this, QStringLiteral("ModelName"), 3, QRect(27, 223, 452, 31), VALUE_STYLE);
    firmwareVersion =
        MakeLntValueRow(this, QStringLiteral("FirmwareVersion"), 4, QRect(520, 129, 452, 31), VALUE_STYLE);
    TitleLabel = new Label(this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setGeometry(27, 89, 391, 29);
    TitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TitleLabel->setStyleSheet(
        QStringLiteral("background: none; border: none; color: rgb(0,0,0); font: 24px \"SkinNormal\";"));
    phoneNumber = MakeLntValueRow(this, QStringLiteral("PhoneNumber"), 5, QRect(520, 176, 452, 31), VALUE_STYLE);
    SummaryButton = MakeButton(this, "SummaryButton", QRect(28, 25, 71, 37));
    UpdateButton = MakeButton(this, "UpdateButton", QRect(111, 25, 197, 37));
    setWindowTitle(QStringLiteral("LntDetailedAboutTabClass"));
    TitleLabel->setText(QStringLiteral("About"));
    for (const GuiUnits::DetailedMainWindow::Tabs::LntValueRow* row :
        {&version, &deviceId, &driverVersion, &modelName, &firmwareVersion, &phoneNumber}) {
        row->caption->setText(QStringLiteral("Caption:"));
        row->value->setText(QStringLiteral("Value"));
    }
}

}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using Network::GuiUnits::LntProperty;
using System::Delegate;
using System::MakeDynamicDelegate;
using Tovik::GUI::Button;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedAboutTab;

// Shown as it stands, whatever the connection state, because it describes the program and not the
// modem.
const char* const LntDetailedAboutTabUnit::VERSION = "LNT2.3.5";

namespace {

const QString SOURCE = TOVIK_SOURCE_FILE_NAME;

// A state that is unset or not a number converts to 0 and so counts as not connected.
bool Connected() { return LntProperty(QStringLiteral("AppState")).toInt() == 3; }

QString Text(const char* name) { return LntProperty(QLatin1String(name)).toString(); }

}

LntDetailedAboutTabUnit::LntDetailedAboutTabUnit(const QString& id)
    : DetailedTabUnit(id)
{
}

// The subscriptions hang on shared nodes of the tree and need no node of this unit, so they come
// before the node check. The tab nodes and the actions live under the unit's own node and are
// added only after it.
void LntDetailedAboutTabUnit::Init()
{
    GuiUnitBase::Init();
    using Self = LntDetailedAboutTabUnit;
    using Update = Delegate<void(QString, QString)>;
    GuiUnitsTree::Root()[QStringLiteral("App.Events.Initialized")].AddChildUnit(
        new GuiActionUnit(this, MakeDynamicDelegate(Delegate<void()>(this, &Self::OnApplicationInitialized))));
    GuiUnitsTreeNode& changes = GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")];
    auto watch = [&](const char* name, const System::DynamicDelegate& handler) {
        changes.AddChildUnit(new GuiPropertyChangeUnit(this, QLatin1String(name), handler));
    };
    // The value rows depend on the connection as well as on their own property, so this one
    // handler redraws them all.
    watch("AppState", MakeDynamicDelegate(Delegate<void()>(this, &Self::OnAppStateChanged)));
    watch("DriverVersion", MakeDynamicDelegate(Update(this, &Self::UpdateDriverVersion)));
    watch("ModelName", MakeDynamicDelegate(Update(this, &Self::UpdateModelName)));
    watch("FirmwareVersion", MakeDynamicDelegate(Update(this, &Self::UpdateFirmwareVersion)));
    watch("PhoneNumber", MakeDynamicDelegate(Update(this, &Self::UpdatePhoneNumber)));
    // One row serves three properties: the technologies decide which identifier is shown, and the
    // other two supply its value. The handler takes no arguments because it has to read them all
    // again anyway.
    for (const char* name : {"SupportedNetworkTechnologies", "MacAddress", "Iccid"})
        watch(name, MakeDynamicDelegate(Delegate<void()>(this, &Self::UpdateDeviceId)));
    if (System::Assert::AlarmIfHelperFunction(!HasNode(), QStringLiteral("!HasNode()"), SOURCE, __LINE__))
        return;
    AddLntTabNodes(*this, QStringLiteral("Form_AboutTabText"));
    GuiUnitsTreeNode& actions = GetNode()[QStringLiteral("Actions")];
    // Both visibility flags start as false, so a button stays hidden until its action is invoked
    // with true.
    actions.AddChildUnit(new GuiActionUnit(
        QStringLiteral("ShowUpdateButton"), MakeDynamicDelegate(Delegate<void(bool)>(this, &Self::ShowUpdateButton))));
    actions.AddChildUnit(new GuiActionUnit(QStringLiteral("ShowSummaryButton"),
        MakeDynamicDelegate(Delegate<void(bool)>(this, &Self::ShowSummaryButton))));
}

// Null until the widget has been created. Handlers may skip their work then without losing
// anything, since InitWidget reads the current properties itself.
LntDetailedAboutTab* LntDetailedAboutTabUnit::Existing()
{
    return IsWidgetCreated() ? qobject_cast<LntDetailedAboutTab*>(GetWidget()) : nullptr;
}

QWidget* LntDetailedAboutTabUnit::CreateWidget() { return new LntDetailedAboutTab(NewWidgetParent()); }

// Needs the unit's node but not its widget, so the icons are set even when the tab's page has not
// been made yet.
void LntDetailedAboutTabUnit::OnApplicationInitialized()
{
    if (System::Assert::AlarmIfHelperFunction(!HasNode(), QStringLiteral("!HasNode()"), SOURCE, __LINE__))
        return;
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    SetLntTabIcons(*this, rm.AboutTab_Icon_Url_Normal(), rm.AboutTab_Icon_Url_Hover(), rm.AboutTab_Icon_Url_Pressed(),
        rm.AboutTab_Icon_Url_Disabled());
}

void LntDetailedAboutTabUnit::InitWidget()
{
    LntDetailedAboutTab* tab = Existing();
    if (tab == nullptr)
        return;
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    for (Button* button : {tab->UpdateButton, tab->SummaryButton}) {
        button->setBorders(4, 4, 4, 4);
        button->setImage(rm.GrayButtonBigPixmap_Normal(), rm.GrayButtonBigPixmap_Hover(),
            rm.GrayButtonBigPixmap_Pressed(), QPixmap());
    }
    tab->version.value->setText(QLatin1String(VERSION));
    for (const LntValueRow* row :
        {&tab->version, &tab->driverVersion, &tab->modelName, &tab->firmwareVersion, &tab->phoneNumber, &tab->deviceId})
        row->value->setSelectable(true);
    // Changes that came before the widget existed were dropped by the handlers, so the stored
    // values are fetched now.
    UpdateDriverVersion(QStringLiteral("DriverVersion"), Text("DriverVersion"));
    UpdateModelName(QStringLiteral("ModelName"), Text("ModelName"));
    UpdateFirmwareVersion(QStringLiteral("FirmwareVersion"), Text("FirmwareVersion"));
    UpdatePhoneNumber(QStringLiteral("PhoneNumber"), Text("PhoneNumber"));
    // Also fills the device identifier row, which is why that row has no call of its own above.
    updateLocalization();
    tab->UpdateButton->setCursor(Qt::PointingHandCursor);
    tab->SummaryButton->setCursor(Qt::PointingHandCursor);
    if (System::Assert::AlarmIfHelperFunction(!HasNode(), QStringLiteral("!HasNode()"), SOURCE, __LINE__))
        return;
    // The adapters take their paths from the unit's node, hence the check just before.
    new ClickedSignalAdapter(GetNode().GetNodePath(QStringLiteral("Controls.UpdateButton")), tab->UpdateButton);
    new ClickedSignalAdapter(GetNode().GetNodePath(QStringLiteral("Controls.SummaryButton")), tab->SummaryButton);
    // Applies whatever the show actions last asked for, including calls made before there was a
    // widget.
    tab->UpdateButton->setVisible(updateButtonVisible_);
    tab->SummaryButton->setVisible(summaryButtonVisible_);
}

void LntDetailedAboutTabUnit::updateLocalization()
{
    LntDetailedAboutTab* tab = Existing();
    if (tab == nullptr)
        return;
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    SetLntGrayCaption(tab->UpdateButton, texts.DetailedForm_UpdateButtonText());
    SetLntGrayCaption(tab->SummaryButton, texts.DetailedForm_SummaryButtonText());
    // A caption wider than the drawn button widens it, and the update button moves along.
    tab->SummaryButton->resize(LntCaptionWidth(tab->SummaryButton, 71), 37);
    // The summary button must have its final width first. QRect::right() is x + width - 1, so at x
    // 28 with the unwidened 71 it gives 98, and 98 + 13 = 111, the position used in the
    // constructor. A summary button 20 pixels wider moves this one to 131.
    tab->UpdateButton->setGeometry(
        tab->SummaryButton->geometry().right() + 13, 25, LntCaptionWidth(tab->UpdateButton, 197), 37);
    tab->TitleLabel->setText(texts.AboutTab_TitleText());
    tab->version.caption->setText(
        texts.InformationalWindow_AboutTab_PelkoAccessVersionText().arg(QStringLiteral("Lunetra Internet")));
    tab->driverVersion.caption->setText(texts.InformationalWindow_AboutTab_DriverVersionText());
    tab->modelName.caption->setText(texts.InformationalWindow_AboutTab_ModelNameText());
    tab->firmwareVersion.caption->setText(texts.InformationalWindow_AboutTab_FirmwareVersionText());
    tab->phoneNumber.caption->setText(texts.AboutTab_PhoneNumberText());
    // Kept last: it picks the caption for its own row, then refits all the rows to the captions
    // set above.
    UpdateDeviceId();
}

// Clears the label while not connected, but the property keeps its value, so OnAppStateChanged can
// bring the text back later.
void LntDetailedAboutTabUnit::UpdateValue(Tovik::GUI::Label* label, const QString& value)
{
    label->setText(Connected() ? value : QString());
    FitRows();
}

void LntDetailedAboutTabUnit::FitRows()
{
    if (LntDetailedAboutTab* tab = Existing()) {
        for (const LntValueRow* row : {&tab->version, &tab->driverVersion, &tab->modelName, &tab->firmwareVersion,
                 &tab->phoneNumber, &tab->deviceId})
            FitLntValueRow(*row);
    }
}

// The property name is ignored; it is there to match the change delegate. InitWidget and
// OnAppStateChanged call this and its three siblings directly with the stored value.
void LntDetailedAboutTabUnit::UpdateDriverVersion(QString, QString value)
{
    if (LntDetailedAboutTab* tab = Existing())
        UpdateValue(tab->driverVersion.value, value);
}

void LntDetailedAboutTabUnit::UpdateModelName(QString, QString value)
{
    if (LntDetailedAboutTab* tab = Existing())
        UpdateValue(tab->modelName.value, value);
}

void LntDetailedAboutTabUnit::UpdateFirmwareVersion(QString, QString value)
{
    if (LntDetailedAboutTab* tab = Existing())
        UpdateValue(tab->firmwareVersion.value, value);
}

void LntDetailedAboutTabUnit::UpdatePhoneNumber(QString, QString value)
{
    if (LntDetailedAboutTab* tab = Existing())
        UpdateValue(tab->phoneNumber.value, value);
}

// Chooses both caption and value by technology. Bit 1 is tested first and wins: flags 5 (1 | 4)
// show MacAddress, flags 4 show Iccid, and flags 0 leave the value empty.
void LntDetailedAboutTabUnit::UpdateDeviceId()
{
    LntDetailedAboutTab* tab = Existing();
    if (tab == nullptr)
        return;
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    const int flags = Connected() ? LntSupportedTechnologies(false) : 0;
    if (Connected() && (flags & 1) != 0) {
        tab->deviceId.caption->setText(texts.InformationalWindow_AboutTab_DeviceIdWimaxText());
        tab->deviceId.value->setText(Text("MacAddress"));
    } else if (Connected() && (flags & (2 | 4 | 8)) != 0) {
        tab->deviceId.caption->setText(texts.InformationalWindow_AboutTab_DeviceId3gppText());
        tab->deviceId.value->setText(Text("Iccid"));
    } else {
        // The caption changes too, so that the row does not name a kind of identifier while it has
        // none to show.
        tab->deviceId.caption->setText(texts.InformationalWindow_AboutTab_DeviceIdEmptyText());
        tab->deviceId.value->clear();
    }
    FitRows();
}

// Reads the properties again because their own change events may have come while the values were
// hidden. If ModelName arrives while AppState is 2, its label stays empty; when AppState becomes 3
// this call shows it, and leaving 3 clears it again.
void LntDetailedAboutTabUnit::OnAppStateChanged()
{
    UpdateDriverVersion(QStringLiteral("DriverVersion"), Text("DriverVersion"));
    UpdateModelName(QStringLiteral("ModelName"), Text("ModelName"));
    UpdateFirmwareVersion(QStringLiteral("FirmwareVersion"), Text("FirmwareVersion"));
    UpdatePhoneNumber(QStringLiteral("PhoneNumber"), Text("PhoneNumber"));
    UpdateDeviceId();
}

void LntDetailedAboutTabUnit::ShowUpdateButton(bool visible)
{
    // Stored before the widget test, so a call made too early still takes effect when InitWidget
    // runs.
    updateButtonVisible_ = visible;
    if (LntDetailedAboutTab* tab = Existing())
        tab->UpdateButton->setVisible(visible);
}

void LntDetailedAboutTabUnit::ShowSummaryButton(bool visible)
{
    summaryButtonVisible_ = visible;
    if (LntDetailedAboutTab* tab = Existing())
        tab->SummaryButton->setVisible(visible);
}

}
}
}
}
