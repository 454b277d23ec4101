/*
 * Checks what LntViewUnit does for a view that registers a watched property, an own action and an
 * event handler in Init. Two copies of one test view sit under the compact and the detailed window
 * and write each step into a shared list, led by their path. The tests cover the order of steps
 * for a new widget, changes that reach existing widgets, and which copy an action or event
 * reaches.
 */
#include "GuiTest.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MainWindow/Views/LntViewUnit.h"
#include "Localization/Localizable.h"

#include <QLabel>

using namespace Tovik::GuiUnits;
using Tovik::GuiUnits::MainWindow::Views::LntViewUnit;

namespace {

// A view with one watched property, one own action and one event handler; its label shows
// "<signal>/<language word>", and every step is noted.
class SignalView : public LntViewUnit
{
public:
    SignalView(QStringList& notes, const QString& word)
        : LntViewUnit(QStringLiteral("SignalView"))
        , notes_(notes)
        , word_(word)
    {
    }

    // Only registers the callbacks. The property callback uses the widget, so it relies on not
    // being called before there is one; the other two just write a note and work without it.
    void Init() override
    {
        WatchProperty(QStringLiteral("SignalLevel"), [this](const QVariant& value) {
            signal_ = value.toInt();
            Note(QStringLiteral("signal %1").arg(signal_));
            Show();
        });
        AddOwnAction(QStringLiteral("OnProgress"), [this] { Note(QStringLiteral("progress")); });
        HandleEvent(QStringLiteral("EnterDevicePasswordFailed"), [this] { Note(QStringLiteral("failed")); });
    }
    // Lets a test change the word behind the view's back, as a language change would.
    QString& Word() { return word_; }

protected:
    QWidget* CreateWidget() override { return new QLabel(); }
    void StyleWidget() override { Note(QStringLiteral("style")); }
    void Localize() override
    {
        Note(QStringLiteral("texts"));
        Show();
    }

private:
    void Note(const QString& what) { notes_ << GetNode().GetNodePath() + QStringLiteral(": ") + what; }
    // Runs while a new widget is still being filled, from both the property callback and Localize,
    // so GetWidget must already return that widget by then.
    void Show() { qobject_cast<QLabel*>(GetWidget())->setText(QStringLiteral("%1/%2").arg(signal_).arg(word_)); }

    QStringList& notes_;
    QString word_;
    int signal_ = -1;
};

class LntViewUnitTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        properties_ = new GuiPropertiesUnit(QStringLiteral("Properties"));
        GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(properties_);
        compact_ = new SignalView(notes_, QStringLiteral("one"));
        detailed_ = new SignalView(notes_, QStringLiteral("one"));
        GuiUnitsTree::Root()[QStringLiteral("App.CompactForm.MainViews")].AddChildUnit(compact_);
        GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.MainViews")].AddChildUnit(detailed_);
    }
    // The first call creates the widget, and with it runs the style, property and text steps.
    static QString Text(SignalView* view) { return qobject_cast<QLabel*>(view->GetWidget())->text(); }

    GuiPropertiesUnit* properties_ = nullptr;
    SignalView* compact_ = nullptr;
    SignalView* detailed_ = nullptr;
    QStringList notes_;
};

TEST_F(LntViewUnitTest, ANewWidgetShowsTheStateAndTextsOfTheMomentInOrder)
{
    // Set while neither view has a widget, so no callback runs now; the value is picked up when
    // the widget is made.
    properties_->SetPropertyVariant(QStringLiteral("SignalLevel"), 3);
    GuiUnitsTree::GetInstance()->updateLocalization();
    EXPECT_TRUE(notes_.isEmpty()); // no widget, nothing to do
    compact_->Word() = QStringLiteral("two");

    EXPECT_EQ(Text(compact_), QStringLiteral("3/two"));
    const QString view = QStringLiteral("App.CompactForm.MainViews.SignalView: ");
    // The property comes before the texts, so Localize already finds signal_ at 3 and the label
    // ends as "3/two".
    EXPECT_EQ(notes_, QStringList({view + "style", view + "signal 3", view + "texts"}));
    EXPECT_FALSE(detailed_->IsWidgetCreated());
}

TEST_F(LntViewUnitTest, BothCopiesFollowAChangeEachInItsOwnWidget)
{
    // Called only to create the two widgets; the text is not needed.
    Text(compact_);
    Text(detailed_);
    properties_->SetPropertyVariant(QStringLiteral("SignalLevel"), 5);
    EXPECT_EQ(Text(compact_), QStringLiteral("5/one"));
    EXPECT_EQ(Text(detailed_), QStringLiteral("5/one"));
    const GuiUnitsTreeNode& watches = GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")];
    // The watch is named after the view's path with underscores for dots, plus the property. The
    // path keeps the two copies from sharing a name in this one node.
    EXPECT_TRUE(watches.ContainsChildUnit(QStringLiteral("App_CompactForm_MainViews_SignalView_SignalLevel")));
    EXPECT_TRUE(watches.ContainsChildUnit(QStringLiteral("App_DetailedForm_MainViews_SignalView_SignalLevel")));
}

TEST_F(LntViewUnitTest, OwnActionsAndEventHandlersBelongToOneCopy)
{
    // Neither view has a widget here, and the action and the event handlers run all the same. The
    // action has a path of its own under one view, while the event node holds a handler from each
    // copy, run in the order in which the views were added.
    Executable::Execute(QStringLiteral("App.DetailedForm.MainViews.SignalView.Actions.OnProgress"));
    Executable::ExecuteChildren(QStringLiteral("App.Events.EnterDevicePasswordFailed"));
    EXPECT_EQ(notes_,
        QStringList({QStringLiteral("App.DetailedForm.MainViews.SignalView: progress"),
            QStringLiteral("App.CompactForm.MainViews.SignalView: failed"),
            QStringLiteral("App.DetailedForm.MainViews.SignalView: failed")}));
}

}
