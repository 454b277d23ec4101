/*
 * Checks that path adapters run the units under an event node of the GUI units tree and that
 * delegate adapters call the delegate they were given. Cases() pairs each adapter with a factory,
 * an emitter and the expected calls; the first test plays each row on a SignalSource, then again
 * after the tree is deleted. The second test reuses the factories on a plain QWidget and compares
 * the reported connect failure with Connections. The other tests use Qt's own controls or single
 * adapters to check order, sender and lifetime. Calls gather in log_, reports in asserts_, and
 * each adapter is a child of its source.
 */
#include "GuiTest.h"

#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/SignalAdapters.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>

#include <functional>

using namespace Tovik::GuiUnits;

// A forward declaration is enough: the frame only travels as a pointer through frameCreated and is
// compared by address.
class QWebFrame;

namespace {

// Asks the tree on each call instead of keeping a reference, because the tests delete and recreate
// the tree and an old root would dangle.
GuiUnitsTreeNode& Root() { return GuiUnitsTree::Root(); }

// One widget with every signal the adapters serve; it counts the hide and resize events it gets.
class SignalSource : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The two counters are public so that a test can read them before and after firing and compare
    // the difference.
    int hideEvents = 0;
    int resizeEvents = 0;

signals:
    // One signal may serve several adapters: clicked() drives the path adapter, both clicked
    // delegates and the tab header adapter.
    void clicked();
    void beforeHiding();
    void beforeRestoring();
    void beforeActivating();
    void beforeClosing();
    void beforeShowing();
    void linkActivated(const QString& link);
    void textChanged(const QString& text);
    void returnPressed();
    void stateChanged(int state);
    void triggered();
    // The two overloads of activated() are told apart by argument type: an ActivationReason
    // reaches the tray icon adapter's signal, a plain int such as 5 the other one.
    void activated(QSystemTrayIcon::ActivationReason reason);
    void activated(int index);
    void messageClicked();
    void deactivated();
    void resized(const QSize& size, const QSize& oldSize);
    void changed();
    void currentIndexChanged(int index);
    void linkClicked(const QUrl& url);
    // Serves two delegate adapters: one passes on the flag alone, the other puts the sender before
    // it.
    void loadFinished(bool ok);
    void javaScriptWindowObjectCleared();
    void frameCreated(QWebFrame* frame);
    void doubleClicked(const QModelIndex& index);
    void aboutToShow();
    void finished();
    void itemSelectionChanged();
    void valueChanged(int value);

protected:
    // A count that goes up shows that the event still reached the widget although an adapter was
    // watching it.
    void hideEvent(QHideEvent*) override { ++hideEvents; }
    void resizeEvent(QResizeEvent*) override { ++resizeEvents; }
};

// The control's path, shared by the path adapters; an event node is appended to it, as in
// "App.Form.Controls.Button.Events.Clicked".
const QString UnitPath = QStringLiteral("App.Form.Controls.Button");

class SignalAdapterTest : public GuiTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first. The window is shown because a child widget only becomes
        // visible, and can then really be hidden, inside a visible window.
        GuiTest::SetUp();
        source_ = new SignalSource(&window_);
        window_.show();
    }

    // A recording handler under the unit path's event node; the log names the node.
    void Handle(const QString& eventNode)
    {
        // The lookup makes the nodes that are still absent. Handle("Events.Clicked") places a unit
        // at "App.Form.Controls.Button.Events.Clicked.Recorder", and its calls are logged as
        // "Events.Clicked". Use it once per node and tree: the id "Recorder" is then taken, and
        // the tree refuses a second unit with the same id.
        Root()[UnitPath + QLatin1Char('.') + eventNode].AddChildUnit(
            new GuiActionUnit(QStringLiteral("Recorder"), log_.Unit(eventNode)));
    }

    QWidget window_;
    // A child of window_, which deletes it at the end; a test that deletes it earlier must also
    // reset this pointer.
    SignalSource* source_ = nullptr;
};

using Make = std::function<QObject*(QWidget* source, CallLog& log)>;
using Emit = std::function<void(SignalSource* source)>;

// One row of the table: how to make an adapter, how to set it off and what must then be in the
// log.
struct AdapterCase
{
    // Must be the exact class name without its namespace, since it is compared with the
    // meta-object's class name and used to find the row for a Connection.
    const char* name;
    // The new adapter must become a child of the source, as the tests keep no other owner for it.
    Make make;
    // Runs twice on the same source, so it has to leave the source in a state from which it works
    // again.
    Emit fire;
    // Path adapters: the event nodes with their arguments; delegate adapters: one call named
    // after the case.
    QList<CallLog::Call> expected;
    // True for the adapters that must still call their delegate after the tree has been deleted:
    // Deactivated, Resized, HideEvent and ResizeEvent.
    bool runsWhileDisposing;
};

// The log is ignored here because a path adapter has no callback; its calls are recorded by the
// units that Handle places in the tree.
template <typename Adapter> Make Path()
{
    // Path adapters take the path first and the source second, while delegate adapters start with
    // the source.
    return [](QWidget* source, CallLog&) { return new Adapter(UnitPath, source); };
}

// The types after Adapter are the delegate's parameters and have to be spelled out:
// Delegate<ResizedSignalAdapterDelegate, const QSize&, QWidget*> gives a delegate that logs a size
// and a widget.
template <typename Adapter, typename... A> Make Delegate(const char* name)
{
    // The lambda keeps the pointer, not the text, so name must outlive the factory; the table
    // passes string literals, which do.
    return [name](QWidget* source, CallLog& log) {
        return new Adapter(source, log.Typed<A...>(QString::fromLatin1(name)));
    };
}

// Returns a list of one call, so that an adapter raising two events can join two results with +,
// in the order in which they must happen.
QList<CallLog::Call> Event(const char* node, const QVariantList& args = QVariantList())
{
    return {{QString::fromLatin1(node), args}};
}

// Builds the same kind of list as Event, for a delegate's call. The name must not begin with
// "Events.", as IsPathAdapter tells the two kinds apart by that prefix.
QList<CallLog::Call> Called(const char* name, const QVariantList& args = QVariantList())
{
    return {{QString::fromLatin1(name), args}};
}

// Wraps the pointer with the log's own helper, so that an expected argument has the same form as a
// recorded one.
QVariant SourceArg(SignalSource* source) { return CallLog::Pointer(source); }

// A made-up address, not an object: it may be passed on and compared but must not be dereferenced.
QWebFrame* const SomeFrame = reinterpret_cast<QWebFrame*>(quintptr(0x1000));

// Every adapter, driven by its signal (or event) on one source. Arguments that depend on the
// source are filled in by the test (see Expected).
std::vector<AdapterCase> Cases()
{
    // A default-constructed index is invalid and equal to any other invalid one. The lambda that
    // emits it copies it, because the lambda outlives this function.
    const QModelIndex noIndex;
    // Enum arguments are expected as integers: Qt::Checked and QSystemTrayIcon::DoubleClick are
    // both 2. A "source" string marks the place of the sender's pointer. An activated link must
    // raise LinkClicked with the link and then Clicked without arguments, and resized(3x4, 1x2)
    // must hand on just the new size and the source.
    return {
        {"ClickedSignalAdapter", Path<ClickedSignalAdapter>(), [](SignalSource* s) { emit s->clicked(); },
            Event("Events.Clicked"), false},
        {"BeforeHidingSignalAdapter", Path<BeforeHidingSignalAdapter>(),
            [](SignalSource* s) { emit s->beforeHiding(); }, Event("Events.BeforeHiding"), false},
        {"BeforeRestoringSignalAdapter", Path<BeforeRestoringSignalAdapter>(),
            [](SignalSource* s) { emit s->beforeRestoring(); }, Event("Events.BeforeRestoring"), false},
        {"BeforeActivatingSignalAdapter", Path<BeforeActivatingSignalAdapter>(),
            [](SignalSource* s) { emit s->beforeActivating(); }, Event("Events.BeforeActivating"), false},
        {"BeforeClosingSignalAdapter", Path<BeforeClosingSignalAdapter>(),
            [](SignalSource* s) { emit s->beforeClosing(); }, Event("Events.BeforeClosing"), false},
        {"BeforeShowingSignalAdapter", Path<BeforeShowingSignalAdapter>(),
            [](SignalSource* s) { emit s->beforeShowing(); }, Event("Events.BeforeShowing"), false},
        {"LinkActivatedSignalAdapter", Path<LinkActivatedSignalAdapter>(),
            [](SignalSource* s) { emit s->linkActivated(QStringLiteral("#more")); },
            Event("Events.LinkClicked", {"#more"}) + Event("Events.Clicked"), false},
        {"TextChangedSignalAdapter", Path<TextChangedSignalAdapter>(),
            [](SignalSource* s) { emit s->textChanged(QStringLiteral("abc")); }, Event("Events.TextChanged", {"abc"}),
            false},
        {"ReturnPressedSignalAdapter", Path<ReturnPressedSignalAdapter>(),
            [](SignalSource* s) { emit s->returnPressed(); }, Event("Events.ReturnPressed"), false},
        {"StateChangedSignalAdapter", Path<StateChangedSignalAdapter>(),
            [](SignalSource* s) { emit s->stateChanged(Qt::Checked); }, Event("Events.StateChanged", {2}), false},
        {"TriggeredSignalAdapter", Path<TriggeredSignalAdapter>(), [](SignalSource* s) { emit s->triggered(); },
            Event("Events.Triggered"), false},
        {"TrayIconActivatedSignalAdapter", Path<TrayIconActivatedSignalAdapter>(),
            [](SignalSource* s) { emit s->activated(QSystemTrayIcon::DoubleClick); },
            Event("Events.TrayIconActivated", {2}), false},
        {"MessageClickedSignalAdapter", Path<MessageClickedSignalAdapter>(),
            [](SignalSource* s) { emit s->messageClicked(); }, Event("Events.BalloonClicked"), false},

        {"ClickedSignalAdapterDelegate", Delegate<ClickedSignalAdapterDelegate>("ClickedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->clicked(); }, Called("ClickedSignalAdapterDelegate"), false},
        {"ClickedSignalAdapterSenderDelegate",
            Delegate<ClickedSignalAdapterSenderDelegate, QObject*>("ClickedSignalAdapterSenderDelegate"),
            [](SignalSource* s) { emit s->clicked(); }, Called("ClickedSignalAdapterSenderDelegate", {"source"}),
            false},
        {"BeforeHidingSignalAdapterDelegate",
            Delegate<BeforeHidingSignalAdapterDelegate>("BeforeHidingSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->beforeHiding(); }, Called("BeforeHidingSignalAdapterDelegate"), false},
        {"BeforeRestoringSignalAdapterDelegate",
            Delegate<BeforeRestoringSignalAdapterDelegate>("BeforeRestoringSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->beforeRestoring(); }, Called("BeforeRestoringSignalAdapterDelegate"), false},
        {"DeactivatedSignalAdapterDelegate",
            Delegate<DeactivatedSignalAdapterDelegate>("DeactivatedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->deactivated(); }, Called("DeactivatedSignalAdapterDelegate"), true},
        {"ResizedSignalAdapterDelegate",
            Delegate<ResizedSignalAdapterDelegate, const QSize&, QWidget*>("ResizedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->resized(QSize(3, 4), QSize(1, 2)); },
            Called("ResizedSignalAdapterDelegate", {QSize(3, 4), "source"}), true},
        {"BeforeClosingSignalAdapterDelegate",
            Delegate<BeforeClosingSignalAdapterDelegate>("BeforeClosingSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->beforeClosing(); }, Called("BeforeClosingSignalAdapterDelegate"), false},
        {"LinkActivatedSignalAdapterDelegate",
            Delegate<LinkActivatedSignalAdapterDelegate, const QString&>("LinkActivatedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->linkActivated(QStringLiteral("#x")); },
            Called("LinkActivatedSignalAdapterDelegate", {"#x"}), false},
        {"ChangedSignalAdapterDelegate", Delegate<ChangedSignalAdapterDelegate>("ChangedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->changed(); }, Called("ChangedSignalAdapterDelegate"), false},
        {"TextChangedSignalAdapterDelegate",
            Delegate<TextChangedSignalAdapterDelegate, const QString&>("TextChangedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->textChanged(QStringLiteral("t")); },
            Called("TextChangedSignalAdapterDelegate", {"t"}), false},
        {"ReturnPressedSignalAdapterDelegate",
            Delegate<ReturnPressedSignalAdapterDelegate>("ReturnPressedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->returnPressed(); }, Called("ReturnPressedSignalAdapterDelegate"), false},
        {"CurrentIndexChangedSignalAdapterDelegate",
            Delegate<CurrentIndexChangedSignalAdapterDelegate, int>("CurrentIndexChangedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->currentIndexChanged(4); },
            Called("CurrentIndexChangedSignalAdapterDelegate", {4}), false},
        {"StateChangedSignalAdapterDelegate",
            Delegate<StateChangedSignalAdapterDelegate, int>("StateChangedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->stateChanged(1); }, Called("StateChangedSignalAdapterDelegate", {1}), false},
        {"ActivatedSignalAdapterDelegate",
            Delegate<ActivatedSignalAdapterDelegate, int>("ActivatedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->activated(5); }, Called("ActivatedSignalAdapterDelegate", {5}), false},
        {"LinkClickedSignalAdapterDelegate",
            Delegate<LinkClickedSignalAdapterDelegate, const QUrl&>("LinkClickedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->linkClicked(QUrl(QStringLiteral("http://127.0.0.1/a"))); },
            Called("LinkClickedSignalAdapterDelegate", {QUrl(QStringLiteral("http://127.0.0.1/a"))}), false},
        {"LoadFinishedSignalAdapterDelegate",
            Delegate<LoadFinishedSignalAdapterDelegate, bool>("LoadFinishedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->loadFinished(true); }, Called("LoadFinishedSignalAdapterDelegate", {true}),
            false},
        {"FrameLoadFinishedSignalAdapterDelegate",
            Delegate<FrameLoadFinishedSignalAdapterDelegate, QObject*, bool>("FrameLoadFinishedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->loadFinished(false); },
            Called("FrameLoadFinishedSignalAdapterDelegate", {"source", false}), false},
        {"JavaScriptWindowObjectClearedSignalAdapterDelegate",
            Delegate<JavaScriptWindowObjectClearedSignalAdapterDelegate, QObject*>(
                "JavaScriptWindowObjectClearedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->javaScriptWindowObjectCleared(); },
            Called("JavaScriptWindowObjectClearedSignalAdapterDelegate", {"source"}), false},
        {"FrameCreatedSignalAdapterDelegate",
            Delegate<FrameCreatedSignalAdapterDelegate, QWebFrame*>("FrameCreatedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->frameCreated(SomeFrame); },
            Called("FrameCreatedSignalAdapterDelegate", {CallLog::Pointer(SomeFrame)}), false},
        {"TabHeaderButtonClickedSignalAdapterDelegate",
            Delegate<TabHeaderButtonClickedSignalAdapterDelegate, QObject*>(
                "TabHeaderButtonClickedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->clicked(); },
            Called("TabHeaderButtonClickedSignalAdapterDelegate", {"source"}), false},
        {"TriggeredSignalAdapterDelegate",
            Delegate<TriggeredSignalAdapterDelegate, QObject*>("TriggeredSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->triggered(); }, Called("TriggeredSignalAdapterDelegate", {"source"}), false},
        {"CustomContextMenuRequestedSignalAdapterDelegate",
            Delegate<CustomContextMenuRequestedSignalAdapterDelegate, const QPoint&>(
                "CustomContextMenuRequestedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->customContextMenuRequested(QPoint(7, 8)); },
            Called("CustomContextMenuRequestedSignalAdapterDelegate", {QPoint(7, 8)}), false},
        {"AbstractItemDoubleClickedSignalAdapterDelegate",
            Delegate<AbstractItemDoubleClickedSignalAdapterDelegate, const QModelIndex&>(
                "AbstractItemDoubleClickedSignalAdapterDelegate"),
            [noIndex](SignalSource* s) { emit s->doubleClicked(noIndex); },
            Called("AbstractItemDoubleClickedSignalAdapterDelegate", {QVariant::fromValue(noIndex)}), false},
        {"AboutToShowSignalAdapterDelegate",
            Delegate<AboutToShowSignalAdapterDelegate>("AboutToShowSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->aboutToShow(); }, Called("AboutToShowSignalAdapterDelegate"), false},
        {"FinishedSignalAdapterDelegate", Delegate<FinishedSignalAdapterDelegate>("FinishedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->finished(); }, Called("FinishedSignalAdapterDelegate"), false},
        {"ItemSelectionChangedSignalAdapterDelegate",
            Delegate<ItemSelectionChangedSignalAdapterDelegate>("ItemSelectionChangedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->itemSelectionChanged(); },
            Called("ItemSelectionChangedSignalAdapterDelegate"), false},
        {"ValueChangedSignalAdapterDelegate",
            Delegate<ValueChangedSignalAdapterDelegate, int>("ValueChangedSignalAdapterDelegate"),
            [](SignalSource* s) { emit s->valueChanged(9); }, Called("ValueChangedSignalAdapterDelegate", {9}), false},
        {"HideEventAdapterDelegate", Delegate<HideEventAdapterDelegate>("HideEventAdapterDelegate"),
            [](SignalSource* s) {
                // Only the hide may count: the show and the move after it must add no call. The
                // show also makes the widget visible again, so that the second run has something
                // to hide.
                s->hide();
                s->show();
                s->move(1, 1);
            },
            Called("HideEventAdapterDelegate"), true},
        {"ResizeEventAdapterDelegate", Delegate<ResizeEventAdapterDelegate, QObject*>("ResizeEventAdapterDelegate"),
            [](SignalSource* s) {
                // The new size is derived from the present one, so each run is a real change: 100
                // by 30 becomes 110 by 40, then 120 by 50. Resizing to an equal size would send no
                // event. Hiding and showing afterwards must add no call.
                s->resize(s->width() + 10, s->height() + 10);
                s->hide();
                s->show();
            },
            Called("ResizeEventAdapterDelegate", {"source"}), true},
    };
}

// The expected calls with "source" standing for the source's pointer.
QList<CallLog::Call> Expected(const AdapterCase& c, SignalSource* source)
{
    // Works on a copy, since the row is needed again for the second run and its placeholders must
    // stay in place.
    QList<CallLog::Call> expected = c.expected;
    // Only string arguments are looked at, so numbers, sizes and flags pass through unchanged.
    // {"source", false} becomes the source's pointer and false. A row must therefore not use
    // "source" as a real text argument.
    for (CallLog::Call& call : expected)
        for (QVariant& arg : call.args)
            if (arg.userType() == QMetaType::QString && arg.toString() == QLatin1String("source"))
                arg = SourceArg(source);
    return expected;
}

// value(0) yields a default call for an empty list, so a row without expected calls counts as a
// delegate adapter instead of failing on the access.
bool IsPathAdapter(const AdapterCase& c) { return c.expected.value(0).name.startsWith(QLatin1String("Events.")); }

}

// Each row goes through the same life: make, fire, fire again with the tree gone, then delete the
// source and see the adapter go with it.
TEST_F(SignalAdapterTest, EveryAdapterRunsItsEventOrCallsItsDelegateWithTheSignalsArguments)
{
    const std::vector<AdapterCase> cases = Cases();
    // The exact count makes a row that is dropped or added by accident show up; change it together
    // with the table.
    ASSERT_EQ(42u, cases.size());
    for (const AdapterCase& c : cases) {
        // Names the adapter in failures, which all come from the same lines of this loop.
        SCOPED_TRACE(c.name);
        // A new source per row keeps the rows apart; on a shared one, the clicked() adapters of
        // earlier rows would answer too.
        auto* source = new SignalSource(&window_);
        source->show();
        // The handlers must be in the tree before firing. They can be placed anew each round
        // because the tree is recreated at the end of the loop.
        if (IsPathAdapter(c)) {
            for (const CallLog::Call& call : c.expected)
                Handle(call.name);
        }
        // From here the source owns the adapter; the local pointer is only for inspection.
        QObject* adapter = c.make(source, log_);
        EXPECT_EQ(source, adapter->parent());
        // Compares the fully qualified name, which also fails when an adapter class lacks its own
        // meta-object and reports its base class.
        EXPECT_STREQ((std::string("Tovik::GuiUnits::") + c.name).c_str(), adapter->metaObject()->className());
        // Showing the source may already have sent events, so the counts are taken as a baseline
        // just before firing.
        const int hides = source->hideEvents;
        const int resizes = source->resizeEvents;
        // Drops whatever was logged during construction, so that the comparison covers this one
        // firing.
        log_.Clear();
        c.fire(source);
        // The whole list is compared: a second call, a wrong order or a wrong argument fails just
        // as a lost call does.
        EXPECT_EQ(Expected(c, source), log_.Calls());
        // The event adapters let the widget handle the events they watch.
        if (c.name == std::string("HideEventAdapterDelegate")) {
            // The emitter hides the widget once and shows it again, so one more hide event is due.
            EXPECT_EQ(hides + 1, source->hideEvents);
        }
        if (c.name == std::string("ResizeEventAdapterDelegate")) {
            // One resize in the emitter means one more event; the hide and show after it must not
            // raise the count.
            EXPECT_EQ(resizes + 1, source->resizeEvents);
        }

        // While the tree is being disposed only the four marked adapters go on calling.
        GuiUnitsTree::DeleteInstance();
        log_.Clear();
        c.fire(source);
        // For a row without the mark the log must stay empty: clicked() reaches no delegate now,
        // while deactivated() still does.
        EXPECT_EQ(c.runsWhileDisposing ? Expected(c, source) : QList<CallLog::Call>(), log_.Calls());
        // Has to come before the next round, whose handlers need a tree to be placed in.
        GuiUnitsTree::CreateInstance();

        // QPointer turns null when its object is destroyed, so the check after the deletion
        // doesn't touch freed memory.
        QPointer<QObject> watch(adapter);
        delete source;
        EXPECT_TRUE(watch.isNull());
    }
    // Checked once for all rows: neither connecting, firing nor disposing may have reported
    // anything.
    EXPECT_TRUE(asserts_.IsEmpty());
}

namespace {

// Describes the text of a failed connect. The two event adapters have no row here, as they watch
// events and not a signal.
struct Connection
{
    // The key into Cases(), matched against the row's name.
    const char* adapter;
    // The variable's name as it is spelled in the adapter's connect statement, for example
    // "widget" or "obj"; renaming it there changes the report.
    const char* source;
    // Fills both the SIGNAL and the SLOT part, so an adapter's slot must have the same name and
    // parameters as the signal.
    const char* signature;
};

// The connect statement each adapter reports when its source lacks the signal.
const Connection Connections[] = {
    {"ClickedSignalAdapter", "widget", "clicked()"},
    {"BeforeHidingSignalAdapter", "widget", "beforeHiding()"},
    {"BeforeRestoringSignalAdapter", "widget", "beforeRestoring()"},
    {"BeforeActivatingSignalAdapter", "widget", "beforeActivating()"},
    {"BeforeClosingSignalAdapter", "widget", "beforeClosing()"},
    {"BeforeShowingSignalAdapter", "widget", "beforeShowing()"},
    {"LinkActivatedSignalAdapter", "widget", "linkActivated(const QString&)"},
    {"TextChangedSignalAdapter", "widget", "textChanged(const QString&)"},
    {"ReturnPressedSignalAdapter", "widget", "returnPressed()"},
    {"StateChangedSignalAdapter", "widget", "stateChanged(int)"},
    {"TriggeredSignalAdapter", "object", "triggered()"},
    {"TrayIconActivatedSignalAdapter", "object", "activated(QSystemTrayIcon::ActivationReason)"},
    {"MessageClickedSignalAdapter", "object", "messageClicked()"},
    {"ClickedSignalAdapterDelegate", "widget", "clicked()"},
    {"ClickedSignalAdapterSenderDelegate", "widget", "clicked()"},
    {"BeforeHidingSignalAdapterDelegate", "widget", "beforeHiding()"},
    {"BeforeRestoringSignalAdapterDelegate", "widget", "beforeRestoring()"},
    {"DeactivatedSignalAdapterDelegate", "widget", "deactivated()"},
    {"ResizedSignalAdapterDelegate", "widget", "resized(const QSize&, const QSize&)"},
    {"BeforeClosingSignalAdapterDelegate", "widget", "beforeClosing()"},
    {"LinkActivatedSignalAdapterDelegate", "widget", "linkActivated(const QString&)"},
    {"ChangedSignalAdapterDelegate", "obj", "changed()"},
    {"TextChangedSignalAdapterDelegate", "widget", "textChanged(const QString&)"},
    {"ReturnPressedSignalAdapterDelegate", "widget", "returnPressed()"},
    {"CurrentIndexChangedSignalAdapterDelegate", "widget", "currentIndexChanged(int)"},
    {"StateChangedSignalAdapterDelegate", "widget", "stateChanged(int)"},
    {"ActivatedSignalAdapterDelegate", "widget", "activated(int)"},
    {"LinkClickedSignalAdapterDelegate", "widget", "linkClicked(const QUrl&)"},
    {"LoadFinishedSignalAdapterDelegate", "widget", "loadFinished(bool)"},
    {"FrameLoadFinishedSignalAdapterDelegate", "object", "loadFinished(bool)"},
    {"JavaScriptWindowObjectClearedSignalAdapterDelegate", "object", "javaScriptWindowObjectCleared()"},
    {"FrameCreatedSignalAdapterDelegate", "object", "frameCreated(QWebFrame*)"},
    {"TabHeaderButtonClickedSignalAdapterDelegate", "widget", "clicked()"},
    {"TriggeredSignalAdapterDelegate", "object", "triggered()"},
    {"CustomContextMenuRequestedSignalAdapterDelegate", "object", "customContextMenuRequested(const QPoint&)"},
    {"AbstractItemDoubleClickedSignalAdapterDelegate", "object", "doubleClicked(const QModelIndex&)"},
    {"AboutToShowSignalAdapterDelegate", "object", "aboutToShow()"},
    {"FinishedSignalAdapterDelegate", "object", "finished()"},
    {"ItemSelectionChangedSignalAdapterDelegate", "object", "itemSelectionChanged()"},
    {"ValueChangedSignalAdapterDelegate", "widget", "valueChanged(int)"},
};

}

// String-based connects are resolved at run time, so a wrong source compiles; the report is what
// tells the developer about it.
TEST_F(SignalAdapterTest, AnAdapterOnASourceWithoutItsSignalReportsTheConnectStatement)
{
    const std::vector<AdapterCase> cases = Cases();
    for (const Connection& connection : Connections) {
        // One side is turned into a std::string so that the texts are compared and not the
        // addresses of two literals.
        const auto c = std::find_if(cases.begin(), cases.end(),
            [&](const AdapterCase& a) { return a.name == std::string(connection.adapter); });
        // Stops the test when a row names an adapter that Cases() lacks, before the end iterator
        // would be dereferenced below.
        ASSERT_NE(cases.end(), c) << connection.adapter;
        // Made inside the loop, so that it takes the adapter with it at the end of each round.
        QWidget bare;
        // %2 is filled in twice. The first row gives "QObject::connect(widget, SIGNAL(clicked()),
        // this, SLOT(clicked()))".
        const QString statement = QStringLiteral("Expression: QObject::connect(%1, SIGNAL(%2), this, SLOT(%2))")
                                      .arg(QLatin1String(connection.source), QLatin1String(connection.signature));
        QObject* adapter = c->make(&bare, log_);
        // A failed connection must not change ownership: the adapter is still made and still
        // belongs to its source.
        EXPECT_EQ(&bare, adapter->parent());
        // Take also empties the collection, so each round sees its own reports only.
        const QStringList reports = asserts_.Take();
        // customContextMenuRequested is declared by QWidget itself, so even the bare widget can be
        // connected.
        if (connection.adapter == std::string("CustomContextMenuRequestedSignalAdapterDelegate")) {
            EXPECT_TRUE(reports.isEmpty()) << "every widget has the signal";
            continue;
        }
        ASSERT_EQ(1, reports.size()) << connection.adapter;
        EXPECT_TRUE(reports[0].contains(statement)) << qPrintable(reports[0]);
        // The text ends at the bracket and leaves the line number open, so edits in that source
        // file don't break the test.
        EXPECT_TRUE(reports[0].contains(QStringLiteral("SignalAdapters.cpp(")));
        EXPECT_TRUE(reports[0].contains(QStringLiteral("Actual value: False")));
    }
}

// Nothing is fired here. Constructing an adapter already makes the connection, so a signature that
// a Qt class doesn't have would appear as a report.
TEST_F(SignalAdapterTest, AdaptersConnectToTheQtClassesTheyAreMadeFor)
{
    QPushButton button;
    QLabel label;
    QLineEdit edit;
    QCheckBox check;
    QComboBox combo;
    QSpinBox spin;
    QMenu menu;
    QTableView table;
    QListWidget list;
    QAction action(nullptr);
    QSystemTrayIcon tray;
    // An empty delegate will do, since no signal is emitted and only the connection matters.
    const Tovik::System::Delegate<void()> none;
    // The adapters aren't kept in variables because each is a child of its control and is deleted
    // when that control goes out of scope.
    new ClickedSignalAdapter(UnitPath, &button);
    new LinkActivatedSignalAdapter(UnitPath, &label);
    new TextChangedSignalAdapter(UnitPath, &edit);
    new ReturnPressedSignalAdapter(UnitPath, &edit);
    new StateChangedSignalAdapter(UnitPath, &check);
    new TriggeredSignalAdapter(UnitPath, &action);
    new TrayIconActivatedSignalAdapter(UnitPath, &tray);
    new MessageClickedSignalAdapter(UnitPath, &tray);
    new ClickedSignalAdapterDelegate(&button, none);
    new CurrentIndexChangedSignalAdapterDelegate(&combo, Tovik::System::Delegate<void(int)>());
    new ActivatedSignalAdapterDelegate(&combo, Tovik::System::Delegate<void(int)>());
    new ValueChangedSignalAdapterDelegate(&spin, Tovik::System::Delegate<void(int)>());
    new AboutToShowSignalAdapterDelegate(&menu, none);
    new TriggeredSignalAdapterDelegate(&action, Tovik::System::Delegate<void(QObject*)>());
    new AbstractItemDoubleClickedSignalAdapterDelegate(&table, Tovik::System::Delegate<void(const QModelIndex&)>());
    new CustomContextMenuRequestedSignalAdapterDelegate(&table, Tovik::System::Delegate<void(const QPoint&)>());
    new ItemSelectionChangedSignalAdapterDelegate(&list, none);
    // The reports are taken only if the check fails, and are then printed one per line.
    EXPECT_TRUE(asserts_.IsEmpty()) << qPrintable(asserts_.Take().join(QLatin1Char('\n')));
}

// Goes from a control's own action to the log, where the table test emits the signals by hand.
TEST_F(SignalAdapterTest, RealControlsRaiseTheirEvents)
{
    QPushButton button;
    QCheckBox check;
    QSystemTrayIcon tray;
    QAction action(nullptr);
    // The adapters share one path and still don't mix, because each raises a different event node
    // beneath it.
    new ClickedSignalAdapter(UnitPath, &button);
    new StateChangedSignalAdapter(UnitPath, &check);
    new TrayIconActivatedSignalAdapter(UnitPath, &tray);
    new TriggeredSignalAdapterDelegate(&action, log_.Typed<QObject*>(QStringLiteral("Triggered")));
    // The handlers are placed after the adapters were made, so an adapter must find its units when
    // the signal arrives and not when it is constructed.
    for (const char* node : {"Events.Clicked", "Events.StateChanged", "Events.TrayIconActivated"})
        Handle(QString::fromLatin1(node));

    // Qt declares clicked(bool) with a default argument, so the adapter's connection to clicked()
    // matches as well.
    button.click();
    check.setChecked(true);
    // A tray icon has no method to simulate a click, so its signal is emitted directly.
    emit tray.activated(QSystemTrayIcon::DoubleClick);
    action.trigger();
    // The four entries follow the order of the actions above; the last holds the action's pointer
    // because that delegate takes the sender.
    EXPECT_EQ((QList<CallLog::Call>{{"Events.Clicked", {}}, {"Events.StateChanged", {2}},
                  {"Events.TrayIconActivated", {2}}, {"Triggered", {CallLog::Pointer(&action)}}}),
        log_.Calls());
}

// Qt calls slots in the order they were connected, so the order in which adapters are constructed
// decides the order of their effects.
TEST_F(SignalAdapterTest, AdaptersOnOneSignalActInConnectionOrderAndEmptyDelegatesDoNothing)
{
    new ClickedSignalAdapterDelegate(source_, log_.Typed<>(QStringLiteral("First")));
    // Sits between two working adapters to show that an empty delegate is skipped without stopping
    // those after it.
    new ClickedSignalAdapterDelegate(source_, Tovik::System::Delegate<void()>());
    new ClickedSignalAdapterSenderDelegate(source_, log_.Typed<QObject*>(QStringLiteral("Second")));
    auto* removed = new ClickedSignalAdapterDelegate(source_, log_.Typed<>(QStringLiteral("Removed")));
    // Destroying an adapter ends its connection, so "Removed" must not appear in the log.
    delete removed;
    emit source_->clicked();
    EXPECT_EQ((QStringList{"First", "Second"}), log_.Names());
}

// QObject::sender() is null unless a signal is calling the slot, and the delegate has to cope with
// that.
TEST_F(SignalAdapterTest, ASenderAdapterRunOutsideASignalPassesNoSender)
{
    auto* adapter = new ClickedSignalAdapterSenderDelegate(source_, log_.Typed<QObject*>(QStringLiteral("Sender")));
    // Calls the slot by name. With a direct connection it runs before invokeMethod returns, so the
    // log can be read on the next line. The call fails if the slot is renamed or no longer
    // invokable.
    ASSERT_TRUE(QMetaObject::invokeMethod(adapter, "clicked", Qt::DirectConnection));
    EXPECT_EQ((QList<CallLog::Call>{{"Sender", {CallLog::Pointer(nullptr)}}}), log_.Calls());
}

// Link activation raises two events, LinkClicked and then Clicked. If the first handler destroys
// the source, the adapter dies with it and must not go on to the second.
TEST_F(SignalAdapterTest, ALinkHandlerThatDestroysTheLabelEndsTheActivation)
{
    new LinkActivatedSignalAdapter(UnitPath, source_);
    Root()[UnitPath + QStringLiteral(".Events.LinkClicked")].AddChildUnit(new GuiActionUnit(
        QStringLiteral("Close"), log_.Unit(QStringLiteral("LinkClicked"), [this](const QVariantList&) {
            // Runs in the middle of the source's own signal. The pointer is reset at once so that
            // nothing here uses or deletes the widget again.
            delete source_;
            source_ = nullptr;
            return QVariant();
        })));
    // This handler is there to stay silent: without it, a wrongly raised Clicked would leave no
    // trace.
    Handle(QStringLiteral("Events.Clicked"));
    emit source_->linkActivated(QStringLiteral("#close"));
    // Just the first event; a "Clicked" entry here would mean that the adapter carried on after
    // its own destruction.
    EXPECT_EQ(QStringList{"LinkClicked"}, log_.Names());
    EXPECT_EQ(nullptr, source_);
}

#include "SignalAdapterTests.moc"
