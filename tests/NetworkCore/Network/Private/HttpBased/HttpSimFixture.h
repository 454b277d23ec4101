/*
 * Gives a test two simulated modems, each behind its own HTTP server on the loopback, and writes
 * their addresses to the settings of the command sets. SetUp connects each simulator to its server
 * through a handler, starts the servers and then stores the addresses; TearDown stops the servers.
 * A test steers a modem through its simulator object, and looks at the traffic through the
 * server's list of requests and at the program's messages through the captured log.
 */
#pragma once

#include "HiLinkDevice.h"
#include "HttpModem.h"
#include "StatusPageDevice.h"

#include "LogCapture.h"
#include "TestRoot.h"

#include "Network/Private/HttpBased/HuaweiHilinkCommandController.h"
#include "Network/Private/HttpBased/TovikHttpCommandController.h"
#include "System/Settings.h"

#include <QStringList>

#include <memory>
#include <mutex>

// A rooted test with the two simulated modems on their own loopback addresses; the command sets'
// address settings point at them.
class HttpSimTest : public RootedTest
{
protected:
    using HttpModem = Lunetra::Simulators::HttpModem;

    void SetUp() override
    {
        Tovik::System::Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\HttpBasedTests"));
        hilink_ = std::make_shared<Lunetra::Simulators::HiLinkDevice>();
        status_ = std::make_shared<Lunetra::Simulators::StatusPageDevice>();
        // The handlers get their own shared copies, so a simulator lives as long as a handler that
        // may still answer with it.
        auto hilink = hilink_;
        auto status = status_;
        hilinkServer_.setHandler([hilink](const HttpModem::Request& r) { return hilink->answer(r); });
        statusServer_.setHandler([status](const HttpModem::Request& r) { return status->answer(r); });
        ASSERT_TRUE(hilinkServer_.start("127.0.0.5"));
        ASSERT_TRUE(statusServer_.start("127.0.0.6"));
        // Has to come after the servers have started: start is given no port, and the address is
        // put together from the port the server then reports.
        SetSetting(
            Tovik::Network::Private::Facilities::HuaweiHilinkCommandController::DefaultAddressSetting, HilinkAddress());
        SetSetting(
            Tovik::Network::Private::Facilities::TovikHttpCommandController::DefaultAddressSetting, StatusAddress());
        // Names that never resolve unless a test says otherwise.
        SetSetting(Tovik::Network::Private::Facilities::HuaweiHilinkCommandController::HostNameSetting, QString());
        SetSetting(Tovik::Network::Private::Facilities::TovikHttpCommandController::HostNameSetting, QString());
    }

    void TearDown() override
    {
        hilinkServer_.stop();
        statusServer_.stop();
    }

    static void SetSetting(const char* name, const QString& value)
    {
        Tovik::System::Settings::SetGlobalString(QString::fromLatin1(name), value);
    }

    QString HilinkAddress() const { return QStringLiteral("127.0.0.5:%1").arg(hilinkServer_.port()); }
    QString StatusAddress() const { return QStringLiteral("127.0.0.6:%1").arg(statusServer_.port()); }

    // "METHOD path" of every request the server received, in order.
    static QStringList Requests(const HttpModem& server)
    {
        QStringList out;
        for (const HttpModem::Request& r : server.requests())
            out << QString::fromStdString(r.method + " " + r.path);
        return out;
    }

    LogCapture log_{root_.File("test.log")};
    std::shared_ptr<Lunetra::Simulators::HiLinkDevice> hilink_;
    std::shared_ptr<Lunetra::Simulators::StatusPageDevice> status_;
    HttpModem hilinkServer_;
    HttpModem statusServer_;
};
