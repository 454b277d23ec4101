/*
 * Builds the connection panels for the modem and for Wi-Fi by placing labels, pictures and buttons
 * at fixed pixel positions. The shared base constructor sets only the name, size and window title;
 * each modem view then creates its own children, while the Wi-Fi views share one more constructor
 * that does it for them. Children are stacked in the order they are created, so that order decides
 * what covers what where rectangles overlap. No signal is connected and no caption is set here;
 * that is left to whoever uses the public pointers.
 */
#include "GUI/DetailedMainWindow/Views/LntDetailedConnectionViews.h"

#include "GUI/Button.h"
#include "GUI/DetailedMainWindow/Views/LntViewParts.h"
#include "GUI/Label.h"

#include <QHBoxLayout>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {

namespace {

constexpr Qt::Alignment kTop = Qt::AlignLeft | Qt::AlignTop;

// Shared by the modem views; the Wi-Fi picture has a slightly different place and size, given
// where it is created.
const QRect kConnectionIcon(128, 20, 114, 91);

}

// Leaves titleLabel and connectionIcon null. The derived constructor has to fill them, since the
// base cannot know their rectangles.
LntDetailedConnectionView::LntDetailedConnectionView(const char* className, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QLatin1String(className));
    resize(303, 130);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWindowTitle(QLatin1String(className).chopped(5));
}

LntDetailedReadyToConnectView::LntDetailedReadyToConnectView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedConnectionView("DetailedReadyToConnectViewClass", parent, flags)
{
    // One line as far as the signal bars allow; a longer caption wraps upwards, above the name, up
    // to three lines (a refused Connect's).
    additionalTextLabel = AddViewText(this, "AdditionalTextLabel", QRect(13, 4, 163, 53), 15, kViewGrey, kTop);
    // Replaces the top alignment passed above. The label covers rows 4 to 56 and the name starts
    // at row 57, so bottom alignment keeps a short caption right above the name.
    additionalTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    additionalTextLabel->setWordWrap(true);
    // The operator's name may run over the signal picture up to the first bar as tall as its line.
    titleLabel = AddViewText(this, "TitleLabel", QRect(13, 57, 160, 20), 15, kViewGreen, kTop);
    connectButton = AddViewButton(this, "ConnectButton", QRect(13, 83, 102, 29));
    connectButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connectionIcon = AddViewPicture(this, "ConnectionIcon", kConnectionIcon, ":/Resources/Connection0.png");
    connectionIcon->setLineWidth(0);
    // Sits on the lower right corner of the signal picture and must be created after it to stay on
    // top.
    readyIcon = AddViewPicture(this, "ReadyIcon", QRect(227, 95, 27, 27), ":/Resources/ReadyIcon.png");
    readyIcon->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
}

LntDetailedConnectedView::LntDetailedConnectedView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedConnectionView("DetailedConnectedViewClass", parent, flags)
{
    // To the first bar as tall as the name's line.
    titleLabel = AddViewText(this, "TitleLabel", QRect(13, 42, 160, 21), 18, kViewGreen, kTop);
    connectionIcon = AddViewPicture(this, "ConnectionIcon", kConnectionIcon, nullptr);
    // The picture is a style sheet background, not the label's pixmap, so a pixmap set later is
    // drawn over it instead of replacing it.
    connectionIcon->setStyleSheet(QStringLiteral("background-image: url(:/Resources/Connection0.png);"));
    // The rows follow each other without a gap: the name from 42 to 62, this line from 63 to 82,
    // the button from 83. A second line would not fit, hence no wrapping.
    informationalLabel = AddViewText(this, "InformationalLabel", QRect(13, 63, 131, 20), 14, "88, 88, 88", kTop);
    informationalLabel->setWordWrap(false);
    disconnectButton = AddViewButton(this, "DisconnectButton", QRect(12, 83, 91, 29));
    connectionModeLabel = AddViewPicture(this, "ConnectionModeLabel", QRect(224, 93, 34, 31), nullptr);
    connectionModeLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Has the same rectangle as connectionModeLabel and lies above it. Both start without a
    // pixmap, so neither shows a picture until one is set.
    connectionModeRoamingLabel = AddViewPicture(this, "ConnectionModeRoamingLabel", QRect(224, 93, 34, 31), nullptr);
    connectionModeRoamingLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    balanceValueLabel = AddViewText(this, "BalanceValueLabel", QRect(30, 18, 167, 20), 14, "88, 88, 88", kTop);
    balanceIcon = AddViewPicture(this, "BalanceIcon", QRect(13, 20, 12, 11), ":/Resources/Form_BalanceIcon.png");
}

// Builds all three Wi-Fi forms. With caption false no title label is created and titleLabel stays
// null, so code that handles any of the forms must test it before use.
LntDetailedWifiNetworkView::LntDetailedWifiNetworkView(
    const char* className, bool caption, QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedConnectionView(className, parent, flags)
{
    connectionIcon =
        AddViewPicture(this, "ConnectionIcon", QRect(123, 20, 117, 90), ":/Resources/Wifi_Connection0.png");

    auto* placeholder = new QWidget(this);
    placeholder->setObjectName(QStringLiteral("ButtonPlaceholder"));
    // Wide enough for "Networks found"; the signal picture's bars start further right at this height.
    placeholder->setGeometry(13, 50, 142, 21);
    // The layout places the title inside the placeholder. The expanding spacer takes the width the
    // label does not need, which keeps the label at the left edge.
    auto* layout = new QHBoxLayout(placeholder);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    titleButton = new Label(placeholder);
    titleButton->setObjectName(QStringLiteral("TitleButton"));
    // Leaves context menu requests to the parent widget, so the label opens no menu of its own.
    titleButton->setContextMenuPolicy(Qt::NoContextMenu);
    // Qt style sheets write the :: of a class name as --. The colour is kViewGreen spelled out, so
    // a change to that constant has to be repeated here.
    titleButton->setStyleSheet(QStringLiteral(
        "Tovik--GUI--Label {\n\tcolor: rgb(62, 122, 22);\n\tfont: 17px \"SkinNormal\";\n\tborder:none;\n}\n"));
    titleButton->setFrameShape(QFrame::NoFrame);
    titleButton->setFrameShadow(QFrame::Plain);
    layout->addWidget(titleButton);
    layout->addItem(new QSpacerItem(117, 18, QSizePolicy::Expanding, QSizePolicy::Minimum));

    wifiOffButton = AddViewButton(this, "WifiOffButton", QRect(12, 83, 95, 29));
    // Only weight and slant are set in this font; family and size stay unset, so Qt still inherits
    // them.
    QFont font;
    font.setBold(false);
    font.setItalic(false);
    font.setWeight(50);
    wifiOffButton->setFont(font);
    if (caption) {
        // Two lines in the operator's texts: room above, the last line stays on the name.
        titleLabel = AddViewText(this, "TitleLabel", QRect(13, 10, 105, 40), 13, kViewGrey, kTop);
        // The caption ends at row 49 and the placeholder with the network name starts at row 50.
        titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    }
}

LntDetailedWifiReadyToConnectView::LntDetailedWifiReadyToConnectView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedWifiNetworkView("DetailedWifiReadyToConnectViewClass", false, parent, flags)
{
}

LntDetailedWifiNoNetworkView::LntDetailedWifiNoNetworkView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedWifiNetworkView("DetailedWifiNoNetworkViewClass", false, parent, flags)
{
}

LntDetailedWifiConnectedView::LntDetailedWifiConnectedView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedWifiNetworkView("DetailedWifiConnectedViewClass", true, parent, flags)
{
}

LntDetailedWaitAutoconnectView::LntDetailedWaitAutoconnectView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedConnectionView("DetailedWaitAutoconnectViewClass", parent, flags)
{
    // Created first, so the button, the labels and the ready mark added below are stacked above
    // the picture where they overlap it.
    connectionIcon = AddViewPicture(this, "ConnectionIcon", kConnectionIcon, ":/Resources/Connection0.png");
    connectButton = AddViewButton(this, "ConnectButton", QRect(13, 83, 102, 29));
    connectButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The countdown fits between the name, which ends at row 61, and the button at row 83.
    autoconnectTextLabel = AddViewText(this, "AutoconnectTextLabel", QRect(13, 62, 140, 16), 11, kViewGrey, kTop);
    readyIcon = AddViewPicture(this, "ReadyIcon", QRect(227, 95, 27, 27), ":/Resources/ReadyIcon.png");
    readyIcon->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // To the first bar that reaches the name's letters: the third bar's top is level with their foot.
    titleLabel = AddViewText(this, "TitleLabel", QRect(13, 42, 160, 20), 15, kViewGreen, kTop);
    // Room above the name for a caption that wraps.
    additionalTextLabel = AddViewText(this, "AdditionalTextLabel", QRect(13, 4, 180, 40), 15, kViewGrey, kTop);
    additionalTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    additionalTextLabel->setWordWrap(true);
}

LntDetailedConnectionFailView::LntDetailedConnectionFailView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedConnectionView("DetailedConnectionFailViewClass", parent, flags)
{
    // This view has no button, so the text may wrap down to row 120, through the rows where other
    // views place theirs.
    titleLabel = AddViewText(this, "TitleLabel", QRect(13, 44, 143, 77), 15, kViewGrey, kTop);
    titleLabel->setWordWrap(true);
    connectionIcon = AddViewPicture(this, "ConnectionIcon", kConnectionIcon, nullptr);
    connectionIcon->setStyleSheet(QStringLiteral("background-image: url(:/Resources/Connection0.png);"));
    errorIcon = AddViewPicture(this, "ErrorIcon", QRect(227, 95, 27, 27), ":/Resources/ErrorIcon.png");
    errorIcon->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
}
}
}
}
}
