// The summary generator on the real unit tree: runs, their events and form actions, the detailed
// script as a real process group, the upload against a loopback server, cancel and destruction.
#include "GuiTest.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "Screenshot.h"
#include "Platform/Files.h"
#include "Platform/Processes.h"
#include "Platform/Testing.h"
#include "Plugin/InterfaceContainer.h"
#include "Plugin/InterfaceProvider.h"
#include "SummaryTestSupport.h"
#include "Support/SummaryGenerator.h"
#include "System/SynchronizeInvoke.h"
#include "TestRoot.h"
#include "VozidSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QTest>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <atomic>

using namespace Tovik;
using Tovik::GuiUnits::GuiUnitsTree;
using Tovik::Support::SummaryGenerator;

namespace {

const char* const kEvents[] = {"SummaryCollectingStarted", "SummaryCollectingCompleted", "SummarySendingStarted",
    "SummarySendingCompleted", "SummarySendingFailed"};

class SummaryGeneratorTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        VozidSettings::InitializeSettings();

        Container()->AddInterface<System::SynchronizeInvoke>(&invoker_);
        properties_ = new GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties"));
        GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(properties_);
        properties_->SetPropertyVariant(QStringLiteral("AppState"), 1);
        auto& actions = GuiUnitsTree::Root()[QStringLiteral("App.SummaryForm.Actions")];
        actions.AddChildUnit(new GuiUnits::GuiActionUnit(QStringLiteral("Show"), log_.Unit(QStringLiteral("Show"))));
        actions.AddChildUnit(new GuiUnits::GuiActionUnit(QStringLiteral("Hide"), log_.Unit(QStringLiteral("Hide"))));
        for (const char* event : kEvents)
            GuiUnitsTree::Root()[QStringLiteral("App.Events.") + QLatin1String(event)].AddChildUnit(
                new GuiUnits::GuiActionUnit(QStringLiteral("Recorder"), log_.Unit(QLatin1String(event))));
        options_.tempFolder = temp_.path();
    }
    void TearDown() override
    {
        generator_.reset();
        Container()->RemoveInterface(Plugin::InterfaceProvider::GetInterfaceName<System::SynchronizeInvoke>());
        Platform::Testing::Reset();
        GuiTest::TearDown();
    }
    static SummaryTestContainer* Container() { return SummaryTestContainer::Get(); }

    SummaryGenerator& Make()
    {
        generator_ = std::make_unique<SummaryGenerator>(options_);
        return *generator_;
    }
    bool WaitForCall(const QString& name, int count = 1)
    {
        return SpinUntil([&] { return log_.Names().count(name) >= count; });
    }
    QString Folder() const { return QDir(temp_.path()).filePath(QStringLiteral("Lunetra Internet")); }
    // A script that leaves its pid and waits, for runs that must still be running.
    static QString BlockingScript()
    {
        return QStringLiteral("#!/bin/sh\nsleep 300 &\necho $! > \"$1.child\"\necho $$ > \"$1.pid\"\nwait\n");
    }
    static uint32_t ReadPid(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toUInt() : 0;
    }

    TestRoot root_;
    QTemporaryDir temp_;
    System::SynchronizeInvoke invoker_;
    GuiUnits::GuiPropertiesUnit* properties_ = nullptr;
    SummaryGenerator::Options options_;
    std::unique_ptr<SummaryGenerator> generator_;
};

TEST_F(SummaryGeneratorTest, NotepadRunRaisesItsEventsHidesTheFormAndShowsTheTextReadOnly)
{
    SummaryGenerator& generator = Make();
    generator.GenerateSummary(false, Support::SUMMARY_KIND_Notepad);
    ASSERT_TRUE(SpinUntil([&] { return generator.GetTextWindow() != nullptr; }));
    EXPECT_EQ(log_.Names(), (QStringList{"SummaryCollectingStarted", "SummaryCollectingCompleted", "Hide"}));
    const QList<CallLog::Call> calls = log_.Calls();
    EXPECT_EQ(calls[0].args, (QVariantList{false, 0}));
    const QString text = calls[1].args.value(2).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral(" 1.   Report Generation Time (Local): "))) << text.toStdString();
    EXPECT_EQ(generator.GetSummary(), text);
    QPlainTextEdit* window = generator.GetTextWindow();
    EXPECT_TRUE(window->isReadOnly());
    EXPECT_EQ(window->size(), QSize(700, 500));
    EXPECT_EQ(window->toPlainText(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Without the plug-in's catalogue (reported) the window keeps the English title.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Summary - Lunetra Internet"));
    asserts_.Take();
    // Where a new window goes when nobody places it: the middle of the screen, not its corner.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // (give or take the frame, which the window system adds around it)
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 8)
        << window->x() << "," << window->y();
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << window->x() << "," << window->y();
    EXPECT_FALSE(SaveScreenshot(window, QStringLiteral("summary-text-window")).isEmpty());
    // Escape and Ctrl+W close it, as they close the client's other windows.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keySequence(window, keys);
        EXPECT_FALSE(window->isVisible()) << keys.toString().toStdString();
    }
    // A short run writes no script and starts nothing.
    EXPECT_FALSE(QFileInfo::exists(Folder()));
}

TEST_F(SummaryGeneratorTest, InternalRunsOnlyAnnounceAndUnknownKindsAreRefused)
{
    SummaryGenerator& generator = Make();
    generator.GenerateSummary(true, static_cast<Support::SUMMARY_KIND>(3));
    generator.GenerateSummary(false, static_cast<Support::SUMMARY_KIND>(-1));
    EXPECT_TRUE(log_.Names().isEmpty());
    options_.scriptText = QStringLiteral("#!/bin/sh\nprintf 'net %s' \"$2\" > \"$1\"\n");
    generator_.reset();
    SummaryGenerator& internal = Make();
    internal.GenerateSummary(true, Support::SUMMARY_KIND_Internal);
    ASSERT_TRUE(WaitForCall(QStringLiteral("SummaryCollectingCompleted")));
    EXPECT_EQ(log_.Names(), (QStringList{"SummaryCollectingStarted", "SummaryCollectingCompleted"}));
    EXPECT_EQ(internal.GetTextWindow(), nullptr);
    // The detailed part: a line break, the script's output (it got the output file and the host),
    // a line break.
    EXPECT_TRUE(internal.GetSummary().endsWith(QStringLiteral("(LNT)\r\n\r\nnet www.lunetra.ru\r\n")))
        << internal.GetSummary().toStdString();
    Platform::Files::Info folder, script;
    ASSERT_TRUE(Platform::Files::Status(Folder(), &folder));
    EXPECT_EQ(folder.mode & 0777, 0700u);
    ASSERT_TRUE(Platform::Files::Status(Folder() + QStringLiteral("/DetailedReport.sh"), &script));
    EXPECT_EQ(script.mode & 0077, 0u);
    EXPECT_TRUE(QFileInfo::exists(Folder() + QStringLiteral("/netinfo0.txt")));
}

TEST_F(SummaryGeneratorTest, ScriptOutputCountsOnlyAfterASuccessfulExit)
{
    struct Case
    {
        const char* name;
        const char* script;
        bool appended;
    };
    const Case cases[] = {
        {"exit 0", "#!/bin/sh\necho part > \"$1\"\n", true},
        {"exit 3", "#!/bin/sh\necho part > \"$1\"\nexit 3\n", false},
        {"killed by a signal", "#!/bin/sh\necho part > \"$1\"\nkill -9 $$\n", false},
    };
    for (const Case& c : cases) {
        options_.scriptText = QLatin1String(c.script);
        SummaryGenerator& generator = Make();
        log_.Clear();
        generator.GenerateSummary(true, Support::SUMMARY_KIND_Internal);
        ASSERT_TRUE(WaitForCall(QStringLiteral("SummaryCollectingCompleted"))) << c.name;
        EXPECT_EQ(generator.GetSummary().endsWith(QStringLiteral("\r\npart\n\r\n")), c.appended) << c.name;
        EXPECT_TRUE(generator.GetSummary().contains(QStringLiteral("Full Version"))) << c.name;
    }
}

// Whatever the script collects, a password in a URL or a proxy variable is not in the text that is
// shown and uploaded.
TEST_F(SummaryGeneratorTest, CredentialsInTheCollectedTextAreHidden)
{
    options_.scriptText = QStringLiteral(
        "#!/bin/sh\nprintf 'http_proxy=http://alice:S3cretPass@proxy.example:3128\\nhttps_proxy=bob:pw2@h:1\\n' > \"$1\"\n");
    SummaryGenerator& generator = Make();
    generator.GenerateSummary(true, Support::SUMMARY_KIND_Internal);
    ASSERT_TRUE(WaitForCall(QStringLiteral("SummaryCollectingCompleted")));
    const QString text = generator.GetSummary();
    EXPECT_TRUE(text.contains(QStringLiteral("http_proxy=***@proxy.example:3128\nhttps_proxy=***@h:1\n"))) << qPrintable(text);
    for (const char* secret : {"alice", "S3cretPass", "bob", "pw2"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    EXPECT_EQ(log_.Calls().value(1).args.value(2).toString(), text);
}

// Output files take the digits 0 to 9 in turn, then 0 again.
TEST_F(SummaryGeneratorTest, OutputFilesCycleThroughTenNames)
{
    options_.scriptText = QStringLiteral("#!/bin/sh\nbasename \"$1\" > \"$1\"\n");
    SummaryGenerator& generator = Make();
    QStringList names;
    for (int run = 1; run <= 11; ++run) {
        generator.GenerateSummary(true, Support::SUMMARY_KIND_Internal);
        ASSERT_TRUE(WaitForCall(QStringLiteral("SummaryCollectingCompleted"), run));
        names << generator.GetSummary().section(QStringLiteral("\r\n\r\n"), -1).trimmed();
    }
    EXPECT_EQ(names.first(), QStringLiteral("netinfo0.txt"));
    EXPECT_EQ(names[9], QStringLiteral("netinfo9.txt"));
    EXPECT_EQ(names.last(), QStringLiteral("netinfo0.txt"));
}

TEST_F(SummaryGeneratorTest, AFolderOthersCanEnterIsRefusedAndNothingRuns)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    ASSERT_TRUE(QFile::setPermissions(Folder(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    options_.scriptText = QStringLiteral("#!/bin/sh\necho part > \"$1\"\n");
    SummaryGenerator& generator = Make();
    generator.GenerateSummary(true, Support::SUMMARY_KIND_Internal);
    ASSERT_TRUE(WaitForCall(QStringLiteral("SummaryCollectingCompleted")));
    EXPECT_TRUE(generator.GetSummary().endsWith(QStringLiteral("(LNT)\r\n")));
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/DetailedReport.sh")));
}

TEST_F(SummaryGeneratorTest, BusyRequestsShowTheFormAndCancelKillsTheWholeScriptGroup)
{
    options_.scriptText = BlockingScript();
    SummaryGenerator& generator = Make();
    generator.GenerateSummary(true, Support::SUMMARY_KIND_Notepad);
    const QString pidFile = Folder() + QStringLiteral("/netinfo0.txt.pid");
    const QString childFile = Folder() + QStringLiteral("/netinfo0.txt.child");
    ASSERT_TRUE(SpinUntil([&] { return ReadPid(pidFile) != 0 && ReadPid(childFile) != 0; }));
    const uint32_t script = ReadPid(pidFile), child = ReadPid(childFile);
    EXPECT_TRUE(Platform::Processes::IsRunning(child));

    generator.GenerateSummary(false, Support::SUMMARY_KIND_DiagnosticReport);
    generator.GenerateSummary(false, Support::SUMMARY_KIND_Internal);
    properties_->SetPropertyVariant(QStringLiteral("HttpFacadePortNumber"), 8080);
    generator.GenerateSummary(false, Support::SUMMARY_KIND_Notepad);
    ASSERT_EQ(log_.Names(), (QStringList{"SummaryCollectingStarted", "Show"}));
    EXPECT_EQ(log_.Calls()[1].args, (QVariantList{false, 1}));

    generator.CancelSummaryGeneration(true);
    EXPECT_TRUE(
        SpinUntil([&] { return !Platform::Processes::IsRunning(script) && !Platform::Processes::IsRunning(child); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log_.Names(), (QStringList{"SummaryCollectingStarted", "Show"}));
    EXPECT_TRUE(generator.GetSummary().isEmpty());

    // Not busy any more: the next request starts at once.
    options_.scriptText.clear();
    generator.GenerateSummary(false, Support::SUMMARY_KIND_Internal);
    EXPECT_TRUE(WaitForCall(QStringLiteral("SummaryCollectingCompleted")));
}

TEST_F(SummaryGeneratorTest, DestructionDuringAScriptRunEndsPromptlyAndLeavesNoChild)
{
    options_.scriptText = BlockingScript();
    SummaryGenerator& generator = Make();
    generator.GenerateSummary(true, Support::SUMMARY_KIND_Notepad);
    const QString childFile = Folder() + QStringLiteral("/netinfo0.txt.child");
    ASSERT_TRUE(SpinUntil([&] { return ReadPid(childFile) != 0; }));
    const uint32_t child = ReadPid(childFile);
    QElapsedTimer timer;
    timer.start();
    generator_.reset();
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_TRUE(SpinUntil([&] { return !Platform::Processes::IsRunning(child); }));
    // The units went with the generator.
    EXPECT_FALSE(GuiUnits::Executable::TryExecuteVariant(QStringLiteral("App.Actions.GenerateSummary"), {false, 0}));
    QCoreApplication::processEvents();
    EXPECT_EQ(log_.Names(), QStringList{"SummaryCollectingStarted"});
}

TEST_F(SummaryGeneratorTest, HotKeysAreInTheAcceleratorTable)
{
    Make();
    const std::pair<const char*, AcceleratorTable::KEY_VIRTUAL_CODE> keys[] = {
        {"GenerateSummary", AcceleratorTable::VK_F5}, {"GenerateDetailedSummary", AcceleratorTable::VK_F6},
        {"GenerateDiagnosticSummary", AcceleratorTable::VK_F9},
        {"GenerateDetailedDiagnosticSummary", AcceleratorTable::VK_F10}};
    for (const auto& k : keys) {
        auto* unit = GuiUnitsTree::Root()[QStringLiteral("App.Accelerators.") + QLatin1String(k.first)]
                         .GetUnitAs<GuiUnits::GuiAcceleratorUnit>();
        ASSERT_NE(unit, nullptr) << k.first;
        EXPECT_EQ(unit->GetVirtualCode(), k.second);
        EXPECT_EQ(unit->GetKeyboardModifiers(), Qt::NoModifier);
    }
    // F5 with its widget argument: a short Notepad run.
    GuiUnits::Executable::ExecuteVariant(QStringLiteral("App.Accelerators.GenerateSummary"), {QVariant()});
    ASSERT_TRUE(SpinUntil([&] { return generator_->GetTextWindow() != nullptr; }));
    EXPECT_EQ(log_.Calls()[0].args, (QVariantList{false, 0}));
    // The catalogue's absence here is reported (the client always has one).
    asserts_.Take();
}

class SummaryUploadRunTest : public SummaryGeneratorTest
{
protected:
    void UseServer(const LoopbackHttpServer& server)
    {
        options_.upload.baseUrl = server.Url(QStringLiteral("/diag/"));
        options_.upload.allowHttp = true;
    }
};

TEST_F(SummaryUploadRunTest, OutcomesBecomeEvents)
{
    struct Case
    {
        const char* name;
        int status;
        const char* body;
        QStringList events;
        QVariantList lastArgs;
        const char* logged;
    };
    const QStringList head = {"SummaryCollectingStarted", "SummaryCollectingCompleted", "SummarySendingStarted"};
    const Case cases[] = {
        {"accepted", 200, "OK\nR-7\n", head + QStringList{"SummarySendingCompleted"}, {false, 1, "R-7"},
            "Diagnostics report sent, report id R-7"},
        {"accepted, empty id", 200, "OK\n\n", head + QStringList{"SummarySendingCompleted"}, {false, 1, ""},
            "Diagnostics report sent"},
        {"refused", 200, "NO\nR-7", head + QStringList{"SummarySendingFailed"}, {false, 1},
            "Diagnostics report not sent: refused by the server"},
        {"server error", 500, "OK\nR-7", head + QStringList{"SummarySendingFailed"}, {false, 1},
            "Diagnostics report not sent: upload failed, status 500"},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server([&c](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response r;
            r.status = c.status;
            r.body = c.body;
            return r;
        });
        UseServer(server);
        SummaryGenerator& generator = Make();
        log_.Clear();
        const LogCapture clientLog(temp_.filePath(QStringLiteral("%1.log").arg(&c - cases)));
        generator.GenerateSummary(false, Support::SUMMARY_KIND_DiagnosticReport);
        ASSERT_TRUE(SpinUntil([&] { return log_.Names().size() >= 4; })) << c.name;
        // One line in the client's log tells the outcome.
        EXPECT_EQ(clientLog.Text().count(QStringLiteral("Diagnostics report ")), 1) << clientLog.Text().toStdString();
        EXPECT_TRUE(clientLog.Text().contains(QLatin1String(c.logged))) << clientLog.Text().toStdString();
        EXPECT_EQ(log_.Names(), c.events) << c.name;
        EXPECT_EQ(log_.Calls().last().args, c.lastArgs) << c.name;
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_TRUE(server.Requests()[0].target.startsWith("/diag/?report_type=short&cached_iccid="));
        EXPECT_EQ(QString::fromUtf8(server.Requests()[0].body) + QStringLiteral("\n"), generator.GetSummary());
    }
}

TEST_F(SummaryUploadRunTest, CancelAndDestructionDuringAnUploadRaiseNothingAndDoNotHang)
{
    std::atomic<int> received{0};
    LoopbackHttpServer server([&received](const LoopbackHttpServer::Request&) {
        ++received;
        LoopbackHttpServer::Response r;
        r.body = "OK\nR-1";
        r.hold = true;
        return r;
    });
    UseServer(server);
    options_.disposeWaitMs = 300;
    SummaryGenerator& generator = Make();
    generator.GenerateSummary(false, Support::SUMMARY_KIND_DiagnosticReport);
    ASSERT_TRUE(SpinUntil([&] { return received == 1; }));
    ASSERT_TRUE(WaitForCall(QStringLiteral("SummarySendingStarted")));
    generator.CancelSummaryGeneration(false);
    // A new request is taken at once and its own upload is not confused with the late answer.
    generator.GenerateSummary(false, Support::SUMMARY_KIND_DiagnosticReport);
    ASSERT_TRUE(SpinUntil([&] { return received == 2; }));
    server.Release(200);
    ASSERT_TRUE(WaitForCall(QStringLiteral("SummarySendingCompleted")));
    QCoreApplication::processEvents();
    EXPECT_EQ(log_.Names().count(QStringLiteral("SummarySendingCompleted")), 1);

    // Destroyed while the answer is held: ends within its bound.
    log_.Clear();
    std::atomic<int> stalledReceived{0};
    LoopbackHttpServer stalled([&stalledReceived](const LoopbackHttpServer::Request&) {
        ++stalledReceived;
        LoopbackHttpServer::Response r;
        r.silent = true;
        return r;
    });
    UseServer(stalled);
    SummaryGenerator& second = Make();
    second.GenerateSummary(false, Support::SUMMARY_KIND_DiagnosticReport);
    ASSERT_TRUE(SpinUntil([&] { return stalledReceived == 1; }));
    QElapsedTimer timer;
    timer.start();
    generator_.reset();
    EXPECT_LT(timer.elapsed(), 3000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(log_.Names().contains(QStringLiteral("SummarySendingFailed")));
}

}
