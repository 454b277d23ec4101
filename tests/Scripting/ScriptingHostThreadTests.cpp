/*
 * Runs a ScriptingHost on a thread other than the test's and checks that its timers and message
 * handlers stay there. Creation and destruction both go through the invoker, while the test thread
 * only polls the recorded messages until the script has posted three.
 */
#include "System/SingleThreadSynchronizeInvoke.h"

#include "ScriptingFixture.h"

#include <QThread>

#include <atomic>
#include <mutex>

using Tovik::Scripting::ScriptingHost;
using Tovik::System::Delegate;

namespace {

// A host that lives on an invoker's thread, as the service's plug-in manager keeps it, with the
// network access manager of that thread.
class InvokerHost
{
public:
    explicit InvokerHost(QString folder)
        : folder_(std::move(folder))
    {
    }

    void Create()
    {
        // Runs on the invoker's thread, so the manager and the host, created below, belong to that
        // thread and are served by its event loop.
        thread_ = QThread::currentThread();
        manager_ = new Tovik::Security::SecureNetworkAccessManager();
        auto* container =
            static_cast<Tovik::Plugin::InterfaceContainer*>(Tovik::Plugin::InterfaceProvider::GetInstance());
        container->AddInterface<QNetworkAccessManager>(manager_);
        host_ = new ScriptingHost();
        host_->registerCommonMessageEventHandler(
            ScriptingHost::CommonMessageEventHandler(this, &InvokerHost::OnMessage));
        host_->setLocation(QUrl::fromLocalFile(folder_));
        loaded_ = host_->load("entry.js");
    }
    void Destroy()
    {
        // Objects go in the reverse order of their creation, on the thread that made them.
        delete host_;
        delete manager_;
    }
    void OnMessage(const QString& text)
    {
        // The host's thread appends while the test thread polls Messages(), so both take the
        // mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        messages_ << text;
        // Once false, the flag stays false, so a single call on a wrong thread is enough to fail
        // the test.
        onOwnThread_ = onOwnThread_ && QThread::currentThread() == thread_;
    }
    QStringList Messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    QString folder_;
    QThread* thread_ = nullptr;
    Tovik::Security::SecureNetworkAccessManager* manager_ = nullptr;
    ScriptingHost* host_ = nullptr;
    bool loaded_ = false;
    std::mutex mutex_;
    QStringList messages_;
    bool onOwnThread_ = true;
};

using ScriptingHostThreadTest = ScriptingFixture;

TEST_F(ScriptingHostThreadTest, TimersAndMessagesRunOnTheHostsThread)
{
    const QString folder = MakeTrustedFolder("plugin",
        {{"entry.js",
            "var n = 0; var t = setInterval(function() {"
            " postMessage('tick ' + (++n)); if (n === 3) clearInterval(t); }, 1);"}});
    InvokerHost owner(folder);
    Tovik::System::SingleThreadSynchronizeInvoke invoker("ScriptingHost::Invoker");
    invoker.Invoke(Delegate<void()>(&owner, &InvokerHost::Create));
    EXPECT_TRUE(owner.loaded_);
    EXPECT_NE(owner.thread_, QThread::currentThread());
    EXPECT_TRUE(WaitFor([&owner] { return owner.Messages().size() >= 3; }));
    // With the host gone no further message can arrive, so the exact list can be compared below.
    invoker.Invoke(Delegate<void()>(&owner, &InvokerHost::Destroy));
    invoker.Dispose(false);
    EXPECT_EQ(owner.Messages(), QStringList({"tick 1", "tick 2", "tick 3"}));
    EXPECT_TRUE(owner.onOwnThread_);
}

}
