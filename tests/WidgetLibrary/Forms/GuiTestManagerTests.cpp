/*
 * Exercises the GUI hook in both directions: in playback an id such as Main.Connect becomes an
 * action on a live control, and in recording a user's action becomes a signal that carries the id.
 * The fixture creates the hook singleton before a test and deletes it afterwards; a test with a
 * window builds it first, which connects its controls to the hook, and then picks the execution
 * mode. The last two tests add a pipe and a fake executor, whose calls are answered on the GUI
 * thread while the test spins the event loop. asserts_ gathers failed assertions by their text,
 * and tests that provoke some empty it with Take().
 */
#include "FormsTest.h"

#include "Communication/PipeProtocol.h"
#include "Communication/RemoteInvoker.h"
#include "Communication/TestExecutorProxy.h"
#include "GUI/Button.h"
#include "GUI/Editors.h"
#include "GUI/Form.h"
#include "GUI/Label.h"
#include "GUI/TabWidget.h"
#include "GuiTestManager.h"
#include "System/Settings.h"
#include "TestRoot.h"

#include <QAction>
#include <QCheckBox>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <functional>
#include <memory>

using Tovik::GuiTestManager;
using Tovik::TEST_EXECUTION_MODE_None;
using Tovik::TEST_EXECUTION_MODE_Playback;
using Tovik::TEST_EXECUTION_MODE_Recording;
using Tovik::Communication::OptionalText;
using Tovik::Communication::PipeProtocol;
using Tovik::Communication::Protocol;
using Tovik::Communication::TestExecutorProxy;
using Tovik::System::DateTime;
using Tovik::System::Delegate;
using namespace Tovik::GUI;

namespace {

// A window "Main" with a button, a labelled link, an edit, a combo box, a check box, a slider and
// tabs, each followed by the hook through one of its signals.
class Controls
{
public:
    // The controls get their object names before the hook sees them, because the ids used in the
    // tests are made of those names. The tests set the execution mode only after this constructor
    // has run, so nothing done here is recorded.
    explicit Controls(GuiTestManager* hook)
        : window(nullptr, QString(), QString())
    {
        window.setObjectName(QStringLiteral("Main"));
        window.setGeometry(100, 100, 400, 300);
        button = Make<Button>(QStringLiteral("Connect"), QRect(10, 10, 100, 30));
        button->setText(QStringLiteral("Connect"));
        label = Make<Label>(QStringLiteral("Help"), QRect(10, 50, 100, 20));
        label->setText(QStringLiteral("<a href=\"faq\">FAQ</a>"));
        edit = Make<LineEdit>(QStringLiteral("Apn"), QRect(10, 80, 100, 20));
        combo = Make<ComboBox>(QStringLiteral("Mode"), QRect(10, 110, 100, 20));
        combo->addItems({QStringLiteral("auto"), QStringLiteral("3G"), QStringLiteral("4G")});
        check = Make<QCheckBox>(QStringLiteral("Roaming"), QRect(10, 140, 100, 20));
        slider = Make<QSlider>(QStringLiteral("Volume"), QRect(10, 170, 100, 20));
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(0, 10);
        tabs = Make<TabWidget>(QStringLiteral("Tabs"), QRect(150, 10, 240, 200));
        // The pages start without a parent; addTab() hands them to the tab widget, so they are
        // destroyed with the window.
        network = new QWidget();
        network->setObjectName(QStringLiteral("Network"));
        statistics = new QWidget();
        statistics->setObjectName(QStringLiteral("Statistics"));
        tabs->addTab(network, QStringLiteral("Network"));
        tabs->addTab(statistics, QStringLiteral("Statistics"));
        // An action is no widget and has no place of its own in the window, but as a child of the
        // window it still gets an id under it, Main.Exit.
        action = new QAction(QStringLiteral("Exit"), &window);
        action->setObjectName(QStringLiteral("Exit"));

        // Makes the window a path node, which puts "Main." in front of the ids of the controls
        // inside it.
        hook->registerPathNodeObject(&window);
        // connectObject() returns false for a signal it doesn't handle, so these checks also pin
        // down which signal stands for a user's action on each kind of control.
        EXPECT_TRUE(hook->connectObject(button, SIGNAL(clicked())));
        EXPECT_TRUE(hook->connectObject(label, SIGNAL(linkActivated(const QString&))));
        EXPECT_TRUE(hook->connectObject(edit, SIGNAL(textModified(const QString&))));
        EXPECT_TRUE(hook->connectObject(combo, SIGNAL(activated(int))));
        EXPECT_TRUE(hook->connectObject(check, SIGNAL(stateChanged(int))));
        EXPECT_TRUE(hook->connectObject(slider, SIGNAL(valueChanged(int))));
        EXPECT_TRUE(hook->connectObject(tabs, SIGNAL(currentChanged(int))));
        EXPECT_TRUE(hook->connectObject(action, SIGNAL(triggered())));
        // The window has to be visible, since the hook refuses to click controls that are hidden.
        window.show();
    }

    // The new widget is a child of the window and is deleted with it, so the returned pointer is
    // good only as long as this object lives.
    template <typename T> T* Make(const QString& name, const QRect& geometry)
    {
        auto* widget = new T(&window);
        widget->setObjectName(name);
        widget->setGeometry(geometry);
        return widget;
    }

    // Owns all the objects the pointers below refer to, directly or through the tab widget.
    Form window;
    Button* button;
    Label* label;
    LineEdit* edit;
    ComboBox* combo;
    QCheckBox* check;
    QSlider* slider;
    TabWidget* tabs;
    QWidget* network;
    QWidget* statistics;
    QAction* action;
};

class HookTest : public FormsTest
{
protected:
    // The singleton has to exist and be switched on before a test connects controls: a connection
    // made while the hook is off is not followed.
    void SetUp() override
    {
        FormsTest::SetUp();
        GuiTestManager::createInstance();
        hook_ = GuiTestManager::getInstance();
        hook_->setEnabled(true);
    }
    void TearDown() override
    {
        GuiTestManager::deleteInstance();
        FormsTest::TearDown();
    }

    GuiTestManager* hook_ = nullptr;
};

}

TEST_F(HookTest, PlaybackDrivesControlsById)
{
    Controls controls(hook_);
    hook_->setExecutionMode(TEST_EXECUTION_MODE_Playback);
    QSignalSpy clicked(controls.button, &ButtonBase::clicked);
    QSignalSpy link(controls.label, &QLabel::linkActivated);
    QSignalSpy triggered(controls.action, &QAction::triggered);

    EXPECT_TRUE(hook_->clickControl(QStringLiteral("Main.Connect")));
    // The part after the colon is the link's target in the label's text, so one label with several
    // links can have an id for each of them.
    EXPECT_TRUE(hook_->clickControl(QStringLiteral("Main.Help:faq")));
    EXPECT_TRUE(hook_->clickControl(QStringLiteral("Main.Exit")));
    EXPECT_TRUE(hook_->clickControl(QStringLiteral("Main.Roaming")));
    EXPECT_EQ(1, clicked.count());
    ASSERT_EQ(1, link.count());
    EXPECT_EQ(QStringLiteral("faq"), link.first().at(0).toString());
    EXPECT_EQ(1, triggered.count());
    // The box starts unchecked, so a single click must leave it checked.
    EXPECT_TRUE(hook_->isControlChecked(QStringLiteral("Main.Roaming")));

    // The result is null for an unknown id, so dereferencing it is right only for controls known
    // to exist.
    EXPECT_EQ(QStringLiteral("Connect"), *hook_->getText(QStringLiteral("Main.Connect")));
    EXPECT_EQ(QStringLiteral("Exit"), *hook_->getText(QStringLiteral("Main.Exit")));
    EXPECT_TRUE(hook_->isControlVisible(QStringLiteral("Main.Connect")));
    EXPECT_FALSE(hook_->isControlDisabled(QStringLiteral("Main.Connect")));
    const QRect rect = hook_->getControlRect(QStringLiteral("Main.Connect"));
    // The rectangle is in screen coordinates: the button's top-left corner mapped to the screen,
    // with its full size of 100 × 30.
    EXPECT_EQ(QRect(controls.button->mapToGlobal(QPoint(0, 0)), QSize(100, 30)), rect);

    // Two signals are watched because playback must look like a finished user edit: textModified
    // comes once, while textChanged stays silent although the text does change.
    QSignalSpy modified(controls.edit, &LineEdit::textModified);
    QSignalSpy changed(controls.edit, &QLineEdit::textChanged);
    EXPECT_TRUE(hook_->setText(QStringLiteral("Main.Apn"), QStringLiteral("internet")));
    EXPECT_EQ(QStringLiteral("internet"), controls.edit->text());
    EXPECT_EQ(1, modified.count());
    EXPECT_EQ(0, changed.count());

    // The same split as for the edit: the index moves from 0 to 2 without currentIndexChanged, and
    // activated(2) comes once, as if the user had picked the entry.
    QSignalSpy indexChanged(controls.combo, QOverload<int>::of(&QComboBox::currentIndexChanged));
    QSignalSpy activated(controls.combo, QOverload<int>::of(&QComboBox::activated));
    EXPECT_TRUE(hook_->selectItem(QStringLiteral("Main.Mode"), 2));
    EXPECT_EQ(2, controls.combo->currentIndex());
    EXPECT_EQ(0, indexChanged.count());
    ASSERT_EQ(1, activated.count());
    EXPECT_EQ(2, activated.first().at(0).toInt());

    QSignalSpy value(controls.slider, &QSlider::valueChanged);
    // In the range 0 to 10 the value 5 lies at 50 of the 100 pixels, so the rectangle must start
    // there. For a slider the hook therefore gives the place of the current value and not the
    // corner of the widget.
    EXPECT_TRUE(hook_->setValue(QStringLiteral("Main.Volume"), 5));
    EXPECT_EQ(1, value.count());
    // Half way along a 100 px slider.
    EXPECT_EQ(
        controls.slider->mapToGlobal(QPoint(50, 0)).x(), hook_->getControlRect(QStringLiteral("Main.Volume")).x());
}

TEST_F(HookTest, ControlsTheUserCannotReachAreNotClicked)
{
    // Each case makes the button unreachable in another way. The click must fail in all of them,
    // but the rectangle tells them apart.
    struct Case
    {
        const char* name;
        std::function<void(Controls&)> prepare;
        // Whether the control still has a rectangle on the screen: a disabled button does, while a
        // hidden one or one in a minimised window gives an empty rectangle.
        bool shown;
    };
    const Case cases[] = {
        {"disabled", [](Controls& c) { c.button->setEnabled(false); }, true},
        {"hidden", [](Controls& c) { c.button->hide(); }, false},
        {"window minimised", [](Controls& c) { c.window.showMinimized(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, as prepare() leaves the controls changed. The names repeat
        // from round to round, which works because destroyed controls leave the hook's tables.
        Controls controls(hook_);
        hook_->setExecutionMode(TEST_EXECUTION_MODE_Playback);
        c.prepare(controls);
        QSignalSpy clicked(controls.button, &ButtonBase::clicked);
        EXPECT_FALSE(hook_->clickControl(QStringLiteral("Main.Connect")));
        EXPECT_EQ(0, clicked.count());
        EXPECT_EQ(c.shown, !hook_->getControlRect(QStringLiteral("Main.Connect")).isEmpty());
    }
}

TEST_F(HookTest, PlaybackNeedsTheHookOnAndThePlaybackMode)
{
    Controls controls(hook_);
    // Each operation is reduced to a bool that is true when the hook did or found something, so a
    // refused click, an empty rectangle and a null text can be checked in one loop.
    const std::function<bool()> operations[] = {
        [this] { return hook_->clickControl(QStringLiteral("Main.Connect")); },
        [this] { return hook_->selectItem(QStringLiteral("Main.Mode"), 1); },
        [this] { return hook_->isControlVisible(QStringLiteral("Main.Connect")); },
        [this] { return !hook_->getControlRect(QStringLiteral("Main.Connect")).isEmpty(); },
        [this] { return !hook_->getText(QStringLiteral("Main.Connect")).isNull(); },
    };
    // With the hook on but in the wrong mode the operations fail quietly, without an assertion.
    for (const auto mode : {TEST_EXECUTION_MODE_None, TEST_EXECUTION_MODE_Recording}) {
        hook_->setExecutionMode(mode);
        for (const auto& operation : operations)
            EXPECT_FALSE(operation());
        EXPECT_TRUE(asserts_.IsEmpty());
    }
    hook_->setExecutionMode(TEST_EXECUTION_MODE_Playback);
    // With the hook off the same calls fail even in playback mode, and this time each raises an
    // assertion: five operations, five entries.
    hook_->setEnabled(false);
    for (const auto& operation : operations)
        EXPECT_FALSE(operation());
    EXPECT_EQ(5, asserts_.Count(QStringLiteral("!isEnabled_")));
    asserts_.Take();
}

TEST_F(HookTest, UnknownIdsAndUnhandledKindsFail)
{
    Controls controls(hook_);
    hook_->setExecutionMode(TEST_EXECUTION_MODE_Playback);
    // An id that matches no control gives a null text or a failed click, with one assertion each,
    // hence the count of 2.
    EXPECT_TRUE(hook_->getText(QStringLiteral("Main.Nothing")).isNull());
    EXPECT_FALSE(hook_->clickControl(QStringLiteral("Main.Nothing")));
    EXPECT_EQ(2, asserts_.Count(QStringLiteral("false")));
    asserts_.Take();
    // Here the id is known but a button has no items to select. This failure has an assertion text
    // of its own, and as the earlier entries were taken, the count starts from zero.
    EXPECT_FALSE(hook_->selectItem(QStringLiteral("Main.Connect"), 0));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("FALSE")));
    asserts_.Take();
}

TEST_F(HookTest, RecordingReportsTheUsersActionsById)
{
    Controls controls(hook_);
    hook_->setExecutionMode(TEST_EXECUTION_MODE_Recording);
    QSignalSpy clicks(hook_, &GuiTestManager::controlClicked);
    QSignalSpy texts(hook_, &GuiTestManager::controlTextChanged);
    QSignalSpy items(hook_, &GuiTestManager::controlItemSelected);

    controls.button->click();
    controls.label->activateLink(QStringLiteral("faq"));
    // A tab change is reported under the id of the page that becomes current, Main.Statistics. The
    // tab widget's own name is not part of it, as only the window was registered as a path node.
    controls.tabs->setCurrentIndex(1);
    controls.action->trigger();
    // Comparing the whole list checks the order of the reports as well as their number; the id is
    // the signal's first argument.
    EXPECT_EQ((QStringList{"Main.Connect", "Main.Help:faq", "Main.Statistics", "Main.Exit"}), [&] {
        QStringList ids;
        for (const QList<QVariant>& arguments : clicks)
            ids.append(arguments.at(0).toString());
        return ids;
    }());
    // Three typed letters give a single report, made when Return finishes the edit, with the whole
    // text as its second argument.
    QTest::keyClicks(controls.edit, QStringLiteral("wap"));
    QTest::keyClick(controls.edit, Qt::Key_Return);
    ASSERT_EQ(1, texts.count());
    EXPECT_EQ(QStringLiteral("wap"), texts.first().at(1).toString());
    // Down moves the selection from the first entry to the next, so index 1 is reported.
    QTest::keyClick(controls.combo, Qt::Key_Down);
    ASSERT_EQ(1, items.count());
    EXPECT_EQ(1, items.first().at(1).toInt());

    // A recorded tab change replays as a click that makes the page current again.
    controls.tabs->setCurrentIndex(0);
    hook_->setExecutionMode(TEST_EXECUTION_MODE_Playback);
    EXPECT_TRUE(hook_->clickControl(QStringLiteral("Main.Statistics")));
    EXPECT_EQ(controls.statistics, controls.tabs->currentWidget());
    EXPECT_EQ(QStringLiteral("Statistics"), *hook_->getText(QStringLiteral("Main.Statistics")));
}

TEST_F(HookTest, ConnectObjectFollowsOnlyTheSignalsItKnows)
{
    QObject plain;
    plain.setObjectName(QStringLiteral("Plain"));
    // destroyed() is accepted from a bare QObject, while returnPressed() is turned down although
    // QLineEdit does have that signal.
    EXPECT_TRUE(hook_->connectObject(&plain, SIGNAL(destroyed())));
    QLineEdit edit;
    EXPECT_FALSE(hook_->connectObject(&edit, SIGNAL(returnPressed())));

    QPushButton button;
    button.setObjectName(QStringLiteral("Ok"));
    // Connecting while the hook is off still returns true, so callers go on as usual, but the
    // button is not followed. Switching the hook on later doesn't make up for it, and the first
    // click goes unreported.
    hook_->setEnabled(false);
    EXPECT_TRUE(hook_->connectObject(&button, SIGNAL(clicked())));
    hook_->setEnabled(true);
    hook_->setExecutionMode(TEST_EXECUTION_MODE_Recording);
    QSignalSpy clicks(hook_, &GuiTestManager::controlClicked);
    button.click();
    EXPECT_EQ(0, clicks.count());
    // connectObjects() makes the hook follow the sender as well as joining it to the given slot.
    // The id is plain "Ok" because the button has no registered parent.
    EXPECT_TRUE(hook_->connectObjects(&button, SIGNAL(clicked()), &button, SLOT(setFocus())));
    button.click();
    ASSERT_EQ(1, clicks.count());
    EXPECT_EQ(QStringLiteral("Ok"), clicks.first().at(0).toString());
}

// Entries go with their objects: a new object of the same name (often at the same address) is
// entered afresh, without a conflict.
TEST_F(HookTest, DestroyedControlsLeaveTheLookupTables)
{
    // The button dies at the end of each round. Had its entry stayed behind, the next registration
    // of "Again" would clash with it and leave an assertion.
    for (int round = 0; round < 3; ++round) {
        auto button = std::make_unique<QPushButton>();
        button->setObjectName(QStringLiteral("Again"));
        hook_->registerPathNodeObject(button.get(), QStringLiteral("Again"));
        EXPECT_EQ(QStringLiteral("Again"), hook_->getObjectId(button.get()));
    }
    EXPECT_TRUE(asserts_.IsEmpty());
    hook_->setExecutionMode(TEST_EXECUTION_MODE_Playback);
    // After the last round no button is left, so the id must be unknown; the assertion this raises
    // is expected and taken.
    EXPECT_FALSE(hook_->clickControl(QStringLiteral("Again")));
    asserts_.Take();
}

TEST_F(HookTest, ControlIdsJoinTheRegisteredPathNodes)
{
    QWidget window;
    window.setObjectName(QStringLiteral("Window"));
    auto* panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("Panel"));
    // This widget is never registered as a path node, so its name is missing from the button's id
    // although it lies between the panel and the button.
    auto* inner = new QWidget(panel);
    inner->setObjectName(QStringLiteral("Unnamed"));
    auto* button = new QPushButton(inner);
    button->setObjectName(QStringLiteral("Ok"));
    // A name given at registration wins over the object name: the id starts with "Settings" and
    // not with "Window". The panel, registered without one, goes by its object name.
    hook_->registerPathNodeObject(&window, QStringLiteral("Settings"));
    hook_->registerPathNodeObject(panel);
    EXPECT_TRUE(hook_->connectObject(button, SIGNAL(clicked())));
    EXPECT_EQ(QStringLiteral("Settings.Panel.Ok"), hook_->getObjectId(button));

    // Giving a new name to a node that is already registered raises an assertion, and so does
    // registering a null pointer below.
    hook_->registerPathNodeObject(panel, QStringLiteral("Again"));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("newName.isEmpty()")));
    hook_->registerPathNodeObject(nullptr);
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("obj == NULL")));
    asserts_.Take();
}

// Only the machine's settings, which only an administrator writes, switch the hook on.
TEST_F(HookTest, HookIsSwitchedOnByTheMachinesSettingOnly)
{
    TestRoot root;
    Tovik::System::Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\Lunetra Internet"));
    EXPECT_FALSE(GuiTestManager::IsEnabledBySettings());
    // The user's value is set before the machine's one: the other way round the hook would be on
    // already, and the test couldn't show that the user's value has no effect.
    Tovik::System::Settings::SetUserBoolean(QStringLiteral("EmulationEnabled"), true);
    EXPECT_FALSE(GuiTestManager::IsEnabledBySettings());
    Tovik::System::Settings::SetGlobalBoolean(QStringLiteral("EmulationEnabled"), true);
    EXPECT_TRUE(GuiTestManager::IsEnabledBySettings());
    Tovik::System::Settings::InitializeSettings(QString());
}

namespace {

// The listener and the client must use the same name to meet.
const QString kExecutorPipe = QStringLiteral("TestExecutorPipe");

// The outside test executor: it serves the pipe, takes the client's handshake and recorded clicks,
// and calls the client's operations.
class FakeExecutor : public Tovik::Communication::RemoteInvoker
{
public:
    // The protocol is attached before it is started, so that what comes in first already finds its
    // receiver.
    explicit FakeExecutor(QSharedPointer<Protocol> stream)
        : protocol_(stream)
    {
        SetProtocol(protocol_);
        protocol_->Start();
    }
    // The invoker lets go of the protocol before this object drops its own reference.
    ~FakeExecutor() override
    {
        SetProtocol(QSharedPointer<Protocol>());
        protocol_.reset();
    }
    using RemoteInvoker::BeginInvoke;
    using RemoteInvoker::InvokeAsync;

    // Returns a copy made under the lock, so the caller can look at it while further clicks
    // arrive.
    QStringList Clicks()
    {
        QMutexLocker guard(&lock_);
        return clicks_;
    }
    bool Initialized()
    {
        QMutexLocker guard(&lock_);
        return initialized_;
    }

protected:
    // The names are those the client calls, and each handler's parameters have to match what the
    // client sends under that name.
    void InitCallbacks() override
    {
        RegisterCallback(QStringLiteral("InitializeConnection"), nullptr, &FakeExecutor::InitializeConnection);
        RegisterCallback(QStringLiteral("ProcessControlClicked"), nullptr, &FakeExecutor::ProcessControlClicked);
    }

private:
    // Only the arrival of the handshake matters here, so its arguments are ignored.
    void InitializeConnection(QString, unsigned int, QString, bool)
    {
        QMutexLocker guard(&lock_);
        initialized_ = true;
    }
    void ProcessControlClicked(QString id, DateTime)
    {
        QMutexLocker guard(&lock_);
        clicks_.append(id);
    }

    QSharedPointer<Protocol> protocol_;
    // Guards clicks_ and initialized_, which the callbacks write while the test polls them.
    QMutex lock_;
    QStringList clicks_;
    bool initialized_ = false;
};

class ExecutorLinkTest : public HookTest
{
protected:
    // Listening has to begin before a test calls TryConnect(), which fails when nobody serves the
    // pipe.
    void SetUp() override
    {
        HookTest::SetUp();
        PipeProtocol::StartListening(
            kExecutorPipe, Delegate<void(QSharedPointer<Protocol>)>(this, &ExecutorLinkTest::Connected));
    }
    // Takes the link down from the client's end: the client leaves, the listener stops so that no
    // new executor is made, and then the executor goes. The hook is deleted last, as calls from
    // the pipe end in it. TryDisconnect() also runs here when a test has disconnected already or
    // never got a link.
    void TearDown() override
    {
        TestExecutorProxy::TryDisconnect();
        PipeProtocol::StopListening(kExecutorPipe);
        {
            QMutexLocker guard(&lock_);
            executor_.reset();
        }
        HookTest::TearDown();
    }
    // Runs when a client has connected and wraps its stream in an executor; the lock is the one
    // Executor() takes when the test polls.
    void Connected(QSharedPointer<Protocol> protocol)
    {
        QMutexLocker guard(&lock_);
        executor_ = QSharedPointer<FakeExecutor>::create(protocol);
    }
    // Null until a client has connected. The shared pointer handed out keeps the executor alive
    // after the lock is released.
    QSharedPointer<FakeExecutor> Executor()
    {
        QMutexLocker guard(&lock_);
        return executor_;
    }
    // A call of the executor, answered on this (the GUI) thread while the loop runs.
    template <typename R, typename... A> R Call(const QString& name, const A&... args)
    {
        // The call is only begun here, because its answer needs this very thread: waiting for it
        // without running the event loop would never end.
        auto pending = Executor()->BeginInvoke<R>(name, args...);
        EXPECT_TRUE(pending->sent);
        EXPECT_TRUE(SpinUntil([&] { return pending->IsCompleted(); }));
        EXPECT_TRUE(pending->succeeded);
        // For calls without a result there is nothing to fetch; otherwise the result is read only
        // after the call has completed.
        if constexpr (!std::is_void_v<R>)
            return pending->GetResult();
    }

    TestRoot root_;
    QMutex lock_;
    QSharedPointer<FakeExecutor> executor_;
};

}

TEST_F(ExecutorLinkTest, ExecutorPlaysBackAndRecordsThroughThePipe)
{
    Controls controls(hook_);
    // Gives the delegate an object and a method to call when the link ends.
    struct Flag
    {
        bool set = false;
        void Set() { set = true; }
    } disconnected;
    ASSERT_TRUE(TestExecutorProxy::TryConnect(Delegate<void()>(&disconnected, &Flag::Set),
        controls.window.getGuiInvoker(), QStringLiteral("1.0"), kExecutorPipe));
    // Executor() is null until the connection is made, so it is tested first. The assertion stops
    // the test here, because Call() uses the executor without a check.
    ASSERT_TRUE(SpinUntil([&] { return Executor() && Executor()->Initialized(); }));
    // Carries the hook's recorded clicks to the proxy; they reach the executor through this
    // connection.
    QObject::connect(hook_, &GuiTestManager::controlClicked, &TestExecutorProxy::ForwardControlClicked);

    Call<void>(QStringLiteral("SetTestExecutionMode"), qint32(TEST_EXECUTION_MODE_Playback));
    // The end of the call is not taken as proof that the mode has changed, so the hook itself is
    // watched.
    ASSERT_TRUE(SpinUntil([&] { return hook_->executionMode() == TEST_EXECUTION_MODE_Playback; }));
    QSignalSpy clicked(controls.button, &ButtonBase::clicked);
    EXPECT_TRUE(Call<bool>(QStringLiteral("Click"), QStringLiteral("Main.Connect")));
    EXPECT_EQ(1, clicked.count());
    EXPECT_TRUE(Call<bool>(QStringLiteral("SelectItem"), QStringLiteral("Main.Mode"), qint32(1)));
    EXPECT_EQ(1, controls.combo->currentIndex());
    // The hook is asked directly and through the pipe; equal answers show that the rectangle
    // survives the trip.
    EXPECT_EQ(hook_->getControlRect(QStringLiteral("Main.Connect")),
        Call<QRect>(QStringLiteral("GetControlRect"), QStringLiteral("Main.Connect")));
    EXPECT_TRUE(Call<bool>(QStringLiteral("IsControlVisible"), QStringLiteral("Main.Connect")));
    EXPECT_FALSE(Call<bool>(QStringLiteral("IsControlDisabled"), QStringLiteral("Main.Connect")));
    EXPECT_FALSE(Call<bool>(QStringLiteral("IsControlChecked"), QStringLiteral("Main.Roaming")));
    // present tells a control's text from a missing control, which a bare string could not do.
    const OptionalText text = Call<OptionalText>(QStringLiteral("GetText"), QStringLiteral("Main.Connect"));
    EXPECT_TRUE(text.present);
    EXPECT_EQ(QStringLiteral("Connect"), text.text);
    const OptionalText none = Call<OptionalText>(QStringLiteral("GetText"), QStringLiteral("Main.Missing"));
    EXPECT_FALSE(none.present);
    asserts_.Take();

    Call<void>(QStringLiteral("SetTestExecutionMode"), qint32(TEST_EXECUTION_MODE_Recording));
    ASSERT_TRUE(SpinUntil([&] { return hook_->executionMode() == TEST_EXECUTION_MODE_Recording; }));
    controls.label->activateLink(QStringLiteral("faq"));
    controls.button->click();
    // Clicks arrive some time after they are made, so the test waits for both before it compares
    // their order.
    ASSERT_TRUE(SpinUntil([&] { return Executor()->Clicks().size() == 2; }));
    EXPECT_EQ((QStringList{"Main.Help:faq", "Main.Connect"}), Executor()->Clicks());

    // The delegate must have run by the time this returns, as the flag is checked at once. The
    // flag is a local variable, so the link has to end before the test's body does.
    TestExecutorProxy::TryDisconnect();
    EXPECT_TRUE(disconnected.set);
    EXPECT_EQ(nullptr, TestExecutorProxy::GetInstance());
}

TEST_F(ExecutorLinkTest, NoExecutorNoLink)
{
    Form window(nullptr, QString(), QString());
    // The fixture does listen, but on another name. A failed attempt must leave no proxy instance
    // behind.
    EXPECT_FALSE(TestExecutorProxy::TryConnect(
        Delegate<void()>(), window.getGuiInvoker(), QStringLiteral("1.0"), QStringLiteral("NobodyListens")));
    EXPECT_EQ(nullptr, TestExecutorProxy::GetInstance());
}
