/*
 * Builds the small main window from child widgets at fixed coordinates, and places a window in the
 * screen corner beside the panel. The constructor keeps no pointers to the children, so their
 * object names serve to find them later and must stay stable. Stacking is settled in one pass at
 * the end of the constructor, since several rectangles overlap. The placement is split into a pure
 * calculation on rectangles and a function that feeds it the window's real screen.
 */
#include "GUI/CompactMainWindow/LntCompactMainForm.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GUI/SmartButton.h"
#include "Localization/ResourceManager.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>

namespace Tovik {
namespace GUI {
namespace CompactMainWindow {

namespace {

// The geometry is relative to the parent, so the footer's children use footer coordinates. The
// parent also owns the new widget.
template <typename T> T* Make(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// The font family is looked up at run time, so this is a function and not a constant like the
// styles below. Qt style sheets write the "::" of a class name as "--".
QString SwitchButtonStyle()
{
    return QStringLiteral("Tovik--GUI--Button { border: none; } "
                          "Tovik--GUI--Button #TextLabel { font-family: %1; font-size: 9px; font-weight: bold; }")
        .arg(Localization::ResourceManager::InstalledFontFamily(QStringLiteral("Tahoma")));
}
const char kFooterButtonStyle[] = "Tovik--GUI--Button { border: none; } "
                                  "Tovik--GUI--Button #TextLabel { font-family: SkinBold; font-size: 16px; "
                                  "border: none; }";
const char kTitleStyle[] = "font-family: SkinNormal; font-size: 20px; color: rgb(%1);";

}

LntCompactMainForm::LntCompactMainForm(const QString& nodePath)
    : VozidForm(nullptr, nodePath, QString())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CompactMainFormClass"));
    resize(423, 298);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // This area and WifiViewPlaceholder have the same rectangle; the raise order at the end puts
    // this one in front.
    auto* viewPlaceholder = Make<QWidget>(this, "ViewPlaceholder", QRect(59, 104, 303, 130));
    auto* urlLabel = Make<Label>(this, "UrlLabel", QRect(24, 63, 152, 33));
    urlLabel->setContextMenuPolicy(Qt::NoContextMenu);
    urlLabel->setText(
        QStringLiteral("<a href=\"navigateOperatorCmd\"><img src=\":/Resources/Logo_RU_small.png\" /></a>"));
    auto* wifiPlaceholder = Make<QWidget>(this, "WifiViewPlaceholder", QRect(59, 104, 303, 130));
    // As in the detailed window, a strip of the content lies between the switches and the frame.
    const int switchX = 380;
    // The column is filled without gaps: the first switch takes rows 44 to 147, the divider row
    // 148, the second switch rows 149 to 251, and the footer starts at 252. At the right it ends
    // at 415, four pixels short of the content's edge at 419. A change to one height has to be
    // carried through the others.
    auto* switch2g3g = Make<Button>(this, "Switch2g3gButton", QRect(switchX, 44, 35, 104));
    auto* switchWifi = Make<Button>(this, "SwitchWifiButton", QRect(switchX, 149, 35, 103));
    const QString switchStyle = SwitchButtonStyle();
    for (Button* button : {switch2g3g, switchWifi})
        button->setStyleSheet(switchStyle);
    auto* divider = Make<QWidget>(this, "filler_horiz", QRect(switchX, 148, 35, 1));
    divider->setStyleSheet(QStringLiteral("background-image: url(:/Resources/Compact_SwitchButton_Divider.png);"));

    auto* footer = Make<QFrame>(this, "Footer", QRect(4, 252, 415, 42));
    footer->setFrameShape(QFrame::NoFrame);
    footer->setLineWidth(0);
    footer->setStyleSheet(QStringLiteral("#Footer { background-image: url(:/Resources/CompactFooter-bg.png); "
                                         "background-position: left top; background-repeat: repeat-x; }"));
    // Across the footer, 210 for the settings button, 2 for this divider and 203 for the service
    // guide add up to its width of 415.
    auto* footerDivider = Make<QFrame>(footer, "FooterDivider", QRect(210, 4, 2, 43));
    footerDivider->setFrameShape(QFrame::NoFrame);
    footerDivider->setStyleSheet(QStringLiteral("background-image: url(:/Resources/CompactFooterDevider.png);"));
    auto* settings = Make<Button>(footer, "SettingsButton", QRect(0, 2, 210, 40));
    auto* serviceGuide = Make<Button>(footer, "ServiceGuideButton", QRect(212, 2, 203, 40));
    for (Button* button : {settings, serviceGuide})
        button->setStyleSheet(QLatin1String(kFooterButtonStyle));

    auto* title = Make<Label>(this, "TitleLabel", QRect(24, 10, 290, 36));
    title->setStyleSheet(QString::fromLatin1(kTitleStyle).arg(QStringLiteral("86, 86, 86")));
    // Same text and x as the title but one pixel lower and white, so it must stay behind it.
    auto* titleShadow = Make<Label>(this, "TitleLabelBg", QRect(24, 11, 290, 36));
    titleShadow->setStyleSheet(QString::fromLatin1(kTitleStyle).arg(QStringLiteral("255, 255, 255")));
    for (Label* label : {title, titleShadow})
        label->setText(QStringLiteral("Lunetra Connection Manager"));

    auto* close = Make<SmartButton>(this, "CloseButton", QRect(386, 10, 28, 28));
    close->setBaseSize(0, 0);
    close->setFocusPolicy(Qt::NoFocus);
    close->setContextMenuPolicy(Qt::NoContextMenu);
    auto* detailed = Make<SmartButton>(this, "DetailedModeButton", QRect(355, 10, 28, 28));
    auto* minimize = Make<SmartButton>(this, "MinimizeButton", QRect(324, 10, 28, 28));
    for (SmartButton* button : {close, detailed, minimize})
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* content = Make<QWidget>(this, "ContentBackground", QRect(4, 44, 415, 250));
    content->setStyleSheet(QStringLiteral("#ContentBackground { background-color: rgb(255, 255, 255); }"));
    content->setAttribute(Qt::WA_StyledBackground);

    // Each raise puts a widget above its siblings, so the list reads from bottom to top. The
    // content background was created last and would otherwise cover the rest. A new child belongs
    // after it in this list, and the title has to follow its shadow.
    for (QWidget* widget : std::initializer_list<QWidget*>{content, wifiPlaceholder, viewPlaceholder, urlLabel,
             switch2g3g, switchWifi, divider, footer, titleShadow, title, close, detailed, minimize})
        widget->raise();
    setWindowTitle(QStringLiteral("CompactMainForm"));
}

LntCompactMainForm::~LntCompactMainForm() = default;

// The first side found short decides, in the order bottom, top, right, left. For a 423 × 298 frame
// on a 1920 × 1080 screen, a 40 pixel panel at the bottom gives (1497, 742), the same panel at the
// top gives (1497, 40), and a 60 pixel panel at the left gives (60, 782).
QPoint TrayCornerPosition(const QRect& screen, const QRect& available, const QSize& frame)
{
    // Qt's right() and bottom() are the last pixel inside; the window touches the edge.
    const int right = available.x() + available.width() - frame.width();
    const int bottom = available.y() + available.height() - frame.height();
    if (available.bottom() < screen.bottom())
        return QPoint(right, bottom);
    if (available.top() > screen.top())
        return QPoint(right, available.y());
    if (available.right() < screen.right())
        return QPoint(right, bottom);
    if (available.left() > screen.left())
        return QPoint(available.x(), bottom);
    return QPoint(right, bottom);
}

// For a top-level window move() places the outer frame, so the size passed is that of the frame
// and not of the client area. A window without a screen uses the primary one, and with no screen
// at all it stays put.
void MoveToTrayCorner(QWidget* window)
{
    QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    window->move(TrayCornerPosition(screen->geometry(), screen->availableGeometry(), window->frameGeometry().size()));
}

}
}
}
