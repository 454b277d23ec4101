#include "System/HttpUtils.h"

#include "HostileBodies.h"
#include "LoopbackHttpServer.h"
#include "TestPrograms.h"
#include "TestRoot.h"

#include "Platform/Clock.h"
#include "Platform/Http.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>

using namespace Tovik::System;
using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;

namespace {

struct Outcome
{
    QString kind = QStringLiteral("none");
    int code = 0;
    QString message;
    QString location;
    int retry = -1;
};

template <typename F> Outcome Capture(F call)
{
    Outcome o;
    try {
        call();
    } catch (const HttpRedirectException& e) {
        o = {QStringLiteral("redirect"), e.GetCode(), e.GetMessageW(), e.GetLocationUrl(), -1};
    } catch (const HttpUnauthorizedException& e) {
        o = {QStringLiteral("unauthorized"), e.GetCode(), e.GetMessageW(), QString(), e.GetRetryInterval()};
    } catch (const HttpCanceledException& e) {
        o = {QStringLiteral("canceled"), e.GetCode(), e.GetMessageW(), QString(), -1};
    } catch (const HttpException& e) {
        o = {QStringLiteral("http"), e.GetCode(), e.GetMessageW(), QString(), -1};
    }
    return o;
}

Response Answer(int status, LoopbackHttpServer::HeaderList headers = {}, QByteArray body = QByteArray())
{
    Response r;
    r.status = status;
    r.headers = headers;
    r.body = body;
    return r;
}

QByteArray Pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return data;
}

// A port nobody listens on.
quint16 ClosedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

using Calls = std::vector<std::pair<qint64, qint64>>;

// Records every progress call; answers with the rule given, else true.
class ProgressRecorder
{
public:
    Calls calls;
    std::function<bool(qint64, qint64)> answer;

    bool OnProgress(qint64 total, qint64 done)
    {
        calls.emplace_back(total, done);
        return answer ? answer(total, done) : true;
    }
    HttpUtils::ProgressDelegate Delegate() { return HttpUtils::ProgressDelegate(this, &ProgressRecorder::OnProgress); }
};

}

TEST(HttpUtilsTest, EachStatusGivesItsExceptionWithoutASecondRequest)
{
    struct Case
    {
        int status;
        LoopbackHttpServer::HeaderList headers;
        const char* kind;
        int code;
        const char* message;
        const char* location;
        int retry;
    };
    const QByteArray elsewhere = "http://127.0.0.1:9/elsewhere";
    const Case cases[] = {
        {200, {}, "none", 0, "", "", -1},
        {206, {}, "none", 0, "", "", -1},
        {300, {{"Location", elsewhere}}, "http", 300, "Cannot connect to the server. Response status code: 300", "",
            -1},
        {301, {{"Location", elsewhere}}, "redirect", 301,
            "Request must be redirected to another url. Response status code: 301. New url: "
            "http://127.0.0.1:9/elsewhere",
            "http://127.0.0.1:9/elsewhere", -1},
        {302, {{"Location", elsewhere}}, "redirect", 302,
            "Request must be redirected to another url. Response status code: 302. New url: "
            "http://127.0.0.1:9/elsewhere",
            "http://127.0.0.1:9/elsewhere", -1},
        {399, {}, "redirect", 399,
            "Request must be redirected to another url. Response status code: 399. New url: ", "", -1},
        {401, {}, "unauthorized", 401, "Server can not immediately authenticate the client. Retry request after 0 sec",
            "", 0},
        {401, {{"Retry-After", "7"}}, "unauthorized", 401,
            "Server can not immediately authenticate the client. Retry request after 7 sec", "", 7},
        {401, {{"Retry-After", "soon"}}, "unauthorized", 401,
            "Server can not immediately authenticate the client. Retry request after 0 sec", "", 0},
        {404, {}, "http", 404, "Cannot connect to the server. Response status code: 404", "", -1},
        {503, {{"Retry-After", "5"}}, "http", 503, "Cannot connect to the server. Response status code: 503", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackHttpServer server([&](const Request&) { return Answer(c.status, c.headers, "body"); });
        QString text;
        Outcome o = Capture([&] { text = HttpUtils::DownloadToString(server.Url("/r")); });
        EXPECT_EQ(QString::fromLatin1(c.kind), o.kind);
        EXPECT_EQ(c.code, o.code);
        EXPECT_EQ(QString::fromLatin1(c.message), o.message);
        EXPECT_EQ(QString::fromLatin1(c.location), o.location);
        EXPECT_EQ(c.retry, o.retry);
        if (o.kind == "none") {
            EXPECT_EQ(QStringLiteral("body"), text);
        }
        EXPECT_EQ(1u, server.Requests().size());
    }
}

TEST(HttpUtilsTest, FailureBelowHttpHasCodeMinusOne)
{
    Outcome refused =
        Capture([] { HttpUtils::DownloadToString(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort())); });
    EXPECT_EQ(QStringLiteral("http"), refused.kind);
    EXPECT_EQ(-1, refused.code);
    EXPECT_TRUE(refused.message.startsWith("Cannot connect to the server. Error code: "))
        << refused.message.toStdString();

    Outcome badUrl = Capture([] { HttpUtils::DownloadToString(QStringLiteral("ftp://127.0.0.1/file")); });
    EXPECT_EQ(QStringLiteral("http"), badUrl.kind);
    EXPECT_EQ(-1, badUrl.code);

    LoopbackHttpServer server([](const Request&) {
        Response r = Answer(200, {}, Pattern(3000));
        r.cutAfter = 1000;
        return r;
    });
    Outcome cut = Capture([&] { HttpUtils::DownloadToString(server.Url("/cut?x=1")); });
    EXPECT_EQ(-1, cut.code);
    EXPECT_TRUE(cut.message.startsWith("Error when downloading \"/cut?x=1\". Error code: "))
        << cut.message.toStdString();
}

TEST(HttpUtilsTest, ExtraHeadersGoInKeyOrderWithTheUserAgent)
{
    HttpUtils::SetUserAgentVersion(QStringLiteral("Client"), QStringLiteral("1.2"));
    LoopbackHttpServer server([](const Request&) { return Answer(200); });
    HttpUtils::Headers headers;
    headers.insert(QStringLiteral("B"), QStringLiteral("2"));
    headers.insert(QStringLiteral("A"), QStringLiteral("1"));
    HttpUtils::UploadBytes(server.Url("/up"), "xyz", 3, headers, HttpUtils::ProgressDelegate());

    ASSERT_EQ(1u, server.Requests().size());
    Request r = server.Requests()[0];
    EXPECT_EQ(QByteArray("POST"), r.method);
    EXPECT_EQ(QByteArray("xyz"), r.body);
    EXPECT_TRUE(r.head.contains("\r\nA: 1\r\nB: 2\r\n")) << r.head.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Client/1\\.2 \\(Windows \\d+\\.\\d+\\.\\d+ x(64|32)\\)$"))
                    .match(QString::fromLatin1(r.Header("User-Agent")))
                    .hasMatch())
        << r.Header("User-Agent").toStdString();
}

TEST(HttpUtilsTest, UploadGoesInBlocksWithProgressAndReturnsTheAnswer)
{
    const QByteArray data = Pattern(10000);
    LoopbackHttpServer server(
        [](const Request& r) { return Answer(200, {}, "got " + QByteArray::number(r.body.size())); });
    ProgressRecorder progress;
    QString answer =
        HttpUtils::UploadAndDownloadToString(server.Url("/up"), data.constData(), data.size(), progress.Delegate());
    EXPECT_EQ(QStringLiteral("got 10000"), answer);
    EXPECT_EQ((Calls{{10000, 0}, {10000, 4096}, {10000, 8192}, {10000, 10000}}), progress.calls);
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ(data, server.Requests()[0].body);
}

TEST(HttpUtilsTest, ProgressAnsweringFalseCancelsTheUpload)
{
    const QByteArray data = Pattern(10000);
    for (int stopAt : {0, 1}) {
        SCOPED_TRACE(stopAt);
        LoopbackHttpServer server([](const Request&) { return Answer(200); });
        ProgressRecorder progress;
        progress.answer = [&](qint64, qint64) { return static_cast<int>(progress.calls.size()) <= stopAt; };
        Outcome o = Capture(
            [&] { HttpUtils::UploadBytes(server.Url("/up"), data.constData(), data.size(), progress.Delegate()); });
        EXPECT_EQ(QStringLiteral("canceled"), o.kind);
        EXPECT_EQ(QStringLiteral("Request canceled"), o.message);
        EXPECT_EQ(-1, o.code);
        EXPECT_EQ(static_cast<size_t>(stopAt + 1), progress.calls.size());
        for (const Request& r : server.Requests()) {
            EXPECT_FALSE(r.complete);
            if (stopAt == 0) {
                EXPECT_TRUE(r.body.isEmpty());
            }
        }
    }
}

TEST(HttpUtilsTest, FileSizeIsTheContentLengthOrZero)
{
    LoopbackHttpServer server([](const Request& r) {
        Response answer = Answer(200, {}, Pattern(12345));
        answer.contentLength = r.target == "/sized";
        return answer;
    });
    EXPECT_EQ(12345, HttpUtils::GetFileSize(server.Url("/sized")));
    EXPECT_EQ(0, HttpUtils::GetFileSize(server.Url("/unsized")));
    for (const Request& r : server.Requests())
        EXPECT_EQ(QByteArray("HEAD"), r.method);
}

TEST(HttpUtilsTest, TextKeepsACharacterSplitBetweenReadBlocks)
{
    const QByteArray body = QByteArray(8191, 'a') + "\xC3\xA9" + QByteArray(100, 'b');
    LoopbackHttpServer server([&](const Request&) { return Answer(200, {}, body); });
    EXPECT_EQ(QString::fromUtf8(body), HttpUtils::DownloadToString(server.Url("/text")));
}

namespace {

// Serves one resource, answering "Range: bytes=N-" with 206 unless told to ignore ranges.
struct Resource
{
    QByteArray content = Pattern(5000);
    bool ignoreRange = false;
    qint64 claimedRangeStart = -1;

    Response operator()(const Request& r) const
    {
        QByteArray range = r.Header("Range");
        if (r.method == "HEAD" || range.isEmpty() || ignoreRange)
            return Answer(200, {}, content);
        qint64 from = range.mid(6, range.size() - 7).toLongLong();
        qint64 claimed = claimedRangeStart >= 0 ? claimedRangeStart : from;
        return Answer(206,
            {{"Content-Range",
                "bytes " + QByteArray::number(claimed) + "-" + QByteArray::number(content.size() - 1) + "/"
                    + QByteArray::number(content.size())}},
            content.mid(static_cast<int>(claimed)));
    }
};

class FileDownloadTest : public RootedTest
{
protected:
    void SetUp() override { path_ = root_.File("downloads/nested/file.bin"); }
    void TearDown() override { Platform::Clock::UseMachine(); }
    void WriteLocal(const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    QByteArray Local() const
    {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    HttpUtils::ProgressDelegate Recorder() { return recorder_.Delegate(); }
    static std::vector<QByteArray> Ranges(const LoopbackHttpServer& server)
    {
        std::vector<QByteArray> ranges;
        for (const Request& r : server.Requests())
            ranges.push_back(r.method + " " + r.Header("Range"));
        return ranges;
    }

    QString path_;
    ProgressRecorder recorder_;
    Calls& calls_ = recorder_.calls;
};

}

TEST_F(FileDownloadTest, ResumeContinuesAPartialFileWhereItEnds)
{
    Resource resource;
    LoopbackHttpServer server(resource);
    WriteLocal(resource.content.left(1000));

    EXPECT_TRUE(HttpUtils::ResumeDownloadToFile(server.Url("/f"), path_, Recorder(), false));
    EXPECT_EQ(resource.content, Local());
    EXPECT_EQ((std::vector<QByteArray>{"HEAD ", "GET bytes=1000-"}), Ranges(server));
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ((std::pair<qint64, qint64>(5000, 1000)), calls_.front());
    EXPECT_EQ((std::pair<qint64, qint64>(5000, 5000)), calls_.back());
}

TEST_F(FileDownloadTest, WholeBodyAnswerToARangeStartsTheFileAgain)
{
    Resource resource;
    resource.ignoreRange = true;
    LoopbackHttpServer server(resource);
    WriteLocal(resource.content.left(1000));

    EXPECT_TRUE(HttpUtils::ResumeDownloadToFile(server.Url("/f"), path_, Recorder(), false));
    EXPECT_EQ(resource.content, Local());
    EXPECT_EQ((std::pair<qint64, qint64>(5000, 0)), calls_.front());
}

TEST_F(FileDownloadTest, PartStartingElsewhereIsNeverAppended)
{
    Resource resource;
    resource.claimedRangeStart = 0;
    LoopbackHttpServer server(resource);
    WriteLocal(resource.content.left(1000));

    Outcome o = Capture([&] { HttpUtils::ResumeDownloadToFile(server.Url("/f"), path_, Recorder(), false); });
    EXPECT_EQ(QStringLiteral("http"), o.kind);
    EXPECT_EQ(-1, o.code);
    EXPECT_EQ(resource.content.left(1000), Local());
    EXPECT_EQ(4u, server.Requests().size()); // HEAD and three attempts
}

TEST_F(FileDownloadTest, CompleteFileIsNotFetchedAgain)
{
    Resource resource;
    LoopbackHttpServer server(resource);
    WriteLocal(resource.content);

    EXPECT_FALSE(HttpUtils::ResumeDownloadToFile(server.Url("/f"), path_, Recorder(), false));
    EXPECT_EQ((Calls{{5000, 5000}}), calls_);
    EXPECT_EQ((std::vector<QByteArray>{"HEAD "}), Ranges(server));
}

TEST_F(FileDownloadTest, LocalFileLargerThanRemoteStartsFromZero)
{
    Resource resource;
    LoopbackHttpServer server(resource);
    WriteLocal(Pattern(6000));

    EXPECT_TRUE(HttpUtils::ResumeDownloadToFile(server.Url("/f"), path_, Recorder(), false));
    EXPECT_EQ(resource.content, Local());
    EXPECT_EQ((std::vector<QByteArray>{"HEAD ", "GET "}), Ranges(server));
}

TEST_F(FileDownloadTest, CutBodyIsContinuedAtTheRightOffset)
{
    Resource resource;
    int gets = 0;
    LoopbackHttpServer server([&](const Request& r) {
        Response answer = resource(r);
        if (gets++ == 0)
            answer.cutAfter = 1000;
        return answer;
    });
    WriteLocal("stale bytes from an older download");

    HttpUtils::DownloadToFile(server.Url("/f"), path_, Recorder(), false);
    EXPECT_EQ(resource.content, Local());
    EXPECT_EQ((std::vector<QByteArray>{"GET ", "GET bytes=1000-"}), Ranges(server));
}

TEST_F(FileDownloadTest, StalledBodyTimesOutAndTheRetryContinuesWhereItStopped)
{
    const ManualClockScope manualClock;
    Resource resource;
    int gets = 0;
    LoopbackHttpServer server([&](const Request& r) {
        Response answer = resource(r);
        if (gets++ == 0)
            answer.stallAfter = 1000;
        return answer;
    });
    std::mutex lock;
    std::condition_variable reached;
    bool stalled = false;
    recorder_.answer = [&](qint64, qint64 done) {
        std::lock_guard<std::mutex> guard(lock);
        stalled = stalled || done == 1000;
        reached.notify_all();
        return true;
    };
    auto download = std::async(std::launch::async,
        [&] { return Capture([&] { HttpUtils::DownloadToFile(server.Url("/f"), path_, Recorder(), false); }); });
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(reached.wait_for(guard, std::chrono::seconds(30), [&] { return stalled; }));
    }
    Platform::Clock::Advance(9000);
    Platform::Clock::Advance(1001);
    ASSERT_EQ(std::future_status::ready, download.wait_for(std::chrono::seconds(30)));
    EXPECT_EQ(QStringLiteral("none"), download.get().kind);
    EXPECT_EQ(resource.content, Local());
    EXPECT_EQ((std::vector<QByteArray>{"GET ", "GET bytes=1000-"}), Ranges(server));
}

TEST_F(FileDownloadTest, CancelEndsTheDownloadAtOnceWithoutRetry)
{
    Resource resource;
    LoopbackHttpServer server([&](const Request& r) {
        Response answer = resource(r);
        answer.stallAfter = 1000;
        return answer;
    });
    Outcome o = Capture([&] {
        recorder_.answer = [](qint64, qint64 done) { return done < 1000; };
        HttpUtils::DownloadToFile(server.Url("/f"), path_, Recorder(), false);
    });
    EXPECT_EQ(QStringLiteral("canceled"), o.kind);
    EXPECT_EQ(1u, server.Requests().size());
    EXPECT_EQ(resource.content.left(1000), Local());
}

TEST_F(FileDownloadTest, RetriesFollowTheAnswerOfEachAttempt)
{
    struct Case
    {
        const char* name;
        std::vector<Response> answers; // the last one repeats
        const char* kind;
        size_t requests;
    };
    Resource resource;
    const Response ok = Answer(200, {}, resource.content);
    const Case cases[] = {
        {"unauthorized, retry after 5 s", {Answer(401, {{"Retry-After", "5"}}), ok}, "none", 2},
        {"unauthorized, retry after an hour", {Answer(401, {{"Retry-After", "3600"}})}, "unauthorized", 3},
        {"unauthorized, no retry time", {Answer(401)}, "unauthorized", 3},
        {"server error", {Answer(503)}, "http", 3},
        {"server error once", {Answer(500), ok}, "none", 2},
        {"redirect", {Answer(302, {{"Location", "http://127.0.0.1:9/x"}})}, "redirect", 1},
    };
    // The clock stands still: a download that waited for the retry time would never end.
    Platform::Clock::UseSimulated(1000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t served = 0;
        LoopbackHttpServer server([&](const Request&) { return c.answers[std::min(served++, c.answers.size() - 1)]; });
        std::future<Outcome> download = std::async(std::launch::async,
            [&] { return Capture([&] { HttpUtils::DownloadToFile(server.Url("/f"), path_, Recorder(), false); }); });
        const bool ended = download.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!ended)
            Platform::Clock::Advance(24 * 3600 * 1000ull);
        ASSERT_TRUE(ended) << "the download waited";
        const Outcome o = download.get();
        EXPECT_EQ(QString::fromLatin1(c.kind), o.kind);
        EXPECT_EQ(c.requests, server.Requests().size());
        if (o.kind == "none") {
            EXPECT_EQ(resource.content, Local());
        }
    }
}

// Every hostile answer ends the request within its deadline with a failure, with memory and the
// file bounded by the caller's cap; the deadline comes from the manual clock, not from waiting.
TEST_F(FileDownloadTest, HostileAnswersEndWithinTheirBoundsWithAFailure)
{
    Platform::Clock::UseSimulated(1000000);
    const int announced = 1000;
    const qint64 cap = 64 * 1024;
    const HttpTimeouts timeouts = HttpTimeouts(5000, 5000, 5000, 60000).WithMaxBodySize(cap).WithTotalTimeout(30000);
    for (const HostileBody& row : HostileBodies(announced)) {
        const QString expected = row.trickles ? QStringLiteral("took longer")
            : row.response.cutAfter >= 0      ? QStringLiteral("Error code: ")
                                              : QStringLiteral("is longer than 65536 bytes");
        HostileRun run;
        LoopbackHttpServer server([&](const Request&) {
            if (row.trickles)
                run.Trickling();
            return row.response;
        });
        for (const bool toFile : {false, true}) {
            const std::string name = std::string(row.name) + (toFile ? " into a file" : " into a string");
            QFile::remove(path_);
            Outcome o;
            const HostileRun::Outcome bounds = run.Run(
                [&] {
                    o = Capture([&] {
                        if (toFile)
                            HttpUtils::DownloadToFile(server.Url("/f"), path_, Recorder(), false, cap);
                        else
                            HttpUtils::DownloadToString(server.Url("/f"), timeouts);
                    });
                },
                3600 * 1000, 20000);
            EXPECT_TRUE(bounds.ended) << name;
            EXPECT_LT(bounds.elapsedMs, 20000) << name;
            if (bounds.memoryMeasured) {
                EXPECT_LT(bounds.memoryGrowthKb, 128 * 1024) << name;
            }
            EXPECT_EQ(QStringLiteral("http"), o.kind) << name;
            EXPECT_EQ(-1, o.code) << name;
            EXPECT_TRUE(o.message.contains(expected)) << name << ": " << o.message.toStdString();
            if (toFile) {
                EXPECT_LE(QFileInfo(path_).size(), cap) << name;
            }
        }
    }
}

TEST_F(FileDownloadTest, MakeWritableOpensTheTargetToOwnerAndGroupOnly)
{
    // A folder in the file's place cannot be opened for writing, whoever runs the test.
    QDir().mkpath(path_);
    ASSERT_TRUE(QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    Outcome o =
        Capture([&] { HttpUtils::DownloadToFile(QStringLiteral("http://127.0.0.1:9/f"), path_, Recorder(), true); });
    EXPECT_EQ(QStringLiteral("Cannot open file \"") + path_ + "\"", o.message);
    struct stat st;
    ASSERT_EQ(0, ::stat(QFile::encodeName(path_).constData(), &st));
    EXPECT_EQ(0660u, st.st_mode & 0777);
}

TEST_F(FileDownloadTest, UnopenableFileIsReported)
{
    QDir().mkpath(path_);
    Outcome o =
        Capture([&] { HttpUtils::DownloadToFile(QStringLiteral("http://127.0.0.1:9/f"), path_, Recorder(), true); });
    EXPECT_EQ(QStringLiteral("http"), o.kind);
    EXPECT_EQ(-1, o.code);
    EXPECT_EQ(QStringLiteral("Cannot open file \"") + path_ + "\"", o.message);
}

TEST_F(FileDownloadTest, BodyLargerThanTheTransferBufferArrivesWhole)
{
    Resource resource;
    resource.content = Pattern(3 * 1024 * 1024 + 17);
    LoopbackHttpServer server(resource);
    HttpUtils::DownloadToFile(server.Url("/big"), path_, Recorder(), false);
    EXPECT_EQ(resource.content, Local());
    EXPECT_EQ((std::pair<qint64, qint64>(resource.content.size(), resource.content.size())), calls_.back());
    for (size_t i = 1; i < calls_.size(); ++i)
        EXPECT_LE(calls_[i].second - calls_[i - 1].second, 8192);
}

// A program that makes no request never maps the HTTP client: its start stays short.
TEST(HttpUtilsTest, TheHttpClientIsMappedWithTheFirstRequestOnly)
{
    LoopbackHttpServer server([](const Request&) { return Answer(200, {}, "page"); });
    QProcess program;
    program.start(TestProgramPath(QStringLiteral("TestHttpOnDemand")), {server.Url("/page")});
    ASSERT_TRUE(program.waitForFinished(ScaledWait(30000)));
    EXPECT_EQ(0, program.exitCode());
    EXPECT_EQ("before=0 after=1 answer=page", program.readAllStandardOutput().trimmed());
}

TEST(HttpUtilsTlsTest, ServerWithAnUntrustedCertificateIsRefused)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "no openssl program to serve TLS on loopback";
    QTemporaryDir dir;
    const QString key = dir.filePath("key.pem"), certificate = dir.filePath("cert.pem");
    QProcess make;
    make.start(openssl,
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
            certificate, "-days", "1", "-subj", "/CN=127.0.0.1"});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(0, make.exitCode());

    QProcess server;
    server.start(openssl, {"s_server", "-accept", "127.0.0.1:0", "-cert", certificate, "-key", key, "-www"});
    QRegularExpression accepting(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    QRegularExpressionMatch match;
    while (!(match = accepting.match(QString::fromLatin1(output))).hasMatch()) {
        ASSERT_TRUE(server.waitForReadyRead(30000)) << output.toStdString();
        output += server.readAllStandardOutput();
    }

    Outcome o =
        Capture([&] { HttpUtils::DownloadToString(QStringLiteral("https://127.0.0.1:%1/").arg(match.captured(1))); });
    EXPECT_EQ(QStringLiteral("http"), o.kind);
    EXPECT_EQ(-1, o.code);
    EXPECT_EQ(QStringLiteral("Cannot connect to the server. Error code: 60"), o.message); // peer not verified
    server.kill();
    server.waitForFinished(30000);
}
