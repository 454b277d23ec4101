/*
 * Drives UpdateDownloader against a loopback update server: a check fetches the ".meta" and then,
 * unless a cached copy matches, the index, and a download fetches the items which that index
 * lists. The tests publish a site, spoil one part of it, and compare the results, the requests the
 * server saw, the files left in the install folder and the reported progress. A download builds on
 * the check before it, so the tests call the two in that order on the same downloader. The last
 * test replaces the shared server with one of its own per row.
 */
#include "UpdateFixture.h"

#include "Update/Private/UpdateDownloader.h"

#include "ServiceSettings.h"

#include "HostileBodies.h"
#include "LoopbackHttpServer.h"
#include "Platform/Clock.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Tovik::Update::Private;
using Tovik::ServiceSettings;

// Keeps one downloader for the whole test, so that the index accepted by a check is there for the
// download that follows, and collects each percentage it reports.
class Downloader : public UpdateFixture
{
protected:
    // The callback reaches progress_ through this, and the list is constructed after the
    // downloader, so a report may come only once the fixture is complete.
    UpdateDownloader downloader_{nullptr, [this](int percent) { progress_.append(percent); }};
    QList<int> progress_;
};

// An index counts when its ".meta" carries a good signature from a trusted signer, or when the
// server's certificate is pinned by the settings. The last two rows differ in the pin alone, which
// turns Failed into an available update.
TEST_F(Downloader, IndexIsTrustedOnlyWhenSignedOrPinned)
{
    const SigningTool::TestPki& pki = SigningTool::TestPki::Get();
    const struct
    {
        const char* name;
        const SigningTool::Credential* indexSigner;
        bool tamperIndex;
        bool pinned;
        UPDATE_CHECK_RESULT expected;
    } cases[] = {
        {"signed", &pki.signer, false, false, UPDATE_CHECK_RESULT_UpdateAvailableBoth},
        {"tampered after signing", &pki.signer, true, false, UPDATE_CHECK_RESULT_Failed},
        {"signed by a stranger", &pki.strangerSigner, false, false, UPDATE_CHECK_RESULT_Failed},
        {"unsigned", nullptr, false, false, UPDATE_CHECK_RESULT_Failed},
        {"unsigned over pinned https", nullptr, false, true, UPDATE_CHECK_RESULT_UpdateAvailableBoth},
    };
    const QList<UpdateSite::Item> items = Release();
    for (const auto& c : cases) {
        // A row without a signer passes a default credential, which publishes the ".meta"
        // unsigned.
        Publish(items, c.indexSigner ? *c.indexSigner : SigningTool::Credential());
        // Tampering follows Publish, so the signature in the ".meta" was made over the unchanged
        // index.
        if (c.tamperIndex)
            server_.Tamper("/LNT/index2.xml");
        // Set in every row, so that the pin of one row does not carry over to the next.
        Tovik::System::Settings::SetGlobalString(
            "UpdateServerCaFile", c.pinned ? server_.CertificateFile() : QString());
        UpdateItemCounts counts;
        EXPECT_EQ(c.expected, downloader_.Invoker_CheckForUpdate("MDU", QString(), counts)) << c.name;
    }
    // The server keeps its requests across the rows, so the first one belongs to the first check.
    // It shows that the ".meta" is asked for before the index and that the update type travels in
    // the query.
    const std::vector<UpdateServer::Request> requests = server_.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(QByteArray("/LNT/index2.xml.meta"), requests[0].path);
    EXPECT_EQ(QByteArray("update_type=MDU"), requests[0].query);
}

// An item id that climbs out of its folder fails the whole check, although the index is properly
// signed and the item's content is signed too.
TEST_F(Downloader, TraversalIdIsRefusedWithNothingWritten)
{
    UpdateSite::Item evil;
    evil.id = "../../evil";
    evil.hidden = true;
    evil.installCondition = "Runtime";
    evil.path = "Content/evil.zip";
    evil.content = SignedContent("evil", "x");
    Publish({evil});
    UpdateItemCounts counts;
    EXPECT_EQ(UPDATE_CHECK_RESULT_Failed, downloader_.Invoker_CheckForUpdate("SDU", QString(), counts));
    // The download is tried in spite of the failed check: it must fail as well and not fall back
    // on the refused index.
    EXPECT_EQ(UPDATE_DOWNLOAD_RESULT_Failed, downloader_.Invoker_DownloadUpdate(UPDATE_DOWNLOAD_TYPE_Both, counts));
    // The whole install folder is listed, hidden entries included, so even a leftover temporary
    // file would show.
    EXPECT_TRUE(Entries(install_).isEmpty());
    EXPECT_TRUE(ServiceSettings::GetCachedUpdateIndex().isEmpty());
}

// Covers both ways to resume: within one download after a broken connection, and in a later
// download from a shorter file on disk. In both the finished file must still match its digest.
TEST_F(Downloader, BrokenTransfersResumeWithARangeAndVerify)
{
    Publish(Release());
    UpdateItemCounts counts;
    ASSERT_EQ(UPDATE_CHECK_RESULT_UpdateAvailableBoth, downloader_.Invoker_CheckForUpdate("MDU", QString(), counts));
    EXPECT_EQ(1, counts.HiddenContentCount);
    EXPECT_EQ(1, counts.RegularPackageCount);
    const QString setupUrl = "/LNT/Setup/LunetraSetup.bin";
    // Collects the Range header of each GET for the setup package in order; an empty one stands
    // for a request for the whole file.
    auto rangesOfSetup = [&]() {
        QList<QByteArray> ranges;
        for (const UpdateServer::Request& r : server_.Requests())
            if (r.path == setupUrl.toUtf8() && r.method == "GET")
                ranges.append(r.range);
        return ranges;
    };

    // Cut inside the transfer: the same download picks up where the connection broke.
    server_.CutNextAfter(setupUrl, 50000);
    // The package has 200000 bytes and the first answer ends after 50000, so the second request
    // starts at byte 50000, the first one missing.
    ASSERT_EQ(UPDATE_DOWNLOAD_RESULT_Success, downloader_.Invoker_DownloadUpdate(UPDATE_DOWNLOAD_TYPE_Both, counts));
    EXPECT_EQ(QList<QByteArray>({"", "bytes=50000-"}), rangesOfSetup());
    EXPECT_EQ(1, counts.HiddenContentCount);
    EXPECT_EQ(1, counts.RegularPackageCount);
    ASSERT_FALSE(progress_.isEmpty());
    EXPECT_EQ(100, progress_.last());
    // Progress must not fall back when the transfer is resumed; equal neighbours are allowed.
    for (int i = 1; i < progress_.size(); ++i)
        EXPECT_LE(progress_[i - 1], progress_[i]);

    // A partial file of the same item version, left by an earlier run, is resumed too.
    const QString setup = UpdateLayout::GetDownloadDirectory() + "/Setup/LunetraSetup.bin";
    // Cutting the finished file to 1000 bytes keeps a correct beginning, so the rest from byte
    // 1000 on completes it to the published digest.
    ASSERT_TRUE(QFile::resize(setup, 1000));
    ASSERT_EQ(
        UPDATE_DOWNLOAD_RESULT_Success, downloader_.Invoker_DownloadUpdate(UPDATE_DOWNLOAD_TYPE_OnlyRegular, counts));
    EXPECT_EQ(QByteArray("bytes=1000-"), rangesOfSetup().last());
    // The mask keeps the user, group and other bits and drops Qt's separate owner bits, which
    // would break the comparison. What remains is mode 0644.
    EXPECT_EQ(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther,
        QFileInfo(setup).permissions() & 0x0777);
    // An accepted command comes back unchanged with its arguments; a refused one comes back empty,
    // as the test of the entry command below shows.
    EXPECT_EQ("Setup/LunetraSetup.bin /quiet", UpdateDownloader::CheckEntryCommand(downloader_.GetEntryCommand()));
}

// The index describes the original package, so the check still finds the update and the fault
// appears only when the downloaded bytes are verified. The intact Maps item must go too, since the
// whole install folder has to be empty.
TEST_F(Downloader, TamperedPackageIsRefusedAndTheDownloadFolderEmptied)
{
    Publish(Release());
    server_.Tamper("/LNT/Setup/LunetraSetup.bin");
    UpdateItemCounts counts;
    ASSERT_EQ(UPDATE_CHECK_RESULT_UpdateAvailableBoth, downloader_.Invoker_CheckForUpdate("MDU", QString(), counts));
    EXPECT_EQ(UPDATE_DOWNLOAD_RESULT_SetupFileCorrupted,
        downloader_.Invoker_DownloadUpdate(UPDATE_DOWNLOAD_TYPE_Both, counts));
    EXPECT_TRUE(Entries(install_).isEmpty()) << Entries(install_).join(',').toStdString();
}

// Needs a finished download, because the command is checked against the packages that lie in the
// download folder.
TEST_F(Downloader, EntryCommandMustNameAnUnchangedDownloadedPackage)
{
    Publish(Release());
    UpdateItemCounts counts;
    ASSERT_EQ(UPDATE_CHECK_RESULT_UpdateAvailableBoth, downloader_.Invoker_CheckForUpdate("MDU", QString(), counts));
    ASSERT_EQ(UPDATE_DOWNLOAD_RESULT_Success, downloader_.Invoker_DownloadUpdate(UPDATE_DOWNLOAD_TYPE_Both, counts));
    // In order: a program outside the folder, a path that climbs out of it, a downloaded item that
    // is content and not a package, no command at all, and a package that the index does not list.
    for (const char* command :
        {"/bin/sh -c reboot", "../Setup/LunetraSetup.bin", "Content/Maps.zip", "", "Setup/Other.bin"})
        EXPECT_TRUE(UpdateDownloader::CheckEntryCommand(command).isEmpty()) << command;

    // ReadWrite does not truncate, so this replaces the first byte and leaves the size at 200000.
    // A comparison of sizes would miss the change; the digest does not.
    QFile setup(UpdateLayout::GetDownloadDirectory() + "/Setup/LunetraSetup.bin");
    ASSERT_TRUE(setup.open(QIODevice::ReadWrite));
    setup.write("X");
    setup.close();
    EXPECT_TRUE(UpdateDownloader::CheckEntryCommand("Setup/LunetraSetup.bin /quiet").isEmpty())
        << "changed after the download";
}

TEST_F(Downloader, EmptyFilesReportFullProgress)
{
    UpdateSite::Item empty;
    // The item has no content, so the total size is 0 and a percentage computed as done / total
    // would divide by zero.
    empty.id = "Empty";
    empty.type = "Package";
    empty.path = "Setup/Empty.bin";
    Publish({empty});
    UpdateItemCounts counts;
    ASSERT_EQ(
        UPDATE_CHECK_RESULT_UpdateAvailableOnlyRegular, downloader_.Invoker_CheckForUpdate("SDU", QString(), counts));
    EXPECT_EQ(
        UPDATE_DOWNLOAD_RESULT_Success, downloader_.Invoker_DownloadUpdate(UPDATE_DOWNLOAD_TYPE_OnlyRegular, counts));
    ASSERT_FALSE(progress_.isEmpty());
    // Every report has to be 100, not just the last one, as there is nothing left to fetch at any
    // point.
    for (int percent : progress_)
        EXPECT_EQ(100, percent);
}

// The index lists no items, so the check ends in NoUpdate in both rows; the cache is what tells a
// matching digest from another.
TEST_F(Downloader, IndexIsCachedOnlyWhenItMatchesItsDigest)
{
    const QByteArray index = UpdateSite::MakeIndex({}, QString(), {}, SigningTool::Credential());
    const QByteArray md5 = QCryptographicHash::hash(index, QCryptographicHash::Md5).toHex();
    const struct
    {
        const char* name;
        QByteArray metaDigest;
        bool cached;
    } cases[] = {
        {"other digest", QByteArray(32, '0'), false},
        {"matching digest in capitals", md5.toUpper(), true},
    };
    // With the certificate pinned the ".meta" needs no signature, which leaves the digest as the
    // one thing that differs between the rows.
    Tovik::System::Settings::SetGlobalString("UpdateServerCaFile", server_.CertificateFile());
    for (const auto& c : cases) {
        // Both cached values are cleared, so that a copy stored by an earlier row cannot decide
        // this one.
        ServiceSettings::SetCachedUpdateIndex(QString());
        ServiceSettings::SetCachedUpdateIndexMd5(QString());
        server_.SetFile("/LNT/index2.xml", index);
        server_.SetFile("/LNT/index2.xml.meta", "MD5= " + c.metaDigest + " \n");
        UpdateItemCounts counts;
        EXPECT_EQ(UPDATE_CHECK_RESULT_NoUpdate, downloader_.Invoker_CheckForUpdate("SDU", QString(), counts)) << c.name;
        EXPECT_EQ(c.cached, !ServiceSettings::GetCachedUpdateIndex().isEmpty()) << c.name;
    }
    // The cached copy serves the next check: only the digest is fetched.
    const size_t before = server_.Requests().size();
    // This relies on the matching row being the last of the table: it left the index in the cache
    // and its ".meta" on the server.
    UpdateItemCounts counts;
    EXPECT_EQ(UPDATE_CHECK_RESULT_NoUpdate, downloader_.Invoker_CheckForUpdate("SDU", QString(), counts));
    EXPECT_EQ(before + 1, server_.Requests().size());
}

// A hostile answer to the ".meta", the index or an item's transfer fails the check or the download
// within its deadline (moved on by the manual clock), with bounded memory, no file of the item
// left behind and no progress above 100.
TEST_F(Downloader, HostileAnswersFailTheCheckOrTheItemWithinBounds)
{
    const SigningTool::TestPki& pki = SigningTool::TestPki::Get();
    UpdateSite::Item setup;
    setup.id = "Setup";
    setup.type = "Package";
    setup.path = "Setup/LunetraSetup.bin";
    setup.content = QByteArray(1000, 'S');
    // The index and its ".meta" are built once and are valid, so a failure in a row comes from the
    // hostile answer and not from the site.
    const QByteArray index =
        UpdateSite::MakeIndex({setup}, "Setup/LunetraSetup.bin /quiet", {pki.signer, pki.customer}, pki.signer);
    const QByteArray meta = UpdateSite::MakeMeta(index, pki.signer);
    const QString itemFile = UpdateLayout::GetDownloadDirectory() + "/Setup/LunetraSetup.bin";
    const ManualClockScope manualClock;

    for (const char* target : {"/LNT/index2.xml.meta", "/LNT/index2.xml", "/LNT/Setup/LunetraSetup.bin"}) {
        const bool item = QByteArray(target).endsWith(".bin");
        for (const HostileBody& row : HostileBodies(setup.content.size())) {
            const std::string name = std::string(target) + ": " + row.name;
            HostileRun run;
            // Only a GET for the target gets the hostile answer; other requests get the proper
            // file. An item's row can thus pass the check and reach the transfer it is meant to
            // test.
            LoopbackHttpServer server([&](const LoopbackHttpServer::Request& r) {
                LoopbackHttpServer::Response answer;
                // The query is cut off before comparing, since the ".meta" is requested with the
                // update type behind its path.
                const QByteArray path = r.target.left(r.target.indexOf('?'));
                if (path == target && r.method == "GET") {
                    if (row.trickles)
                        run.Trickling();
                    return row.response;
                }
                answer.body = path.endsWith(".meta") ? meta : path.endsWith(".xml") ? index : setup.content;
                return answer;
            });
            Tovik::System::Settings::SetGlobalString("UpdateServerUrl", server.Url("/"));
            progress_.clear();
            // Both results start as Canceled, which no row expects of a call that has to run, so a
            // call that was skipped cannot pass for a failed one.
            UPDATE_CHECK_RESULT checked = UPDATE_CHECK_RESULT_Canceled;
            UPDATE_DOWNLOAD_RESULT downloaded = UPDATE_DOWNLOAD_RESULT_Canceled;
            const HostileRun::Outcome bounds = run.Run(
                [&] {
                    UpdateItemCounts counts;
                    checked = downloader_.Invoker_CheckForUpdate("MDU", QString(), counts);
                    // The download runs only after a successful check. For the ".meta" and index
                    // targets it is not reached, and the result of the check is what counts.
                    if (checked == UPDATE_CHECK_RESULT_UpdateAvailableOnlyRegular)
                        downloaded = downloader_.Invoker_DownloadUpdate(UPDATE_DOWNLOAD_TYPE_Both, counts);
                },
                3600 * 1000, 20000);
            EXPECT_TRUE(bounds.ended) << name;
            EXPECT_LT(bounds.elapsedMs, 20000) << name;
            if (bounds.memoryMeasured) {
                EXPECT_LT(bounds.memoryGrowthKb, 128 * 1024) << name;
            }
            // A hostile item leaves the check intact and fails the download; a hostile ".meta" or
            // index already fails the check.
            if (item) {
                EXPECT_EQ(UPDATE_CHECK_RESULT_UpdateAvailableOnlyRegular, checked) << name;
                EXPECT_EQ(UPDATE_DOWNLOAD_RESULT_Failed, downloaded) << name;
            } else {
                EXPECT_EQ(UPDATE_CHECK_RESULT_Failed, checked) << name;
            }
            EXPECT_FALSE(QFileInfo::exists(itemFile)) << name;
            for (int percent : progress_)
                EXPECT_TRUE(percent >= 0 && percent <= 100) << name << ": " << percent;
        }
    }
}
