#include "Statistics/VozidStatisticsManager.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Plugin/InterfaceProvider.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "System/SynchronizeInvoke.h"
#include "System/Type.h"

#include <QLocale>
#include <QStringList>

#include <atomic>

namespace Tovik {
namespace Statistics {

using System::Delegate;
using System::Lock;
using System::SynchronizeInvoke;

namespace {

const unsigned int kAccountingPeriodMs = 1000;
const int kHandOverPeriodMs = 5000;
// Longer gaps (sleep, a paused timer, a blocked GUI) are not counted as open time.
const quint32 kLongestCountedGapMs = 60000;
const quint32 kConsoleCheckMs = 15000;

std::unique_ptr<VozidStatisticsManager> ownedInstance;
std::atomic<quint64> lastGeneration{0};

// The unit at the dotted path, without making the nodes that are missing.
GuiUnits::GuiUnitBase* FindUnit(const QString& path)
{
    if (GuiUnits::GuiUnitsTree::GetInstance() == nullptr)
        return nullptr;
    GuiUnits::GuiUnitsTreeNode* node = &GuiUnits::GuiUnitsTree::Root();
    for (const QString& id : path.split(QLatin1Char('.'))) {
        const auto child = node->GetChildNodes().find(id);
        if (child == node->GetChildNodes().end())
            return nullptr;
        node = child->data();
    }
    return node->GetUnit();
}

bool IsFormOpen(const char* propertiesPath)
{
    auto* properties = dynamic_cast<GuiUnits::GuiPropertiesUnit*>(FindUnit(QLatin1String(propertiesPath)));
    return properties != nullptr && properties->GetPropertyVariant(QStringLiteral("IsOpen")).toBool();
}

bool IsMainWindowOpen()
{
    return IsFormOpen("App.DetailedForm.Properties") || IsFormOpen("App.CompactForm.Properties");
}

}

VozidStatisticsManager* VozidStatisticsManager::instance_ = nullptr;

VozidStatisticsManager::VozidStatisticsManager(bool enabled)
    : enabled_(enabled)
    , generation_(++lastGeneration)
{
}

VozidStatisticsManager::~VozidStatisticsManager()
{
    running_ = false;
    if (worker_)
        worker_->Dispose(false);
    if (guiInvoker_ != nullptr && guiTimerId_ != 0)
        guiInvoker_->DisposeTimer(guiTimerId_);
    if (instance_ == this)
        instance_ = nullptr;
}

void VozidStatisticsManager::CreateInstance(bool enabled)
{
    ownedInstance.reset();
    ownedInstance.reset(new VozidStatisticsManager(enabled));
    instance_ = ownedInstance.get();
}

VozidStatisticsManager* VozidStatisticsManager::GetInstance() { return instance_; }

void VozidStatisticsManager::CheckGuiThread()
{
    SynchronizeInvoke* gui = Plugin::InterfaceProvider::GetInterface<SynchronizeInvoke>();
    System::Assert::AlarmIfHelperFunction(gui != nullptr && gui->InvokeRequired(),
        QStringLiteral("!InterfaceProvider::GetInterface<SynchronizeInvoke>()->InvokeRequired()"),
        TOVIK_SOURCE_FILE_NAME, __LINE__);
}

void VozidStatisticsManager::Start(const QString& userInstallationId)
{
    CheckGuiThread();
    TOVIK_LOG_INFO("VozidStatisticsManager::Start()");
    guiInvoker_ = Plugin::InterfaceProvider::GetInterface<SynchronizeInvoke>();
    requestTarget_ = guiInvoker_.data();
    if (worker_)
        worker_->Dispose(false);
    worker_.reset(new System::SingleThreadSynchronizeInvoke(
        System::Type::GetShortName<VozidStatisticsManager>() + QStringLiteral("::Invoker")));
    if (guiInvoker_ != nullptr) {
        if (guiTimerId_ != 0)
            guiInvoker_->DisposeTimer(guiTimerId_);
        guiTimerId_ = guiInvoker_->CreateTimer();
        guiInvoker_->StartTimer(guiTimerId_,
            Delegate<void()>(this, &VozidStatisticsManager::UpdateStatisticsTimerRoutine), kAccountingPeriodMs, false);
    }
    {
        Lock lock(lock_);
        statistics_.Init(userInstallationId, QLocale::system().name());
        lastTick_ = System::Environment::GetTickCount();
    }
    running_ = true;
    // Waits for the worker to arm its beat, so that the first hand-over is due 5 seconds from now.
    worker_->Invoke(Delegate<void()>(this, &VozidStatisticsManager::Invoker_Start));
}

void VozidStatisticsManager::Stop()
{
    CheckGuiThread();
    TOVIK_LOG_INFO("VozidStatisticsManager::Stop()");
    if (guiInvoker_ != nullptr && guiTimerId_ != 0) {
        guiInvoker_->DisposeTimer(guiTimerId_);
        guiTimerId_ = 0;
    }
    if (!running_)
        return;
    UpdateStatisticsTimerRoutine();
    // The worker's beat ends first; requests it already posted find the manager stopped, and the
    // final hand-over below carries their counts. Nothing here waits for the GUI thread.
    running_ = false;
    worker_->Dispose(false);
    HandOver();
}

void VozidStatisticsManager::Pause()
{
    CheckGuiThread();
    {
        Lock lock(lock_);
        if (paused_)
            return;
        paused_ = true;
    }
    TOVIK_LOG_INFO("VozidStatisticsManager::Pause()");
    if (guiInvoker_ != nullptr && guiTimerId_ != 0)
        guiInvoker_->StopTimer(guiTimerId_);
}

void VozidStatisticsManager::Resume()
{
    CheckGuiThread();
    {
        Lock lock(lock_);
        if (!paused_)
            return;
        paused_ = false;
        lastTick_ = System::Environment::GetTickCount();
    }
    TOVIK_LOG_INFO("VozidStatisticsManager::Resume()");
    if (guiInvoker_ != nullptr && guiTimerId_ != 0)
        guiInvoker_->StartTimer(guiTimerId_,
            Delegate<void()>(this, &VozidStatisticsManager::UpdateStatisticsTimerRoutine), kAccountingPeriodMs, true);
}

#define TOVIK_DEFINE_COUNTING_OPERATION(operation, field)                                                              \
    void VozidStatisticsManager::operation()                                                                           \
    {                                                                                                                  \
        CheckGuiThread();                                                                                              \
        Lock lock(lock_);                                                                                              \
        ++statistics_.field;                                                                                           \
    }
TOVIK_VOZID_COUNTING_OPERATIONS(TOVIK_DEFINE_COUNTING_OPERATION)
#undef TOVIK_DEFINE_COUNTING_OPERATION

void VozidStatisticsManager::ProcessButtonClick_MainWindow_ConnectFromAutoconnect(const System::TimeSpan& timeLeft)
{
    CheckGuiThread();
    Lock lock(lock_);
    ++statistics_.ButtonClicks_MainWindow_ConnectFromAutoconnect;
    statistics_.SumSecondsBeforeClick_ConnectFromAutoconnect += static_cast<qint32>(timeLeft.GetTotalSeconds());
}

void VozidStatisticsManager::SetCurrentTab(int tab)
{
    CheckGuiThread();
    Lock lock(lock_);
    currentTab_ = tab;
}

void VozidStatisticsManager::ProcessOpen_NetworkTab() { SetCurrentTab(0); }
void VozidStatisticsManager::ProcessOpen_SettingsTab() { SetCurrentTab(1); }
void VozidStatisticsManager::ProcessOpen_AboutTab() { SetCurrentTab(2); }

void VozidStatisticsManager::UpdateStatisticsTimerRoutine()
{
    const quint32 now = System::Environment::GetTickCount();
    const bool open = IsMainWindowOpen() && HasConsoleAccess(now);
    Lock lock(lock_);
    // Unsigned difference: right across a wrap of the tick count.
    const quint32 elapsed = now - lastTick_;
    if (elapsed < kLongestCountedGapMs && open)
        statistics_.OpenTicks_MainWindow += elapsed;
    lastTick_ = now;
}

// Whether this session has the console changes seldom and costs file reads to learn: a value serves
// for a while.
bool VozidStatisticsManager::HasConsoleAccess(quint32 now)
{
    if (!consoleKnown_ || now - consoleCheckedTick_ >= kConsoleCheckMs) {
        consoleAccess_ = System::Environment::CurrentSessionHasConsoleAccess();
        consoleCheckedTick_ = now;
        consoleKnown_ = true;
    }
    return consoleAccess_;
}

void VozidStatisticsManager::Invoker_Start()
{
    const unsigned int timer = worker_->CreateTimer();
    worker_->StartTimer(timer, Delegate<void()>(this, &VozidStatisticsManager::Invoker_SendStatisticsTimerRoutine),
        kHandOverPeriodMs, false);
}

void VozidStatisticsManager::Invoker_SendStatisticsTimerRoutine()
{
    // The unit tree is the GUI thread's: the hand-over runs there.
    if (requestTarget_ != nullptr)
        requestTarget_->InvokeAsync(Delegate<void(quint64)>(&VozidStatisticsManager::HandOverRequested), generation_);
}

void VozidStatisticsManager::HandOverRequested(quint64 generation)
{
    if (instance_ != nullptr && instance_->generation_ == generation && instance_->running_)
        instance_->HandOver();
}

void VozidStatisticsManager::HandOver()
{
    CheckGuiThread();
    VozidRawStatistics snapshot;
    {
        Lock lock(lock_);
        snapshot = statistics_;
    }
    const QString path = QStringLiteral("App.Actions.UpdateVozidStatistics");
    QVariant result;
    // False when the client core's action cannot be run.
    const auto TryExecuteWithResult = [&snapshot](const QString& actionPath, QVariant& actionResult) {
        return GuiUnits::GuiUnitsTree::GetInstance() != nullptr
            && GuiUnits::Executable::TryExecuteVariant(actionPath, {QVariant(snapshot.ToVariantMap())}, &actionResult);
    };
    if (TOVIK_ALARM_IF(!TryExecuteWithResult(path, result)))
        return;
    // Counts made while the action ran are not in the snapshot and stay.
    if (result.toBool()) {
        Lock lock(lock_);
        statistics_.Decrease(snapshot);
    }
}

}
}
