/*
 * Sends synthetic key, focus and mouse events to single widgets and compares what they report,
 * through signal spies, a delegate or a shared log, with the expected sequence. The editor tests
 * keep the user's edits apart from changes made by code, with textModified and valueModified
 * standing for the former. Later tests cover the progress labels, the nine-part resizing of
 * pixmaps, the forwarding of mouse input under an overlay and the tab lookups. Assertions raised
 * by wrong use are collected in the fixture's asserts_.
 */
#include "FormsTest.h"

#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "GUI/Notifier.h"
#include "GUI/OverlayedWidget.h"
#include "GUI/PixmapHelper.h"
#include "GUI/ProgressAnimationLabel.h"
#include "GUI/TabWidget.h"

#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

using namespace Tovik::GUI;

namespace {

// The event is sent straight to the widget and handled before this returns, so the widget need be
// neither shown nor focused.
void FocusOut(QWidget* widget)
{
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(widget, &event);
}

// Gives the first argument of each emission in order, so comparing the lists checks count, order
// and values at once.
QStringList Texts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& arguments : spy)
        texts.append(arguments.at(0).toString());
    return texts;
}

}

// User edits report once, when finished; changes made by code never do.
TEST_F(FormsTest, LineEditReportsTheUsersFinishedEdits)
{
    using Step = std::function<void(LineEdit&)>;
    const Step type = [](LineEdit& e) { QTest::keyClicks(&e, QStringLiteral("abc")); };
    const Step enter = [](LineEdit& e) { QTest::keyClick(&e, Qt::Key_Return); };
    const Step leave = [](LineEdit& e) { FocusOut(&e); };
    const Step setByCode = [](LineEdit& e) { e.setText(QStringLiteral("code")); };
    const Step undo = [](LineEdit& e) { QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier); };
    const Step noUndo = [](LineEdit& e) { e.setUndoRedoEnabled(false); };
    struct Case
    {
        const char* name;
        QList<Step> steps;
        QStringList reported;
        QString text;
    };
    // An edit counts by having been made and not by its result: with "code" set, "abc" typed and
    // then undone, Return still reports "code". A second Return reports nothing, as the first one
    // settled the edit. With undo switched off, Ctrl+Z leaves "abc" in place.
    const Case cases[] = {
        {"typed, Return", {type, enter}, {"abc"}, "abc"},
        {"typed, Return twice", {type, enter, enter}, {"abc"}, "abc"},
        {"typed, focus lost", {type, leave}, {"abc"}, "abc"},
        {"set by code, Return and focus lost", {setByCode, enter, leave}, {}, "code"},
        {"typed, undone, Return", {setByCode, type, undo, enter}, {"code"}, "code"},
        {"undo refused", {noUndo, type, undo, enter}, {"abc"}, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineEdit edit;
        QSignalSpy modified(&edit, &LineEdit::textModified);
        for (const Step& step : c.steps)
            step(edit);
        EXPECT_EQ(c.reported, Texts(modified));
        EXPECT_EQ(c.text, edit.text());
        // Whatever the steps were, no edit may be left pending at the end.
        EXPECT_FALSE(edit.isTextModified());
    }
}

TEST_F(FormsTest, SpinBoxReportsStepsAndTypedValues)
{
    SpinBox spin;
    spin.setRange(0, 100);
    QSignalSpy modified(&spin, &SpinBox::valueModified);
    // A value set by code is not reported, but the step from 5 to 6 by the Up key is.
    spin.setValue(5);
    EXPECT_EQ(0, modified.count());
    QTest::keyClick(&spin, Qt::Key_Up);
    ASSERT_EQ(1, modified.count());
    // takeFirst() also removes the emission, so the next check counts from zero again.
    EXPECT_EQ(6, modified.takeFirst().at(0).toInt());

    auto* edit = spin.findChild<LineEdit*>();
    ASSERT_NE(nullptr, edit);
    // With the old text selected, typing replaces it: the result is 42, not digits added to the 6.
    // The value is reported once the inner edit loses focus.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("42"));
    FocusOut(edit);
    ASSERT_EQ(1, modified.count());
    EXPECT_EQ(42, modified.takeFirst().at(0).toInt());
}

TEST_F(FormsTest, ComboBoxReportsPickedEntriesUnlessAnEditIsPending)
{
    ComboBox combo;
    combo.setEditable(true);
    // Replaces the plain editor made by setEditable(). It has to be in place before the spy
    // connects, since connecting to textModified without it raises an assertion, as the end of
    // this test shows.
    combo.setLineEdit(new LineEdit(&combo));
    combo.addItems({QStringLiteral("internet"), QStringLiteral("wap"), QStringLiteral("mms")});
    QSignalSpy modified(&combo, &ComboBox::textModified);
    EXPECT_TRUE(asserts_.IsEmpty());

    // Index 2 is set by code and stays unreported; Up then picks index 1, so "wap" is the only
    // entry.
    combo.setCurrentIndex(2);
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(QStringList{QStringLiteral("wap")}, Texts(modified));

    modified.clear();
    // The typed letter leaves an edit pending. While it is, moving up to "internet" reports
    // nothing, and Return then reports the text once.
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("x"));
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(QStringList(), Texts(modified));
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    // Lets the event loop deliver what Return may have posted before the reports are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(QStringList{QStringLiteral("internet")}, Texts(modified));
    modified.clear();
    // Return has settled the edit, so picked entries are reported at once again.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(QStringList{QStringLiteral("wap")}, Texts(modified));

    // The signal is meant for an editable box with a LineEdit.
    ComboBox plain;
    QSignalSpy misuse(&plain, &ComboBox::textModified);
    EXPECT_EQ(1, asserts_.Take().size());
}

TEST_F(FormsTest, ProgressLabelsCycle)
{
    ProgressLabel dots;
    dots.reset();
    QStringList shown;
    for (int i = 0; i < 5; ++i) {
        dots.incrementProgress();
        shown.append(dots.text());
    }
    // The label has four states, the empty one included, so the fifth step is back at one dot.
    EXPECT_EQ((QStringList{".", "..", "...", "", "."}), shown);

    std::vector<QPixmap> frames;
    // The red part is 0, 100 and 200, so each frame can be told from the others.
    for (int i = 0; i < 3; ++i)
        frames.push_back(FramedPixmap(QSize(4, 4), QColor(i * 100, 0, 0), Qt::black));
    struct Frames
    {
        std::vector<QPixmap>* frames;
        QList<int> asked;
        // Notes each request and returns a reference into the vector, which has to outlive the
        // label's use of it.
        const QPixmap& Get(int index)
        {
            asked.append(index);
            return (*frames)[static_cast<size_t>(index)];
        }
    } source{&frames, {}};
    ProgressAnimationLabel animation;
    animation.init(ProgressAnimationLabel::GetPixmapDelegate(&source, &Frames::Get), 3);
    // init() asks for frame 0 by itself and the four steps ask for 1, 2, 0 and 1, which makes five
    // requests and leaves frame 1 showing.
    for (int i = 0; i < 4; ++i)
        animation.incrementProgress();
    EXPECT_EQ((QList<int>{0, 1, 2, 0, 1}), source.asked);
    EXPECT_EQ(frames[1].toImage(), animation.pixmap(Qt::ReturnByValue).toImage());

    // Without frames nothing is asked for and the index stays at 0.
    source.asked.clear();
    animation.init(ProgressAnimationLabel::GetPixmapDelegate(&source, &Frames::Get), 0);
    animation.incrementProgress();
    EXPECT_EQ(QList<int>(), source.asked);
    EXPECT_EQ(0, animation.frameIndex());
}

TEST_F(FormsTest, ProgressAnimationWithoutFrameSourceReportsAndShowsNothing)
{
    ProgressAnimationLabel animation;
    animation.reset();
    animation.incrementProgress();
    // One assertion from reset() and one from incrementProgress().
    EXPECT_EQ(2, asserts_.Count(QStringLiteral("!getPixmapDelegate_")));
    asserts_.Take();
    EXPECT_TRUE(animation.pixmap(Qt::ReturnByValue).isNull());
}

// A 30 × 30 source whose 10-pixel border and centre each have their own colours, and a single
// marked pixel at the centre's top-left, which tiling repeats and stretching enlarges.
TEST_F(FormsTest, NinePartResizeKeepsCornersAndStretchesOrRepeatsTheRest)
{
    QImage source(30, 30, QImage::Format_ARGB32);
    source.fill(qRgb(0, 0, 200));
    for (int y = 10; y < 20; ++y) {
        for (int x = 10; x < 20; ++x)
            source.setPixel(x, y, qRgb(0, 200, 0));
    }
    // Marks two opposite corners, so a corner that is moved or mixed up shows in the result.
    source.setPixel(0, 0, qRgb(255, 255, 0));
    source.setPixel(29, 29, qRgb(0, 255, 255));
    source.setPixel(10, 10, qRgb(255, 0, 0));
    const QPixmap picture = QPixmap::fromImage(source);

    const QImage scaled = PixmapHelper::ResizePixmapByScaling(picture, QSize(100, 50), 10).toImage();
    ASSERT_EQ(QSize(100, 50), scaled.size());
    // Comparing images takes their format into account, so the copy is converted to the source's
    // format first.
    EXPECT_EQ(source.copy(0, 0, 10, 10), scaled.copy(0, 0, 10, 10).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(source.copy(20, 20, 10, 10), scaled.copy(90, 40, 10, 10).convertToFormat(QImage::Format_ARGB32));
    // The centre grows from 10 × 10 to 80 × 30, so (60, 30) comes from about (16, 16) in the
    // source, well away from the stretched mark. Setting the alpha bits leaves only the colour to
    // compare.
    EXPECT_EQ(qRgb(0, 200, 0), scaled.pixel(60, 30) | 0xFF000000u);
    EXPECT_EQ(qRgb(0, 0, 200), scaled.pixel(50, 5) | 0xFF000000u);

    const QImage tiled = PixmapHelper::ResizePixmapByTiling(picture, QSize(100, 50), 10).toImage();
    int marks = 0;
    for (int y = 10; y < 40; ++y) {
        for (int x = 10; x < 90; ++x) {
            if ((tiled.pixel(x, y) | 0xFF000000u) == qRgb(255, 0, 0)) {
                ++marks;
                EXPECT_EQ(0, (x - 10) % 10);
                EXPECT_EQ(0, (y - 10) % 10);
            }
        }
    }
    // The centre of 80 × 30 holds 8 by 3 tiles of 10 × 10, each with one mark at its top-left.
    EXPECT_EQ(8 * 3, marks);

    // Borders of 4 on both sides need 8 pixels, so a request for 5 × 5 yields 8 × 8 with both
    // corners intact.
    const QImage small = PixmapHelper::ResizePixmapByScaling(picture, QSize(5, 5), 4, 4, 4, 4).toImage();
    ASSERT_EQ(QSize(8, 8), small.size());
    EXPECT_EQ(qRgb(255, 255, 0), small.pixel(0, 0) | 0xFF000000u);
    EXPECT_EQ(qRgb(0, 255, 255), small.pixel(7, 7) | 0xFF000000u);

    // With four different borders the size must still be exact and the last corner pixel must stay
    // last.
    const QImage uneven = PixmapHelper::ResizePixmapByTiling(picture, QSize(40, 60), 2, 8, 3, 7).toImage();
    EXPECT_EQ(QSize(40, 60), uneven.size());
    EXPECT_EQ(qRgb(0, 255, 255), uneven.pixel(39, 59) | 0xFF000000u);
}

namespace {

// Logs the input it gets and doesn't pass it to the base class, which would ignore it and let it
// go on to the parent. The log isn't owned and must outlive the widget.
class MouseLog : public QWidget
{
public:
    MouseLog(QStringList* log, const QString& name)
        : log_(log)
        , name_(name)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        log_->append(name_ + QStringLiteral(" press ") + QString::number(event->pos().x()));
    }
    void mouseReleaseEvent(QMouseEvent*) override { log_->append(name_ + QStringLiteral(" release")); }

private:
    QStringList* log_;
    QString name_;
};

}

TEST_F(FormsTest, OverlaysMouseInputReachesTheMainWidgetToo)
{
    QStringList log;
    OverlayedWidget container;
    auto* main = new MouseLog(&log, QStringLiteral("main"));
    auto* overlay = new MouseLog(&log, QStringLiteral("overlay"));
    container.init(main, overlay);
    // Repeating the call with the same pair must not double the forwarding; the log below shows
    // each event once per widget.
    container.init(main, overlay);
    EXPECT_EQ(&container, main->parentWidget());
    EXPECT_TRUE(overlay->hasMouseTracking());
    container.resize(100, 100);
    main->resize(100, 100);
    overlay->resize(100, 100);
    container.show();

    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(7, 7));
    // The main widget gets each event before the overlay does. Both fill the container from the
    // same corner, so the position is 7 in both.
    EXPECT_EQ((QStringList{"main press 7", "overlay press 7", "main release", "overlay release"}), log);

    // A new overlay takes the filter with it.
    log.clear();
    auto* replacement = new MouseLog(&log, QStringLiteral("replacement"));
    container.init(main, replacement);
    // The former overlay still takes input of its own, but nothing is passed on to the main widget
    // any more.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ((QStringList{"overlay press 3", "overlay release"}), log);
    // The container has to cope with the main widget being deleted from outside: the overlay goes
    // on working alone.
    delete main;
    log.clear();
    QTest::mouseClick(replacement, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ((QStringList{"replacement press 3", "replacement release"}), log);
}

TEST_F(FormsTest, TabWidgetTellsItsTabsTextsAndRectangles)
{
    TabWidget tabs;
    auto* first = new QWidget();
    auto* second = new QWidget();
    tabs.addTab(first, QStringLiteral("Network"));
    tabs.addTab(second, QStringLiteral("Statistics"));
    tabs.resize(300, 200);
    tabs.show();
    EXPECT_EQ(QStringLiteral("Statistics"), tabs.getTabText(second));
    // An index past the last tab gives an empty text.
    EXPECT_EQ(QString(), tabs.getTabText(5));
    const QRect rect = tabs.getTabRect(second);
    EXPECT_FALSE(rect.isEmpty());
    // The rectangle is in the tab widget's coordinates, so its centre is mapped to the tab bar
    // before the bar is asked which tab lies there.
    EXPECT_EQ(1, tabs.tabBar()->tabAt(tabs.tabBar()->mapFrom(&tabs, rect.center())));
    QWidget stranger;
    // A widget that is not one of the pages has no tab, and so a null rectangle.
    EXPECT_TRUE(tabs.getTabRect(&stranger).isNull());
    EXPECT_EQ(nullptr, Notifier::Create(&tabs));
}
