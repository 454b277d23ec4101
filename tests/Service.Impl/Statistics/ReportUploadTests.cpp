#include "StatisticsTestSupport.h"

#include "EventWaits.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"

#include "System/IO/Path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace Tovik::Statistics;
using Tovik::System::DateTime;
using Tovik::System::Settings;

namespace {

class ReportUploadTest : public StatisticsTest
{
protected:
    void SetUp() override
    {
        StatisticsTest::SetUp();
        const LoopbackHttpServer::Tls tls = LoopbackHttpServer::MakeLocalhostCertificate(root_.Path());
        ASSERT_FALSE(tls.IsEmpty()) << "no openssl program to make a certificate";
        // A status of 0 holds the answer until the test releases it.
        server_.reset(new LoopbackHttpServer(
            [this](const LoopbackHttpServer::Request&) {
                LoopbackHttpServer::Response response;
                response.status = status_;
                response.hold = status_ == 0;
                return response;
            },
            tls));
        ASSERT_TRUE(server_->Valid());
        Settings::SetGlobalString("StatisticsServerUrl", server_->Url("/"));
        Settings::SetGlobalString("StatisticsServerCaFile", tls.certificateFile);
        Settings::SetGlobalDword("StatPathID", 12);
        // The machine is online: it has a default route.
        QDir(root_.Path()).mkpath("system/proc/net");
        QFile route(root_.File("system/proc/net/route"));
        ASSERT_TRUE(route.open(QIODevice::WriteOnly));
        route.write("Iface\tDestination\tGateway\neth0\t00000000\t0101A8C0\n");
        QDir().mkpath(ServiceStatisticsManager::GetUpdateReportsDirectory());
    }
    void TearDown() override
    {
        ServiceStatisticsManager::SetStatisticsManagerAccessor(nullptr);
        StatisticsTest::TearDown();
    }
    static QString StatisticsFolder() { return ServiceStatisticsManager::GetStatisticsDirectory(); }
    static QString UpdateFolder() { return ServiceStatisticsManager::GetUpdateReportsDirectory(); }
    static QStringList Files(const QString& folder, const char* pattern)
    {
        return QDir(folder).entryList({pattern}, QDir::Files | QDir::System, QDir::Name);
    }
    static void WriteReport(const DateTime& date, const char* extension, const QString& text = "<R>report</R>\r\n")
    {
        const bool statistics = QByteArray(extension) == "psr";
        ServiceStatisticsManager::WriteReportFile(
            date, statistics ? StatisticsFolder() : UpdateFolder(), !statistics, text, QString::fromLatin1(extension));
    }
    static DateTime DaysAgo(int days) { return Now().GetDate(true).AddDays(true, -days); }
    void RunPass(ServiceStatisticsManager& manager, size_t requests)
    {
        manager.Start();
        ASSERT_TRUE(server_->WaitForRequests(requests, 30000));
        Barrier(manager);
    }

    int status_ = 200;
    std::unique_ptr<LoopbackHttpServer> server_;
};

}

TEST_F(ReportUploadTest, ReportsGoOutOverHttpsWithTheirChecksumAndAreDeletedOnSuccess)
{
    QDir().mkpath(StatisticsFolder());
    WriteReport(DaysAgo(1), "psr", "<StatisticsReport>\r\n<A>&amp;</A>\r\n</StatisticsReport>\r\n");
    ServiceStatisticsManager manager(nullptr);
    ServiceStatisticsManager::SetStatisticsManagerAccessor([&] { return &manager; });
    RunPass(manager, 1);
    EXPECT_TRUE(Files(StatisticsFolder(), "*.psr").isEmpty());

    ServiceStatisticsManager::ProcessStatisticsEvent("Counting", {{"RegularPackageCount", 2}, {"Note", "a&b"}});
    ASSERT_TRUE(server_->WaitForRequests(2, 30000));
    Barrier(manager);
    EXPECT_TRUE(Files(UpdateFolder(), "*").isEmpty());
    manager.Stop();

    const std::vector<LoopbackHttpServer::Request> requests = server_->Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(QByteArray("<StatisticsReport>\r\n<A>&amp;</A>\r\n</StatisticsReport>\r"), requests[0].body);
    EXPECT_TRUE(requests[1].body.contains(
        " <CountingProperties>\r\n  <Note>a&amp;b</Note>\r\n  <RegularPackageCount>2</RegularPackageCount>\r\n"))
        << requests[1].body.toStdString();
    for (const auto& r : requests) {
        EXPECT_EQ(QByteArray("POST"), r.method);
        EXPECT_EQ(QByteArray("/LNT12d/UploadReport/"), r.target);
        EXPECT_EQ(QByteArray::number(ServiceStatisticsManager::ComputeChecksum(r.body.constData(), r.body.size())),
            r.Header("LNT_REPORT_CHECKSUM"));
        EXPECT_EQ(QByteArray("cm"), r.Header("LNT_REPORT_SERVICE"));
        EXPECT_EQ(Now().FormatIso(false).toLatin1(), r.Header("LNT_REPORT_SENDING_TIME_UTC"));
    }
}

TEST_F(ReportUploadTest, AFailedAnswerKeepsTheFileAndCountsOnlyStatisticsReports)
{
    LogCapture log(root_.File("log.txt"));
    status_ = 500;
    QDir().mkpath(StatisticsFolder());
    WriteReport(DaysAgo(1), "psr");
    WriteReport(DaysAgo(1), "usr");
    ServiceStatisticsManager manager(nullptr);
    RunPass(manager, 2);
    EXPECT_EQ(1, Files(StatisticsFolder(), "*.psr").size());
    EXPECT_EQ(1, Files(UpdateFolder(), "*.usr").size());
    EXPECT_EQ(1, manager.GetRawStatistics().FailedStatisticsSendingsCount);

    // The next pass, 30 s after a network change, tries again and counts again.
    manager.StartSendReportsTimer();
    Barrier(manager);
    Advance(manager, 29);
    EXPECT_EQ(2u, server_->Requests().size());
    Advance(manager, 1);
    ASSERT_TRUE(server_->WaitForRequests(4, 30000));
    Barrier(manager);
    EXPECT_EQ(2, manager.GetRawStatistics().FailedStatisticsSendingsCount);
    manager.Stop();
    EXPECT_TRUE(log.Text().contains("WARN  ServiceStatisticsManager: Sending report from file '"))
        << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains(" was terminated. Uploaded bytes: "));
}

TEST_F(ReportUploadTest, FilesOutsideTheirAgeOrWithoutDateAreDeletedUnsent)
{
    SetNow(DateTime(true, 2026, 3, 10, 0, 0, 0));
    status_ = 500;
    QDir().mkpath(StatisticsFolder());
    WriteReport(DaysAgo(62), "psr");
    WriteReport(DaysAgo(63), "psr");
    WriteReport(DaysAgo(3), "usr");
    WriteReport(DaysAgo(4), "usr");
    QFile stray(StatisticsFolder() + "/notes.psr");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    ServiceStatisticsManager manager(nullptr);
    RunPass(manager, 2);
    manager.Stop();
    EXPECT_EQ(QStringList{DaysAgo(62).FormatIsoDate(true) + ".psr"}, Files(StatisticsFolder(), "*.psr"));
    const QStringList updates = Files(UpdateFolder(), "*.usr");
    ASSERT_EQ(1, updates.size());
    EXPECT_TRUE(updates[0].startsWith(DaysAgo(3).FormatIsoDate(true) + "_")) << updates[0].toStdString();
    EXPECT_EQ(2u, server_->Requests().size());
}

TEST_F(ReportUploadTest, AnUnresolvableServerListsNothing)
{
    Settings::SetGlobalString("StatisticsServerUrl", "http://stats.invalid/");
    EXPECT_EQ(QString("https://stats.invalid/LNT12d/UploadReport/"), ServiceStatisticsManager::GetReportUrl());
    QDir().mkpath(StatisticsFolder());
    WriteReport(DaysAgo(1), "psr");
    WriteReport(DaysAgo(100), "psr");
    ServiceStatisticsManager manager(nullptr);
    manager.Start();
    Barrier(manager);
    manager.Stop();
    EXPECT_EQ(2, Files(StatisticsFolder(), "*.psr").size());
    EXPECT_EQ(0, manager.GetRawStatistics().FailedStatisticsSendingsCount);
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(ReportUploadTest, ASlowServerTimesOutOnTheClockAndTheFileStays)
{
    LogCapture log(root_.File("log.txt"));
    status_ = 0;
    QDir().mkpath(StatisticsFolder());
    WriteReport(DaysAgo(1), "psr");
    ServiceStatisticsManager manager(nullptr);
    manager.Start();
    ASSERT_TRUE(server_->WaitForRequests(1, 30000));
    Platform::Clock::Advance(11000);
    Barrier(manager);
    server_->Release(200);
    manager.Stop();
    EXPECT_EQ(1, Files(StatisticsFolder(), "*.psr").size());
    EXPECT_EQ(1, manager.GetRawStatistics().FailedStatisticsSendingsCount);
    EXPECT_TRUE(log.Text().contains(" was terminated. Uploaded bytes: ")) << log.Text().toStdString();
}

TEST_F(ReportUploadTest, ALinkNamedLikeAReportIsNeitherSentNorFollowed)
{
    const QString target = root_.File("secret.txt");
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("not a report");
    t.close();
    QDir().mkpath(StatisticsFolder());
    const QString link = StatisticsFolder() + "/" + DaysAgo(1).FormatIsoDate(true) + ".psr";
    ASSERT_TRUE(QFile::link(target, link));
    QFile::link(target, StatisticsFolder() + "/1999-01-01.psr");
    ServiceStatisticsManager manager(nullptr);
    manager.Start();
    Barrier(manager);
    manager.Stop();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(StatisticsFolder() + "/1999-01-01.psr").isSymLink());
    EXPECT_TRUE(server_->Requests().empty());
    EXPECT_TRUE(ServiceStatisticsManager::ReadChecksummedFile(link).isEmpty());
}

TEST_F(ReportUploadTest, ReportFilesAreReadOnlyScrambledAndReplacedPerDate)
{
    QDir().mkpath(StatisticsFolder());
    WriteReport(DaysAgo(1), "psr", "<R>first</R>\r\n");
    WriteReport(DaysAgo(1), "psr", "<R>second</R>\r\n");
    const QString path = StatisticsFolder() + "/" + DaysAgo(1).FormatIsoDate(true) + ".psr";
    EXPECT_EQ(QStringList{QFileInfo(path).fileName()}, Files(StatisticsFolder(), "*.psr"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("second"));
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::Permissions(QFile::ReadOwner), QFileInfo(path).permissions() & modeBits);
    QByteArray text = ServiceStatisticsManager::ReadChecksummedFile(path);
    ServiceStatisticsManager::ScrambleReport(text);
    EXPECT_EQ(QByteArray("<R>second</R>\r"), text);
    // An empty text stores nothing.
    WriteReport(DaysAgo(2), "psr", QString());
    EXPECT_EQ(1, Files(StatisticsFolder(), "*.psr").size());
}

TEST_F(ReportUploadTest, APassWhileOneRunsListsNothing)
{
    status_ = 0;
    QDir().mkpath(StatisticsFolder());
    WriteReport(DaysAgo(1), "psr");
    WriteReport(DaysAgo(2), "psr");
    ServiceStatisticsManager manager(nullptr);
    manager.Start();
    ASSERT_TRUE(server_->WaitForRequests(1, 30000));
    WriteReport(DaysAgo(100), "psr");
    manager.SendReports(ServiceStatisticsManager::REPORT_TYPE_All);
    EXPECT_EQ(3, Files(StatisticsFolder(), "*.psr").size()) << "the old file waits for a later pass";
    server_->Release(200);
    ASSERT_TRUE(server_->WaitForRequests(2, 30000));
    Barrier(manager);
    manager.Stop();
    EXPECT_EQ(QStringList{DaysAgo(100).FormatIsoDate(true) + ".psr"}, Files(StatisticsFolder(), "*.psr"));
}

TEST_F(ReportUploadTest, AStopDuringAnUploadCancelsItWithoutCountingAFailure)
{
    QDir().mkpath(StatisticsFolder());
    QString big = "<R>";
    big += QString(8 * 1024 * 1024, QLatin1Char('x'));
    big += "</R>\r\n";
    WriteReport(DaysAgo(1), "psr", big);
    server_->StallBodyAfter(64 * 1024);
    ServiceStatisticsManager manager(nullptr);
    manager.Start();
    ASSERT_TRUE(server_->WaitForStall(30000));
    std::thread stopper([&] { manager.Stop(); });
    EXPECT_TRUE(PollUntil([&] { return !manager.IsStarted(); }, 30000)) << "the stop began";
    server_->Resume();
    stopper.join();
    EXPECT_EQ(1, Files(StatisticsFolder(), "*.psr").size());
    EXPECT_EQ(0, manager.GetRawStatistics().FailedStatisticsSendingsCount);
}
