#include "WebContentFixture.h"

#include "GuiUnits/GuiActionUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using Platform::PluginInstaller;
using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiScriptableUnit;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

const char kVendorLink[] = "https://get.flash.plugin-vendor.test/download";

QString Page(const char* title)
{
    return QStringLiteral("<html><head><title>%1</title></head><body><a id='get' href='%2'>get</a></body></html>")
        .arg(QLatin1String(title), QLatin1String(kVendorLink));
}

}

class PluginInstallationTest : public WebContentTest
{
protected:
    void SetUp() override
    {
        WebContentTest::SetUp();
        PluginInstaller::UseSimulated();
        Data::SetInstallerAddress(QUrl(QStringLiteral("https://installer.test/files/install.exe")));
        GuiScriptableUnit::SetFlashHtmlPages(Page("required"), Page("progress"), Page("complete"), Page("error"));
        GuiUnitsTree::Root()["App.Events.BrowserPluginsInstallationSucceeded"].AddChildUnit(
            new GuiActionUnit(QStringLiteral("Log"), log_.Unit(QStringLiteral("succeeded"))));
        GuiUnitsTree::Root()["App.Events.BrowserPluginsInstallationFailed"].AddChildUnit(
            new GuiActionUnit(QStringLiteral("Log"), log_.Unit(QStringLiteral("failed"))));
    }
    void TearDown() override
    {
        qunsetenv("TMPDIR");
        Data::SetInstallerAddress(
            QUrl(QStringLiteral("https://download.plugin-vendor.invalid/get/install_plugin.exe")));
        WebContentTest::TearDown();
    }

    GuiScriptableUnit* MakePluginUnit()
    {
        const QString page = WritePage(QStringLiteral("game.html"), "<html><head><title>game</title></head></html>");
        return MakeWebUnit(QStringLiteral("Game"),
            QStringLiteral("{url: '%1', isFlashRequired: true, minFlashVersion: '11.0'}").arg(page));
    }
    static QString Title(GuiScriptableUnit* unit) { return View(unit)->title(); }
    static void ClickVendorLink(GuiScriptableUnit* unit)
    {
        Js(unit, QStringLiteral("document.getElementById('get').click()"));
    }
};

TEST_F(PluginInstallationTest, InstalledPluginVersionDecidesThePage)
{
    struct Case
    {
        const char* description;
        const char* title;
    };
    const Case cases[] = {
        {"", "required"},
        {"Shockwave Flash 10.3 r183", "required"},
        {"Shockwave Flash 11", "required"},
        {"Shockwave Flash 11.2 r202", "game"},
    };
    int n = 0;
    for (const Case& c : cases) {
        PluginInstaller::SetSimulatedDescription(QLatin1String(c.description));
        const QString page = WritePage(QStringLiteral("game.html"), "<html><head><title>game</title></head></html>");
        GuiScriptableUnit* unit = MakeWebUnit(QStringLiteral("G%1").arg(n++),
            QStringLiteral("{url: '%1', isFlashRequired: true, minFlashVersion: '11.0', isLazy: false}").arg(page));
        ASSERT_NE(nullptr, unit);
        EXPECT_EQ(QLatin1String(c.title), Title(unit)) << c.description;
    }
}

TEST_F(PluginInstallationTest, OutcomeTable)
{
    struct Case
    {
        const char* name;
        PluginInstaller::SimulatedOutcome outcome;
        QNetworkReply::NetworkError networkFailure;
        bool unwritable;
        const char* title;
        const char* event;
        QStringList logLines;
        bool runs;
    };
    PluginInstaller::SimulatedOutcome ok;
    PluginInstaller::SimulatedOutcome noElevation = ok;
    noElevation.canElevate = false;
    PluginInstaller::SimulatedOutcome unsigned_ = ok;
    unsigned_.publisherTrusted = false;
    PluginInstaller::SimulatedOutcome startFails = ok;
    startFails.startFails = true;
    startFails.startError = 2;
    PluginInstaller::SimulatedOutcome exit1 = ok;
    exit1.exitCode = 1;
    PluginInstaller::SimulatedOutcome unreadable = ok;
    unreadable.exitCodeReadable = false;
    const auto none = QNetworkReply::NoError;
    const Case cases[] = {
        {"network error", ok, QNetworkReply::ConnectionRefusedError, false, "error", "failed",
            {QStringLiteral("Download reply error: canned failure code: 1")}, false},
        {"write failure", ok, none, true, "error", "failed", {QStringLiteral("Cannot write the installer: ")}, false},
        {"cannot elevate", noElevation, none, false, "error", "failed",
            {QStringLiteral("Starting process: "), QStringLiteral("Process execution failure: ")}, false},
        {"unsigned", unsigned_, none, false, "error", "failed", {QStringLiteral("Process execution failure: ")}, false},
        {"start failure", startFails, none, false, "error", "failed",
            {QStringLiteral("Process starting failure: %1 Error: 2")}, true},
        {"exit 0", ok, none, false, "complete", "succeeded",
            {QStringLiteral("Process: %1 Exit code: 0"), QStringLiteral("Process executed successfully: %1")}, true},
        {"exit 1", exit1, none, false, "error", "failed",
            {QStringLiteral("Process: %1 Exit code: 1"), QStringLiteral("Process execution failure: %1")}, true},
        {"unreadable exit code", unreadable, none, false, "error", "failed",
            {QStringLiteral("Process: %1 Exit code: 0"), QStringLiteral("Process execution failure: %1")}, true},
    };
    const QString unwritableTemp = dir_.filePath(QStringLiteral("no-such-folder"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        PluginInstaller::SetSimulatedOutcome(c.outcome);
        network_->installerFailure = c.networkFailure;
        if (c.unwritable)
            qputenv("TMPDIR", unwritableTemp.toLocal8Bit());
        const int runsBefore = PluginInstaller::SimulatedRunCount();
        const int requestsBefore = network_->installerRequests;

        GuiScriptableUnit* unit = MakePluginUnit();
        ASSERT_NE(nullptr, unit);
        EXPECT_EQ(QStringLiteral("required"), Title(unit));
        ClickVendorLink(unit);
        EXPECT_EQ(QStringLiteral("progress"), Title(unit));
        EXPECT_TRUE(SpinUntil([&] { return log_.Calls().size() == 1; }, 10000));
        EXPECT_TRUE(Data::WaitForInstallers(10000));
        QCoreApplication::processEvents();
        qunsetenv("TMPDIR");

        EXPECT_EQ(QLatin1String(c.event), log_.Calls()[0].name);
        EXPECT_EQ(QLatin1String(c.title), Title(unit));
        EXPECT_EQ(requestsBefore + 1, network_->installerRequests);
        EXPECT_EQ(runsBefore + (c.runs ? 1 : 0), PluginInstaller::SimulatedRunCount());
        const QString installer = PluginInstaller::SimulatedLastRunPath();
        if (c.runs) {
            // A fixed name in a private folder, gone after the run.
            EXPECT_EQ(QStringLiteral("PluginInstaller"), QFileInfo(installer).fileName());
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(installer).absolutePath()));
        }
        const QString log = Log();
        for (const QString& line : c.logLines)
            EXPECT_TRUE(log.contains(line.contains(QLatin1String("%1")) ? line.arg(installer) : line)) << qPrintable(
                line) << "\n" << qPrintable(log);
        delete unit;
        network_->installerFailure = QNetworkReply::NoError;
    }
    // Every failed start left nothing behind in the temporary folder.
    EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("lunetra-plugin-*")}, QDir::Dirs).isEmpty());
}

TEST_F(PluginInstallationTest, HidingTheErrorPageOffersThePluginAgain)
{
    network_->installerFailure = QNetworkReply::HostNotFoundError;
    GuiScriptableUnit* unit = MakePluginUnit();
    ASSERT_NE(nullptr, unit);
    View(unit)->show();
    ClickVendorLink(unit);
    EXPECT_TRUE(SpinUntil([&] { return Title(unit) == QStringLiteral("error"); }, 10000));
    View(unit)->hide();
    EXPECT_EQ(QStringLiteral("required"), Title(unit));
    // New texts re-show the page of the current phase.
    GuiScriptableUnit::SetFlashHtmlPages(Page("required again"), Page("progress"), Page("complete"), Page("error"));
    EXPECT_EQ(QStringLiteral("required again"), Title(unit));
}

TEST_F(PluginInstallationTest, OnlyTheConfiguredHttpsAddressIsDownloaded)
{
    Data::SetInstallerAddress(QUrl(QStringLiteral("http://installer.test/files/install.exe")));
    GuiScriptableUnit* unit = MakePluginUnit();
    ASSERT_NE(nullptr, unit);
    ClickVendorLink(unit);
    ASSERT_EQ(1, log_.Calls().size());
    EXPECT_EQ(QStringLiteral("failed"), log_.Calls()[0].name);
    EXPECT_EQ(QStringLiteral("error"), Title(unit));
    EXPECT_EQ(0, network_->installerRequests);
}

TEST_F(PluginInstallationTest, AUnitDestroyedWhileItsInstallerRunsHearsNothing)
{
    PluginInstaller::SimulatedOutcome held;
    held.hold = true;
    PluginInstaller::SetSimulatedOutcome(held);
    GuiScriptableUnit* unit = MakePluginUnit();
    ASSERT_NE(nullptr, unit);
    ClickVendorLink(unit);
    EXPECT_TRUE(SpinUntil([&] { return PluginInstaller::SimulatedRunCount() == 1; }, 10000));
    EXPECT_EQ(QStringLiteral("complete"), Title(unit));

    delete unit;
    PluginInstaller::ReleaseSimulatedRuns();
    EXPECT_TRUE(Data::WaitForInstallers(10000));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(log_.Calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(PluginInstaller::SimulatedLastRunPath()).absolutePath()));
}
