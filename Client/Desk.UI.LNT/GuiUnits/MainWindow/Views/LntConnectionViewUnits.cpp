#include "GuiUnits/MainWindow/Views/LntConnectionViewUnits.h"

#include "GUI/Button.h"
#include "GUI/DetailedMainWindow/Views/LntDetailedConnectionViews.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "Localization/Language.h"
#include "Localization/LocalizationManager.h"
#include "Platform/Clock.h"
#include "Plugin/InterfaceProvider.h"
#include "Statistics/VozidStatisticsManager.h"
#include "System/DateTime.h"
#include "System/SynchronizeInvoke.h"

#include <QColor>
#include <QLabel>
#include <QRegularExpression>

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

using namespace GUI::DetailedMainWindow::Views;
using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using Localization::LocalizationManager;

namespace {

// The registration status of a modem in roaming.
constexpr int kRoaming = 5;

}

// ---- Connect refused ----

void LntConnectViewUnit::WatchRefusal()
{
    HandleTextEvent(QStringLiteral("OperationRefused"), [this](const QString& operation) {
        if (!current_ || operation != QLatin1String("StartConnecting"))
            return;
        refused_ = true;
        ShowAdditionalText();
    });
}

void LntConnectViewUnit::ShowAdditionalText()
{
    if (IsWidgetCreated())
        AdditionalLabel()->setText(
            refused_ ? LntText(&LntLocalizationManager::MainWindow_ChangeRefusedText) : AdditionalText());
}

void LntConnectViewUnit::ForgetRefusal()
{
    if (!refused_)
        return;
    refused_ = false;
    ShowAdditionalText();
}

void LntConnectViewUnit::OnActivated()
{
    LntViewUnit::OnActivated();
    current_ = true;
}

void LntConnectViewUnit::OnDeactivated()
{
    LntViewUnit::OnDeactivated();
    current_ = false;
    ForgetRefusal();
}

// ---- ready to connect ----

LntReadyToConnectViewUnit::LntReadyToConnectViewUnit(const QString& id)
    : LntConnectViewUnit(id)
{
}

QWidget* LntReadyToConnectViewUnit::CreateWidget() { return new LntDetailedReadyToConnectView(NewWidgetParent()); }

LntDetailedReadyToConnectView* LntReadyToConnectViewUnit::View()
{
    return GetWidgetAs<LntDetailedReadyToConnectView>();
}

void LntReadyToConnectViewUnit::Init()
{
    LntViewUnit::Init();
    WatchRefusal();
    WatchProperty(QStringLiteral("SignalLevel"),
        [this](const QVariant& level) { SetConnectionPixmap(View()->connectionIcon, level.toInt()); });
    WatchProperty(QStringLiteral("NetworkName"),
        [this](const QVariant& name) { SetPlainText(View()->titleLabel, name.toString()); });
}

void LntReadyToConnectViewUnit::StyleWidget()
{
    SetTitleShadow(View()->titleLabel);
    if (LntResourceManager* skin = LntResourceManager::GetInstance())
        View()->additionalTextLabel->setTextShadow(
            skin->AdditionalLabel_ShadowOffset(), skin->AdditionalLabel_ShadowColor());
    StyleButton(View()->connectButton, GreenButton, true);
    WireClick(View()->connectButton, QStringLiteral("App.Actions.Connect"), [this] {
        ForgetRefusal();
        Statistics::VozidStatisticsManager* statistics = Statistics::VozidStatisticsManager::GetInstance();
        if (statistics != nullptr && statistics->IsEnabled())
            statistics->ProcessButtonClick_MainWindow_ConnectFromReadyToConnect();
    });
}

QString LntReadyToConnectViewUnit::AdditionalText()
{
    return BaseText(&LocalizationManager::MainWindow_ReadyToConnectView_AdditionalText);
}

GUI::Label* LntReadyToConnectViewUnit::AdditionalLabel() { return View()->additionalTextLabel; }

void LntReadyToConnectViewUnit::Localize()
{
    ShowAdditionalText();
    SetButtonText(View()->connectButton, GreenButton, LntText(&LntLocalizationManager::Form_ConnectButtonText));
    SetPlainText(View()->titleLabel, Property(QStringLiteral("NetworkName")).toString());
}

// ---- connected ----

LntConnectedViewUnit::LntConnectedViewUnit(const QString& id)
    : LntViewUnit(id)
{
}

QWidget* LntConnectedViewUnit::CreateWidget() { return new LntDetailedConnectedView(NewWidgetParent()); }

LntDetailedConnectedView* LntConnectedViewUnit::View() { return GetWidgetAs<LntDetailedConnectedView>(); }

void LntConnectedViewUnit::Init()
{
    LntViewUnit::Init();
    WatchProperty(QStringLiteral("SignalLevel"),
        [this](const QVariant& level) { SetConnectionPixmap(View()->connectionIcon, level.toInt()); });
    WatchProperty(QStringLiteral("NetworkName"),
        [this](const QVariant& name) { SetPlainText(View()->titleLabel, name.toString()); });
    WatchProperty(QStringLiteral("ConnectionMode"), [this](const QVariant&) { ShowTechnology(); });
    WatchProperty(QStringLiteral("RegistrationStatus"), [this](const QVariant&) { ShowTechnology(); });
    WatchProperty(QStringLiteral("CurrentIncomingSpeed"), [this](const QVariant&) { ShowSpeed(); });
    WatchProperty(QStringLiteral("CurrentOutgoingSpeed"), [this](const QVariant&) { ShowSpeed(); });
    WatchProperty(QStringLiteral("Balance"), [this](const QVariant& balance) { ShowBalance(balance.toString()); });
}

void LntConnectedViewUnit::StyleWidget()
{
    View()->disconnectButton->show();
    View()->balanceValueLabel->clear();
    View()->balanceIcon->hide();
    SetTitleShadow(View()->titleLabel);
    StyleButton(View()->disconnectButton, GrayButton, true);
    WireClick(View()->disconnectButton, QStringLiteral("App.Actions.StartDisconnecting"));
}

void LntConnectedViewUnit::Localize()
{
    SetButtonText(View()->disconnectButton, GrayButton, LntText(&LntLocalizationManager::Form_DisconnectButtonText));
    SetPlainText(View()->titleLabel, Property(QStringLiteral("NetworkName")).toString());
    ShowSpeed();
    ShowBalance(Property(QStringLiteral("Balance")).toString());
}

void LntConnectedViewUnit::ShowSpeed()
{
    const double incoming = Property(QStringLiteral("CurrentIncomingSpeed")).toDouble();
    const double outgoing = Property(QStringLiteral("CurrentOutgoingSpeed")).toDouble();
    const double speed = outgoing > incoming ? outgoing : incoming;
    const QString format = BaseText(&LocalizationManager::InformationalWindow_NetworkTab_CurrentSpeedFormatText2);
    const LocalizationManager* texts = LocalizationManager::GetInstance();
    View()->informationalLabel->setText(format.contains(QStringLiteral("%1")) && texts != nullptr
            ? format.arg(Localization::LanguageHelper::FormatNumber(speed, 2, texts->GetLanguage()))
            : format);
}

void LntConnectedViewUnit::ShowTechnology()
{
    const bool roaming = Property(QStringLiteral("RegistrationStatus")).toInt() == kRoaming;
    View()->connectionModeLabel->setVisible(!roaming);
    View()->connectionModeRoamingLabel->setVisible(roaming);
    LntResourceManager* skin = LntResourceManager::GetInstance();
    if (skin == nullptr)
        return;
    const auto mode = static_cast<Network::DEVICE_CONNECTION_MODE>(Property(QStringLiteral("ConnectionMode")).toInt());
    if (roaming)
        View()->connectionModeRoamingLabel->setPixmap(skin->DeviceConnectionModeRoamingPixmap(mode));
    else
        View()->connectionModeLabel->setPixmap(skin->DeviceConnectionModePixmap(mode));
}

void LntConnectedViewUnit::ShowBalance(const QString& balance)
{
    // The service writes the amount with a decimal point, whatever the operator's reply had: it
    // is shown as the window's other numbers are, by the product language.
    QString text = balance;
    const LocalizationManager* texts = LocalizationManager::GetInstance();
    static const QRegularExpression amount(QStringLiteral("-?\\d+\\.\\d{2}(?!\\d)"));
    const QRegularExpressionMatch found = amount.match(text);
    if (found.hasMatch() && texts != nullptr)
        text.replace(found.capturedStart(), found.capturedLength(),
            Localization::LanguageHelper::FormatNumber(found.captured().toDouble(), 2, texts->GetLanguage()));
    if (!text.isEmpty())
        text += QLatin1Char(' ') + LntText(&LntLocalizationManager::BalanceCurrencyName);
    View()->balanceIcon->setVisible(!text.isEmpty());
    // The balance is the operator's reply: shown as it came, never as markup.
    SetPlainText(View()->balanceValueLabel, text);
}

// ---- Wi-Fi ----

LntWifiNetworkViewUnit::LntWifiNetworkViewUnit(const QString& id, Kind kind)
    : LntViewUnit(id)
    , kind_(kind)
{
}

LntDetailedWifiNetworkView* LntWifiNetworkViewUnit::View() { return GetWidgetAs<LntDetailedWifiNetworkView>(); }

void LntWifiNetworkViewUnit::Init()
{
    LntViewUnit::Init();
    // With no networks the form's empty picture stays.
    if (kind_ != NoNetworks)
        WatchProperty(QStringLiteral("WifiSignalQualityPercent"), [this](const QVariant& percent) {
            if (LntResourceManager* skin = LntResourceManager::GetInstance())
                View()->connectionIcon->setPixmap(skin->WifiConnectionPixmapLevel(percent.toInt()));
        });
    if (kind_ == Connected)
        WatchProperty(QStringLiteral("WifiNetworkName"), [this](const QVariant&) { RenderTitle(); });
    WatchProperty(QStringLiteral("IsNetworkNameHyperlinked"), [this](const QVariant&) { RenderTitle(); });
    WatchProperty(QStringLiteral("IsWifiTurnOffSupported"),
        [this](const QVariant& supported) { View()->wifiOffButton->setVisible(supported.toBool()); });
}

void LntWifiNetworkViewUnit::StyleWidget()
{
    SetTitleShadow(View()->titleButton);
    View()->titleButton->setAlignment(Qt::AlignTop);
    StyleButton(View()->wifiOffButton, GrayButton, false);
    const QString linkAction = kind_ == Connected ? QStringLiteral("App.Actions.ShowNetworkCenter")
                                                  : QStringLiteral("App.Actions.ShowAvailableNetworks");
    QObject::connect(View()->titleButton, &QLabel::linkActivated, View()->titleButton,
        [linkAction](const QString&) { Executable::Execute(linkAction); });
    WireClick(View()->wifiOffButton, QStringLiteral("App.Actions.TurnOffWifiDevice"));
}

void LntWifiNetworkViewUnit::Localize()
{
    if (kind_ == Connected)
        View()->titleLabel->setText(LntText(&LntLocalizationManager::WifiConnectedView_TitleLabelText));
    RenderTitle();
}

void LntWifiNetworkViewUnit::RenderTitle()
{
    LntResourceManager* skin = LntResourceManager::GetInstance();
    if (skin == nullptr)
        return;
    const bool hyperlinked = Property(QStringLiteral("IsNetworkNameHyperlinked")).toBool();
    QString title;
    if (kind_ == Connected) {
        title = Property(QStringLiteral("WifiNetworkName")).toString();
        if (hyperlinked)
            title.replace(QLatin1Char('_'), QLatin1Char(' '));
        // The title's room is its row up to the signal bars.
        QLabel* button = View()->titleButton;
        title = FitName(button, title, button->parentWidget()->contentsRect().width());
        // The name comes from the air: it goes into the markup escaped.
        title = title.toHtmlEscaped();
    } else {
        View()->titleButton->setToolTip(QString());
        title = BaseText(kind_ == NoNetworks ? &LocalizationManager::MainWindow_WifiNoNetworkView_TitleText
                                             : &LocalizationManager::MainWindow_WifiReadyToConnectView_TitleText);
    }
    const QString colour = QColor::fromRgba(
        kind_ == Connected ? skin->ConnectedTitleButton_TextColor() : skin->NotConnectedTitleButton_TextColor())
                               .name();
    const QString text = hyperlinked ? skin->UrlTextFormat().arg(QStringLiteral("#"), title, colour)
                                     : skin->TextFormat().arg(colour, title);
    View()->titleButton->setTextFormat(Qt::RichText);
    View()->titleButton->setText(text);
    SetButtonText(View()->wifiOffButton, GrayButton, BaseText(&LocalizationManager::MainWindow_OffButtonText));
}

LntWifiReadyToConnectViewUnit::LntWifiReadyToConnectViewUnit(const QString& id)
    : LntWifiNetworkViewUnit(id, NetworksFound)
{
}

QWidget* LntWifiReadyToConnectViewUnit::CreateWidget()
{
    return new LntDetailedWifiReadyToConnectView(NewWidgetParent());
}

LntWifiConnectedViewUnit::LntWifiConnectedViewUnit(const QString& id)
    : LntWifiNetworkViewUnit(id, Connected)
{
}

LntWifiNoNetworkViewUnit::LntWifiNoNetworkViewUnit(const QString& id)
    : LntWifiNetworkViewUnit(id, NoNetworks)
{
}

QWidget* LntWifiNoNetworkViewUnit::CreateWidget() { return new LntDetailedWifiNoNetworkView(NewWidgetParent()); }

QWidget* LntWifiConnectedViewUnit::CreateWidget() { return new LntDetailedWifiConnectedView(NewWidgetParent()); }

// ---- auto-connect wait ----

namespace {

System::SynchronizeInvoke* GuiInvoker() { return Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>(); }

}

LntWaitAutoconnectViewUnit::LntWaitAutoconnectViewUnit(const QString& id)
    : LntConnectViewUnit(id)
{
}

LntWaitAutoconnectViewUnit::~LntWaitAutoconnectViewUnit()
{
    if (timerId_ == 0)
        return;
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        invoker->DisposeTimer(timerId_);
}

QWidget* LntWaitAutoconnectViewUnit::CreateWidget() { return new LntDetailedWaitAutoconnectView(NewWidgetParent()); }

LntDetailedWaitAutoconnectView* LntWaitAutoconnectViewUnit::View()
{
    return GetWidgetAs<LntDetailedWaitAutoconnectView>();
}

void LntWaitAutoconnectViewUnit::Init()
{
    WatchRefusal();
    WatchProperty(QStringLiteral("SignalLevel"),
        [this](const QVariant& level) { SetConnectionPixmap(View()->connectionIcon, level.toInt()); });
    WatchProperty(QStringLiteral("NetworkName"),
        [this](const QVariant& name) { SetPlainText(View()->titleLabel, name.toString()); });
    WatchProperty(QStringLiteral("TimeToStartConnecting"), [this](const QVariant& time) { SetConnectTime(time); });
}

void LntWaitAutoconnectViewUnit::StyleWidget()
{
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        timerId_ = invoker->CreateTimer();
    SetTitleShadow(View()->titleLabel);
    if (LntResourceManager* skin = LntResourceManager::GetInstance())
        View()->additionalTextLabel->setTextShadow(
            skin->AdditionalLabel_ShadowOffset(), skin->AdditionalLabel_ShadowColor());
    StyleButton(View()->connectButton, GreenButton, true);
    View()->autoconnectTextLabel->clear();
    WireClick(View()->connectButton, QStringLiteral("App.Actions.Connect"), [this] {
        ForgetRefusal();
        const long long waited = startTick_ == 0 ? 0 : (Platform::Clock::TickCount64() - startTick_) / 1000;
        Statistics::VozidStatisticsManager* statistics = Statistics::VozidStatisticsManager::GetInstance();
        if (statistics != nullptr && statistics->IsEnabled())
            statistics->ProcessButtonClick_MainWindow_ConnectFromAutoconnect(System::TimeSpan(waited));
    });
}

QString LntWaitAutoconnectViewUnit::AdditionalText()
{
    return BaseText(&LocalizationManager::MainWindow_WaitAutoconnectView_AdditionalText);
}

GUI::Label* LntWaitAutoconnectViewUnit::AdditionalLabel() { return View()->additionalTextLabel; }

void LntWaitAutoconnectViewUnit::Localize()
{
    ShowAdditionalText();
    SetButtonText(View()->connectButton, GreenButton, LntText(&LntLocalizationManager::Form_ConnectButtonText));
    SetPlainText(View()->titleLabel, Property(QStringLiteral("NetworkName")).toString());
    UpdateCountdown();
}

void LntWaitAutoconnectViewUnit::SetConnectTime(const QVariant& time)
{
    const System::DateTime connectTime =
        time.canConvert<System::DateTime>() ? time.value<System::DateTime>() : System::DateTime::MinValue;
    secondsAtStart_ = (connectTime - System::DateTime::Now()).GetTotalSeconds();
    startTick_ = Platform::Clock::TickCount64();
    UpdateCountdown();
}

void LntWaitAutoconnectViewUnit::UpdateCountdown()
{
    if (!IsWidgetCreated())
        return;
    const long long left =
        secondsAtStart_ - static_cast<long long>((Platform::Clock::TickCount64() - startTick_) / 1000);
    // At or past the moment the label keeps its last count.
    if (left <= 0)
        return;
    const QString format = LntText(&LntLocalizationManager::MainWindow_WaitAutoconnectView_AutoconnectFormatText);
    View()->autoconnectTextLabel->setText(format.contains(QStringLiteral("%1")) ? format.arg(left) : format);
}

void LntWaitAutoconnectViewUnit::OnActivated()
{
    LntConnectViewUnit::OnActivated();
    if (Property(QStringLiteral("IsScreenshotting")).toBool())
        return;
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        invoker->StartTimer(
            timerId_, System::Delegate<void()>(this, &LntWaitAutoconnectViewUnit::UpdateCountdown), 1000, true);
}

void LntWaitAutoconnectViewUnit::OnDeactivated()
{
    LntConnectViewUnit::OnDeactivated();
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        invoker->StopTimer(timerId_);
}

// ---- connection failure ----

LntConnectionFailViewUnit::LntConnectionFailViewUnit(const QString& id)
    : LntViewUnit(id)
{
}

QWidget* LntConnectionFailViewUnit::CreateWidget() { return new LntDetailedConnectionFailView(NewWidgetParent()); }

LntDetailedConnectionFailView* LntConnectionFailViewUnit::View()
{
    return GetWidgetAs<LntDetailedConnectionFailView>();
}

void LntConnectionFailViewUnit::Init()
{
    WatchProperty(QStringLiteral("SignalLevel"),
        [this](const QVariant& level) { SetConnectionPixmap(View()->connectionIcon, level.toInt()); });
}

void LntConnectionFailViewUnit::StyleWidget() { SetTitleShadow(View()->titleLabel); }

void LntConnectionFailViewUnit::Localize()
{
    View()->titleLabel->setText(BaseText(&LocalizationManager::MainWindow_ConnectionFailView_TitleText));
}

}
}
}
}
