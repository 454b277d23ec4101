#include "Support/SummaryGenerator.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/SummaryLocalizationManager.h"
#include "Localization/SummaryResourceManager.h"
#include "Platform/FileHandle.h"
#include "Platform/Files.h"
#include "Platform/Processes.h"
#include "Platform/Sessions.h"
#include "Plugin/InterfaceProvider.h"
#include "Support/SummaryReport.h"
#include "Support/SummarySettings.h"
#include "System/DynamicDelegateImpl.h"
#include "System/HttpException.h"
#include "System/Logger.h"
#include "System/StringBuilder.h"
#include "System/SynchronizeInvoke.h"
#include "VozidApplication.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>

#include <QThread>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace Tovik {
namespace Support {

using GuiUnits::Executable;
using System::Delegate;
using System::MakeDynamicDelegate;

namespace {

const char* const kFolderName = "Lunetra Internet";
const char* const kScriptName = "DetailedReport.sh";

// One call posted to the GUI thread and waited for; abandoned calls are never run.
struct Call
{
    std::function<void()> routine;
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool abandoned = false;
};

// GUI thread. Abandoning happens on the same thread, so a call runs whole or not at all.
void RunCall(std::shared_ptr<Call> call)
{
    {
        std::lock_guard<std::mutex> guard(call->lock);
        if (call->abandoned)
            return;
    }
    call->routine();
    {
        std::lock_guard<std::mutex> guard(call->lock);
        call->done = true;
    }
    call->changed.notify_all();
}

QList<QVariant> Arguments(bool detailed, SUMMARY_KIND kind) { return {QVariant(detailed), QVariant(int(kind))}; }

void RunFormAction(const char* action, bool detailed, SUMMARY_KIND kind)
{
    if (kind == SUMMARY_KIND_Internal)
        return;
    auto* properties =
        GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiUnits::GuiPropertiesUnit>();
    if (properties != nullptr) {
        bool ok = false;
        const int port = properties->GetPropertyVariant(QStringLiteral("HttpFacadePortNumber")).toInt(&ok);
        if (ok && port > 0)
            return;
    }
    Executable::ExecuteVariant(
        QStringLiteral("App.SummaryForm.Actions.") + QLatin1String(action), Arguments(detailed, kind));
}

}

SummaryGenerator* SummaryGenerator::instance_ = nullptr;

struct SummaryGenerator::Core
{
    struct Run
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    Options options;
    QString host;
    System::SynchronizeInvoke* invoker = nullptr;
    QThread* guiThread = nullptr;

    mutable std::mutex lock;
    std::condition_variable runEnded;
    bool isCollecting = false;
    bool isSending = false;
    bool disposed = false;
    QString summary;
    unsigned int requestNumber = 0;
    // Runs up to this number were cancelled: they reach the GUI no more.
    unsigned int cancelledUpTo = 0;
    int outputFileIndex = 0;
    std::vector<std::shared_ptr<Platform::ProcessGroup>> processes;
    std::vector<std::shared_ptr<Call>> calls;
    std::shared_ptr<std::atomic<bool>> uploadCancel;
    std::list<Run> runs;
    // Set while the generator lives: shows the text window (GUI thread).
    std::function<void()> showText;

    // Under the lock.
    bool IsCurrent(unsigned int number) const { return !disposed && number > cancelledUpTo && number == requestNumber; }

    // Runs the routine on the GUI thread and waits for it; false when the run was cancelled or the
    // generator disposed meanwhile, and then the routine does not run.
    bool Deliver(unsigned int number, std::function<void()> routine)
    {
        if (QThread::currentThread() == guiThread) {
            routine();
            return true;
        }
        auto call = std::make_shared<Call>();
        call->routine = std::move(routine);
        {
            std::lock_guard<std::mutex> guard(lock);
            if (disposed || number <= cancelledUpTo || invoker == nullptr)
                return false;
            calls.push_back(call);
        }
        invoker->InvokeAsync(Delegate<void(std::shared_ptr<Call>)>(&RunCall), call);
        {
            std::unique_lock<std::mutex> wait(call->lock);
            call->changed.wait(wait, [&call] { return call->done || call->abandoned; });
        }
        std::lock_guard<std::mutex> guard(lock);
        calls.erase(std::remove(calls.begin(), calls.end(), call), calls.end());
        return call->done;
    }

    // Under the lock.
    void AbandonCalls()
    {
        for (const auto& call : calls) {
            {
                std::lock_guard<std::mutex> guard(call->lock);
                call->abandoned = true;
            }
            call->changed.notify_all();
        }
    }

    bool RaiseEvent(unsigned int number, const char* name, QList<QVariant> args)
    {
        return Deliver(number, [name, args] {
            Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.") + QLatin1String(name), args);
        });
    }

    void Routine(bool detailed, SUMMARY_KIND kind, unsigned int number, const SummarySnapshot& snapshot,
        const QMap<QString, QString>& identities)
    {
        System::SynchronizeInvoke::SetCurrentThreadName(
            QStringLiteral("SummaryGenerator::GenerateSummaryRoutine(kind = ") + SUMMARY_KIND_ToString(kind)
            + QLatin1Char(')'));
        try {
            System::StringBuilder builder;
            WriteSummary(builder, snapshot);
            QString text = builder.ToString();
            if (detailed && !AppendDetailedReport(number, text))
                return;
            // Shown, kept and uploaded: a proxy or address given with its password is not.
            text = HideCredentials(text);
            Complete(detailed, kind, number, text, identities);
        } catch (const std::exception& e) {
            TOVIK_LOG_ERROR("The summary run failed: " << e.what());
            Failed(detailed, kind, number);
        } catch (...) {
            TOVIK_LOG_ERROR("The summary run failed");
            Failed(detailed, kind, number);
        }
    }

    // A run that failed leaves no flag set; a report that was to be sent is told as not sent.
    void Failed(bool detailed, SUMMARY_KIND kind, unsigned int number)
    {
        bool tell = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!IsCurrent(number) || !(isCollecting || isSending))
                return;
            isCollecting = false;
            isSending = false;
            tell = true;
        }
        try {
            if (tell && kind == SUMMARY_KIND_DiagnosticReport)
                RaiseEvent(number, "SummarySendingFailed", Arguments(detailed, kind));
            else if (tell)
                Deliver(number, [detailed, kind] { RunFormAction("Hide", detailed, kind); });
        } catch (...) {
            TOVIK_LOG_ERROR("The summary run's failure could not be told");
        }
    }

    // The private folder for the script: made owner-only, refused when it is not a folder of this
    // user that no one else may enter (another user could have made it in a shared folder).
    QString PrivateFolder()
    {
        const QString temp = options.tempFolder.isEmpty() ? QDir::tempPath() : options.tempFolder;
        const QString folder = QDir(temp).filePath(QLatin1String(kFolderName));
        Platform::Files::CreateFolder(folder, 0700);
        Platform::Files::Info info;
        if (!Platform::Files::Status(folder, &info, false) || info.type != Platform::Files::Type::Folder
            || info.owner != static_cast<unsigned>(Platform::Sessions::EffectiveUserId()) || (info.mode & 077) != 0) {
            TOVIK_LOG_INFO("Catch: The folder " << folder << " is not a private folder of this user");
            return QString();
        }
        return folder;
    }

    QString ScriptText() const
    {
        if (!options.scriptText.isEmpty())
            return options.scriptText;
        if (auto* resources = Localization::SummaryResourceManager::GetInstance())
            return resources->LinuxDetailedReportFileContent();
        QFile file(QStringLiteral(":/Resources/detailed_report_linux.sh"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static bool WriteScript(const QString& path, const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        Platform::FileHandle file = Platform::Files::Open(path,
            Platform::Files::WriteOnly | Platform::Files::Create | Platform::Files::Truncate
                | Platform::Files::NoFollow,
            0600);
        if (!file.IsValid() || !Platform::Files::WriteAll(file, bytes.constData(), bytes.size())) {
            TOVIK_LOG_INFO("Catch: Cannot write the detailed report script " << path);
            return false;
        }
        return true;
    }

    // False when the run was cancelled meanwhile.
    bool AppendDetailedReport(unsigned int number, QString& text)
    {
        const QString folder = PrivateFolder();
        int index = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            index = outputFileIndex;
            outputFileIndex = outputFileIndex == 9 ? 0 : outputFileIndex + 1;
            if (!IsCurrent(number) || !isCollecting)
                return false;
        }
        if (folder.isEmpty())
            return true;
        const QString script = QDir(folder).filePath(QLatin1String(kScriptName));
        const QString output = QDir(folder).filePath(QStringLiteral("netinfo%1.txt").arg(index));
        TOVIK_LOG_INFO("Writing detailed report script to: " << script);
        const QString content = ScriptText();
        if (content.isEmpty() || !WriteScript(script, content))
            return true;

        auto process = std::make_shared<Platform::ProcessGroup>();
        int error = 0;
        if (!process->Start({QStringLiteral("/bin/sh"), script, output, host}, &error)) {
            TOVIK_LOG_INFO("Catch: Cannot start the detailed report script, error " << error);
            return true;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            processes.push_back(process);
            // A cancel between the check above and the start found no process to kill.
            if (!IsCurrent(number) || !isCollecting)
                process->Kill();
        }
        int exitCode = -1;
        const bool exited = process->Wait(&exitCode);
        {
            std::lock_guard<std::mutex> guard(lock);
            processes.erase(std::remove(processes.begin(), processes.end(), process), processes.end());
            if (!IsCurrent(number) || !isCollecting)
                return false;
        }
        // Only a script that ran to its end wrote a whole output.
        QByteArray bytes;
        if (exited && exitCode == 0 && Platform::Files::ReadAll(output, &bytes))
            text += QStringLiteral("\r\n") + QString::fromLocal8Bit(bytes) + QStringLiteral("\r\n");
        return true;
    }

    void Complete(bool detailed, SUMMARY_KIND kind, unsigned int number, const QString& text,
        const QMap<QString, QString>& identities)
    {
        const QList<QVariant> args = Arguments(detailed, kind);
        if (kind != SUMMARY_KIND_DiagnosticReport) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!IsCurrent(number) || !isCollecting)
                    return;
                isCollecting = false;
                summary = text;
            }
            if (!RaiseEvent(number, "SummaryCollectingCompleted", args + QList<QVariant>{text}))
                return;
            if (!Deliver(number, [detailed, kind] { RunFormAction("Hide", detailed, kind); }))
                return;
            if (kind == SUMMARY_KIND_Notepad)
                Deliver(number, [this] {
                    if (showText)
                        showText();
                });
            return;
        }

        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!IsCurrent(number) || !isCollecting)
                return;
            isCollecting = false;
            isSending = true;
            summary = text;
            uploadCancel = cancel;
        }
        if (!RaiseEvent(number, "SummaryCollectingCompleted", args + QList<QVariant>{text})
            || !RaiseEvent(number, "SummarySendingStarted", args))
            return;
        DiagnosticsUpload::Reply reply;
        QString failure = QStringLiteral("refused by the server");
        try {
            DiagnosticsUpload::Target target = options.upload;
            if (target.baseUrl.isEmpty())
                target = DiagnosticsUpload::DefaultTarget();
            reply =
                DiagnosticsUpload::ReadReply(DiagnosticsUpload::Post(target, text, detailed, identities, cancel.get()));
        } catch (const System::HttpException& e) {
            // The message may name the address, which is not logged.
            failure = QStringLiteral("upload failed, status ") + QString::number(e.GetCode());
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!IsCurrent(number) || !isSending) {
                TOVIK_LOG_INFO("Diagnostics report not sent: cancelled");
                return;
            }
            isSending = false;
        }
        // One line with the outcome: the window may be closed before the user reads it.
        if (reply.accepted)
            TOVIK_LOG_INFO("Diagnostics report sent, report id " << reply.reportId);
        else
            TOVIK_LOG_INFO("Diagnostics report not sent: " << failure);
        if (reply.accepted)
            RaiseEvent(number, "SummarySendingCompleted", args + QList<QVariant>{reply.reportId});
        else
            RaiseEvent(number, "SummarySendingFailed", args);
    }

    // Kills and stops what runs, and keeps every cancelled run from reaching the GUI again. Under
    // the lock.
    void CancelLocked()
    {
        // A run past its collection and upload (a Notepad run showing its text) is not cancelled.
        if (isCollecting || isSending) {
            cancelledUpTo = requestNumber;
            AbandonCalls();
        }
        isCollecting = false;
        isSending = false;
        for (const auto& process : processes)
            process->Kill();
        if (uploadCancel)
            uploadCancel->store(true);
    }

    // Joins the runs that ended within the bound; the others are left to end on their own (they
    // hold this core, not the generator).
    void WaitForRuns(std::list<Run> taken, int boundMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        std::unique_lock<std::mutex> wait(lock);
        runEnded.wait_until(wait, deadline, [&taken] {
            for (const Run& run : taken)
                if (!run.finished->load())
                    return false;
            return true;
        });
        wait.unlock();
        for (Run& run : taken) {
            if (run.finished->load())
                run.thread.join();
            else
                run.thread.detach();
        }
    }
};

SummaryGenerator* SummaryGenerator::CreateInstance() { return CreateInstance(Options()); }

SummaryGenerator* SummaryGenerator::CreateInstance(const Options& options)
{
    delete instance_;
    instance_ = new SummaryGenerator(options);
    return instance_;
}

SummaryGenerator* SummaryGenerator::GetInstance() { return instance_; }

void SummaryGenerator::DeleteInstance()
{
    SummaryGenerator* instance = instance_;
    instance_ = nullptr;
    delete instance;
}

SummaryGenerator::SummaryGenerator()
    : SummaryGenerator(Options())
{
}

SummaryGenerator::SummaryGenerator(const Options& options)
    : core_(std::make_shared<Core>())
{
    core_->options = options;
    core_->host = SummarySettings::OperatorWebSiteHost();
    core_->invoker = Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>();
    core_->guiThread = QThread::currentThread();
    core_->showText = [this] { ShowSummaryInNotepad(); };
    AddUnits();
}

SummaryGenerator::~SummaryGenerator()
{
    std::list<Core::Run> taken;
    {
        std::lock_guard<std::mutex> guard(core_->lock);
        core_->CancelLocked();
        core_->disposed = true;
        core_->AbandonCalls();
        core_->showText = nullptr;
        taken.swap(core_->runs);
    }
    core_->WaitForRuns(std::move(taken), core_->options.disposeWaitMs);
    // The units would outlive the generator in the tree.
    if (GuiUnits::GuiUnitsTree::GetInstance() != nullptr && !GuiUnits::GuiUnitsTree::IsDisposing())
        for (const GuiUnits::GuiUnitPointer& unit : units_)
            delete unit.Get();
    delete textWindow_.data();
}

void SummaryGenerator::AddUnits()
{
    auto& root = GuiUnits::GuiUnitsTree::Root();
    auto add = [this, &root](const char* path, GuiUnits::GuiUnitBase* unit) {
        if (root[QLatin1String(path)].AddChildUnit(unit) != nullptr)
            units_.emplace_back(unit);
        else
            delete unit;
    };
    add("App.Actions",
        new GuiUnits::GuiActionUnit(QStringLiteral("CancelSummaryGeneration"),
            MakeDynamicDelegate(Delegate<void(bool)>(this, &SummaryGenerator::CancelSummaryGeneration))));
    add("App.Actions",
        new GuiUnits::GuiActionUnit(QStringLiteral("GenerateSummary"),
            MakeDynamicDelegate(Delegate<void(bool, SUMMARY_KIND)>(this, &SummaryGenerator::GenerateSummary))));
    const struct
    {
        const char* id;
        AcceleratorTable::KEY_VIRTUAL_CODE key;
        void (SummaryGenerator::*handler)();
    } keys[] = {
        {"GenerateSummary", AcceleratorTable::VK_F5, &SummaryGenerator::GenerateShort},
        {"GenerateDetailedSummary", AcceleratorTable::VK_F6, &SummaryGenerator::GenerateDetailed},
        {"GenerateDiagnosticSummary", AcceleratorTable::VK_F9, &SummaryGenerator::GenerateDiagnostic},
        {"GenerateDetailedDiagnosticSummary", AcceleratorTable::VK_F10, &SummaryGenerator::GenerateDetailedDiagnostic},
    };
    for (const auto& k : keys)
        add("App.Accelerators",
            new GuiUnits::GuiAcceleratorUnit(
                QLatin1String(k.id), k.key, Qt::NoModifier, MakeDynamicDelegate(Delegate<void()>(this, k.handler))));
}

void SummaryGenerator::AcceleratorGenerate(bool detailed, SUMMARY_KIND kind)
{
    VozidApplication* application = VozidApplication::getInstance();
    if (application != nullptr && application->isLocked())
        return;
    GenerateSummary(detailed, kind);
}

void SummaryGenerator::GenerateSummary(bool detailed, SUMMARY_KIND kind)
{
    if (kind != SUMMARY_KIND_Notepad && kind != SUMMARY_KIND_DiagnosticReport && kind != SUMMARY_KIND_Internal) {
        TOVIK_LOG_WARN("Refused a summary of unknown kind " << int(kind));
        return;
    }
    bool accepted = false;
    {
        std::lock_guard<std::mutex> guard(core_->lock);
        if (core_->disposed)
            return;
        accepted = !core_->isCollecting && !core_->isSending;
        if (accepted)
            core_->isCollecting = true;
    }
    if (!accepted) {
        RunFormAction("Show", detailed, kind);
        return;
    }
    Executable::ExecuteChildrenVariant(
        QStringLiteral("App.Events.SummaryCollectingStarted"), Arguments(detailed, kind));
    // Read here, on the GUI thread, where they change.
    const SummarySnapshot snapshot = TakeSummarySnapshot();
    const QMap<QString, QString> identities =
        kind == SUMMARY_KIND_DiagnosticReport ? DiagnosticsUpload::CachedIdentities() : QMap<QString, QString>();

    std::lock_guard<std::mutex> guard(core_->lock);
    // A handler of the event may have cancelled it.
    if (!core_->isCollecting)
        return;
    const unsigned int number = ++core_->requestNumber;
    Core::Run run;
    run.finished = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Core> core = core_;
    std::shared_ptr<std::atomic<bool>> finished = run.finished;
    run.thread = std::thread([core, finished, detailed, kind, number, snapshot, identities] {
        core->Routine(detailed, kind, number, snapshot, identities);
        {
            std::lock_guard<std::mutex> ended(core->lock);
            finished->store(true);
        }
        core->runEnded.notify_all();
    });
    for (auto it = core_->runs.begin(); it != core_->runs.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = core_->runs.erase(it);
        } else {
            ++it;
        }
    }
    core_->runs.push_back(std::move(run));
}

void SummaryGenerator::CancelSummaryGeneration(bool wait)
{
    std::list<Core::Run> taken;
    {
        std::lock_guard<std::mutex> guard(core_->lock);
        if (!core_->isCollecting && !core_->isSending && core_->runs.empty())
            return;
        core_->CancelLocked();
        if (wait)
            taken.swap(core_->runs);
    }
    if (wait)
        core_->WaitForRuns(std::move(taken), core_->options.disposeWaitMs);
}

void SummaryGenerator::ShowSummaryInNotepad()
{
    if (textWindow_.isNull()) {
        textWindow_ = new QPlainTextEdit();
        textWindow_->setReadOnly(true);
        textWindow_->setLineWrapMode(QPlainTextEdit::NoWrap);
        // The report aligns its values in columns.
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (!QFontInfo(font).fixedPitch()) {
            font.setFamily(QStringLiteral("monospace"));
            font.setStyleHint(QFont::TypeWriter);
            font.setFixedPitch(true);
        }
        textWindow_->setFont(font);
        textWindow_->resize(700, 500);
        // Placed as a new window is, in the middle of the screen, even where no window manager
        // places it; closed from the keyboard like the other windows.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), textWindow_->size());
            frame.moveCenter(screen->availableGeometry().center());
            textWindow_->move(frame.topLeft());
        }
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            auto* shortcut = new QShortcut(keys, textWindow_);
            QObject::connect(shortcut, &QShortcut::activated, textWindow_.data(), &QWidget::close);
        }
    }
    auto* texts = Localization::SummaryLocalizationManager::GetInstance();
    const QString title = texts != nullptr ? texts->SummaryWindow_SummaryTitleText() : QString();
    textWindow_->setWindowTitle(
        (title.isEmpty() ? QStringLiteral("Summary") : title) + QStringLiteral(" - Lunetra Internet"));
    textWindow_->setPlainText(GetSummary());
    textWindow_->show();
    textWindow_->raise();
    textWindow_->activateWindow();
}

QString SummaryGenerator::GetSummary() const
{
    std::lock_guard<std::mutex> guard(core_->lock);
    return core_->summary;
}

}
}
