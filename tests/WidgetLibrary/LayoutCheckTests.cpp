/*
 * Draws small windows, some sound and some with one deliberate fault, runs FindLayoutFaults over
 * them and compares its report with the expected words. Helpers at the top build a panel and put
 * widgets on it; a case's draw function uses them, the window is shown, and the joined report is
 * searched for substrings or must be empty. AxisWidget paints its own text, so a reader registered
 * before the tests run tells the check what it painted. Other tests hold the check to leaving the
 * window, its scroll position and its pixels unchanged. Geometry is in pixels and stacking follows
 * creation order, so the order in which widgets are added matters.
 */
#include "GuiTest.h"
#include "LayoutCheck.h"
#include "TestCatalogues.h"

#include "GUI/ButtonBase.h"
#include "GUI/ProgressAnimationLabel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolTip>

#include <functional>
#include <memory>

namespace {

// A white panel of the size of a main window's view area, shown, with what each case puts on it.
std::unique_ptr<QWidget> Panel()
{
    // The panel comes back hidden, and callers show it once its children are in. Qt shows children
    // along with their parent, while a child added to a window already visible stays hidden until
    // it is shown itself.
    auto panel = std::make_unique<QWidget>();
    // The name does two jobs: the style sheet below selects by it, and reports begin their widget
    // paths with it, as in "Panel/Title".
    panel->setObjectName(QStringLiteral("Panel"));
    // The white background is bound to #Panel so that children do not take it over. The QLabel
    // rule gives every label black 14 px text unless the label's own sheet says otherwise, which
    // is why many cases set no font.
    panel->setStyleSheet(QStringLiteral("#Panel { background: white; } QLabel { color: black; font: 14px; }"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->resize(320, 140);
    return panel;
}

// The parent owns the label, so the returned pointer is for further styling and must not be
// deleted. The name becomes the last part of the path in reports. An empty rectangle is fine when
// the caller measures the text first and sets the geometry later.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

// Shows the window before checking it, and gives the faults one per line. No fault gives an empty
// string, so a test for a sound window compares with QString() and on failure prints the whole
// report.
QString Faults(QWidget* window)
{
    window->show();
    return FindLayoutFaults(window).join(QLatin1Char('\n'));
}

// A panel drawn with one fault, and the words the check's report must hold.
struct FaultCase
{
    // Printed when an expectation fails, since all cases of a table run inside one test.
    const char* name;
    // Called with a fresh, still hidden panel, and owns nothing: what it creates must be parented
    // to the panel.
    std::function<void(QWidget*)> draw;
    // Substrings looked for in the joined report. All of them must be there, in any order, and
    // they may come from different faults. Further faults in the report do not fail the case.
    QStringList expected;
};

// Runs a table of cases, taking its length from the array type. A missing substring is a non-fatal
// failure, so the remaining cases still run and one run lists all that is wrong.
template <size_t N> void ExpectFaults(const FaultCase (&cases)[N], ShownLanguage language = ShownLanguage::Unknown)
{
    for (const FaultCase& c : cases) {
        // A new panel per case keeps one drawing's faults and style changes out of the next; the
        // old one is deleted with its children at the end of the turn.
        auto panel = Panel();
        c.draw(panel.get());
        // Shown after drawing, so that the children become visible with the panel.
        panel->show();
        const QString faults = FindLayoutFaults(panel.get(), language).join(QLatin1Char('\n'));
        for (const QString& expected : c.expected)
            EXPECT_TRUE(faults.contains(expected)) << c.name << ": expected " << qPrintable(expected) << " in:\n"
                                                   << qPrintable(faults);
    }
}

// A widget that paints its own texts (as a graph paints its axis numbers), and the reader that
// tells the check where and in which font.
class AxisWidget : public QWidget
{
public:
    using QWidget::QWidget;
    // One painted text and the box it is centred in, in the widget's own coordinates. The painter
    // and the reader both work from these marks, so what is reported is what is drawn.
    struct Mark
    {
        QString text;
        QRect rect;
    };
    std::vector<Mark> marks;
    QColor colour = Qt::black;
    // Lets the widget be painted with and without its texts. The reader's show callback flips it;
    // nothing else here does.
    bool textsShown = true;

protected:
    // Paints the background before looking at textsShown, so a picture without the texts differs
    // from one with them in the letters alone.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(239, 239, 239));
        if (!textsShown)
            return;
        painter.setPen(colour);
        // The widget's own font, which is also the one the reader reports; the two must stay the
        // same or the text would be measured in a font it is not drawn in.
        painter.setFont(font());
        for (const Mark& mark : marks)
            painter.drawText(mark.rect, Qt::AlignCenter, mark.text);
    }
};

// The constant exists for its initialiser: the lambda runs once during static initialisation, so
// the reader is in place before a test starts. Nothing reads the value.
const bool axisReaderAdded = [] {
    AddPaintedTextReader([](QWidget* widget, PaintedTexts* texts) {
        auto* axis = dynamic_cast<AxisWidget*>(widget);
        // For a widget of another class the reader returns false and leaves texts untouched.
        if (axis == nullptr)
            return false;
        // The rectangles are passed on as stored, relative to the axis widget and not to the
        // window.
        for (const AxisWidget::Mark& mark : axis->marks)
            texts->texts.push_back({mark.text, mark.rect, axis->font()});
        // The callback may be kept longer than the widget lives. A QPointer turns null when its
        // widget is destroyed, and the callback then does nothing; a raw pointer would dangle.
        QPointer<QWidget> guarded(axis);
        // Flips the flag without asking for a repaint, so the change shows when the widget is next
        // painted, for instance by a grab.
        texts->show = [guarded](bool shown) {
            if (guarded != nullptr)
                static_cast<AxisWidget*>(guarded.data())->textsShown = shown;
        };
        return true;
    });
    return true;
}();

// Cases differ in the colour alone. On the axis's pale grey background rgb(88, 88, 88) is
// readable, while rgb(190, 190, 190) comes to about 1.6:1.
AxisWidget* AddAxis(QWidget* parent, const QColor& colour)
{
    auto* axis = new AxisWidget(parent);
    axis->setObjectName(QStringLiteral("Axis"));
    axis->setGeometry(10, 10, 200, 30);
    // Set through setFont and not a style sheet: the panel's font rule is for QLabel and does not
    // reach this widget, so the painter and the reader both see these 12 px.
    axis->setFont([] {
        QFont font(QStringLiteral("SkinMedium"));
        font.setPixelSize(12);
        return font;
    }());
    axis->colour = colour;
    // Boxes 40 px wide at 0, 60 and 120 leave 20 px between neighbours and end at 160 of the
    // widget's 200, so spacing is not a fault here.
    axis->marks = {{QStringLiteral("0"), QRect(0, 5, 40, 20)}, {QStringLiteral("250"), QRect(60, 5, 40, 20)},
        {QStringLiteral("500"), QRect(120, 5, 40, 20)}};
    return axis;
}

// Two rows in a 250 by 100 box. The style sheet is the caller's, since colour and font are what
// the cases vary; some callers also move or resize the list.
QListWidget* AddList(QWidget* parent, const QString& style)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("Networks"));
    list->setGeometry(10, 10, 250, 100);
    // Without a frame the viewport fills the list's rectangle, unless the given style adds a
    // border or padding.
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(style);
    list->addItems({QStringLiteral("Lunetra Mobile 3G"), QStringLiteral("Emulated Operator Roaming")});
    return list;
}

// One row and two columns. The header's style and the first column's width are parameters because
// header colour and too narrow a column are the faults drawn with it.
QTableWidget* AddTable(QWidget* parent, const QString& headerStyle, int firstColumnWidth)
{
    auto* table = new QTableWidget(1, 2, parent);
    table->setObjectName(QStringLiteral("Messages"));
    table->setGeometry(10, 10, 300, 100);
    table->setStyleSheet(QStringLiteral("QTableWidget { background: white; color: black; font: 13px; }"));
    // The header is a widget of its own and gets its own sheet, so its colour can be made faint
    // while the cells stay black on white.
    table->horizontalHeader()->setStyleSheet(headerStyle);
    table->setHorizontalHeaderLabels({QStringLiteral("Received"), QStringLiteral("Text")});
    // Hides the row numbers, which would otherwise take width from the columns and add a text of
    // their own to the picture.
    table->verticalHeader()->hide();
    table->horizontalHeader()->resizeSection(0, firstColumnWidth);
    // The table owns its items. Putting another item into the same cell deletes this one, which
    // several tests below rely on when they replace a text.
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("12:30")));
    table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Hello")));
    return table;
}

// Holds one short line. Two things keep its letters off the edge, the style's padding and the
// document's own margin, and a case that wants them to touch must remove both.
QPlainTextEdit* AddTextEdit(QWidget* parent, const QString& style)
{
    auto* edit = new QPlainTextEdit(QStringLiteral("Your balance is 12.50"), parent);
    edit->setObjectName(QStringLiteral("Text"));
    edit->setGeometry(10, 10, 250, 80);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setStyleSheet(style);
    return edit;
}

// A round badge of the skin's dark blue, as the technology badges are drawn.
QLabel* AddBadge(QWidget* parent)
{
    auto* badge = new QLabel(parent);
    badge->setObjectName(QStringLiteral("Badge"));
    badge->setGeometry(20, 20, 30, 30);
    // A new QPixmap has undefined contents, so it is filled with transparency first; only the disc
    // is then opaque and the corners let the panel through.
    QPixmap picture(30, 30);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 79, 114));
    painter.drawEllipse(QRect(0, 0, 29, 29));
    // The painter must let go of the pixmap before it is handed to the label.
    painter.end();
    badge->setPixmap(picture);
    return badge;
}

// Signal bars as a widget of its own paints them, on nothing; the bars above the signal's level
// are pale (a quarter of full strength).
class BarsWidget : public QWidget
{
public:
    using QWidget::QWidget;
    // Its alpha counts too: AddBars lowers it to get pale bars.
    QColor colour = QColor(0, 79, 114);

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Bar n stands at x = 8n, is 6 px wide and 6(n + 1) px high, measured up from the bottom.
        // In a widget 24 px high, bar 0 covers y 18 to 24 and bar 3 the full height at x 24 to 30.
        // All four use the one colour.
        for (int bar = 0; bar < 4; ++bar)
            painter.fillRect(QRect(bar * 8, height() - 6 * (bar + 1), 6, 6 * (bar + 1)), colour);
    }
};

// An alpha of 255 gives full strength and 64 about a quarter. The bars lie at x 20 to 52 and y 20
// to 44, the place AddCover is laid over, unless the caller moves them.
QWidget* AddBars(QWidget* parent, int alpha = 255)
{
    auto* bars = new BarsWidget(parent);
    bars->setObjectName(QStringLiteral("Bars"));
    bars->setGeometry(20, 20, 32, 24);
    bars->colour.setAlpha(alpha);
    return bars;
}

// A flat panel of the skin's blue laid over the right half of what lies at 20..52, 20..44.
QWidget* AddCover(QWidget* parent)
{
    // A later sibling is stacked above earlier ones, so this must be called after the widget it is
    // to cover has been added.
    auto* cover = new QWidget(parent);
    cover->setObjectName(QStringLiteral("Cover"));
    // Starts at x = 36, halfway between 20 and 52, so 16 of 32 px are hidden. It spans y 0 to 60,
    // so the covered part is hidden over its full height.
    cover->setGeometry(36, 0, 100, 60);
    cover->setAttribute(Qt::WA_StyledBackground);
    cover->setStyleSheet(QStringLiteral("background: rgb(0, 173, 239);"));
    return cover;
}

// Twelve numbered lines, far more than the boxes it is put in can show, so the editor must scroll.
QString LongAnswer()
{
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("Line %1 of your balance answer").arg(i);
    return lines.join(QLatin1Char('\n'));
}

}

using LayoutCheckTest = GuiTest;

// Fixes the ratio at its ends and its symmetry. White on black is (1 + 0.05) / (0 + 0.05) = 21, a
// colour on itself is 1, and swapping the two colours must not change the result.
TEST_F(LayoutCheckTest, ContrastRatiosAreThePerceivedOnes)
{
    EXPECT_NEAR(21.0, ContrastRatio(0xFFFFFF, 0x000000), 0.01);
    EXPECT_NEAR(1.0, ContrastRatio(0x00ADEF, 0x00ADEF), 0.01);
    // Grey on the skin's flat blue, as it was drawn.
    EXPECT_NEAR(2.8, ContrastRatio(0x585858, 0x00ADEF), 0.05);
    EXPECT_NEAR(ContrastRatio(0x585858, 0x00ADEF), ContrastRatio(0x00ADEF, 0x585858), 1e-9);
}

// One sound example each of labels, a field, an animation and a drop-down list. The report must be
// empty, so a false alarm of whatever kind fails the test.
TEST_F(LayoutCheckTest, ASoundPanelHasNoFault)
{
    auto panel = Panel();
    AddLabel(panel.get(), "Caption", QStringLiteral("Network name:"), QRect(10, 10, 150, 24));
    AddLabel(panel.get(), "Other", QStringLiteral("Network mode:"), QRect(10, 40, 150, 24));
    auto* edit = new QLineEdit(QStringLiteral("1234"), panel.get());
    edit->setGeometry(170, 10, 100, 26);
    // This edge grey has about 4.5:1 against white, which is enough to tell the field from the
    // panel. The faulty field further down uses rgb(181, 181, 181), about 2:1.
    edit->setStyleSheet(QStringLiteral("border: 1px solid rgb(118, 118, 118); background: white; color: black;"));
    auto* animation = new Tovik::GUI::ProgressAnimationLabel(panel.get());
    animation->setGeometry(10, 80, 30, 30);
    QPixmap frame(27, 27);
    // An opaque dark blue frame stands out on white, unlike the half-transparent white one in the
    // faulty animation case.
    frame.fill(QColor(0, 79, 114));
    animation->setPixmap(frame);
    auto* list = new QComboBox(panel.get());
    list->setGeometry(170, 80, 140, 30);
    list->setStyleSheet(QStringLiteral("QComboBox { color: black; background: white; font: 14px; "
                                       "border: 1px solid rgb(118, 118, 118); }"));
    list->addItem(QStringLiteral("Balance"));
    EXPECT_EQ(QString(), Faults(panel.get()));
}

// The sound counterpart of the fault table that follows: the same helpers with readable colours
// and enough room, so both sides of the check's judgement are held.
TEST_F(LayoutCheckTest, SoundListsTablesEditorsPaintedTextAndPicturesHaveNoFault)
{
    auto panel = Panel();
    // Widened so that the widgets lie side by side; the table, for one, runs from 330 to 630. An
    // overlap would itself be reported.
    panel->resize(660, 260);
    AddList(panel.get(), QStringLiteral("QListWidget { background: white; color: black; font: 14px; }"))->move(10, 10);
    AddTable(panel.get(), QStringLiteral("QHeaderView::section { background: white; color: rgb(88, 88, 88); font: 13px; }"),
        100)
        ->move(330, 10);
    AddTextEdit(panel.get(), QStringLiteral("QPlainTextEdit { background: white; color: black; font: 13px; padding: 4px; "
                                            "border: 1px solid rgb(118, 118, 118); }"))
        ->move(10, 130);
    AddAxis(panel.get(), QColor(88, 88, 88))->move(330, 130);
    // The badge covers x 560 to 590 and y 180 to 210. The label added next lies within that, at
    // 563 to 587 and 185 to 205, and above it because it comes later.
    AddBadge(panel.get())->move(560, 180);
    // Text on a background picture lies wholly on it, as meant.
    AddLabel(panel.get(), "OnBadge", QStringLiteral("3G"), QRect(563, 185, 24, 20))
        ->setStyleSheet(QStringLiteral("color: white; font: 12px;"));
    EXPECT_EQ(QString(), Faults(panel.get()));

    // A menu is a window of its own, so it is checked directly and not on a panel. It is shown
    // with show() and not exec(), so control returns at once.
    QMenu menu;
    menu.setObjectName(QStringLiteral("Tray"));
    menu.setStyleSheet(QStringLiteral("QMenu { background: white; color: black; font: 13px; }"));
    menu.addAction(QStringLiteral("Connect"));
    menu.addAction(QStringLiteral("Exit"));
    EXPECT_EQ(QString(), Faults(&menu));
}

// Faults the check saw only in labels, buttons and fields at first: each drawn on its own panel in
// a widget of another kind, and the words its report must hold.
TEST_F(LayoutCheckTest, FindsFaultsInListsTablesEditorsPaintedTextAndPictures)
{
    const FaultCase cases[] = {
        {"list items faint on white",
            [](QWidget* p) {
                // rgb(230, 230, 230) is #E6E6E6, about 1.2:1 on white. The expected text stops
                // after "#E", so a slightly different measured shade still matches.
                AddList(p, QStringLiteral("QListWidget { background: white; color: rgb(230, 230, 230); font: 14px; }"));
            },
            {QStringLiteral("[contrast]"), QStringLiteral("\"Emulated Operator Roaming\" is #E"), QStringLiteral("needs 4.5:1")}},
        {"a table's header faint on white",
            [](QWidget* p) {
                // 220 is DC in hexadecimal, hence the expected "#D". The column is 100 px wide so
                // that the caption fits and contrast is what is wrong.
                AddTable(p,
                    QStringLiteral("QHeaderView::section { background: white; color: rgb(220, 220, 220); font: 13px; }"),
                    100);
            },
            {QStringLiteral("[contrast]"), QStringLiteral("\"Received\" is #D"), QStringLiteral("needs 4.5:1")}},
        {"a header caption wider than its column",
            [](QWidget* p) {
                // The colours are sound here, and the 30 px column is too narrow for "Received" at
                // 13 px.
                AddTable(p,
                    QStringLiteral("QHeaderView::section { background: white; color: black; font: 13px; }"),
                    30);
            },
            {QStringLiteral("[fit]"), QStringLiteral("\"Received\" needs")}},
        {"an editor's text faint on white",
            [](QWidget* p) {
                // The text is painted on the editor's viewport, a child that Qt names
                // qt_scrollarea_viewport, so that name is part of the expected path.
                AddTextEdit(p, QStringLiteral("QPlainTextEdit { background: white; color: rgb(200, 200, 200); font: 13px; "
                                              "border: 1px solid black; padding: 4px; }"));
            },
            {QStringLiteral("[contrast]"), QStringLiteral("Panel/Text/qt_scrollarea_viewport \"Your balance is 12.50\"")}},
        {"an editor's text on its box's edge",
            [](QWidget* p) {
                // Padding, border and document margin are all set to zero. With Qt's default
                // document margin left in place the letters would still stand clear of the edge.
                AddTextEdit(p, QStringLiteral("QPlainTextEdit { background: white; color: black; font: 13px; border: none; "
                                              "padding: 0px; }"))
                    ->document()
                    ->setDocumentMargin(0);
            },
            {QStringLiteral("[fit]"), QStringLiteral("\"Your balance is 12.50\" runs to the edge of its box Panel/Text")}},
        {"axis numbers painted faint",
            [](QWidget* p) { AddAxis(p, QColor(190, 190, 190)); },
            {QStringLiteral("[contrast]"), QStringLiteral("Panel/Axis \"250\" is #"), QStringLiteral("needs 4.5:1")}},
        {"a badge under a panel moved over it",
            [](QWidget* p) {
                AddBadge(p);
                auto* cover = new QWidget(p);
                cover->setObjectName(QStringLiteral("Cover"));
                // Covers the badge from x = 35 and down to y = 40, that is its right half and its
                // upper two thirds. Part of it stays visible, and that must still count as
                // covered.
                cover->setGeometry(35, 0, 100, 40);
                cover->setAttribute(Qt::WA_StyledBackground);
                cover->setStyleSheet(QStringLiteral("background: rgb(0, 173, 239);"));
            },
            {QStringLiteral("[cover]"), QStringLiteral("picture Panel/Badge is covered by Panel/Cover")}},
        {"20 px text at 3.5:1 is not large text",
            [](QWidget* p) {
                // This grey has about 3.5:1 on white, between the limits of 3.0 for large text and
                // 4.5 for other text. A fault is therefore reported only if 20 px counts as
                // ordinary text, and the expected "needs 4.5:1" confirms which limit was used.
                AddLabel(p, "Title", QStringLiteral("Connect"), QRect(10, 10, 200, 30))
                    ->setStyleSheet(QStringLiteral("color: rgb(138, 138, 138); font: 20px;"));
            },
            {QStringLiteral("[contrast]"), QStringLiteral("Panel/Title \"Connect\""), QStringLiteral("needs 4.5:1")}},
        {"bold 13 px text at 3.5:1 is not large text",
            [](QWidget* p) {
                // The same grey with the other way into large text: bold alone does not lower the
                // limit at 13 px.
                AddLabel(p, "Title", QStringLiteral("Connect"), QRect(10, 10, 200, 30))
                    ->setStyleSheet(QStringLiteral("color: rgb(138, 138, 138); font: bold 13px;"));
            },
            {QStringLiteral("[contrast]"), QStringLiteral("Panel/Title \"Connect\""), QStringLiteral("needs 4.5:1")}},
    };
    ExpectFaults(cases);
}

// A menu's items are actions and not child widgets, so the report can name no widget below the
// menu: the path is "Tray" and the item's text tells them apart.
TEST_F(LayoutCheckTest, FindsFaintMenuItemsThroughTheirActions)
{
    QMenu menu;
    menu.setObjectName(QStringLiteral("Tray"));
    menu.setStyleSheet(QStringLiteral("QMenu { background: white; color: rgb(235, 235, 235); font: 13px; }"));
    menu.addAction(QStringLiteral("Connect"));
    // The ampersand marks the shortcut letter and is not drawn, so the report is expected to say
    // "Exit".
    menu.addAction(QStringLiteral("E&xit"));
    const QString faults = Faults(&menu);
    EXPECT_TRUE(faults.contains(QStringLiteral("[contrast] Tray \"Connect\" is #E"))) << qPrintable(faults);
    EXPECT_TRUE(faults.contains(QStringLiteral("[contrast] Tray \"Exit\" is #E"))) << qPrintable(faults);
}

// The counterpart of the 20 px and bold 13 px cases: with the same grey, about 3.5:1, text exactly
// at either threshold must pass, so the limits are inclusive.
TEST_F(LayoutCheckTest, LargeTextStartsAt24PixelsOr19PixelsBold)
{
    for (const char* font : {"24px", "bold 19px"}) {
        auto panel = Panel();
        AddLabel(panel.get(), "Title", QStringLiteral("Connect"), QRect(10, 10, 200, 40))
            ->setStyleSheet(QStringLiteral("color: rgb(138, 138, 138); font: %1;").arg(QLatin1String(font)));
        EXPECT_EQ(QString(), Faults(panel.get())) << font;
    }
}

// Each fault drawn on its own panel, and the words its report must hold.
TEST_F(LayoutCheckTest, FindsEachKindOfFaultAndNamesTheWidgetAndItsText)
{
    // Most cases are built so that the neighbouring checks have nothing to say, for example a
    // caption that fits its own label but not its parent. The expected tag in brackets then shows
    // which check found the fault.
    const FaultCase cases[] = {
        {"a title wider than its label",
            [](QWidget* p) { AddLabel(p, "Title", QStringLiteral("Networks found"), QRect(10, 10, 60, 24)); },
            {QStringLiteral("[fit]"), QStringLiteral("Panel/Title \"Networks found\"")}},
        // The text as it is, its "%" too, and the figures in their places.
        {"a percent-encoded address wider than its label",
            [](QWidget* p) {
                // "%2F" and "%3A" begin like the place markers %2 and %3 of QString::arg. A report
                // that filled in its figures after inserting this text would replace parts of the
                // address, so the full text and the words around the figures are both expected.
                AddLabel(p, "Address", QStringLiteral("https%3A%2F%2Fmy.example"), QRect(10, 10, 60, 24));
            },
            {QStringLiteral("[fit] Panel/Address \"https%3A%2F%2Fmy.example\" needs "),
                QStringLiteral(" (at 14 px) but has 60x24")}},
        {"a text cut by its box",
            [](QWidget* p) {
                auto* box = new QWidget(p);
                box->setObjectName(QStringLiteral("Box"));
                box->setGeometry(10, 10, 80, 30);
                // The label is 200 px wide and holds its text, but its parent is 80 px wide and
                // clips it. Comparing the text with its own label alone would find nothing.
                AddLabel(box, "Tries", QStringLiteral("You have 3 tries left"), QRect(0, 0, 200, 30));
            },
            {QStringLiteral("[fit]"), QStringLiteral("\"You have 3 tries left\" is cut by the edge of Panel/Box")}},
        {"a caption edge to edge on its button",
            [](QWidget* p) {
                auto* frame = new Tovik::GUI::ButtonBase(p);
                frame->setObjectName(QStringLiteral("Save"));
                const QString text = QStringLiteral("Сохранить");
                QLabel* caption = AddLabel(frame, "Caption", text, QRect());
                // Applies the panel's style now. Before a widget is polished its metrics may be
                // those of the default font, and the width computed next would not suit the 14 px
                // text.
                caption->ensurePolished();
                // The label gets 2 px more than the text's advance and the button 2 px more than
                // the label, which starts at x = 1. The text thus fits its label but has hardly
                // any room inside the button.
                const int width = caption->fontMetrics().horizontalAdvance(text) + 2;
                frame->setGeometry(10, 10, width + 2, 30);
                caption->setGeometry(1, 0, width, 30);
            },
            {QStringLiteral("[fit]"), QStringLiteral("\"Сохранить\" runs to the edge of its button Panel/Save")}},
        {"a list's text running into its drop-down button",
            [](QWidget* p) {
                auto* list = new QComboBox(p);
                list->setObjectName(QStringLiteral("Ussd"));
                list->setStyleSheet(QStringLiteral("QComboBox { color: black; background: white; font: 18px; "
                                                   "padding: 0px 4px 0px 10px; border: 1px solid black; }\n"
                                                   "QComboBox::drop-down { subcontrol-origin: padding; "
                                                   "subcontrol-position: top right; right: 2px; width: 33px; }"));
                list->addItem(QStringLiteral("Создать USSD"));
                // Needed before measuring, so that the metrics are those of the 18 px font in the
                // sheet.
                list->ensurePolished();
                // 3 px between the letters' advance and the button.
                const int width = list->fontMetrics().horizontalAdvance(list->currentText()) + 10 + 3 + 35 + 4;
                // The width is the measured text plus the paddings of 10 and 4, the gap of 3, and
                // 35 for the button's 33 px and its 2 px offset. Built from the measured advance,
                // it gives the same gap whatever font is in use.
                list->setGeometry(10, 10, width, 37);
            },
            {QStringLiteral("[fit]"), QStringLiteral("\"Создать USSD\" runs into the drop-down button of Panel/Ussd")}},
        {"an elided text whose whole text is nowhere",
            [](QWidget* p) { AddLabel(p, "Operator", QStringLiteral("Lunetra Mob\u2026"), QRect(10, 10, 200, 24)); },
            {QStringLiteral("[fit]"), QStringLiteral("nowhere to be read")}},
        {"an elided text that would fit whole",
            [](QWidget* p) {
                // The tooltip gives the whole text, so this is not the previous case of a text
                // readable nowhere. The fault is that "Lunetra Mobile" would fit the 200 px and
                // was shortened for no reason.
                AddLabel(p, "Operator", QStringLiteral("Lunetra\u2026"), QRect(10, 10, 200, 24))
                    ->setToolTip(QStringLiteral("Lunetra Mobile"));
            },
            {QStringLiteral("[fit]"), QStringLiteral("elided although \"Lunetra Mobile\" fits")}},
        {"a text under a column drawn over it",
            [](QWidget* p) {
                AddLabel(p, "Tries", QStringLiteral("3 tries left"), QRect(200, 10, 110, 24));
                auto* column = new QWidget(p);
                column->setObjectName(QStringLiteral("Switch"));
                // Covers x 260 to 295 and the panel's full height, across a label that runs from
                // 200 to 310. It is added after the label and so lies above it.
                column->setGeometry(260, 0, 35, 140);
                column->setStyleSheet(QStringLiteral("background: rgb(0, 79, 114);"));
                column->setAttribute(Qt::WA_StyledBackground);
            },
            {QStringLiteral("[cover]"), QStringLiteral("\"3 tries left\" is covered by Panel/Switch")}},
        {"a bubble whose end runs under a button beside it, its caption clear",
            [](QWidget* p) {
                auto* bubble = new Tovik::GUI::ButtonBase(p);
                bubble->setObjectName(QStringLiteral("Bubble"));
                bubble->setGeometry(150, 10, 160, 23);
                bubble->setAttribute(Qt::WA_StyledBackground);
                bubble->setStyleSheet(QStringLiteral("background: rgb(192, 40, 40);"));
                // The caption takes x 160 to 250 of the panel, and the column added below begins
                // at 270. The bubble reaches 310, so its own end is hidden while its text is
                // clear.
                AddLabel(bubble, "Caption", QStringLiteral("Wrong PIN"), QRect(10, 0, 90, 23))
                    ->setStyleSheet(QStringLiteral("color: white; font: 13px;"));
                auto* column = new Tovik::GUI::ButtonBase(p);
                column->setObjectName(QStringLiteral("Switch"));
                column->setGeometry(270, 0, 35, 140);
                column->setAttribute(Qt::WA_StyledBackground);
                column->setStyleSheet(QStringLiteral("background: rgb(0, 79, 114);"));
            },
            {QStringLiteral("[cover]"), QStringLiteral("button Panel/Bubble \"Wrong PIN\" runs under Panel/Switch")}},
        {"a bubble cut by its view's edge, its caption clear",
            [](QWidget* p) {
                auto* view = new QWidget(p);
                view->setObjectName(QStringLiteral("View"));
                // The view ends at x = 264 and the bubble, its child, would reach 310. The caption
                // ends at 250, so the button is cut and its text is not.
                view->setGeometry(0, 0, 264, 140);
                auto* bubble = new Tovik::GUI::ButtonBase(view);
                bubble->setObjectName(QStringLiteral("Bubble"));
                bubble->setGeometry(150, 10, 160, 23);
                AddLabel(bubble, "Caption", QStringLiteral("Wrong PIN"), QRect(10, 0, 90, 23));
            },
            {QStringLiteral("[fit]"), QStringLiteral("button Panel/View/Bubble \"Wrong PIN\" is cut by the edge of Panel/View")}},
        {"a caption running into a neighbour's text",
            [](QWidget* p) {
                AddLabel(p, "Caption", QStringLiteral("Received:"), QRect(10, 10, 150, 24));
                auto* value = AddLabel(p, "Value", QStringLiteral("12 MB"), QRect(50, 10, 100, 24));
                // Aligned left, the value's letters start at x = 50, inside the word "Received:",
                // which starts at 10.
                value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                // Puts the value below the caption, so the caption is the text drawn on top and
                // the one named as running into the other.
                value->lower();
            },
            {QStringLiteral("[cover]"), QStringLiteral("\"Received:\" runs into Panel/Value")}},
        {"grey text on the flat blue",
            [](QWidget* p) {
                // Replaces the panel's whole sheet, the QLabel rule included, so the label must
                // bring its own font and colour.
                p->setStyleSheet(QStringLiteral("#Panel { background: rgb(0, 173, 239); }"));
                AddLabel(p, "Title", QStringLiteral("Enter PIN"), QRect(10, 10, 200, 30))
                    ->setStyleSheet(QStringLiteral("color: rgb(88, 88, 88); font: 14px;"));
            },
            {QStringLiteral("[contrast]"), QStringLiteral("Panel/Title \"Enter PIN\" is #5"), QStringLiteral(" on #00ADEF: 2.8:1, needs 4.5:1")}},
        {"large text is held to 3:1",
            [](QWidget* p) {
                // This grey has about 2.3:1 on white and fails even the lower limit. The expected
                // "needs 3.0:1" shows that 24 px text was held to that limit and not to 4.5.
                AddLabel(p, "Title", QStringLiteral("Connect"), QRect(10, 10, 200, 30))
                    ->setStyleSheet(QStringLiteral("color: rgb(170, 170, 170); font: 24px;"));
            },
            {QStringLiteral("[contrast]"), QStringLiteral("needs 3.0:1")}},
        {"a disabled caption faded out of reach",
            [](QWidget* p) {
                p->setStyleSheet(QStringLiteral("#Panel { background: rgb(243, 243, 243); }"));
                QLabel* caption = AddLabel(p, "Enter", QStringLiteral("Enter"), QRect(10, 10, 100, 30));
                caption->setStyleSheet(QStringLiteral("color: rgb(181, 181, 181); font: 14px;"));
                // A disabled caption is expected to be held to 3.0:1 and not to be exempt. With
                // 181 grey on 243 grey the ratio is about 1.8:1. The sheet has no separate rule
                // for the disabled state, so the colour stays as set.
                caption->setEnabled(false);
            },
            {QStringLiteral("[contrast]"), QStringLiteral("Panel/Enter \"Enter\""), QStringLiteral("needs 3.0:1")}},
        {"a field white on white with a pale edge",
            [](QWidget* p) {
                auto* edit = new QLineEdit(p);
                edit->setObjectName(QStringLiteral("Pin"));
                edit->setGeometry(10, 10, 101, 27);
                // The field is empty, so there is no text to judge and its edge is the one thing
                // that could set it apart from the white panel.
                edit->setStyleSheet(QStringLiteral("border: 1px solid rgb(181, 181, 181); background: white;"));
            },
            {QStringLiteral("[field]"), QStringLiteral("input Panel/Pin cannot be told from #FFFFFF")}},
        {"a caption shrunk below its column",
            [](QWidget* p) {
                AddLabel(p, "Mode", QStringLiteral("Network Mode:"), QRect(10, 10, 200, 24))
                    ->setStyleSheet(QStringLiteral("font: 18px;"));
                AddLabel(p, "Name", QStringLiteral("Network name:"), QRect(10, 40, 200, 24))
                    ->setStyleSheet(QStringLiteral("font: 18px;"));
                // The three captions share their left edge at x = 10. Two are 18 px, so the 11 px
                // one is the odd one out and is the one expected to be named.
                AddLabel(p, "Data", QStringLiteral("Data Received/Sent:"), QRect(10, 70, 200, 24))
                    ->setStyleSheet(QStringLiteral("font: 11px;"));
            },
            {QStringLiteral("[caption]"), QStringLiteral("Panel/Data \"Data Received/Sent:\" is drawn at 11 px among captions of 18 px")}},
        {"a caption broken over two lines",
            [](QWidget* p) {
                // The box is 60 px high, so the wrapped text fits and is not cut. What is wrong is
                // the break itself, in a caption that ends in a colon.
                auto* label = AddLabel(p, "Found", QStringLiteral("Network was found:"), QRect(10, 10, 90, 60));
                label->setWordWrap(true);
            },
            {QStringLiteral("[caption]"), QStringLiteral("\"Network was found:\" is broken over lines")}},
        {"an animation white on white",
            [](QWidget* p) {
                auto* animation = new Tovik::GUI::ProgressAnimationLabel(p);
                animation->setObjectName(QStringLiteral("Scanning"));
                animation->setGeometry(10, 10, 30, 30);
                QPixmap frame(27, 27);
                frame.fill(Qt::transparent);
                QPainter painter(&frame);
                painter.setPen(Qt::NoPen);
                // White at half strength over a white panel gives white again, so the frame has
                // non-transparent pixels and still cannot be seen.
                painter.setBrush(QColor(255, 255, 255, 128));
                painter.drawEllipse(QRect(0, 0, 26, 26));
                painter.end();
                animation->setPixmap(frame);
            },
            {QStringLiteral("[contrast]"), QStringLiteral("animation Panel/Scanning hardly shows")}},
    };
    ExpectFaults(cases);
}

// To judge a window, a check may well have to hide texts or change widgets for a moment. This test
// sets up state that such work would disturb and compares it afterwards.
TEST_F(LayoutCheckTest, LeavesTheWindowAsItFound)
{
    auto panel = Panel();
    panel->resize(600, 260);
    auto* label = AddLabel(panel.get(), "Title", QStringLiteral("Networks found"), QRect(10, 10, 60, 24));
    auto* edit = new QLineEdit(QStringLiteral("12"), panel.get());
    edit->setGeometry(10, 40, 100, 26);
    auto* list = AddList(panel.get(), QString());
    list->move(300, 10);
    // Kept as a pointer: the list must have this very delegate again after the check, not an equal
    // one.
    QAbstractItemDelegate* delegate = list->itemDelegate();
    auto* text = AddTextEdit(panel.get(), QString());
    text->move(10, 150);
    // The cursor is moved off its starting place, since at position 0 a reset cursor would go
    // unnoticed. At the end it stands at 21, the length of the text.
    text->moveCursor(QTextCursor::End);
    // Cleared so that an edit made by the check would show as a modified document, even if the
    // text itself were put back.
    text->document()->setModified(false);
    AddAxis(panel.get(), Qt::black)->move(300, 150);
    const QImage before = panel->grab().toImage();
    // The report is dropped on purpose. The 60 px label is too narrow for its text, so the check
    // has a fault to deal with, and its side effects are what matters here.
    Faults(panel.get());
    EXPECT_EQ(QStringLiteral("Networks found"), label->text());
    EXPECT_EQ(QStringLiteral("12"), edit->text());
    EXPECT_EQ(delegate, list->itemDelegate());
    EXPECT_EQ(QStringLiteral("Your balance is 12.50"), text->toPlainText());
    EXPECT_EQ(text->toPlainText().size(), text->textCursor().position());
    EXPECT_FALSE(text->document()->isModified());
    // A pixel comparison catches what the getters above do not, such as the axis numbers left
    // hidden.
    EXPECT_EQ(before, panel->grab().toImage());
}

// A menu narrower than its items cuts them, whether by the letters alone or by the check and
// shortcut columns the style adds; a menu that sized itself holds them whole.
TEST_F(LayoutCheckTest, FindsMenuItemsTheirMenuCuts)
{
    const QString style = QStringLiteral("QMenu { background: white; color: black; font: 13px; }");
    {
        QMenu menu;
        menu.setObjectName(QStringLiteral("Tray"));
        menu.setStyleSheet(style);
        menu.addAction(QStringLiteral("Connect to the network"));
        menu.addAction(QStringLiteral("Exit"));
        // Set after the items are added and before the menu is shown, so it overrides the width
        // the menu would choose for them.
        menu.setFixedWidth(70);
        const QString faults = Faults(&menu);
        EXPECT_TRUE(faults.contains(QStringLiteral("[fit] Tray \"Connect to the network\" needs")))
            << qPrintable(faults);
    }
    {
        // Room for the letters and a little more, none for the check mark or the shortcut.
        QMenu menu;
        menu.setObjectName(QStringLiteral("Tray"));
        menu.setStyleSheet(style);
        QAction* led = menu.addAction(QStringLiteral("Indicator on"));
        led->setCheckable(true);
        led->setChecked(true);
        QAction* exit = menu.addAction(QStringLiteral("Exit"));
        exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Q")));
        menu.ensurePolished();
        // The letters of "Indicator on" fit with 8 px to spare, and "Exit" is shorter still. Both
        // can be reported only if the check column and the shortcut column are counted as part of
        // an item's width.
        menu.setFixedWidth(menu.fontMetrics().horizontalAdvance(led->text()) + 8);
        const QString faults = Faults(&menu);
        EXPECT_TRUE(faults.contains(QStringLiteral("[fit] Tray \"Indicator on\" needs"))) << qPrintable(faults);
        EXPECT_TRUE(faults.contains(QStringLiteral("[fit] Tray \"Exit\" needs"))) << qPrintable(faults);
    }
    {
        QMenu menu;
        menu.setObjectName(QStringLiteral("Tray"));
        menu.setStyleSheet(style);
        // The same two items without a fixed width: the menu makes room for its columns, and
        // counting them must not lead to a false alarm.
        QAction* led = menu.addAction(QStringLiteral("Indicator on"));
        led->setCheckable(true);
        menu.addAction(QStringLiteral("Exit"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Q")));
        EXPECT_EQ(QString(), Faults(&menu));
    }
}

// In a view that scrolls sideways every row and cell is judged by what is in view and against its
// own cell; what runs out of the view is scrolled, not cut.
TEST_F(LayoutCheckTest, JudgesRowsAndCellsOfViewsThatScrollSideways)
{
    // Narrows the list to 150 px and adds a row far longer than that, so a horizontal scroll bar
    // appears.
    auto wideList = [](QWidget* p) {
        QListWidget* list = AddList(p, QStringLiteral("QListWidget { background: white; color: black; font: 14px; }"));
        list->setGeometry(10, 10, 150, 100);
        list->addItem(QStringLiteral("Emulated Operator Roaming Network of the North"));
        return list;
    };
    // Two columns of 200 px in a view of 250, so the second shows about 50 px until it is
    // scrolled. The first cell's text is the caller's.
    auto wideTable = [](QWidget* p, const QString& first) {
        QTableWidget* table =
            AddTable(p, QStringLiteral("QHeaderView::section { background: white; color: black; font: 13px; }"), 200);
        table->setGeometry(10, 10, 250, 100);
        // Without eliding and wrapping, a text too wide for its cell is simply cut, which keeps
        // these cases apart from those about an ellipsis.
        table->setTextElideMode(Qt::ElideNone);
        table->setWordWrap(false);
        table->horizontalHeader()->resizeSection(1, 200);
        table->setItem(0, 0, new QTableWidgetItem(first));
        table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Your balance is 12.50")));
        return table;
    };
    {
        auto panel = Panel();
        QListWidget* list = wideList(panel.get());
        QTableWidget* table = wideTable(panel.get(), QStringLiteral("12:30"));
        table->move(10, 10);
        list->move(10, 10);
        // The list and the table lie at the same place, so one is hidden while the other is
        // judged; otherwise one would cover the other. A widget hidden explicitly stays hidden
        // when its parent is shown.
        list->hide();
        EXPECT_EQ(QString(), Faults(panel.get()));
        // Makes sure the view did scroll sideways. Without a visible scroll bar the empty report
        // above would prove nothing about scrolled views.
        EXPECT_TRUE(table->horizontalScrollBar()->isVisible());
        table->hide();
        list->show();
        EXPECT_EQ(QString(), Faults(panel.get()));
        EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
    }
    // The cases capture the two helpers by reference, which holds because ExpectFaults calls them
    // before this test returns.
    const FaultCase cases[] = {
        {"a row too low for its text in a list wider than its view",
            [&](QWidget* p) { wideList(p)->item(0)->setSizeHint(QSize(320, 8)); },
            {QStringLiteral("[fit] Panel/Networks/qt_scrollarea_viewport \"Lunetra Mobile 3G\" needs")}},
        {"a cell narrower than its text, half in view",
            [&](QWidget* p) {
                // The text is longer than its 200 px cell, so it stays cut however far the view is
                // scrolled. That makes it a fault, unlike a text that is merely out of view.
                QTableWidget* table = wideTable(p, QStringLiteral("12:30"));
                table->setItem(
                    0, 1, new QTableWidgetItem(QStringLiteral("Your balance is 12.50 and your bonus is 3.00")));
            },
            {QStringLiteral(
                "[fit] Panel/Messages/qt_scrollarea_viewport \"Your balance is 12.50 and your bonus is 3.00\" needs")}},
        {"a header caption wider than its section, half in view",
            [&](QWidget* p) {
                // The same rule for the header: the caption is compared with its own 200 px
                // section, not with the part of it in view.
                wideTable(p, QStringLiteral("12:30"))
                    ->setHorizontalHeaderLabels(
                        {QStringLiteral("Received"), QStringLiteral("Text of the message as it came in")});
            },
            {QStringLiteral("[fit]"), QStringLiteral("\"Text of the message as it came in\" needs")}},
    };
    ExpectFaults(cases);
}

// A picture half under a widget beside it is hidden, whatever draws it; flat panels over each
// other, and a picture beside a panel, are not.
TEST_F(LayoutCheckTest, FindsPicturesOfEveryKindHalfUnderAWidget)
{
    {
        auto panel = Panel();
        // The bars stand at x 200 to 232, well past the cover's end at 136.
        AddBars(panel.get())->move(200, 20);
        AddCover(panel.get());
        auto* under = new QWidget(panel.get());
        under->setGeometry(0, 80, 100, 40);
        under->setAttribute(Qt::WA_StyledBackground);
        under->setStyleSheet(QStringLiteral("background: rgb(239, 239, 239);"));
        under->lower();
        // A name that ends before pale bars beside it.
        AddBars(panel.get(), 64)->move(280, 80);
        // The label ends at x = 270 and the bars begin at 280, so neither the text nor its box
        // touches them.
        AddLabel(panel.get(), "Name", QStringLiteral("Lunetra"), QRect(180, 80, 90, 24));
        EXPECT_EQ(QString(), Faults(panel.get()));
    }
    const FaultCase cases[] = {
        {"signal bars a widget paints",
            [](QWidget* p) {
                // The bars come first, then the cover, which therefore hides their right half.
                AddBars(p);
                AddCover(p);
            },
            {QStringLiteral("[cover] picture Panel/Bars is covered by Panel/Cover")}},
        {"progress dots",
            [](QWidget* p) {
                auto* dots = new Tovik::GUI::ProgressAnimationLabel(p);
                dots->setObjectName(QStringLiteral("Dots"));
                dots->setGeometry(20, 20, 32, 24);
                QPixmap frame(32, 24);
                // Fills the whole 32 by 24 label, so the picture itself, and not an empty margin,
                // lies under the cover.
                frame.fill(QColor(0, 79, 114));
                dots->setPixmap(frame);
                AddCover(p);
            },
            {QStringLiteral("[cover] picture Panel/Dots is covered by Panel/Cover")}},
        {"pale bars half under a button",
            [](QWidget* p) {
                AddBars(p, 64);
                auto* button = new QPushButton(QStringLiteral("Scan"), p);
                button->setObjectName(QStringLiteral("Scan"));
                // Spans x 36 to 116 and y 10 to 50, hiding the right half of the bars over their
                // full height. At a quarter of full strength the bars must still be recognised as
                // a picture.
                button->setGeometry(36, 10, 80, 40);
            },
            {QStringLiteral("[cover] picture Panel/Bars is covered by Panel/Scan")}},
        {"a name running over pale bars",
            [](QWidget* p) {
                // The bars are moved to x 120 to 152, under a name that starts at 10 and runs past
                // them. A label has no background here, so the letters alone do the covering.
                AddBars(p, 64)->move(120, 20);
                AddLabel(p, "Name", QStringLiteral("Lunetra Mobile Partner"), QRect(10, 20, 200, 24));
            },
            {QStringLiteral("[cover] picture Panel/Bars is covered by Panel/Name")}},
        {"a button's icon",
            [](QWidget* p) {
                auto* button = new QPushButton(p);
                button->setObjectName(QStringLiteral("Refresh"));
                button->setGeometry(20, 20, 32, 24);
                // A flat button without a caption draws no frame at rest, so the icon is all there
                // is to see. Centred, its 16 px lie at about x 28 to 44, and the cover hides them
                // from 36 on.
                button->setFlat(true);
                QPixmap icon(16, 16);
                icon.fill(QColor(0, 79, 114));
                button->setIcon(QIcon(icon));
                AddCover(p);
            },
            {QStringLiteral("[cover] picture Panel/Refresh is covered by Panel/Cover")}},
    };
    ExpectFaults(cases);
}

// A Russian window shows the catalogue's texts in Russian, with Latin letters only for the names,
// units and codes that stay Latin, and an English window shows no Russian word; what the window
// shows as it came (an operator's or a network's name) is held to neither. A window of no known
// language is not held to one.
TEST_F(LayoutCheckTest, HoldsEachWindowToItsLanguage)
{
    // A named object, so it lasts until the end of the test; the replacements and the lookups
    // below are made while it stands.
    RussianTexts russian;
    // Mixes Russian with Latin parts that are to be accepted in a Russian window. In the English
    // report "PIN-код" is expected as one word, hyphen included, and "4G+" and "Wi-Fi" are not
    // listed.
    RussianTexts::ReplaceText(QStringLiteral("MainMenu_Open"), "Включить PIN-код на Wi-Fi, только 4G+");
    // An English word put into the Russian texts, and a key they leave English.
    RussianTexts::ReplaceText(QStringLiteral("Notices_Wait"), "Пожалуйста, wait");
    auto text = [](const char* key) {
        return Tovik::Localization::LocalizationManagerBase::LookupValue(QLatin1String(key));
    };
    // Texts the window shows as data, one Latin and one Russian, so that the exemption is tried in
    // both windows. It too is a named object, kept alive across all the checks below.
    const ShownAsData names({QStringLiteral("Lunetra Mobile Partner"), QString::fromUtf8("Домашняя сеть")});
    auto panel = Panel();
    panel->resize(320, 385);
    AddLabel(panel.get(), "Open", text("MainMenu_Open"), QRect(10, 10, 300, 20));
    AddLabel(panel.get(), "Connect", text("MainMenu_Connect"), QRect(10, 35, 300, 20));
    AddLabel(panel.get(), "Wait", text("Notices_Wait"), QRect(10, 60, 300, 20));
    AddLabel(panel.get(), "Exit", text("MainMenu_Exit"), QRect(10, 85, 300, 20));
    // English texts the Russian catalogue replaces, written into the window or put together by code.
    AddLabel(panel.get(), "Written", QStringLiteral("Connect"), QRect(10, 110, 140, 20));
    AddLabel(panel.get(), "Made", QStringLiteral("Please, wait..."), QRect(160, 110, 150, 20));
    AddLabel(panel.get(), "Operator", QStringLiteral("Lunetra Mobile Partner"), QRect(10, 135, 300, 20));
    // English texts in no catalogue, written into the code: prose, and words in Title Case; a
    // network's name stays data.
    AddLabel(panel.get(), "Stopped", QStringLiteral("The service is not running"), QRect(10, 255, 300, 20));
    // Expected in neither report, though it is not among the names given above.
    AddLabel(panel.get(), "Network", QStringLiteral("Home_WiFi"), QRect(10, 280, 300, 20));
    AddLabel(panel.get(), "Titled", QString::fromUtf8("Сеть: Roaming Partner, IMEI"), QRect(10, 305, 300, 20));
    // Russian written into the code, and a Russian network's name.
    AddLabel(panel.get(), "Hard", QString::fromUtf8("Сеть не найдена"), QRect(10, 355, 150, 20));
    AddLabel(panel.get(), "Home", QString::fromUtf8("Домашняя сеть"), QRect(160, 355, 150, 20));
    // Its rows are English names and are in neither of the expected reports.
    AddList(panel.get(), QStringLiteral("QListWidget { background: white; color: black; font: 14px; }"))
        ->setGeometry(10, 160, 300, 90);
    panel->show();
    // The whole list is compared, so order and wording count and a fault of another kind would
    // fail it too. The faults come in the order the labels were added. A text with some Russian is
    // reported with its English words, and one with none as being "without a Russian word"; IMEI
    // is accepted as a code.
    EXPECT_EQ(
        QStringList({QStringLiteral("[language] Panel/Wait \"Пожалуйста, wait\" is shown in a Russian window "
                                    "with the English \"wait\""),
            QStringLiteral("[language] Panel/Exit \"Exit\" is shown in a Russian window with the English \"Exit\""),
            QStringLiteral(
                "[language] Panel/Written \"Connect\" is shown in a Russian window with the English \"Connect\""),
            QStringLiteral("[language] Panel/Made \"Please, wait...\" is shown in a Russian window with the English "
                           "\"Please\", \"wait\""),
            QStringLiteral("[language] Panel/Stopped \"The service is not running\" is shown in a Russian window "
                           "without a Russian word"),
            QStringLiteral("[language] Panel/Titled \"Сеть: Roaming Partner, IMEI\" is shown in a Russian window "
                           "with the English \"Roaming\", \"Partner\"")}),
        FindLayoutFaults(panel.get(), ShownLanguage::Russian));
    // The same panel, unchanged, judged as an English window. "Exit" and "Connect" are now right,
    // the mixed texts are reported with their Russian words, and the Russian network name is
    // exempt as data.
    EXPECT_EQ(QStringList({QStringLiteral("[language] Panel/Open \"Включить PIN-код на Wi-Fi, только 4G+\" is shown "
                                          "in an English window with the Russian \"Включить\", \"PIN-код\", \"на\", "
                                          "\"только\""),
                  QStringLiteral("[language] Panel/Connect \"Подключить\" is shown in an English window with the "
                                 "Russian \"Подключить\""),
                  QStringLiteral("[language] Panel/Wait \"Пожалуйста, wait\" is shown in an English window with the "
                                 "Russian \"Пожалуйста\""),
                  QStringLiteral("[language] Panel/Titled \"Сеть: Roaming Partner, IMEI\" is shown in an English "
                                 "window with the Russian \"Сеть\""),
                  QStringLiteral("[language] Panel/Hard \"Сеть не найдена\" is shown in an English window with the "
                                 "Russian \"Сеть\", \"не\", \"найдена\"")}),
        FindLayoutFaults(panel.get(), ShownLanguage::English));
    // With no language given, none of these texts is a fault, so the panel is otherwise sound too.
    EXPECT_EQ(QStringList(), FindLayoutFaults(panel.get()));
}

// A long answer scrolls: its last line, shown in part, is cut by scrolling and not by the box,
// while the lines wholly in view still keep clear of its edges.
TEST_F(LayoutCheckTest, LinesAnEditorScrollsOutOfViewAreNoFault)
{
    const QString padded = QStringLiteral("background: white; color: black; font: 13px; padding: 4px; "
                                          "border: 1px solid rgb(118, 118, 118);");
    const QString tight = QStringLiteral("background: white; color: black; font: 13px; padding: 0px; border: none;");
    // Both editor classes are tried, each at its top and near its end, because they lay out and
    // scroll their text differently.
    for (const bool rich : {false, true}) {
        for (const bool toEnd : {false, true}) {
            auto panel = Panel();
            // The two editors share this base class, which is enough for the name, the geometry
            // and the scroll bar.
            QAbstractScrollArea* edit = nullptr;
            if (rich) {
                auto* text = new QTextEdit(panel.get());
                text->setPlainText(LongAnswer());
                text->setReadOnly(true);
                text->setStyleSheet(QStringLiteral("QTextEdit { %1 }").arg(padded));
                edit = text;
            } else {
                auto* text = new QPlainTextEdit(LongAnswer(), panel.get());
                text->setReadOnly(true);
                text->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(padded));
                edit = text;
            }
            edit->setObjectName(QStringLiteral("Answer"));
            // Four lines and a half in view.
            edit->setGeometry(10, 10, 280, 4 * 17 + 25);
            panel->show();
            QScrollBar* scroll = edit->verticalScrollBar();
            // If the text did not overflow there would be no partly shown line to judge. The range
            // is read after show(), when the layout is known.
            ASSERT_GT(scroll->maximum(), 0);
            // The bar counts pixels in QTextEdit and lines in QPlainTextEdit, so this is 7 px
            // before the end in one and 7 lines in the other. A negative value would be clamped to
            // 0.
            scroll->setValue(toEnd ? scroll->maximum() - 7 : 0);
            EXPECT_EQ(QString(), Faults(panel.get()))
                << (rich ? "rich" : "plain") << (toEnd ? " near its end" : " at its top");
        }
    }
    const FaultCase cases[] = {
        {"a scrolled answer with its letters on the box's left edge",
            [&](QWidget* p) {
                auto* text = new QPlainTextEdit(LongAnswer(), p);
                text->setObjectName(QStringLiteral("Answer"));
                text->setReadOnly(true);
                text->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(tight));
                // With the margin and the padding both gone, the lines wholly in view touch the
                // left edge. Being scrollable must not excuse that.
                text->document()->setDocumentMargin(0);
                text->setGeometry(10, 10, 280, 4 * 17 + 25);
            },
            {QStringLiteral("[fit]"), QStringLiteral("runs to the edge of its box Panel/Answer")}},
    };
    ExpectFaults(cases);
}

// A table cuts a date too wide for its column with "…": a person reads the whole where the view
// shows it as a tooltip at the cell, from the model or from the view itself.
TEST_F(LayoutCheckTest, CellsCutWithAnEllipsisShowTheirWholeTextOnDemand)
{
    const QString date = QStringLiteral("01.01.2026");
    // Puts the date into a 45 px column, too narrow for it at 13 px. The table's default elide
    // mode is left on, so the cell ends in an ellipsis.
    auto narrowDate = [&date](QWidget* p) {
        QTableWidget* table =
            AddTable(p, QStringLiteral("QHeaderView::section { background: white; color: black; font: 13px; }"), 45);
        // "Received" would not fit 45 px and would add a header fault; "Date" is short enough to
        // leave the cell as the one thing cut.
        table->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Text")});
        table->setItem(0, 0, new QTableWidgetItem(date));
        return table;
    };
    const FaultCase cases[] = {
        {"a cut date with no tooltip", [&](QWidget* p) { narrowDate(p); },
            {QStringLiteral("[fit] Panel/Messages/qt_scrollarea_viewport \"01.01.2026\" is cut with \"\u2026\" and its "
                            "view gives no tooltip with the whole text")}},
    };
    ExpectFaults(cases);
    {
        auto panel = Panel();
        narrowDate(panel.get())->item(0, 0)->setToolTip(date);
        // A single cut cell with a full tooltip is accepted, even though it is the whole of its
        // column. The rule about columns tested below must not apply to it.
        EXPECT_EQ(QString(), Faults(panel.get()));
        // Finding out what tooltip a view gives must not leave one on the screen.
        EXPECT_FALSE(QToolTip::isVisible());
    }
    {
        // A tooltip that says something else is not the whole text.
        auto panel = Panel();
        narrowDate(panel.get())->item(0, 0)->setToolTip(QStringLiteral("Received"));
        EXPECT_TRUE(Faults(panel.get()).contains(QStringLiteral("\"01.01.2026\" is cut with")));
    }
    // A column that cuts every one of its dates is too narrow, tooltips or not; one that cuts some
    // and shows others whole is not.
    const struct
    {
        const char* name;
        QStringList dates;
        // Whether the column as a whole is to be reported.
        bool fault;
    } columns[] = {{"every date cut", {date, QStringLiteral("02.01.2026"), QStringLiteral("03.01.2026")}, true},
        {"one date of three fits", {date, QStringLiteral("1.1"), QStringLiteral("03.01.2026")}, false}};
    for (const auto& c : columns) {
        SCOPED_TRACE(c.name);
        auto panel = Panel();
        QTableWidget* table = narrowDate(panel.get());
        // The rows must exist before items are put into them, and the table starts with one.
        table->setRowCount(int(c.dates.size()));
        for (int row = 0; row < c.dates.size(); ++row) {
            table->setItem(row, 0, new QTableWidgetItem(c.dates[row]));
            // Every cell gets its full text as a tooltip, so no cell is at fault by itself and
            // only the rule about the column can be at work.
            table->item(row, 0)->setToolTip(c.dates[row]);
        }
        const QString faults = Faults(panel.get());
        // With three long dates all 3 cells are cut and the column is named. With "1.1" in the
        // middle one cell shows whole, 2 of 3 are cut, and that is accepted.
        EXPECT_EQ(faults.contains(QStringLiteral("[fit] column 0 \"Date\" of Panel/Messages cuts every one of its 3 cells")),
            c.fault)
            << qPrintable(faults);
        EXPECT_FALSE(faults.contains(QStringLiteral("is cut with"))) << qPrintable(faults);
    }
}

// A long balance answer, scrolled to each of its places: the check judges what is shown there,
// and leaves the answer where it was, its picture as it was.
TEST_F(LayoutCheckTest, AScrolledLongAnswerIsJudgedWhereItIsAndLeftThere)
{
    QStringList lines;
    // Every fifth line is too long for the box and wraps, the others are short, such as "3.
    // Balance 21.50". Wrapped and plain lines thus pass the top and bottom edges in turn as the
    // text is scrolled.
    for (int i = 1; i <= 41; ++i)
        lines << (i % 5 == 0 ? QStringLiteral("%1. Tariff Partner Plus: 300 minutes, 5 GB and 100 messages a month, "
                                              "renewed on the first day")
                                   .arg(i)
                             : QStringLiteral("%1. Balance %2.50").arg(i).arg(i * 7));
    auto panel = Panel();
    panel->resize(320, 160);
    auto* answer = new QPlainTextEdit(lines.join(QLatin1Char('\n')), panel.get());
    answer->setObjectName(QStringLiteral("Answer"));
    answer->setReadOnly(true);
    answer->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; font: 13px; "
                                         "padding: 4px; border: 1px solid rgb(118, 118, 118); }"));
    answer->setGeometry(10, 10, 280, 130);
    panel->show();
    QScrollBar* scroll = answer->verticalScrollBar();
    // Ensures there are enough scroll positions for the loop to mean something.
    ASSERT_GT(scroll->maximum(), 30);
    for (int value = 0; value <= scroll->maximum(); ++value) {
        scroll->setValue(value);
        // The editor lays out the lines it comes to as it paints them, and sizes its scroll bar's
        // handle to them once the events are handled.
        panel->grab();
        QCoreApplication::processEvents();
        // The reference picture is taken after the layout has settled. Taken earlier, it could
        // differ from the later one through the editor's own work and not the check's.
        const QImage before = panel->grab().toImage();
        EXPECT_EQ(QStringList(), FindLayoutFaults(panel.get())) << "scrolled to " << value;
        // The check may move the view while it works, but must bring it back to this position.
        EXPECT_EQ(value, scroll->value());
        EXPECT_EQ(before, panel->grab().toImage()) << "scrolled to " << value;
    }
}

namespace {

// A message handler is a plain function pointer and cannot capture, so the messages go into this
// function's static list. It outlives a test and must be cleared before use.
QStringList& QtWarnings()
{
    static QStringList warnings;
    return warnings;
}

// Keeps messages of every type, not warnings alone, and does not pass them on, so nothing is
// printed while it is installed.
void KeepQtWarning(QtMsgType, const QMessageLogContext&, const QString& message) { QtWarnings().append(message); }

}

// A name cut short of pale signal bars on its line is cut as it must be: its whole text would run
// onto them. Its text reaches over the bars' corner where only the short first bar stands, below
// the letters; the bars end well before the panel's edge, and the scan stays inside their picture.
TEST_F(LayoutCheckTest, AnElidedNameIsJudgedAgainstPaleBarsOnItsLine)
{
    auto panel = Panel();
    QLabel* name = AddLabel(panel.get(), "Name", QStringLiteral("Lunetra Mob\u2026"), QRect(10, 10, 200, 16));
    name->setToolTip(QStringLiteral("Lunetra Mobile Partner"));
    name->ensurePolished();
    // Measured from the text as drawn, ellipsis included, so the bars can be placed right at its
    // end whatever the font.
    const int text = name->fontMetrics().horizontalAdvance(name->text());
    QWidget* bars = AddBars(panel.get(), 64);
    // The bars begin 2 px before the text ends. The first bar stands at y 28 to 34, while the
    // label ends at 26, so the short text does not touch it.
    bars->move(10 + text - 2, 10);
    bars->lower();
    // Checks the setup: the whole name must reach beyond the second bar's left edge, 8 px into the
    // bars. That bar rises to y = 22, into the label's height, so the full text would run onto it
    // and the ellipsis is justified.
    ASSERT_GT(name->fontMetrics().horizontalAdvance(name->toolTip()), bars->x() + 8 - name->x());
    QtWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepQtWarning);
    const QString faults = Faults(panel.get());
    // The previous handler is put back before anything is compared, so messages from then on go
    // where they went before.
    qInstallMessageHandler(previous);
    EXPECT_EQ(QString(), faults);
    // Qt reports an out-of-range pixel read with a message naming QImage::pixel. Filtering for it
    // ignores unrelated messages and shows that the check read inside its picture.
    EXPECT_EQ(QStringList(), QtWarnings().filter(QStringLiteral("QImage::pixel")));
}
