#pragma once

#include "Localization/LntResourceTable.h"
#include "Localization/ResourceManager.h"
#include "Network/DeviceConnectionMode.h"

#include <QScopedPointer>

#include <array>

namespace Tovik {
namespace Localization {

// The operator skin: its colours, shadows, font family, HTML formats, logo paths, button and state
// pictures, tray icons and animation frames. Every picture, icon and string is loaded on first use
// into its own cache entry and handed out by reference after that. The language is read at each
// call and touches no cache. GUI thread only.
class LntResourceManager : public ResourceManager
{
public:
    ~LntResourceManager() override;

    // A second instance replaces the first (reported).
    static void CreateInstance(LANGUAGE language);
    // Null, reported, when there is none.
    static LntResourceManager* GetInstance();
    static void DeleteInstance();

    // The operator's values of the client catalogue's operations.
    const QString& ApplicationFontFamilyName() override;
    const QPixmap& CloseButtonPixmap_Normal() override;
    const QPixmap& CloseButtonPixmap_Hover() override;
    const QPixmap& CloseButtonPixmap_Pressed() override;
    quint32 SmartButton_TextColorNormal() const override;
    quint32 SmartButton_TextColorHover() const override;
    quint32 SmartButton_TextColorPressed() const override;
    quint32 MainWindow_TextColor() const override;
    quint32 MainWindow_InactiveTextColor() const override;
    quint32 MainWindow_LinkTextColor() const override;
    quint32 InformationalWindow_TextColor() const override;
    quint32 InformationalWindow_DisabledTextColor() const override;
    quint32 ButtonTextColorNormal() const override;
    quint32 ButtonTextColorHover() const override;
    quint32 ButtonTextColorPressed() const override;
    quint32 FormColorActive() const override;
    quint32 FormColorInactive() const override;
    QPointF Text_ShadowOffset() const override;
    quint32 Text_ShadowColor() const override;
    QPointF TitleLabel_ShadowOffset() const override;
    quint32 TitleLabel_ShadowColor() const override;
    QPointF AdditionalLabel_ShadowOffset() const override;
    quint32 AdditionalLabel_ShadowColor() const override;
    QPointF SmartButton_ShadowOffset() const override;
    quint32 SmartButton_ShadowColor() const override;
    int FormProgressAnimationPhasesCount() const override;
    // Phases 0 to 3; another phase is reported and gives an empty picture.
    const QPixmap& FormProgressAnimationBitmap(int phase) override;
    const QIcon& ApplicationLaunchingIcon() override;
    const QIcon& DeviceAbsentIcon() override;
    const QIcon& ServiceStoppedIcon() override;
    const QIcon& ApplicationCorruptedIcon() override;
    const QIcon& PermissionDeniedIcon() override;
    const QIcon& SimStateIcon() override;
    const QIcon& SoftwareOffIcon() override;
    const QIcon& ReadyToConnectIcon() override;
    const QIcon& WaitAutoconnectIcon() override;
    const QIcon& WifiIcon() override;
    const QIcon& NoNetworkIcon() override;
    // 1 to 9 give the numbered badge, any other count the generic one.
    const QIcon& TrayOverlayIcon(int unreadMessages) override;
    // Four pictures for six levels: 0 and 1 share one, as do 4 and 5.
    const QIcon& ConnectedIcon(Network::SIGNAL_LEVEL level) override;
    int TrayConnectingAnimationPhasesCount() const override;
    const QIcon& ConnectingIcon(int phase) override;
    int TrayScanningAnimationPhasesCount() const override;
    const QIcon& ScanningIcon(int phase) override;

#define TOVIK_LNT_DECLARE_PIXMAP(Name, File) virtual const QPixmap& Name();
#define TOVIK_LNT_DECLARE_COLOUR(Name, Value) virtual quint32 Name() const;
#define TOVIK_LNT_DECLARE_STRING(Name, Value) virtual const QString& Name();
#define TOVIK_LNT_DECLARE_STRENGTH(Name, Value) virtual double Name() const;
#define TOVIK_LNT_DECLARE                                                                                              \
    TOVIK_LNT_DECLARE_PIXMAP, TOVIK_LNT_DECLARE_COLOUR, TOVIK_LNT_DECLARE_STRING, TOVIK_LNT_DECLARE_STRING,            \
        TOVIK_LNT_DECLARE_STRENGTH
#define TOVIK_LNT_APPLY(TABLE, HANDLERS) TABLE(HANDLERS)

    TOVIK_LNT_APPLY(TOVIK_LNT_RESOURCES_HEAD, TOVIK_LNT_DECLARE)
    // ":/Resources/Logo_RU.png" for Russian, the English logo for any other language; not cached.
    virtual QString Form_LogoUrl();
    virtual QString Form_LogoUrlSmall();
    TOVIK_LNT_APPLY(TOVIK_LNT_RESOURCES_BODY, TOVIK_LNT_DECLARE)
    // Levels 0 to 5; another level is reported and gives an empty picture.
    virtual const QPixmap& ConnectionLargePixmap(Network::SIGNAL_LEVEL level);
    virtual int FormProgressAnimationSmallPhasesCount() const;
    virtual const QPixmap& FormProgressAnimationSmallBitmap(int phase);
    virtual int FormScanningAnimationPhasesCount() const;
    virtual const QPixmap& FormScanningAnimationBitmap(int phase);
    TOVIK_LNT_APPLY(TOVIK_LNT_RESOURCES_TAIL, TOVIK_LNT_DECLARE)

    // The picture of the mode's technology: 4G for WiMAX and LTE, 2G, 3G, else the "none" picture.
    const QPixmap& DeviceConnectionModePixmap(Network::DEVICE_CONNECTION_MODE mode);
    const QPixmap& DeviceConnectionModeRoamingPixmap(Network::DEVICE_CONNECTION_MODE mode);
    // Level 0 up to 0 %, then one level per quarter.
    const QPixmap& WifiConnectionPixmapLevel(int percent);
    const QPixmap& WifiConnectionLargePixmapLevel(int percent);

protected:
    explicit LntResourceManager(LANGUAGE language);

private:
    Q_DISABLE_COPY(LntResourceManager)

    static constexpr int FORM_PROGRESS_ANIMATION_PHASES_COUNT = 4;
    static constexpr int FORM_PROGRESS_ANIMATION_SMALL_PHASES_COUNT = 4;
    static constexpr int TRAY_CONNECTING_ANIMATION_PHASES_COUNT = 4;
    static constexpr int FORM_SCANNING_ANIMATION_PHASES_COUNT = 6;
    static constexpr int TRAY_SCANNING_ANIMATION_PHASES_COUNT = 6;

    // The entry of a parameterised operation; an index out of range is reported and gives `empty`.
    template <typename T, std::size_t N>
    const T& Entry(std::array<T, N>& cache, int index, const T& empty, const char* fileFormat);

    QString fontFamilyName_;
    QPixmap closeButtonNormal_;
    QPixmap closeButtonHover_;
    QPixmap closeButtonPressed_;
    QIcon softwareOffIcon_;
    QIcon applicationLaunchingIcon_;
    QIcon deviceAbsentIcon_;
    QIcon wifiIcon_;
    QIcon serviceStoppedIcon_;
    QIcon applicationCorruptedIcon_;
    QIcon permissionDeniedIcon_;
    QIcon simStateIcon_;
    QIcon readyToConnectIcon_;
    QIcon waitAutoconnectIcon_;
    QIcon noNetworkIcon_;

    std::array<QIcon, 4> connectingIcons_;
    std::array<QIcon, 6> scanningIcons_;
    std::array<QIcon, 10> trayOverlayIcons_;
    std::array<QIcon, 6> connectedIcons_;
    std::array<QPixmap, 4> progressPixmaps_;
    std::array<QPixmap, 4> progressSmallPixmaps_;
    std::array<QPixmap, 6> scanningPixmaps_;
    std::array<QPixmap, 6> connectionLargePixmaps_;
    QPixmap emptyPixmap_;
    QIcon emptyIcon_;

#define TOVIK_LNT_CACHE_PIXMAP(Name, File) QPixmap Name##_;
#define TOVIK_LNT_CACHE_NONE(Name, Value)
#define TOVIK_LNT_CACHE_STRING(Name, Value) QString Name##_;
#define TOVIK_LNT_CACHE                                                                                                \
    TOVIK_LNT_CACHE_PIXMAP, TOVIK_LNT_CACHE_NONE, TOVIK_LNT_CACHE_STRING, TOVIK_LNT_CACHE_STRING, TOVIK_LNT_CACHE_NONE
    TOVIK_LNT_APPLY(TOVIK_LNT_RESOURCES_HEAD, TOVIK_LNT_CACHE)
    TOVIK_LNT_APPLY(TOVIK_LNT_RESOURCES_BODY, TOVIK_LNT_CACHE)
    TOVIK_LNT_APPLY(TOVIK_LNT_RESOURCES_TAIL, TOVIK_LNT_CACHE)

    static QScopedPointer<LntResourceManager> instance_;
};

}
}
