/*
 * Serves the operator skin's pictures, icons, colours and strings from one shared manager, which
 * static calls create, fetch and delete. A picture getter picks a file under ":/Resources/", and a
 * LazyInit helper fills that getter's cache slot on first use and returns a reference to it.
 * Numbered frames and most level pictures go through Entry, which checks the index first; colours,
 * offsets and counts are plain constants. Macros generate further getters from the resource
 * tables, and the mode and percentage methods at the end choose among those. A returned reference
 * is good only while its manager exists.
 */
#include "Localization/LntResourceManager.h"

#include "System/Assert.h"

namespace Tovik {
namespace Localization {

namespace {

QString Resource(const char* name) { return QStringLiteral(":/Resources/") + QLatin1String(name); }

}

// Owns the manager. One still held at exit is deleted during static destruction, after main has
// returned; DeleteInstance lets the caller free the pixmaps while the Qt application object still
// exists.
QScopedPointer<LntResourceManager> LntResourceManager::instance_;

// Loads nothing: the language goes to the base class, and the caches fill as getters are called.
LntResourceManager::LntResourceManager(LANGUAGE language)
    : ResourceManager(language)
{
}

LntResourceManager::~LntResourceManager() = default;

void LntResourceManager::CreateInstance(LANGUAGE language)
{
    TOVIK_ALARM_IF_NOT_EQUAL(instance_.isNull(), true);
    // The new instance is in place before the old one goes.
    QScopedPointer<LntResourceManager> old(instance_.take());
    // take() has already emptied instance_, so GetInstance would report and return null while this
    // constructor runs. The previous manager, if any, is deleted at the closing brace, and
    // references obtained from it end there.
    instance_.reset(new LntResourceManager(language));
}

// The manager keeps ownership, so callers must not delete the result, and must expect null before
// CreateInstance and after DeleteInstance.
LntResourceManager* LntResourceManager::GetInstance()
{
    if (instance_.isNull())
        TOVIK_ALARM_IF_NOT_EQUAL(!instance_.isNull(), true);
    return instance_.data();
}

// take() clears the pointer before the delete, so nothing can fetch a half-destroyed manager, and
// a second call merely deletes null.
void LntResourceManager::DeleteInstance() { delete instance_.take(); }

// Returns a reference either to the cache slot or to `empty`, so both must outlive the call;
// callers pass members, never temporaries. The array size N is the only limit on the index.
template <typename T, std::size_t N>
const T& LntResourceManager::Entry(std::array<T, N>& cache, int index, const T& empty, const char* fileFormat)
{
    // Must come before the cast to size_t below, which would turn -1 into a huge index.
    if (index < 0 || index >= int(N)) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(index);
        return empty;
    }
    // The number replaces %1 in the file name: "ConnectingIcon%1.ico" with index 2 gives
    // ":/Resources/ConnectingIcon2.ico".
    const QString path = QStringLiteral(":/Resources/") + QString::fromLatin1(fileFormat).arg(index);
    // The choice is made at compile time, because the branch not taken would not have to accept
    // the other cache type: a QPixmap slot is never passed to LazyInitIcon.
    if constexpr (std::is_same<T, QIcon>::value)
        return LazyInitIcon(cache[std::size_t(index)], path);
    else
        return LazyInitPixmap(cache[std::size_t(index)], path);
}

// The text lives in a member because the method returns a reference, which a local string could
// not back.
const QString& LntResourceManager::ApplicationFontFamilyName() { return LazyInitString(fontFamilyName_, "SkinNormal"); }
const QPixmap& LntResourceManager::CloseButtonPixmap_Normal()
{
    return LazyInitPixmap(closeButtonNormal_, Resource("Form_CloseButton_Normal.png"));
}
const QPixmap& LntResourceManager::CloseButtonPixmap_Hover()
{
    return LazyInitPixmap(closeButtonHover_, Resource("Form_CloseButton_Hover.png"));
}
const QPixmap& LntResourceManager::CloseButtonPixmap_Pressed()
{
    return LazyInitPixmap(closeButtonPressed_, Resource("Form_CloseButton_Pressed.png"));
}

quint32 LntResourceManager::MainWindow_TextColor() const { return 0xFFFFFFFF; }
quint32 LntResourceManager::SmartButton_TextColorNormal() const { return 0xFFFFFFFF; }
quint32 LntResourceManager::MainWindow_LinkTextColor() const { return 0xFF9ADEF8; }
quint32 LntResourceManager::SmartButton_TextColorHover() const { return 0xFF9ADEF8; }
quint32 LntResourceManager::SmartButton_TextColorPressed() const { return 0xFF9ADEF8; }
quint32 LntResourceManager::MainWindow_InactiveTextColor() const { return 0xFF58595B; }
quint32 LntResourceManager::InformationalWindow_TextColor() const { return 0xFF00ADEF; }
// All three button states return the same value, so this text keeps its colour on hover and press,
// unlike SmartButton's, which changes from normal to hover.
quint32 LntResourceManager::ButtonTextColorNormal() const { return 0xFF00ADEF; }
quint32 LntResourceManager::ButtonTextColorHover() const { return 0xFF00ADEF; }
quint32 LntResourceManager::ButtonTextColorPressed() const { return 0xFF00ADEF; }
quint32 LntResourceManager::InformationalWindow_DisabledTextColor() const { return 0xFF757575; }
quint32 LntResourceManager::FormColorActive() const { return 0xFFF3F3F3; }
quint32 LntResourceManager::FormColorInactive() const { return 0xFFF3F3F3; }
QPointF LntResourceManager::Text_ShadowOffset() const { return QPointF(0, -1); }
QPointF LntResourceManager::TitleLabel_ShadowOffset() const { return QPointF(0, -1); }
QPointF LntResourceManager::SmartButton_ShadowOffset() const { return QPointF(0, -1); }
QPointF LntResourceManager::AdditionalLabel_ShadowOffset() const { return QPointF(0, 1); }
quint32 LntResourceManager::Text_ShadowColor() const { return 0x3F000000; }
quint32 LntResourceManager::SmartButton_ShadowColor() const { return 0x3F000000; }
quint32 LntResourceManager::TitleLabel_ShadowColor() const { return 0x5A000000; }
quint32 LntResourceManager::AdditionalLabel_ShadowColor() const { return 0x3FFFFFFF; }
// Each phase count equals the size of the matching cache array in the header, so a caller stepping
// from 0 to count - 1 stays within Entry's range. Raise both together and supply the new frame
// files; a larger count alone would make the extra phases come back empty.
int LntResourceManager::FormProgressAnimationPhasesCount() const { return FORM_PROGRESS_ANIMATION_PHASES_COUNT; }
int LntResourceManager::TrayConnectingAnimationPhasesCount() const { return TRAY_CONNECTING_ANIMATION_PHASES_COUNT; }
int LntResourceManager::TrayScanningAnimationPhasesCount() const { return TRAY_SCANNING_ANIMATION_PHASES_COUNT; }
int LntResourceManager::FormProgressAnimationSmallPhasesCount() const
{
    return FORM_PROGRESS_ANIMATION_SMALL_PHASES_COUNT;
}
int LntResourceManager::FormScanningAnimationPhasesCount() const { return FORM_SCANNING_ANIMATION_PHASES_COUNT; }

// The device-absent picture belongs to the SIM states; the device-absent state shows the
// software-off one.
const QIcon& LntResourceManager::ApplicationLaunchingIcon()
{
    // Four getters name this file, yet each has its own cache slot, so one state can be given
    // another picture without affecting the rest.
    return LazyInitIcon(applicationLaunchingIcon_, Resource("SoftwareOffIcon.ico"));
}
const QIcon& LntResourceManager::DeviceAbsentIcon()
{
    return LazyInitIcon(deviceAbsentIcon_, Resource("SoftwareOffIcon.ico"));
}
const QIcon& LntResourceManager::SoftwareOffIcon()
{
    return LazyInitIcon(softwareOffIcon_, Resource("SoftwareOffIcon.ico"));
}
const QIcon& LntResourceManager::WifiIcon() { return LazyInitIcon(wifiIcon_, Resource("SoftwareOffIcon.ico")); }
const QIcon& LntResourceManager::ServiceStoppedIcon()
{
    return LazyInitIcon(serviceStoppedIcon_, Resource("ConnectionFailIcon.ico"));
}
const QIcon& LntResourceManager::ApplicationCorruptedIcon()
{
    return LazyInitIcon(applicationCorruptedIcon_, Resource("ConnectionFailIcon.ico"));
}
const QIcon& LntResourceManager::PermissionDeniedIcon()
{
    return LazyInitIcon(permissionDeniedIcon_, Resource("ConnectionFailIcon.ico"));
}
const QIcon& LntResourceManager::SimStateIcon()
{
    return LazyInitIcon(simStateIcon_, Resource("DeviceAbsentIcon.ico"));
}
const QIcon& LntResourceManager::ReadyToConnectIcon()
{
    return LazyInitIcon(readyToConnectIcon_, Resource("ReadyToConnectIcon.ico"));
}
const QIcon& LntResourceManager::WaitAutoconnectIcon()
{
    return LazyInitIcon(waitAutoconnectIcon_, Resource("ReadyToConnectIcon.ico"));
}
const QIcon& LntResourceManager::NoNetworkIcon() { return LazyInitIcon(noNetworkIcon_, Resource("NoNetworkIcon.ico")); }

const QIcon& LntResourceManager::TrayOverlayIcon(int unreadMessages)
{
    // Slots 1 to 9 hold the numbered badges and slot 0 the generic one, which fills the ten-entry
    // array. Counts such as 0, -1 or 12 take the generic icon and never reach Entry's range
    // report.
    if (unreadMessages >= 1 && unreadMessages <= 9)
        return Entry(trayOverlayIcons_, unreadMessages, emptyIcon_, "Tray_overlay%1.ico");
    return LazyInitIcon(trayOverlayIcons_[0], Resource("Tray_overlay.ico"));
}

const QIcon& LntResourceManager::ConnectedIcon(Network::SIGNAL_LEVEL level)
{
    // Indexed by level: level 0 gives "ConnectionIcon1.ico", level 3 "ConnectionIcon3.ico" and
    // level 5 "ConnectionIcon4.ico". File numbers do not follow the levels, so Entry's %1 pattern
    // cannot be used here.
    static const char* const files[] = {"ConnectionIcon1.ico", "ConnectionIcon1.ico", "ConnectionIcon2.ico",
        "ConnectionIcon3.ico", "ConnectionIcon4.ico", "ConnectionIcon4.ico"};
    const int index = int(level);
    // The check uses the cache size, so the file table must keep as many names as connectedIcons_
    // has slots, six at present.
    if (index < 0 || index >= int(connectedIcons_.size())) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(index);
        return emptyIcon_;
    }
    return LazyInitIcon(connectedIcons_[std::size_t(index)], Resource(files[index]));
}

const QIcon& LntResourceManager::ConnectingIcon(int phase)
{
    return Entry(connectingIcons_, phase, emptyIcon_, "ConnectingIcon%1.ico");
}
const QIcon& LntResourceManager::ScanningIcon(int phase)
{
    return Entry(scanningIcons_, phase, emptyIcon_, "ScanningIcon%1.ico");
}
const QPixmap& LntResourceManager::FormProgressAnimationBitmap(int phase)
{
    return Entry(progressPixmaps_, phase, emptyPixmap_, "Form_ProgressAnimation%1.png");
}
const QPixmap& LntResourceManager::FormProgressAnimationSmallBitmap(int phase)
{
    return Entry(progressSmallPixmaps_, phase, emptyPixmap_, "Form_ProgressAnimationSmall%1.png");
}
const QPixmap& LntResourceManager::FormScanningAnimationBitmap(int phase)
{
    return Entry(scanningPixmaps_, phase, emptyPixmap_, "Form_ScanningAnimation%1.png");
}
const QPixmap& LntResourceManager::ConnectionLargePixmap(Network::SIGNAL_LEVEL level)
{
    // Unlike ConnectedIcon, the level goes straight into the file name, so each of the six levels
    // needs its own file, from ConnectionLarge0.png to ConnectionLarge5.png.
    return Entry(connectionLargePixmaps_, int(level), emptyPixmap_, "ConnectionLarge%1.png");
}

QString LntResourceManager::Form_LogoUrl()
{
    return GetLanguage() == LANGUAGE_Russian ? QStringLiteral(":/Resources/Logo_RU.png")
                                             : QStringLiteral(":/Resources/Logo_EN.png");
}

QString LntResourceManager::Form_LogoUrlSmall()
{
    return GetLanguage() == LANGUAGE_Russian ? QStringLiteral(":/Resources/Logo_RU_small.png")
                                             : QStringLiteral(":/Resources/Logo_EN_small.png");
}

// Name##_ is the cache member that the header generates from the same table row. Colour and
// strength rows get no such member, as their getters return the constant directly.
#define TOVIK_LNT_DEFINE_PIXMAP(Name, File)                                                                            \
    const QPixmap& LntResourceManager::Name() { return LazyInitPixmap(Name##_, Resource(File)); }
#define TOVIK_LNT_DEFINE_COLOUR(Name, Value)                                                                           \
    quint32 LntResourceManager::Name() const { return Value; }
#define TOVIK_LNT_DEFINE_STRING(Name, Value)                                                                           \
    const QString& LntResourceManager::Name() { return LazyInitString(Name##_, Value); }
#define TOVIK_LNT_DEFINE_STRENGTH(Name, Value)                                                                         \
    double LntResourceManager::Name() const { return Value; }
// Handlers are matched by position: pixmap, colour, two kinds of string, strength. The order must
// agree with the declaring and caching lists in the header. TOVIK_LNT_APPLY expands this name into
// five separate arguments before the table macro is invoked.
#define TOVIK_LNT_DEFINE                                                                                               \
    TOVIK_LNT_DEFINE_PIXMAP, TOVIK_LNT_DEFINE_COLOUR, TOVIK_LNT_DEFINE_STRING, TOVIK_LNT_DEFINE_STRING,                \
        TOVIK_LNT_DEFINE_STRENGTH

// The same tables feed the declarations and cache members in the header, so a new row yields all
// its parts at once.
TOVIK_LNT_APPLY(TOVIK_LNT_RESOURCES_HEAD, TOVIK_LNT_DEFINE)
TOVIK_LNT_APPLY(TOVIK_LNT_RESOURCES_BODY, TOVIK_LNT_DEFINE)
TOVIK_LNT_APPLY(TOVIK_LNT_RESOURCES_TAIL, TOVIK_LNT_DEFINE)

const QPixmap& LntResourceManager::DeviceConnectionModePixmap(Network::DEVICE_CONNECTION_MODE mode)
{
    // Switches on the technology rather than the mode, so modes that the helper maps to the same
    // technology share a picture. An unlisted technology gets the "none" picture without a report.
    switch (Network::DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(mode)) {
    case Network::NETWORK_TECHNOLOGY_Wimax:
    case Network::NETWORK_TECHNOLOGY_Lte:
        return DeviceConnectionModePixmap_4g();
    case Network::NETWORK_TECHNOLOGY_2g:
        return DeviceConnectionModePixmap_2g();
    case Network::NETWORK_TECHNOLOGY_3g:
        return DeviceConnectionModePixmap_3g();
    default:
        return DeviceConnectionModePixmap_None();
    }
}

const QPixmap& LntResourceManager::DeviceConnectionModeRoamingPixmap(Network::DEVICE_CONNECTION_MODE mode)
{
    // Same grouping as DeviceConnectionModePixmap; a technology added to one switch belongs in the
    // other, or the picture would fall back to "none" only when roaming.
    switch (Network::DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(mode)) {
    case Network::NETWORK_TECHNOLOGY_Wimax:
    case Network::NETWORK_TECHNOLOGY_Lte:
        return DeviceConnectionModeRoamingPixmap_4g();
    case Network::NETWORK_TECHNOLOGY_2g:
        return DeviceConnectionModeRoamingPixmap_2g();
    case Network::NETWORK_TECHNOLOGY_3g:
        return DeviceConnectionModeRoamingPixmap_3g();
    default:
        return DeviceConnectionModeRoamingPixmap_None();
    }
}

const QPixmap& LntResourceManager::WifiConnectionPixmapLevel(int percent)
{
    // The tests run upwards and each upper bound is inclusive: 25 gives level 1, 26 gives level 2
    // and 76 gives level 4. Negative values count as level 0 and values above 100 as level 4, with
    // no report.
    if (percent <= 0)
        return WifiConnectionPixmapLevel0();
    if (percent <= 25)
        return WifiConnectionPixmapLevel1();
    if (percent <= 50)
        return WifiConnectionPixmapLevel2();
    if (percent <= 75)
        return WifiConnectionPixmapLevel3();
    return WifiConnectionPixmapLevel4();
}

const QPixmap& LntResourceManager::WifiConnectionLargePixmapLevel(int percent)
{
    // Keep these bounds equal to those of WifiConnectionPixmapLevel, so that small and large
    // pictures agree; 60 gives level 3 in both.
    if (percent <= 0)
        return WifiConnectionLargePixmapLevel0();
    if (percent <= 25)
        return WifiConnectionLargePixmapLevel1();
    if (percent <= 50)
        return WifiConnectionLargePixmapLevel2();
    if (percent <= 75)
        return WifiConnectionLargePixmapLevel3();
    return WifiConnectionLargePixmapLevel4();
}

}
}
