/*
 * Builds the large main window from child widgets at fixed coordinates and later refits its footer
 * to the captions. The constructor stacks header, tab area and footer without gaps and names each
 * child. fitFooterButtons finds the footer's children again by those names, so the names tie the
 * two methods together. Overlapping header children depend on the raise order near the end of the
 * constructor.
 */
#include "GUI/DetailedMainWindow/LntDetailedMainForm.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GUI/SmartButton.h"
#include "Localization/ResourceManager.h"
#include "Localization/ResourceManagerBase.h"
#include "Tabs/LntTabSupport.h"

#include <QFrame>
#include <QLabel>

#include <type_traits>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {

namespace {

// A Button takes its name and style in its constructor; other types get them set afterwards. The
// style text is copied into a QString, so the pointer has to stay valid only during the call.
template <typename T> T* Make(QWidget* parent, const char* name, const QRect& geometry, const char* style = nullptr)
{
    T* widget = nullptr;
    if constexpr (std::is_same_v<T, Button>) {
        widget = new Button(parent, QLatin1String(name), style != nullptr ? QLatin1String(style) : QString());
    } else {
        widget = new T(parent);
        widget->setObjectName(QLatin1String(name));
        if (style != nullptr) {
            // The pictures named in the sheet are primed before the sheet is applied, so this call
            // has to stay first.
            Localization::ResourceManagerBase::PrimeStyleSheetPictures(QLatin1String(style));
            widget->setStyleSheet(QLatin1String(style));
        }
    }
    widget->setGeometry(geometry);
    return widget;
}

const char kFooterButtonStyle[] =
    "Tovik--GUI--Button { border: none; } Tovik--GUI--Button #TextLabel { font-family: SkinNormal; "
    "font-size: 18px; border: none; }";
const int kSwitchColumnWidth = 35;
const int kSwitchColumnMargin = 4;
// Returns bytes because Make takes a const char*. Make reads them as Latin-1, so the encoding here
// must match.
QByteArray SwitchButtonStyle()
{
    return QStringLiteral("Tovik--GUI--Button #TextLabel { font-family: %1; font-size: 9px; font-weight: bold; }")
        .arg(Localization::ResourceManager::InstalledFontFamily(QStringLiteral("Tahoma")))
        .toLatin1();
}

}

LntDetailedMainForm::LntDetailedMainForm(const QString& nodePath)
    : VozidForm(nullptr, nodePath, QString())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DetailedMainFormClass"));
    // The heights add up: the header takes rows 43 to 176, the tab area 177 to 657 and the footer
    // 658 to 712, which leaves 4 pixels of window frame below. Moving one edge means moving its
    // neighbour.
    resize(1008, 717);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* close = Make<SmartButton>(this, "CloseButton", QRect(967, 10, 28, 28));
    close->setFocusPolicy(Qt::NoFocus);
    close->setContextMenuPolicy(Qt::NoContextMenu);
    auto* compact = Make<SmartButton>(this, "CompactModeButton", QRect(936, 10, 28, 28));
    Make<QWidget>(this, "TabsPlaceholder", QRect(4, 177, 1000, 481),
        "#TabsPlaceholder { background-image: url(:/Resources/ContentBackground.png); "
        "background-repeat: repeat-x; background-position: left top; }")
        ->setAttribute(Qt::WA_StyledBackground);

    auto* footer = Make<QFrame>(
        this, "Footer", QRect(4, 658, 1000, 55), "#Footer { border: none; border-top: 2px solid rgb(147, 147, 147); }");
    footer->setFrameShape(QFrame::NoFrame);
    // These are the drawn positions: the feedback button up to 169, this divider, the messages
    // button from 171 to 319, the second divider at 320 and the bar from 322 to 1000.
    // fitFooterButtons uses the two button widths, 169 and 148, as its minimums.
    Make<QWidget>(
        footer, "Divider1", QRect(169, 11, 2, 43), "background-image: url(:/Resources/Footer_Divider1_Bg.png);");
    Make<QWidget>(
        footer, "Divider2", QRect(320, 19, 2, 22), "background-image: url(:/Resources/Footer_Divider2_Bg.png);");
    Make<Button>(footer, "MessagesButton", QRect(171, 0, 148, 55), kFooterButtonStyle);
    Make<QWidget>(footer, "MessagesBarPlaceholder", QRect(322, 2, 678, 53));
    Make<Button>(footer, "FeedbackButton", QRect(0, 0, 169, 55), kFooterButtonStyle);

    auto* header = Make<QFrame>(this, "Header", QRect(4, 43, 1000, 134),
        "#Header { background-image: url(:/Resources/Header_Background.png); background-repeat: repeat-y; "
        "background-position: left top; border: none; border-top: 1px solid rgb(198, 198, 196); "
        "border-bottom: 3px solid rgb(88, 88, 88); }");
    header->setFrameShape(QFrame::NoFrame);
    // The switch column keeps a strip of the header at its right: flush with the header's edge, the
    // pressed (blue) switch ran into the window's blue frame and read as cut off.
    const int switchX = header->width() - kSwitchColumnMargin - kSwitchColumnWidth;
    const QByteArray switchStyle = SwitchButtonStyle();
    // With a header 1000 wide, switchX is 961. This switch takes rows 1 to 64, the filler row 65
    // and the second switch rows 66 to 130, just above the header's 3 pixel bottom border.
    auto* switch2g3g =
        Make<Button>(header, "Switch2g3gButton", QRect(switchX, 1, kSwitchColumnWidth, 64), switchStyle.constData());
    // Shares its rectangle with ViewPlaceholder. Both run to the header's right edge at 1000 and
    // so pass beneath the switch column from 961 on.
    auto* wifiPlaceholder = Make<QWidget>(header, "WifiViewPlaceholder", QRect(697, 1, 303, 130));
    auto* filler = Make<QWidget>(header, "filler_horiz", QRect(switchX, 65, kSwitchColumnWidth, 1),
        "background-image: url(:/Resources/SwitchButton_Divider.png);");
    auto* viewPlaceholder = Make<QWidget>(header, "ViewPlaceholder", QRect(697, 1, 303, 130));
    auto* switchWifi =
        Make<Button>(header, "SwitchWifiButton", QRect(switchX, 66, kSwitchColumnWidth, 65), switchStyle.constData());
    // A style sheet also applies to descendants, so buttons placed in this strip later take their
    // caption font from here.
    auto* tabsHeader = Make<QWidget>(header, "TabsHeaderPlaceholder", QRect(0, 80, 695, 54),
        "Tovik--GUI--Button #TextLabel { font-family: SkinNormal; font-size: 20px; border: none; }");
    auto* logo = Make<Label>(header, "UrlLabel", QRect(18, 21, 181, 39));
    logo->setContextMenuPolicy(Qt::NoContextMenu);
    logo->setText(QStringLiteral("<a href=\"navigateOperatorCmd\"><img src=\":/Resources/Logo_RU.png\" /></a>"));
    auto* divider = Make<QWidget>(
        header, "Divider", QRect(695, 19, 2, 111), "background-image: url(:/Resources/Header_Divider.png);");

    for (const auto& [name, y, colour] :
        {std::make_tuple("TitleLabel", 5, qRgb(86, 86, 86)), std::make_tuple("TitleLabelBg", 6, qRgb(255, 255, 255))}) {
        auto* title = Make<Label>(this, name, QRect(19, y, 503, 36));
        GuiUnits::DetailedMainWindow::Tabs::SetLntTextStyle(title, {colour, 20});
        title->setText(QStringLiteral("Lunetra Connection Manager"));
    }
    auto* minimize = Make<SmartButton>(this, "MinimizeButton", QRect(905, 10, 28, 28));
    for (SmartButton* button : {close, compact, minimize})
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Raising works among siblings, here the header's children. The switches come last, as the two
    // view areas would otherwise cover them.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             wifiPlaceholder, filler, viewPlaceholder, tabsHeader, logo, divider, switch2g3g, switchWifi})
        widget->raise();
    // The shadow label comes second, so the title proper lies under it; lift the title.
    findChild<QWidget*>(QStringLiteral("TitleLabel"))->raise();
    setWindowTitle(QStringLiteral("DetailedMainForm"));
}

LntDetailedMainForm::~LntDetailedMainForm() = default;

// Widths are worked out from the drawn minimums and not from the current sizes, so the method can
// run again after a language change and the buttons shrink back. The footer widgets are used
// without a null test: their names must match those given in the constructor.
void LntDetailedMainForm::fitFooterButtons(int iconIndent)
{
    // Clear of the picture's rounded border on either side.
    const int margin = 12;
    // Needed width is 12 on either side, plus icon and gap, plus caption. A 30 pixel icon with a
    // gap of 8 and a 120 pixel caption needs 24 + 38 + 120 = 182, which beats a drawn 169; with a
    // 90 pixel caption the sum is 152 and 169 stays. A missing or null icon adds neither its width
    // nor the gap.
    auto width = [&](Button* button, int drawn) {
        auto* icon = button->findChild<QLabel*>(QStringLiteral("ImageIcon"));
        auto* caption = button->findChild<QLabel*>(QStringLiteral("TextLabel"));
        const QPixmap pixmap = icon != nullptr ? icon->pixmap(Qt::ReturnByValue) : QPixmap();
        int needed = 2 * margin + (pixmap.isNull() ? 0 : pixmap.width() + iconIndent);
        if (caption != nullptr) {
            // A font from a style sheet reaches the label only when it is polished, which may not
            // have happened before the first show. Without this call the caption could be measured
            // in the wrong font.
            caption->ensurePolished();
            needed += caption->fontMetrics().horizontalAdvance(button->getText());
        }
        return qMax(drawn, needed);
    };
    auto* feedback = findChild<Button*>(QStringLiteral("FeedbackButton"));
    auto* messages = findChild<Button*>(QStringLiteral("MessagesButton"));
    auto* divider1 = findChild<QWidget*>(QStringLiteral("Divider1"));
    auto* divider2 = findChild<QWidget*>(QStringLiteral("Divider2"));
    auto* bar = findChild<QWidget*>(QStringLiteral("MessagesBarPlaceholder"));
    // The steps run from left to right and each reads the geometry set just before, so their order
    // matters. A feedback width of 182 puts the first divider at 182, the messages button at 184,
    // the second divider at 333 and the bar at 335.
    feedback->resize(width(feedback, 169), feedback->height());
    divider1->move(feedback->width(), divider1->y());
    messages->setGeometry(divider1->x() + divider1->width(), 0, width(messages, 148), messages->height());
    // QRect::right() is the last pixel inside, so adding 2 leaves one free pixel: 318 + 2 gives
    // the drawn 320.
    divider2->move(messages->geometry().right() + 2, divider2->y());
    const int barLeft = divider2->x() + divider2->width();
    // The bar gives up on its left what the buttons gain and still ends at the footer's right
    // edge. Only its direct children are then resized to fill it; anything nested deeper is left
    // to them.
    bar->setGeometry(barLeft, bar->y(), bar->parentWidget()->width() - barLeft, bar->height());
    // The bar put in it fills it.
    for (QWidget* content : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        content->setGeometry(bar->rect());
}

}
}
}
