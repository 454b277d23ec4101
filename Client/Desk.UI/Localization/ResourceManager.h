#pragma once

#include "Localization/ResourceManagerBase.h"
#include "Network/NetworkTechnology.h"

#include <QIcon>
#include <QPixmap>
#include <QPointF>
#include <QString>

#include <array>

namespace Tovik {
namespace Localization {

// The client's visual catalogue: style sheet, link formats, images, colours and icons, all virtual so
// that an operator's catalogue replaces what its skin needs. The live catalogue belongs to the
// operator GUI library; the static CreateInstance and GetInstance reach it through the extension
// loader. Images and the style sheet are Qt resources: the operator's under ":/Resources/", this
// library's defaults under ":/Desk.UI/Resources/", looked up in that order. GUI thread for images.
class ResourceManager : public ResourceManagerBase
{
public:
    ~ResourceManager() override;

    // Forwarders into the operator library: nothing happens (and null comes back) when it is not loaded.
    static void CreateInstance(LANGUAGE language);
    static ResourceManager* GetInstance();

    // The operator bundle's path of a resource when it holds one, else this library's default; the
    // operator's path when neither does.
    static QString ResourcePath(const QString& name);
    // The family a style sheet names for a windows font of the skins (Verdana, Arial, Tahoma) or for the
    // desktop's default family: itself where it is installed, else the free family that takes its place. A family that is not there costs the font database
    // a search through its fallbacks for each font made from it, the substitute's fallbacks as well.
    static QString InstalledFontFamily(const QString& family);

    virtual const QString& VozidStyleSheet();
    virtual const QString& PelkoUrlTextFormat();
    virtual const QString& PelkoUrlCmdText();
    virtual const QString& SummaryTextFormat();
    virtual const QString& SummaryCmdText();
    virtual QString Form_LogoPixmap();
    virtual QString Form_LogoUrlFormat();
    virtual QString Form_LogoUrlFormatText();
    virtual const QString& ApplicationFontFamilyName();
    virtual const QPixmap& DefaultWindowPixmap();
    virtual const QPixmap& CloseButtonPixmap_Normal();
    virtual const QPixmap& CloseButtonPixmap_Hover();
    virtual const QPixmap& CloseButtonPixmap_Pressed();
    virtual quint32 SmartButton_TextColorNormal() const;
    virtual quint32 SmartButton_TextColorHover() const;
    virtual quint32 SmartButton_TextColorPressed() const;
    virtual quint32 MainWindow_TextColor() const;
    virtual quint32 MainWindow_InactiveTextColor() const;
    virtual quint32 MainWindow_LinkTextColor() const;
    virtual quint32 InformationalWindow_TextColor() const;
    virtual quint32 InformationalWindow_DisabledTextColor() const;
    virtual quint32 ButtonTextColorNormal() const;
    virtual quint32 ButtonTextColorHover() const;
    virtual quint32 ButtonTextColorPressed() const;
    virtual quint32 FormColorActive() const;
    virtual quint32 FormColorInactive() const;
    virtual QPointF Text_ShadowOffset() const;
    virtual quint32 Text_ShadowColor() const;
    virtual QPointF TitleLabel_ShadowOffset() const;
    virtual quint32 TitleLabel_ShadowColor() const;
    virtual QPointF AdditionalLabel_ShadowOffset() const;
    virtual quint32 AdditionalLabel_ShadowColor() const;
    virtual QPointF SmartButton_ShadowOffset() const;
    virtual quint32 SmartButton_ShadowColor() const;
    // An unknown level is reported and gives the level-0 entry.
    virtual const QPixmap& ConnectionPixmap(Network::SIGNAL_LEVEL level);
    virtual int FormProgressAnimationPhasesCount() const;
    virtual const QPixmap& FormProgressAnimationBitmap(int phase) = 0;
    virtual const QPixmap& DefaultInternetTabContentPixmap();
    virtual const QIcon& ConnectedWithLimitsIcon();
    virtual const QIcon& MainIcon();
    virtual const QIcon& ApplicationLaunchingIcon();
    virtual const QIcon& DeviceAbsentIcon();
    virtual const QIcon& ServiceStoppedIcon();
    virtual const QIcon& ApplicationCorruptedIcon();
    virtual const QIcon& PermissionDeniedIcon();
    virtual const QIcon& SimStateIcon();
    virtual const QIcon& SoftwareOffIcon();
    virtual const QIcon& ConnectionFailIcon();
    virtual const QIcon& ReadyToConnectIcon();
    virtual const QIcon& WaitAutoconnectIcon();
    virtual const QIcon& WifiIcon();
    virtual const QIcon& NoNetworkIcon();
    virtual const QIcon& GsmIcon();
    // The same overlay whatever the number of unread messages.
    virtual const QIcon& TrayOverlayIcon(int unreadMessages);
    // An unknown level is reported and gives the level-0 entry.
    virtual const QIcon& ConnectedIcon(Network::SIGNAL_LEVEL level);
    virtual int TrayConnectingAnimationPhasesCount() const;
    virtual const QIcon& ConnectingIcon(int phase) = 0;
    virtual int TrayScanningAnimationPhasesCount() const;
    virtual const QIcon& ScanningIcon(int phase) = 0;
    virtual QString CallCenterPhoneNumberText() const;
    virtual QString SelfCareUrlValue() const;
    virtual const QString& FlashRequiredHtml_EN();
    virtual const QString& FlashRequiredHtml_RU();
    virtual const QString& FlashDownloadProgressHtml_EN();
    virtual const QString& FlashDownloadProgressHtml_RU();
    virtual const QString& FlashDownloadCompleteHtml_EN();
    virtual const QString& FlashDownloadCompleteHtml_RU();
    virtual const QString& FlashDownloadErrorHtml_EN();
    virtual const QString& FlashDownloadErrorHtml_RU();
    virtual QString SkypeNumberText() const;

    // The page of the catalogue's language, through the virtual getters.
    QString GetFlashRequiredHtml();
    QString GetFlashDownloadProgressHtml();
    QString GetFlashDownloadCompleteHtml();
    QString GetFlashDownloadErrorHtml();

protected:
    explicit ResourceManager(LANGUAGE language);

    // The Russian value when the catalogue is Russian and that value is not empty, else the English one.
    QString ChooseByLanguage(const QString& russian, const QString& english) const;

private:
    bool IsRussian() const { return GetLanguage() == LANGUAGE_Russian; }
    static int LevelIndex(Network::SIGNAL_LEVEL level);

    QString styleSheet_;
    QString pelkoUrlTextFormat_;
    QString pelkoUrlCmdText_;
    QString summaryTextFormat_;
    QString summaryCmdText_;
    QString fontFamilyName_;

    QPixmap defaultWindowPixmap_;
    QPixmap closeButtonNormal_;
    QPixmap closeButtonHover_;
    QPixmap closeButtonPressed_;
    QPixmap defaultInternetTabContent_;

    QIcon connectedWithLimitsIcon_;
    QIcon mainIcon_;
    QIcon applicationLaunchingIcon_;
    QIcon deviceAbsentIcon_;
    QIcon serviceStoppedIcon_;
    QIcon applicationCorruptedIcon_;
    QIcon permissionDeniedIcon_;
    QIcon simStateIcon_;
    QIcon softwareOffIcon_;
    QIcon connectionFailIcon_;
    QIcon readyToConnectIcon_;
    QIcon waitAutoconnectIcon_;
    QIcon wifiIcon_;
    QIcon noNetworkIcon_;
    QIcon gsmIcon_;

    QString flashRequiredEn_;
    QString flashRequiredRu_;
    QString flashProgressEn_;
    QString flashProgressRu_;
    QString flashCompleteEn_;
    QString flashCompleteRu_;
    QString flashErrorEn_;
    QString flashErrorRu_;

    std::array<QPixmap, 6> connectionPixmaps_;
    std::array<QIcon, 6> connectedIcons_;
    QIcon trayOverlayIcon_;
};

}
}
