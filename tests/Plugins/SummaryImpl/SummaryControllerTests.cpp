// The summary window controller on stand-in window units: its state machine, the progress
// animation on the GUI invoker's timer (manual clock), the buttons, the lock and the About tab.
#include "GUI/SummaryController.h"
#include "GuiTest.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Platform/Clock.h"
#include "Platform/Testing.h"
#include "Plugin/InterfaceContainer.h"
#include "Plugin/InterfaceProvider.h"
#include "SummaryTestSupport.h"
#include "Support/GuiUnits/SummaryFormUnit.h"
#include "Support/GuiUnits/SummaryInformationalViewUnit.h"
#include "Support/GuiUnits/SummaryProgressViewUnit.h"
#include "Support/GuiUnits/SummaryResultViewUnit.h"
#include "Support/SummaryGenerator.h"
#include "System/SynchronizeInvoke.h"
#include "TestRoot.h"
#include "VozidSettings.h"

#include <QWidget>

using namespace Tovik;
using namespace Tovik::Support::GuiUnits;
using Tovik::GuiUnits::Executable;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

struct Record
{
    QStringList views; // the state each view was told, "view:state"
    int resets = 0;
    int increments = 0;
    QString code;
};

class StubForm : public SummaryFormUnit
{
public:
    using SummaryFormUnit::SummaryFormUnit;
    void SetTitle(const QString&) override { }
    void updateLocalization() override { }
    bool SetSummaryState(SUMMARY_STATE) override { return false; }

protected:
    QWidget* CreateWidget() override { return new QWidget(); }
};

template <typename Base> class StubView : public Base
{
public:
    StubView(const QString& id, Record* record)
        : Base(id)
        , record_(record)
    {
    }
    bool SetSummaryState(SUMMARY_STATE state) override
    {
        record_->views << Base::GetId() + QLatin1Char(':') + QString::number(int(state));
        return false;
    }
    void SetText(const QString&) override { }
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override { return new QWidget(); }
    Record* record_;
};

class StubProgress : public StubView<SummaryProgressViewUnit>
{
public:
    using StubView::StubView;
    void ResetProgress() override { ++record_->resets; }
    void IncrementProgress() override { ++record_->increments; }
};

class StubResult : public SummaryResultViewUnit
{
public:
    StubResult(const QString& id, Record* record)
        : SummaryResultViewUnit(id)
        , record_(record)
    {
    }
    void SetResultCode(const QString& code) override { record_->code = code; }
    bool SetSummaryState(SUMMARY_STATE state) override
    {
        record_->views << GetId() + QLatin1Char(':') + QString::number(int(state));
        return false;
    }
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override { return new QWidget(); }

private:
    Record* record_;
};

class SummaryControllerTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        VozidSettings::InitializeSettings();
        container_ = SummaryTestContainer::Get();
        Platform::Clock::UseSimulated(1000);
        container_->AddInterface<System::SynchronizeInvoke>(&invoker_);
        auto& root = GuiUnitsTree::Root();
        properties_ = new Tovik::GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties"));
        root[QStringLiteral("App")].AddChildUnit(properties_);
        root[QStringLiteral("App")].AddChildUnit(new StubForm(QStringLiteral("SummaryForm")));
        auto& views = root[QStringLiteral("App.SummaryForm.Views")];
        views.AddChildUnit(new StubView<SummaryInformationalViewUnit>(QStringLiteral("InformationalView"), &record_));
        views.AddChildUnit(new StubProgress(QStringLiteral("ProgressView"), &record_));
        views.AddChildUnit(new StubResult(QStringLiteral("ResultView"), &record_));
        for (const char* action : {"App.Actions.OpenUrl", "App.DetailedForm.Tabs.AboutTab.Actions.ShowSummaryButton"}) {
            const QString path = QLatin1String(action);
            const int dot = path.lastIndexOf(QLatin1Char('.'));
            root[path.left(dot)].AddChildUnit(
                new Tovik::GuiUnits::GuiActionUnit(path.mid(dot + 1), log_.Unit(path.mid(dot + 1))));
        }
        controller_ = std::make_unique<GUI::SummaryController>();
    }
    void TearDown() override
    {
        controller_.reset();
        // This program has no operator library and no plug-in catalogue: the lookups of the
        // widgets and of the text window's title report that, and only that is forgiven here.
        for (const QString& report : asserts_.Take())
            EXPECT_TRUE(report.contains(QStringLiteral("ExtensionsManager"))) << report.toStdString();
        container_->RemoveInterface(Plugin::InterfaceProvider::GetInterfaceName<System::SynchronizeInvoke>());
        Platform::Testing::Reset();
        GuiTest::TearDown();
    }
    static void Raise(const char* path, const QList<QVariant>& args = {})
    {
        Executable::ExecuteChildrenVariant(QLatin1String(path), args);
    }
    static QWidget* Form()
    {
        auto* unit = GuiUnitsTree::Root()[QStringLiteral("App.SummaryForm")].GetUnitAs<SummaryFormUnit>();
        return unit->IsWidgetCreated() ? unit->GetWidget() : nullptr;
    }
    static bool Visible() { return Form() != nullptr && Form()->isVisible(); }
    // Moves the manual clock on and lets the invoker run the timers that came due.
    void Tick(int ms)
    {
        Platform::Clock::Advance(ms);
        invoker_.Invoke(System::Delegate<void()>(&invoker_, &System::SynchronizeInvoke::RunDueTimers));
    }

    TestRoot root_;
    SummaryTestContainer* container_ = nullptr;
    System::SynchronizeInvoke invoker_;
    Tovik::GuiUnits::GuiPropertiesUnit* properties_ = nullptr;
    Record record_;
    std::unique_ptr<GUI::SummaryController> controller_;
};

const QList<QVariant> kReport = {false, 1};
const QList<QVariant> kInternal = {false, 2};

TEST_F(SummaryControllerTest, StatesTellEveryUnitAndAnimateOnlyWhileInProgress)
{
    Raise("App.Events.SummaryCollectingStarted", kInternal);
    EXPECT_EQ(controller_->GetState(), SUMMARY_STATE_None);
    EXPECT_EQ(Form(), nullptr);

    Raise("App.Events.SummaryCollectingStarted", kReport);
    EXPECT_EQ(controller_->GetState(), SUMMARY_STATE_Collecting);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(record_.views, (QStringList{"InformationalView:1", "ProgressView:1", "ResultView:1"}));
    EXPECT_EQ(record_.resets, 1);
    Tick(100);
    Tick(100);
    EXPECT_EQ(record_.increments, 2);

    // Collecting to sending keeps the animation going without a reset; the window is not raised.
    Form()->hide();
    Raise("App.Events.SummarySendingStarted", kReport);
    EXPECT_EQ(controller_->GetState(), SUMMARY_STATE_Sending);
    EXPECT_EQ(record_.resets, 1);
    EXPECT_FALSE(Visible());
    Tick(100);
    EXPECT_EQ(record_.increments, 3);

    Raise("App.Events.SummarySendingFailed", kInternal);
    EXPECT_EQ(controller_->GetState(), SUMMARY_STATE_Sending);
    Raise("App.Events.SummarySendingCompleted", {false, 1, QString()});
    EXPECT_EQ(controller_->GetState(), SUMMARY_STATE_SendingSucceeded);
    EXPECT_TRUE(record_.code.isEmpty());
    EXPECT_TRUE(Visible());
    Tick(500);
    EXPECT_EQ(record_.increments, 3);
}

TEST_F(SummaryControllerTest, ScreenshottingHoldsTheAnimationOnItsFirstFrame)
{
    properties_->SetPropertyVariant(QStringLiteral("IsScreenshotting"), true);
    Raise("App.Events.SummaryCollectingStarted", kReport);
    EXPECT_EQ(record_.resets, 1);
    Tick(1000);
    EXPECT_EQ(record_.increments, 0);
}

TEST_F(SummaryControllerTest, ButtonsAndHidingFollowTheState)
{
    // Cancel outside the progress states and the show-summary button outside 3 and 4: nothing.
    Raise("App.SummaryForm.Views.ProgressView.Controls.CancelButton.Events.Clicked");
    Raise("App.SummaryForm.Views.InformationalView.Controls.ShowSummaryButton.Events.Clicked");
    EXPECT_EQ(controller_->GetState(), SUMMARY_STATE_None);
    EXPECT_EQ(Form(), nullptr);

    // Cancel while collecting: hidden, state and timer kept.
    Raise("App.Events.SummaryCollectingStarted", kReport);
    Raise("App.SummaryForm.Views.ProgressView.Controls.CancelButton.Events.Clicked");
    EXPECT_FALSE(Visible());
    EXPECT_EQ(controller_->GetState(), SUMMARY_STATE_Collecting);
    Tick(100);
    EXPECT_EQ(record_.increments, 1);

    // Cancel while sending: the cancellation is shown.
    Raise("App.Events.SummarySendingStarted", kReport);
    Raise("App.SummaryForm.Views.ProgressView.Controls.CancelButton.Events.Clicked");
    EXPECT_EQ(controller_->GetState(), SUMMARY_STATE_SendingCanceled);
    EXPECT_TRUE(Visible());

    // The show-summary button opens the text window and hides the form.
    Raise("App.SummaryForm.Views.InformationalView.Controls.ShowSummaryButton.Events.Clicked");
    EXPECT_FALSE(Visible());
    ASSERT_NE(Support::SummaryGenerator::GetInstance(), nullptr);
    ASSERT_NE(Support::SummaryGenerator::GetInstance()->GetTextWindow(), nullptr);
    EXPECT_TRUE(Support::SummaryGenerator::GetInstance()->GetTextWindow()->isVisible());

    // A minimized window is restored by the Show action; the lock hides it, unlocking does not.
    Executable::ExecuteVariant(QStringLiteral("App.SummaryForm.Actions.Show"), {});
    Form()->showMinimized();
    Executable::ExecuteVariant(QStringLiteral("App.SummaryForm.Actions.Show"), {});
    EXPECT_FALSE(Form()->isMinimized());
    Raise("App.Events.LockRaised", {false});
    EXPECT_TRUE(Visible());
    Raise("App.Events.LockRaised", {true});
    EXPECT_FALSE(Visible());
    EXPECT_EQ(controller_->GetState(), SUMMARY_STATE_SendingCanceled);
}

TEST_F(SummaryControllerTest, AboutTabAndLinksAndStrayTicks)
{
    Raise("App.DetailedForm.Tabs.AboutTab.Events.Created", {QVariant()});
    Raise("App.SummaryForm.Controls.UrlLabel.Events.LinkClicked", {QStringLiteral("javascript:x")});
    EXPECT_EQ(log_.Names(), (QStringList{"ShowSummaryButton", "OpenUrl"}));
    EXPECT_EQ(log_.Calls()[0].args, QVariantList{true});
    EXPECT_EQ(log_.Calls()[1].args, QVariantList{QStringLiteral("https://www.lunetra.ru/")});

    // The About tab's summary button starts a short summary shown as text.
    Raise("App.DetailedForm.Tabs.AboutTab.Controls.SummaryButton.Events.Clicked");
    EXPECT_EQ(controller_->GetState(), SUMMARY_STATE_Collecting);
    EXPECT_TRUE(SpinUntil([] {
        auto* generator = Support::SummaryGenerator::GetInstance();
        return generator->GetTextWindow() != nullptr && generator->GetTextWindow()->isVisible();
    }));
}

}
