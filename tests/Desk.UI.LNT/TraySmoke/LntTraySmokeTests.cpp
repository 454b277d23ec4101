// The operator's tray icon on a real X server with a notification area: Xvfb and the trayer tray
// host, each a process of the test; the icon itself is shown by this program run again as a child
// on that display. Skipped where Xvfb or trayer is not installed.

#include "GuiTest.h"
#include "TestPrograms.h"

#include "GUI/TrayIcon.h"
#include "GuiExtensionsManager.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Tray/LntGuiTrayIconUnit.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"

#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>

namespace {

const char kDisplayVariable[] = "LNT_TRAY_SMOKE_DISPLAY";

// Ends a helper process at the end of the case.
struct Helper
{
    QProcess process;
    ~Helper()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(ScaledWait(5000))) {
                process.kill();
                process.waitForFinished(ScaledWait(5000));
            }
        }
    }
};

class LntTraySmokeTest : public GuiTest
{
};

}

// The child's part: the tray unit's first display puts the icon into the notification area.
TEST_F(LntTraySmokeTest, ChildShowsTheIconInTheNotificationArea)
{
    if (qEnvironmentVariableIsEmpty(kDisplayVariable))
        GTEST_SKIP() << "run by IconAppearsUnderXvfbWithATrayHost";
    Tovik::GuiExtensionsManager::CreateInstance();
    Tovik::Localization::LntResourceManager::CreateInstance(Tovik::Localization::LANGUAGE_English);
    Tovik::Localization::LntLocalizationManager::ResetInstance(Tovik::Localization::LANGUAGE_English);
    Tovik::GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(
        new Tovik::GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties")));
    auto* unit = new Tovik::GuiUnits::LntGuiTrayIconUnit();
    Tovik::GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(unit);

    EXPECT_TRUE(SpinUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, ScaledWait(20000)));
    Tovik::GUI::TrayIcon* icon = unit->GetTrayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    // The host embeds the icon: only then has it a place on the screen.
    EXPECT_TRUE(SpinUntil([icon] { return !icon->geometry().isEmpty(); }, ScaledWait(20000)));

    GuiTest::TearDown(); // the tree, with the icon, goes before the catalogues
    Tovik::Localization::LntResourceManager::DeleteInstance();
    Tovik::Localization::LntLocalizationManager::DeleteInstance();
    Tovik::GuiExtensionsManager::DeleteInstance();
    GuiTest::SetUp();
}

TEST_F(LntTraySmokeTest, IconAppearsUnderXvfbWithATrayHost)
{
    if (!qEnvironmentVariableIsEmpty(kDisplayVariable))
        GTEST_SKIP() << "the child runs only its own case";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (xvfb.isEmpty() || trayer.isEmpty())
        GTEST_SKIP() << "Xvfb or trayer is not installed";

    // The server picks a free display and writes its number to standard output.
    Helper server;
    server.process.start(xvfb,
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")});
    ASSERT_TRUE(server.process.waitForStarted(ScaledWait(10000)));
    ASSERT_TRUE(SpinUntil([&] { return server.process.canReadLine(); }, ScaledWait(20000)));
    const QString display = QLatin1Char(':') + QString::fromLatin1(server.process.readLine().trimmed());
    ASSERT_GT(display.size(), 1);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    Helper host;
    host.process.setProcessEnvironment(environment);
    host.process.start(trayer, {QStringLiteral("--edge"), QStringLiteral("bottom")});
    ASSERT_TRUE(host.process.waitForStarted(ScaledWait(10000)));

    Helper child;
    environment.insert(QLatin1String(kDisplayVariable), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The X client libraries keep caches until exit that the leak checker would report.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.process.setProcessEnvironment(environment);
    child.process.setProcessChannelMode(QProcess::MergedChannels);
    child.process.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=LntTraySmokeTest.ChildShowsTheIconInTheNotificationArea")});
    ASSERT_TRUE(child.process.waitForFinished(ScaledWait(60000)));
    const QString output = QString::fromLocal8Bit(child.process.readAll());
    EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit) << qPrintable(output);
    EXPECT_EQ(child.process.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
}
