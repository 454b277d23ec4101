#include "GuiTest.h"
#include "LayoutCheck.h"

#include "GUI/ButtonBase.h"
#include "GUI/ProgressAnimationLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <functional>
#include <memory>

namespace {

// A white panel of the size of a main window's view area, shown, with what each case puts on it.
std::unique_ptr<QWidget> Panel()
{
    auto panel = std::make_unique<QWidget>();
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setStyleSheet(QStringLiteral("#Panel { background: white; } QLabel { color: black; font: 14px; }"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->resize(320, 140);
    return panel;
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

QString Faults(QWidget* window)
{
    window->show();
    return FindLayoutFaults(window).join(QLatin1Char('\n'));
}

}

using LayoutCheckTest = GuiTest;

TEST_F(LayoutCheckTest, ContrastRatiosAreThePerceivedOnes)
{
    EXPECT_NEAR(21.0, ContrastRatio(0xFFFFFF, 0x000000), 0.01);
    EXPECT_NEAR(1.0, ContrastRatio(0x00ADEF, 0x00ADEF), 0.01);
    // Grey on the skin's flat blue, as it was drawn.
    EXPECT_NEAR(2.8, ContrastRatio(0x585858, 0x00ADEF), 0.05);
    EXPECT_NEAR(ContrastRatio(0x585858, 0x00ADEF), ContrastRatio(0x00ADEF, 0x585858), 1e-9);
}

TEST_F(LayoutCheckTest, ASoundPanelHasNoFault)
{
    auto panel = Panel();
    AddLabel(panel.get(), "Caption", QStringLiteral("Network name:"), QRect(10, 10, 150, 24));
    AddLabel(panel.get(), "Other", QStringLiteral("Network mode:"), QRect(10, 40, 150, 24));
    auto* edit = new QLineEdit(QStringLiteral("1234"), panel.get());
    edit->setGeometry(170, 10, 100, 26);
    edit->setStyleSheet(QStringLiteral("border: 1px solid rgb(118, 118, 118); background: white; color: black;"));
    auto* animation = new Tovik::GUI::ProgressAnimationLabel(panel.get());
    animation->setGeometry(10, 80, 30, 30);
    QPixmap frame(27, 27);
    frame.fill(QColor(0, 79, 114));
    animation->setPixmap(frame);
    EXPECT_EQ(QString(), Faults(panel.get()));
}

// Each fault drawn on its own panel, and the words its report must hold.
TEST_F(LayoutCheckTest, FindsEachKindOfFaultAndNamesTheWidgetAndItsText)
{
    const struct
    {
        const char* name;
        std::function<void(QWidget*)> draw;
        QStringList expected;
    } cases[] = {
        {"a title wider than its label",
            [](QWidget* p) { AddLabel(p, "Title", QStringLiteral("Networks found"), QRect(10, 10, 60, 24)); },
            {QStringLiteral("[fit]"), QStringLiteral("Panel/Title \"Networks found\"")}},
        {"a text cut by its box",
            [](QWidget* p) {
                auto* box = new QWidget(p);
                box->setObjectName(QStringLiteral("Box"));
                box->setGeometry(10, 10, 80, 30);
                AddLabel(box, "Tries", QStringLiteral("You have 3 tries left"), QRect(0, 0, 200, 30));
            },
            {QStringLiteral("[fit]"), QStringLiteral("\"You have 3 tries left\" is cut by the edge of Panel/Box")}},
        {"a caption edge to edge on its button",
            [](QWidget* p) {
                auto* frame = new Tovik::GUI::ButtonBase(p);
                frame->setObjectName(QStringLiteral("Save"));
                const QString text = QStringLiteral("Сохранить");
                QLabel* caption = AddLabel(frame, "Caption", text, QRect());
                caption->ensurePolished();
                const int width = caption->fontMetrics().horizontalAdvance(text) + 2;
                frame->setGeometry(10, 10, width + 2, 30);
                caption->setGeometry(1, 0, width, 30);
            },
            {QStringLiteral("[fit]"), QStringLiteral("\"Сохранить\" runs to the edge of its button Panel/Save")}},
        {"an elided text whose whole text is nowhere",
            [](QWidget* p) { AddLabel(p, "Operator", QStringLiteral("Lunetra Mob\u2026"), QRect(10, 10, 200, 24)); },
            {QStringLiteral("[fit]"), QStringLiteral("nowhere to be read")}},
        {"an elided text that would fit whole",
            [](QWidget* p) {
                AddLabel(p, "Operator", QStringLiteral("Lunetra\u2026"), QRect(10, 10, 200, 24))
                    ->setToolTip(QStringLiteral("Lunetra Mobile"));
            },
            {QStringLiteral("[fit]"), QStringLiteral("elided although \"Lunetra Mobile\" fits")}},
        {"a text under a column drawn over it",
            [](QWidget* p) {
                AddLabel(p, "Tries", QStringLiteral("3 tries left"), QRect(200, 10, 110, 24));
                auto* column = new QWidget(p);
                column->setObjectName(QStringLiteral("Switch"));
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
                value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                value->lower();
            },
            {QStringLiteral("[cover]"), QStringLiteral("\"Received:\" runs into Panel/Value")}},
        {"grey text on the flat blue",
            [](QWidget* p) {
                p->setStyleSheet(QStringLiteral("#Panel { background: rgb(0, 173, 239); }"));
                AddLabel(p, "Title", QStringLiteral("Enter PIN"), QRect(10, 10, 200, 30))
                    ->setStyleSheet(QStringLiteral("color: rgb(88, 88, 88); font: 14px;"));
            },
            {QStringLiteral("[contrast]"), QStringLiteral("Panel/Title \"Enter PIN\" is #5"), QStringLiteral(" on #00ADEF: 2.8:1, needs 4.5:1")}},
        {"large text is held to 3:1",
            [](QWidget* p) {
                AddLabel(p, "Title", QStringLiteral("Connect"), QRect(10, 10, 200, 30))
                    ->setStyleSheet(QStringLiteral("color: rgb(170, 170, 170); font: 20px;"));
            },
            {QStringLiteral("[contrast]"), QStringLiteral("needs 3.0:1")}},
        {"a disabled caption faded out of reach",
            [](QWidget* p) {
                p->setStyleSheet(QStringLiteral("#Panel { background: rgb(243, 243, 243); }"));
                QLabel* caption = AddLabel(p, "Enter", QStringLiteral("Enter"), QRect(10, 10, 100, 30));
                caption->setStyleSheet(QStringLiteral("color: rgb(181, 181, 181); font: 14px;"));
                caption->setEnabled(false);
            },
            {QStringLiteral("[contrast]"), QStringLiteral("Panel/Enter \"Enter\""), QStringLiteral("needs 3.0:1")}},
        {"a field white on white with a pale edge",
            [](QWidget* p) {
                auto* edit = new QLineEdit(p);
                edit->setObjectName(QStringLiteral("Pin"));
                edit->setGeometry(10, 10, 101, 27);
                edit->setStyleSheet(QStringLiteral("border: 1px solid rgb(181, 181, 181); background: white;"));
            },
            {QStringLiteral("[field]"), QStringLiteral("input Panel/Pin cannot be told from #FFFFFF")}},
        {"a caption shrunk below its column",
            [](QWidget* p) {
                AddLabel(p, "Mode", QStringLiteral("Network Mode:"), QRect(10, 10, 200, 24))
                    ->setStyleSheet(QStringLiteral("font: 18px;"));
                AddLabel(p, "Name", QStringLiteral("Network name:"), QRect(10, 40, 200, 24))
                    ->setStyleSheet(QStringLiteral("font: 18px;"));
                AddLabel(p, "Data", QStringLiteral("Data Received/Sent:"), QRect(10, 70, 200, 24))
                    ->setStyleSheet(QStringLiteral("font: 11px;"));
            },
            {QStringLiteral("[caption]"), QStringLiteral("Panel/Data \"Data Received/Sent:\" is drawn at 11 px among captions of 18 px")}},
        {"a caption broken over two lines",
            [](QWidget* p) {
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
                painter.setBrush(QColor(255, 255, 255, 128));
                painter.drawEllipse(QRect(0, 0, 26, 26));
                painter.end();
                animation->setPixmap(frame);
            },
            {QStringLiteral("[contrast]"), QStringLiteral("animation Panel/Scanning hardly shows")}},
    };
    for (const auto& c : cases) {
        auto panel = Panel();
        c.draw(panel.get());
        const QString faults = Faults(panel.get());
        for (const QString& expected : c.expected)
            EXPECT_TRUE(faults.contains(expected)) << c.name << ": expected " << qPrintable(expected) << " in:\n"
                                                   << qPrintable(faults);
    }
}

TEST_F(LayoutCheckTest, LeavesTheWindowAsItFound)
{
    auto panel = Panel();
    auto* label = AddLabel(panel.get(), "Title", QStringLiteral("Networks found"), QRect(10, 10, 60, 24));
    auto* edit = new QLineEdit(QStringLiteral("12"), panel.get());
    edit->setGeometry(10, 40, 100, 26);
    const QImage before = panel->grab().toImage();
    Faults(panel.get());
    EXPECT_EQ(QStringLiteral("Networks found"), label->text());
    EXPECT_EQ(QStringLiteral("12"), edit->text());
    EXPECT_EQ(before, panel->grab().toImage());
}
