#pragma once

#include "Facade/VozidApplicationHttpFacade.h"

#include "GuiTest.h"
#include "TestRoot.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Plugin/InterfaceContainer.h"
#include "Scripting/ScriptingHost.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

// Runs the event loop until the condition holds or a generous time-out passes.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    return SpinUntil(condition, timeoutMs);
}

// One run of the curl program, with the facade's event loop turning while it runs.
struct CurlRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    int Status() const
    {
        const QList<QByteArray> words = out.left(out.indexOf('\n')).split(' ');
        return words.size() > 1 ? words.at(1).toInt() : 0;
    }
    QByteArray Header(const QByteArray& name) const
    {
        const QByteArray head = out.left(out.indexOf("\r\n\r\n"));
        for (const QByteArray& line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }
    QByteArray Body() const
    {
        const int end = out.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : out.mid(end + 4);
    }
};

inline CurlRun Curl(const QStringList& arguments)
{
    CurlRun run;
    QProcess curl;
    bool done = false;
    QObject::connect(&curl, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), [&done]() { done = true; });
    curl.start(QStringLiteral("curl"),
        QStringList{QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("60"),
            QStringLiteral("--noproxy"), QStringLiteral("*")}
            + arguments);
    if (!curl.waitForStarted(30000))
        return run;
    EXPECT_TRUE(WaitUntil([&done]() { return done; }, 90000));
    run.exitCode = curl.exitCode();
    run.out = curl.readAllStandardOutput();
    run.err = curl.readAllStandardError();
    return run;
}

// A raw client of the facade, to see the event stream byte by byte.
class RawClient
{
public:
    RawClient(quint16 port, const QByteArray& request)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(WaitUntil([this]() { return socket_.state() == QAbstractSocket::ConnectedState; }));
        socket_.write(request);
    }
    // Everything received so far once it holds at least size bytes after the head.
    bool WaitForBody(int size)
    {
        return WaitUntil([this, size]() {
            received_ += socket_.readAll();
            const int end = received_.indexOf("\r\n\r\n");
            return end >= 0 && received_.size() - end - 4 >= size;
        });
    }
    QByteArray Head() const { return received_.left(received_.indexOf("\r\n\r\n") + 2); }
    QByteArray Body() const { return received_.mid(received_.indexOf("\r\n\r\n") + 4); }
    void TakeBody() { received_ = received_.left(received_.indexOf("\r\n\r\n") + 4); }
    QTcpSocket& Socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray received_;
};

// A facade over a widget folder in the test's root, with the scripting host, a network access
// manager and the GUI invoker in the interface container, the "App.Properties" unit and a log.
class FacadeTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Platform::Clock::UseSimulated(1000);
        auto* container = new Tovik::Plugin::InterfaceContainer;
        Tovik::Plugin::InterfaceProvider::SetInstance(container);
        host_ = new Tovik::Scripting::ScriptingHost;
        network_ = new QNetworkAccessManager;
        invoker_ = new Tovik::System::SynchronizeInvoke;
        container->AddInterface<Tovik::Scripting::ScriptingHost>(host_);
        container->AddInterface<QNetworkAccessManager>(network_);
        container->AddInterface<Tovik::System::SynchronizeInvoke>(invoker_);
        Tovik::GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(
            new Tovik::GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties")));
        Tovik::System::Logger* logger = Tovik::System::Logger::GetInstance();
        logger->SetFilename(root_.File(QStringLiteral("client.log")));
        logger->SetLogEnabled(true);

        content_ = root_.File(QStringLiteral("Content"));
        widgets_ = content_ + QStringLiteral("/JsPlugins.TovikWidgets");
        QDir().mkpath(widgets_ + QStringLiteral("/a"));
        Write(QStringLiteral("StatusForm.html"), "<html><body>status</body></html>");
        Write(QStringLiteral("a/b.js"), "var b = 1;");
        QFile secret(content_ + QStringLiteral("/secret.txt"));
        EXPECT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("secret");

        base_ = FreeBase();
        facade_.reset(new Tovik::VozidApplicationHttpFacade(base_));
        facade_->registerApplicationRedirects(content_);
        ASSERT_NE(0, facade_->port());
    }
    void TearDown() override
    {
        facade_.reset();
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        delete host_;
        delete network_;
        delete invoker_;
        Platform::Clock::UseMachine();
        GuiTest::TearDown();
    }

    void Write(const QString& name, const QByteArray& data)
    {
        QFile file(widgets_ + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // The first of 21 ports that were free a moment ago.
    static quint16 FreeBase()
    {
        for (;;) {
            QTcpServer probe;
            EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            const quint16 port = probe.serverPort();
            if (port + Tovik::VozidApplicationHttpFacade::kPortRange < 65535)
                return port;
        }
    }
    QString Url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(facade_->port()).arg(path);
    }
    QString Token() const { return QStringLiteral("token=") + facade_->token(); }
    QByteArray HostHeader() const { return "Host: 127.0.0.1:" + QByteArray::number(facade_->port()) + "\r\n"; }
    QString Log()
    {
        Tovik::System::Logger::GetInstance()->Flush(10000);
        QFile file(root_.File(QStringLiteral("client.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // An open event stream, past its head.
    std::unique_ptr<RawClient> Listen()
    {
        auto client = std::make_unique<RawClient>(
            facade_->port(), "GET /events?" + Token().toLatin1() + " HTTP/1.1\r\n" + HostHeader() + "\r\n");
        EXPECT_TRUE(client->WaitForBody(1));
        return client;
    }

    TestRoot root_;
    QString content_;
    QString widgets_;
    quint16 base_ = 0;
    Tovik::Scripting::ScriptingHost* host_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    Tovik::System::SynchronizeInvoke* invoker_ = nullptr;
    std::unique_ptr<Tovik::VozidApplicationHttpFacade> facade_;
};
