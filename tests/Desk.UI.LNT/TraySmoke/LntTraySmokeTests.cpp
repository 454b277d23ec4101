// The operator's tray icon on a real X server with a notification area: Xvfb and the trayer tray
// host, each a process of the test; the icon itself is shown by this program run again as a child
// on that display. Skipped where Xvfb or trayer is not installed.

#include "GuiTest.h"
#include "TestPrograms.h"
#include "XDisplay.h"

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
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() || trayer.isEmpty())
        GTEST_SKIP() << "Xvfb or trayer is not installed";

    XDisplay server;
    ASSERT_FALSE(server.Display().isEmpty()) << server.Why().toStdString();
    const QString display = server.Display();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    CaseProcess host;
    host.process.setProcessEnvironment(environment);
    host.process.start(trayer, {QStringLiteral("--edge"), QStringLiteral("bottom")});
    ASSERT_TRUE(host.process.waitForStarted(ScaledWait(10000)));

    CaseProcess child;
    environment.insert(QLatin1String(kDisplayVariable), display);
    const QMap<QString, QString> onDisplay = XClientEnvironment(display);
    for (auto it = onDisplay.begin(); it != onDisplay.end(); ++it)
        environment.insert(it.key(), it.value());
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
