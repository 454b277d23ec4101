// The diagnostics upload: the request the server gets, and how its answer is read, against a
// loopback server.
#include "LoopbackHttpServer.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Testing.h"
#include "Support/DiagnosticsUpload.h"
#include "System/HttpCanceledException.h"
#include "System/HttpException.h"
#include "System/HttpRedirectException.h"
#include "TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using Tovik::Support::DiagnosticsUpload;
using Response = LoopbackHttpServer::Response;

namespace {

TEST(DiagnosticsReplyTest, ReadsTheAnswer)
{
    struct Case
    {
        const char* text;
        bool accepted;
        const char* id;
    };
    const Case cases[] = {
        {"OK\n1234", true, "1234"},
        {"OK\r\n1234\r\n", true, "1234"},
        {"OK\r\rX", true, ""},
        {"OK\n\n", true, ""},
        {"OK", false, ""},
        {"ok\n1", false, ""},
        {"OK \n1", false, ""},
        {"", false, ""},
        {"ERROR\n1", false, ""},
        {"OK\n77\nshow_report_id=0", true, ""},
        {"OK\n77\nSHOW_REPORT_ID=0", true, ""},
        {"OK\n77\nother=1\nshow_report_id=0\nshow_report_id=1", true, ""},
        {"OK\n77\nshow_report_id=1", true, "77"},
        {"OK\n77\nshow_report_id=00", true, "77"},
        {"OK\n77\nshow_report_id= 0", true, "77"},
        {"OK\n77\nx show_report_id=0", true, "77"},
    };
    for (const Case& c : cases) {
        const DiagnosticsUpload::Reply reply = DiagnosticsUpload::ReadReply(QString::fromLatin1(c.text));
        EXPECT_EQ(reply.accepted, c.accepted) << c.text;
        EXPECT_EQ(reply.reportId, QLatin1String(c.id)) << c.text;
    }
}

TEST(DiagnosticsRequestTest, UrlCarriesTheKindAndEveryIdentityEncoded)
{
    DiagnosticsUpload::Target target;
    target.baseUrl = QStringLiteral("https://diag.test/diag/");
    const QMap<QString, QString> ids = {{"cached_imei", "35 60&x=1"}, {"cached_mac", "00:11"}};
    EXPECT_EQ(DiagnosticsUpload::BuildUrl(target, false, ids),
        QStringLiteral("https://diag.test/diag/?report_type=short&cached_iccid=&cached_imei=35%2060%26x%3D1"
                       "&cached_imsi=&cached_mac=00%3A11&cached_short_device_id="));
    EXPECT_TRUE(DiagnosticsUpload::BuildUrl(target, true, {})
                    .startsWith(QStringLiteral("https://diag.test/diag/?report_type=full&cached_iccid=&")));

    // Plain http only by the developer setting; other schemes and malformed bases never.
    for (const char* base : {"http://diag.test/diag/", "ftp://diag.test/", "file:///tmp/", "https:///diag/",
             "https://diag.test/diag/?x=1", ""}) {
        target.baseUrl = QLatin1String(base);
        EXPECT_TRUE(DiagnosticsUpload::BuildUrl(target, false, {}).isEmpty()) << base;
    }
    target.baseUrl = QStringLiteral("http://diag.test/diag/");
    target.allowHttp = true;
    EXPECT_FALSE(DiagnosticsUpload::BuildUrl(target, false, {}).isEmpty());
}

TEST(DiagnosticsRequestTest, BodyIsTheUtf8TextLessItsLastByte)
{
    EXPECT_EQ(DiagnosticsUpload::Body(QStringLiteral("Сеть\r\n")), QStringLiteral("Сеть\r").toUtf8());
    EXPECT_EQ(DiagnosticsUpload::Body(QString()), QByteArray());
}

class DiagnosticsPostTest : public ::testing::Test
{
protected:
    void TearDown() override { Platform::Testing::Reset(); }

    DiagnosticsUpload::Target Target(const LoopbackHttpServer& server)
    {
        DiagnosticsUpload::Target target;
        target.baseUrl = server.Url(QStringLiteral("/diag/"));
        target.allowHttp = true;
        return target;
    }

    TestRoot root_;
};

TEST_F(DiagnosticsPostTest, ServerAnswersTable)
{
    LoopbackHttpServer elsewhere([](const LoopbackHttpServer::Request&) { return Response(); });
    struct Case
    {
        const char* name;
        std::function<Response()> answer;
        const char* body; // null: the post fails
    };
    const Case cases[] = {
        {"accepted",
            [] {
                Response r;
                r.body = "OK\r\nR-42\r\n";
                return r;
            },
            "OK\r\nR-42\r\n"},
        {"accepted, id hidden",
            [] {
                Response r;
                r.body = "OK\nR-42\nshow_report_id=0";
                return r;
            },
            "OK\nR-42\nshow_report_id=0"},
        {"server error",
            [] {
                Response r;
                r.status = 500;
                r.reason = "Internal";
                r.body = "OK\n1";
                return r;
            },
            nullptr},
        {"redirect not followed",
            [&elsewhere] {
                Response r;
                r.status = 302;
                r.reason = "Found";
                r.headers.append({"Location", elsewhere.Url(QStringLiteral("/")).toUtf8()});
                return r;
            },
            nullptr},
        {"connection cut in the body",
            [] {
                Response r;
                r.body = "OK\n12345678";
                r.cutAfter = 3;
                return r;
            },
            nullptr},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server([&c](const LoopbackHttpServer::Request&) { return c.answer(); });
        ASSERT_TRUE(server.Valid());
        QString answer;
        bool failed = false;
        try {
            answer =
                DiagnosticsUpload::Post(Target(server), QStringLiteral("report\r\n"), true, {{"cached_imsi", "25001"}});
        } catch (const Tovik::System::HttpException&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.body == nullptr) << c.name;
        if (c.body != nullptr) {
            EXPECT_EQ(answer, QLatin1String(c.body)) << c.name;
        }
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target,
            "/diag/?report_type=full&cached_iccid=&cached_imei=&cached_imsi=25001&cached_mac=&cached_short_device_id=");
        EXPECT_EQ(requests[0].body, "report\r");
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(DiagnosticsPostTest, ASilentServerTimesOutOnTheClock)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        Response r;
        r.silent = true;
        return r;
    });
    Platform::Clock::UseSimulated(1000000);
    const DiagnosticsUpload::Target target = Target(server);
    std::future<bool> failed = std::async(std::launch::async, [&target] {
        try {
            DiagnosticsUpload::Post(target, QStringLiteral("x\r\n"), false, {});
        } catch (const Tovik::System::HttpException&) {
            return true;
        }
        return false;
    });
    // The idle time-out counts on the manual clock: it ends only as the clock moves.
    int steps = 0;
    while (failed.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready && steps < 400) {
        Platform::Clock::Advance(target.timeouts.receiveTimeout);
        ++steps;
    }
    ASSERT_EQ(failed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(failed.get());
    EXPECT_GE(steps, 1);
}

TEST_F(DiagnosticsPostTest, CancelStopsTheSendAndHttpsIsChecked)
{
    LoopbackHttpServer plain([](const LoopbackHttpServer::Request&) {
        Response r;
        r.body = "OK\n1";
        return r;
    });
    std::atomic<bool> cancel{true};
    EXPECT_THROW(DiagnosticsUpload::Post(Target(plain), QStringLiteral("x\r\n"), false, {}, &cancel),
        Tovik::System::HttpCanceledException);
    for (const auto& request : plain.Requests())
        EXPECT_TRUE(request.body.isEmpty());

    const LoopbackHttpServer::Tls tls = LoopbackHttpServer::MakeLocalhostCertificate(root_.Path());
    if (tls.IsEmpty())
        GTEST_SKIP() << "no openssl program to make a certificate";
    LoopbackHttpServer secure(
        [](const LoopbackHttpServer::Request&) {
            Response r;
            r.body = "OK\nS-1";
            return r;
        },
        tls);
    ASSERT_TRUE(secure.Valid());
    DiagnosticsUpload::Target target;
    target.baseUrl = secure.Url(QStringLiteral("/diag/"));
    // An unknown certificate fails; the operator's trusted one passes.
    EXPECT_THROW(DiagnosticsUpload::Post(target, QStringLiteral("x\r\n"), false, {}), Tovik::System::HttpException);
    Platform::HttpRequest::SetHostCaFile(QStringLiteral("localhost"), tls.certificateFile);
    EXPECT_EQ(DiagnosticsUpload::Post(target, QStringLiteral("x\r\n"), false, {}), QStringLiteral("OK\nS-1"));
    Platform::HttpRequest::SetHostCaFile(QStringLiteral("localhost"), QString());
}

}
