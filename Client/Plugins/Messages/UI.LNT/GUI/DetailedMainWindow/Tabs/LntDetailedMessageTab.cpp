/*
 * Builds the messages page in one constructor: fixed positions, object names, style sheets and
 * table settings. The children are reached through the public Gui struct, and the tab unit later
 * gives them captions, a model, delegates and connections, so the page alone reacts to nothing
 * beyond Qt's defaults and the cell tooltips. Each widget has the page or its panel as parent,
 * which deletes it. No layout is installed, so coordinates have to agree with each other by hand.
 */
#include "GUI/DetailedMainWindow/Tabs/LntDetailedMessageTab.h"

#include "GUI/Button.h"
#include "GUI/CutCellToolTips.h"
#include "GUI/Label.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableView>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {

namespace {

// A Qt style sheet writes the :: of a namespace as --, so this matches Tovik::GUI::Button.
// #TextLabel selects a descendant by object name; renaming either silently drops the font.
const char* const kButtonStyle = "Tovik--GUI--Button #TextLabel { font: 18px \"SkinNormal\"; }";
// The left and right padding (10 and 4) and the drop-down's width and offset (33 and 2) are
// counted again in FillUssdCommands when it sizes the list, so change them together.
const char* const kComboStyle =
    "QComboBox { color: rgb(32,32,32); font: 18px \"SkinNormal\"; "
    "background-image: url(:/Resources/ComboBox_Bk_Small_Normal.png); padding: 0px 4px 0px 10px; margin: 0px; "
    "border: none; }\n"
    "QComboBox:disabled { color: rgb(181, 181, 181); }\n"
    "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; padding: 0px; margin: 0px; "
    "right: 2px; border: none; width: 33px; }\n"
    "QComboBox::down-arrow { image: url(:/Resources/ComboBox_DropDown_Normal.png); }\n"
    "QComboBox::down-arrow:hover { image: url(:/Resources/ComboBox_DropDown_Hover.png); }\n"
    "QComboBox::down-arrow:pressed { image: url(:/Resources/ComboBox_DropDown_Pressed.png); }\n"
    "QComboBox::down-arrow:disabled { image: url(:/Resources/ComboBox_DropDown_Disabled.png); }\n"
    "QComboBox QAbstractItemView { background-color: rgb(255, 255, 255); color: rgb(32,32,32); "
    "font: 18px \"SkinNormal\"; border: 1px solid gray; padding: 0px; margin-top: 0px; margin-bottom: 0px; }\n"
    "QComboBox QAbstractItemView::item { padding: 0px; height: 33px; }";
// FitFixedColumns measures dates in 13px Arial to match the cell font given here.
const char* const kTableStyle =
    "QTableView { color: rgb(32,32,32); selection-color: rgb(255, 255, 255); "
    "selection-background-color: rgb(101, 81, 154); font: 13px \"Arial\"; background: transparent; }\n"
    "QHeaderView, QHeaderView::section { background: transparent; }\n"
    "QHeaderView::section { color: rgb(88, 88, 88); border: none; padding: 3px; font: 13px \"SkinNormal\"; }";

// Gives the shared look only; the caption is set later, with the language.
Button* MakeButton(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setStyleSheet(QLatin1String(kButtonStyle));
    return button;
}

}

// The page starts without a parent, so whoever places it must take ownership.
LntDetailedMessageTab::LntDetailedMessageTab()
    : QFrame(nullptr, Qt::WindowFlags())
{
    setObjectName(QStringLiteral("DetailedMessageTabClass"));
    resize(1000, 481);
    setWindowTitle(QStringLiteral("DetailedMessageTabClass"));

    Gui.ButtonsPanelFrame = new QFrame(this);
    Gui.ButtonsPanelFrame->setObjectName(QStringLiteral("ButtonsPanelFrame"));
    Gui.ButtonsPanelFrame->setGeometry(0, 0, 1000, 120);
    Gui.ButtonsPanelFrame->setMinimumSize(0, 41);
    Gui.ButtonsPanelFrame->setFrameShape(QFrame::NoFrame);
    Gui.ButtonsPanelFrame->setFrameShadow(QFrame::Plain);

    Gui.NewSmsButton = MakeButton(Gui.ButtonsPanelFrame, "NewSmsButton", QRect(28, 25, 127, 37));
    // At its starting place the list begins at 167 and may grow to 205, ending at 372, short of
    // this button at 380.
    Gui.NewUssdButton = MakeButton(Gui.ButtonsPanelFrame, "NewUssdButton", QRect(380, 25, 135, 37));

    Gui.TitleLabel = new Label(Gui.ButtonsPanelFrame);
    Gui.TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    Gui.TitleLabel->setGeometry(27, 89, 391, 29);
    Gui.TitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Gui.TitleLabel->setTextFormat(Qt::PlainText);
    Gui.TitleLabel->setStyleSheet(
        QStringLiteral("background: none; color: rgb(0,0,0); font: 24px \"SkinNormal\"; border: none;"));
    // Stands until updateLocalization of the tab unit sets the title in the current language.
    Gui.TitleLabel->setText(QStringLiteral("Мои сообщения"));

    Gui.UssdComboBox = new QComboBox(Gui.ButtonsPanelFrame);
    Gui.UssdComboBox->setObjectName(QStringLiteral("UssdComboBox"));
    Gui.UssdComboBox->setGeometry(167, 25, 171, 37);
    Gui.UssdComboBox->setFocusPolicy(Qt::ClickFocus);
    Gui.UssdComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    Gui.UssdComboBox->setStyleSheet(QLatin1String(kComboStyle));

    Gui.MessagesTable = new QTableView(this);
    QTableView* table = Gui.MessagesTable;
    table->setObjectName(QStringLiteral("MessagesTable"));
    // Starts where the buttons panel ends (120) and reaches the page's bottom: 120 + 361 = 481.
    table->setGeometry(27, 120, 946, 361);
    table->setFocusPolicy(Qt::ClickFocus);
    // A table walks its cells with Tab by default, which keeps the focus in it for good: its rows
    // are chosen with the arrows, and Tab goes on to the next control.
    table->setTabKeyNavigation(false);
    // A right click then only emits customContextMenuRequested, from which the tab unit builds its
    // menu.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setFrameShape(QFrame::NoFrame);
    table->setFrameShadow(QFrame::Plain);
    // There is no sideways scrolling, so the columns have to fit the width; the unit stretches one
    // of them to take up what the others leave.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setAlternatingRowColors(false);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Whole rows are selected, so selectedRows() gives one index per chosen message, which the
    // menu and the removal count on.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setHighlightSections(false);
    table->setStyleSheet(QLatin1String(kTableStyle));
    // A long text or a date its column cuts is read whole where the pointer rests on it.
    GUI::CutCellToolTips::Install(table);
}

LntDetailedMessageTab::~LntDetailedMessageTab() = default;

}
}
}
}
