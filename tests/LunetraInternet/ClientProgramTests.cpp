#include "ClientProgram.h"
#include "XDisplay.h"
#include "XRequests.h"

#include "InstanceChannel.h"
#include "VozidSettings.h"

#include "Security/BuiltInCertificates.h"
#include "System/Environment.h"
#include "System/Settings.h"
#include "Update/ContentUsage.h"

#include "Platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSslCertificate>

#include <functional>

using Tovik::VozidSettings;
using Tovik::System::Settings;

namespace {

class ClientProgramTest : public RootedTest
{
protected:
    void SetUp() override
    {
        VozidSettings::InitializeSettings();
        Settings::SetGlobalBoolean(QStringLiteral("LogEnabled"), true);
    }

    static QString Log()
    {
        QFile file(
            QDir(Tovik::System::Environment::GetUserLogsDirectory()).filePath(QStringLiteral("LunetraInternet.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Asks the running client to quit as "/shutdown" does, without the end after 3 s that a
    // loaded machine could reach before an orderly exit.
    static void Quit() { EXPECT_NE(0u, Tovik::InstanceChannel().Send("exit")); }

    // Asks the running client to quit through a start with "/shutdown"; its exit code.
    int Shutdown(const ClientInstall& install, const QString& argument = QStringLiteral("/shutdown"))
    {
        ClientRun shutdown(install, root_, {argument});
        return shutdown.Finish();
    }

    static int IndexOf(const QStringList& lines, const QString& line) { return static_cast<int>(lines.indexOf(line)); }
};

TEST_F(ClientProgramTest, SecondStartActivatesTheFirstAndShutdownEndsIt)
{
    ClientInstall install({});
    ClientRun first(install, root_, {});
    ASSERT_TRUE(first.WaitFor(QStringLiteral("shown")));

    ClientRun second(install, root_, {});
    EXPECT_EQ(0, second.Finish());
    EXPECT_FALSE(second.Lines().contains(QStringLiteral("initialized"))) << second.Lines().join('\n').toStdString();
    // The running client shows its form again.
    EXPECT_TRUE(first.WaitFor(QStringLiteral("shown")));

    Quit();
    EXPECT_EQ(0, first.Finish()) << first.Errors().toStdString();
    EXPECT_TRUE(first.Lines().contains(QStringLiteral("extension deinitialize")));

    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("---------------------- Application started ----------------------")));
    EXPECT_TRUE(log.contains(QStringLiteral("Lunetra Internet version: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Initialization completed")));
    EXPECT_TRUE(log.contains(QStringLiteral("---------------------- Application closed ----------------------")));
}

TEST_F(ClientProgramTest, WithLoggingOffNothingIsLogged)
{
    Settings::SetGlobalBoolean(QStringLiteral("LogEnabled"), false);
    ClientInstall install({});
    ClientRun client(install, root_, {});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("shown")));
    Quit();
    EXPECT_EQ(0, client.Finish());
    EXPECT_TRUE(Log().isEmpty()) << Log().toStdString();
}

TEST_F(ClientProgramTest, ShutdownWithoutClientStartsNothing)
{
    ClientInstall install({});
    ClientRun shutdown(install, root_, {QStringLiteral("/SHUTDOWN")});
    EXPECT_EQ(0, shutdown.Finish());
    EXPECT_TRUE(shutdown.Lines().isEmpty()) << shutdown.Lines().join('\n').toStdString();
    EXPECT_TRUE(Log().isEmpty());
}

// Only the arguments ask for a shutdown: a client installed under a folder whose path holds the
// switch starts as any other, and is not ended by the next start from there.
TEST_F(ClientProgramTest, ProgramPathHoldingTheShutdownSwitchStartsAClient)
{
    ClientInstall::Options options;
    options.folderName = QStringLiteral("shutdown");
    ClientInstall install(options);
    ASSERT_TRUE(install.Program().contains(QStringLiteral("/shutdown"))) << install.Program().toStdString();
    ClientRun client(install, root_, {});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("shown"))) << client.Errors().toStdString();
    ClientRun second(install, root_, {});
    EXPECT_EQ(0, second.Finish());
    // The running client was asked to show itself, not to quit.
    EXPECT_TRUE(client.WaitFor(QStringLiteral("shown")));
    EXPECT_TRUE(client.Running());
    Quit();
    EXPECT_EQ(0, client.Finish());
}

TEST_F(ClientProgramTest, ClientThatDoesNotQuitIsEndedAfterTheWait)
{
    ClientInstall install({});
    ClientRun client(install, root_, {}, {{QStringLiteral("LUNETRA_TEST_HANG_ON_EXIT"), QStringLiteral("1")}});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("shown")));
    // Any argument holding the switch, in any letter case, with "/minimized" beside it.
    ClientRun shutdown(install, root_, {QStringLiteral("/minimized"), QStringLiteral("x/ShutDown-now")});
    EXPECT_EQ(0, shutdown.Finish());
    EXPECT_TRUE(client.WaitFor(QStringLiteral("hanging")));
    client.Finish();
    EXPECT_FALSE(client.Running());
}

// The restart the client starts for itself waits for the running client to go, ending one that
// does not quit, and then runs in its place.
TEST_F(ClientProgramTest, RestartReplacesTheRunningClient)
{
    ClientInstall install({});
    for (bool hangs : {false, true}) {
        QMap<QString, QString> environment;
        if (hangs)
            environment.insert(QStringLiteral("LUNETRA_TEST_HANG_ON_EXIT"), QStringLiteral("1"));
        ClientRun old(install, root_, {}, environment);
        ASSERT_TRUE(old.WaitFor(QStringLiteral("shown"))) << hangs;
        ClientRun restarted(install, root_, {QStringLiteral("/Restart"), QStringLiteral("/minimized")});
        ASSERT_TRUE(restarted.WaitFor(QStringLiteral("initialized")))
            << hangs << "\n"
            << restarted.Lines().join(QLatin1Char('\n')).toStdString();
        // The new client holds the lock: the old one has gone, on its own when it obeys the quit
        // request, ended by the restart when it hangs.
        const int code = old.Finish();
        EXPECT_FALSE(old.Running());
        EXPECT_EQ(hangs, old.Lines().contains(QStringLiteral("hanging"))) << hangs;
        EXPECT_EQ(hangs, old.Killed()) << hangs << " " << code << old.Errors().toStdString();
        if (!hangs) {
            EXPECT_EQ(0, code) << old.Errors().toStdString();
        }
        // The arguments reach the new client: minimised, it shows no form.
        ASSERT_TRUE(restarted.WaitFor(QStringLiteral("property IsMainFormDetailed=true"))) << hangs;
        EXPECT_TRUE(restarted.Lines().filter(QRegularExpression(QStringLiteral("^shown"))).isEmpty()) << hangs;
        Quit();
        EXPECT_EQ(0, restarted.Finish()) << hangs << "\n" << restarted.Errors().toStdString();
    }
    // With no client running, a restart is an ordinary start.
    ClientRun alone(install, root_, {QStringLiteral("/restart")});
    EXPECT_TRUE(alone.WaitFor(QStringLiteral("shown")));
    Quit();
    EXPECT_EQ(0, alone.Finish()) << alone.Errors().toStdString() << "\n"
                                 << alone.Lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ClientProgramTest, ClientWithoutTrayIconEndsWithItsLastWindow)
{
    Settings::SetUserBoolean(QStringLiteral("ShowTrayIcon"), false);
    ClientInstall install({});
    ClientRun client(install, root_, {}, {{QStringLiteral("LUNETRA_TEST_HIDE_AFTER_SHOW"), QStringLiteral("1")}});
    EXPECT_EQ(0, client.Finish());
    EXPECT_TRUE(client.Lines().contains(QStringLiteral("shown 2")));
    EXPECT_TRUE(Log().contains(QStringLiteral("Start idle timer")));
}

TEST_F(ClientProgramTest, FailedInitialisationEndsWithOne)
{
    struct Case
    {
        const char* name;
        bool fonts;
        bool trayIcon;
        QStringList arguments;
        const char* error;
    };
    const Case cases[] = {
        {"minimised without tray icon", true, false, {QStringLiteral("/MINIMIZED")}, ""},
        {"fonts refused", false, true, {}, "Can not load fonts"},
    };
    for (const Case& c : cases) {
        Settings::SetUserBoolean(QStringLiteral("ShowTrayIcon"), c.trayIcon);
        ClientInstall::Options options;
        options.fonts = c.fonts;
        ClientInstall install(options);
        ClientRun client(install, root_, c.arguments);
        EXPECT_EQ(1, client.Finish()) << c.name;
        EXPECT_FALSE(client.Lines().contains(QStringLiteral("initialized"))) << c.name;
        EXPECT_TRUE(client.Errors().contains(QLatin1String(c.error))) << c.name;
    }
}

TEST_F(ClientProgramTest, MinimizedStartShowsTheFormOnlyWhenActivated)
{
    ClientInstall install({});
    // Only the whole argument counts: this one starts the client with its form.
    {
        ClientRun client(install, root_, {QStringLiteral("/minimizedX")});
        EXPECT_TRUE(client.WaitFor(QStringLiteral("shown")));
        Quit();
        EXPECT_EQ(0, client.Finish());
    }
    ClientRun client(install, root_, {QStringLiteral("/Minimized")});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("property IsMainFormDetailed=true")));
    ClientRun second(install, root_, {});
    EXPECT_EQ(0, second.Finish());
    ASSERT_TRUE(client.WaitFor(QStringLiteral("shown")));
    // No form before the activation: the only one is the last line read.
    const QStringList shown = client.Lines().filter(QRegularExpression(QStringLiteral("^shown")));
    EXPECT_EQ(1, shown.size());
    EXPECT_TRUE(client.Lines().last().startsWith(QLatin1String("shown")));
    Quit();
    EXPECT_EQ(0, client.Finish());
}

TEST_F(ClientProgramTest, ActivationDuringStartUpShowsTheFormOfAMinimizedStart)
{
    ClientInstall install({});
    const QString release = root_.File(QStringLiteral("release"));
    ClientRun client(
        install, root_, {QStringLiteral("/minimized")}, {{QStringLiteral("LUNETRA_TEST_WAIT_FOR_FILE"), release}});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("waiting")));
    ClientRun second(install, root_, {});
    EXPECT_EQ(0, second.Finish());
    QFile(release).open(QIODevice::WriteOnly);
    EXPECT_TRUE(client.WaitFor(QStringLiteral("shown")));
    Quit();
    EXPECT_EQ(0, client.Finish());
}

// An exit asked for while the start-up still runs a nested event loop (a later "/shutdown", or
// the test's own request right after the form shows) ends the client once it has started.
TEST_F(ClientProgramTest, ExitRequestedDuringStartUpEndsTheClient)
{
    ClientInstall install({});
    const QString release = root_.File(QStringLiteral("release"));
    ClientRun client(install, root_, {}, {{QStringLiteral("LUNETRA_TEST_WAIT_FOR_FILE"), release}});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("waiting")));
    Quit();
    QFile(release).open(QIODevice::WriteOnly);
    EXPECT_EQ(0, client.Finish()) << client.Errors().toStdString();
    EXPECT_TRUE(client.Lines().contains(QStringLiteral("extension deinitialize")));
}

TEST_F(ClientProgramTest, PluginsLoadInOrderFollowTheLanguageAndGoBeforeTheirLibraries)
{
    ClientInstall::Options options;
    options.plugins = {{QStringLiteral("Messages"), QStringLiteral("NoDispose")},
        {QStringLiteral("Update"), QStringLiteral("Full")}, {QStringLiteral("Summary"), QStringLiteral("Full")}};
    ClientInstall install(options);
    {
        ClientRun client(install, root_, {}, {{QStringLiteral("LUNETRA_TEST_CHANGE_LANGUAGE"), QStringLiteral("1")}});
        ASSERT_TRUE(client.WaitFor(QStringLiteral("shown")));
        Quit();
        EXPECT_EQ(0, client.Finish());
        const QStringList& lines = client.Lines();
        // A library without both exports never makes its plug-in and is freed at once.
        EXPECT_FALSE(lines.contains(QStringLiteral("plugin Messages create")));
        EXPECT_LT(IndexOf(lines, QStringLiteral("plugin Messages unloaded")),
            IndexOf(lines, QStringLiteral("plugin Update create")));
        const QStringList expected{QStringLiteral("plugin Update create"), QStringLiteral("plugin Update initialize"),
            QStringLiteral("plugin Summary create"), QStringLiteral("plugin Summary initialize"),
            QStringLiteral("initialized"), QStringLiteral("property Language=1"),
            QStringLiteral("property LanguageName=en_us"), QStringLiteral("plugin Update language 1 texts 1 stored 1"),
            QStringLiteral("plugin Summary language 1 texts 1 stored 1"), QStringLiteral("shown 1"),
            QStringLiteral("plugin Update deinitialize"), QStringLiteral("plugin Update dispose"),
            QStringLiteral("plugin Summary deinitialize"), QStringLiteral("plugin Summary dispose"),
            QStringLiteral("plugin Update unloaded"), QStringLiteral("plugin Summary unloaded"),
            QStringLiteral("extension deinitialize")};
        int previous = -1;
        for (const QString& line : expected) {
            const int index = IndexOf(lines, line);
            EXPECT_GT(index, previous) << line.toStdString() << "\n" << lines.join('\n').toStdString();
            previous = index;
        }
    }
    // The chosen language is the one of the next start.
    ClientRun again(install, root_, {});
    EXPECT_TRUE(again.WaitFor(QStringLiteral("shown 1")));
    Quit();
    EXPECT_EQ(0, again.Finish());
}

TEST_F(ClientProgramTest, PluginWhoseCreateGivesNullIsFreedAndOthersStillLoad)
{
    ClientInstall::Options options;
    options.plugins = {{QStringLiteral("Messages"), QStringLiteral("NullCreate")}};
    ClientInstall install(options);
    ClientRun client(install, root_, {});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("shown")));
    Quit();
    EXPECT_EQ(0, client.Finish());
    const QStringList& lines = client.Lines();
    EXPECT_LT(IndexOf(lines, QStringLiteral("plugin Messages create")),
        IndexOf(lines, QStringLiteral("plugin Messages unloaded")));
    EXPECT_LT(
        IndexOf(lines, QStringLiteral("plugin Messages unloaded")), IndexOf(lines, QStringLiteral("initialized")));
    EXPECT_FALSE(lines.contains(QStringLiteral("plugin Messages initialize")));
    EXPECT_FALSE(lines.contains(QStringLiteral("plugin Messages deinitialize")));
}

TEST_F(ClientProgramTest, ContentFolderIsChosenAndMarkedWhileTheClientRuns)
{
    ClientInstall install({});
    for (const char* folder : {"Content", "Content.9", "Content.10"})
        ASSERT_TRUE(QDir(install.Path()).mkdir(QLatin1String(folder)));
    const QString usageFolder = QDir(Tovik::Update::ContentUsage::UsageRoot()).filePath(QStringLiteral("Content.10"));

    ClientRun live(install, root_, {});
    ASSERT_TRUE(live.WaitFor(QStringLiteral("shown")));
    const QString liveMarker = QDir(usageFolder).filePath(QStringLiteral("Vozid_%1").arg(live.Pid()));
    EXPECT_TRUE(QFileInfo(liveMarker).isFile());
    Platform::Files::Info folder;
    ASSERT_TRUE(Platform::Files::Status(usageFolder, &folder, false));
    EXPECT_EQ(01777u, folder.mode & 07777u);
    Quit();
    EXPECT_EQ(0, live.Finish());
    EXPECT_FALSE(QFileInfo::exists(liveMarker));

    // A client that is killed leaves its marker behind.
    ClientRun killed(install, root_, {}, {{QStringLiteral("LUNETRA_TEST_HANG_ON_EXIT"), QStringLiteral("1")}});
    ASSERT_TRUE(killed.WaitFor(QStringLiteral("shown")));
    const QString killedMarker = QDir(usageFolder).filePath(QStringLiteral("Vozid_%1").arg(killed.Pid()));
    EXPECT_EQ(0, Shutdown(install));
    killed.Finish();
    EXPECT_TRUE(QFileInfo(killedMarker).isFile());
}

TEST_F(ClientProgramTest, CorruptedInstallationMakesNoConnectionAttempt)
{
    struct Case
    {
        const char* name;
        bool serviceProgram;
        QByteArray serviceVersion;
        bool corrupted;
    };
    const Case cases[] = {
        {"no service program", false, "", true},
        {"other service version", true, "2.3.5.4211", true},
        {"intact", true, "2.3.5.4210", false},
    };
    for (const Case& c : cases) {
        ClientInstall::Options options;
        options.serviceProgram = c.serviceProgram;
        ClientInstall install(options);
        if (c.serviceProgram)
            install.Write(QStringLiteral("LunetraInternetService.version"), c.serviceVersion);
        ClientRun client(install, root_, {});
        ASSERT_TRUE(client.WaitFor(QStringLiteral("shown"))) << c.name;
        Quit();
        EXPECT_EQ(0, client.Finish()) << c.name << "\n" << client.Errors().toStdString();
        // Corrupted (2), or stopped (1) after the one attempt that found no service.
        EXPECT_EQ(c.corrupted, client.Lines().contains(QStringLiteral("property AppState=2"))) << c.name;
        EXPECT_EQ(!c.corrupted, client.Lines().contains(QStringLiteral("property AppState=1"))) << c.name;
    }
}

// The digests are told at start from the certificates' encodings, before anything decodes them.
TEST_F(ClientProgramTest, LogTellsTheCertificatesOfTheSecurityConfiguration)
{
    ClientInstall install({});
    ClientRun client(install, root_, {});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("shown")));
    Quit();
    EXPECT_EQ(0, client.Finish());
    auto digest = [](const char* base64) {
        return QString::fromLatin1(
            QSslCertificate(QByteArray::fromBase64(base64), QSsl::Der).digest(QCryptographicHash::Sha1).toHex());
    };
    using Tovik::Security::BuiltInCertificates;
    const QString customer = digest(BuiltInCertificates::CustomerCertificate);
    const QString root = digest(BuiltInCertificates::RootCertificate);
    ASSERT_EQ(40, customer.size());
    const QString log = Log();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("Customer certificate: %1\r?\n").arg(customer))));
    EXPECT_TRUE(log.contains(
        QRegularExpression(QStringLiteral("Trusted certificates:\r?\n.*     %1\r?\n.*     %2").arg(root, customer))))
        << qPrintable(log);
}

// The client's first form as the operator library draws it, in both languages.
TEST_F(ClientProgramTest, FirstFormInEnglishAndRussian)
{
    // The client saves into this case's root: another run of the suite at the same time saves
    // over the build's copies, which are only kept for a look.
    const QString folder = root_.File(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString kept =
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("../screenshots/ClientProgramTest.FirstFormInEnglishAndRussian"));
    QDir().mkpath(kept);
    ClientInstall::Options options;
    options.operatorLibrary = QStringLiteral("Desk.UI.LNT.so");
    options.plugins = {{QStringLiteral("Summary"), QStringLiteral("Shots")}};
    ClientInstall install(options);
    for (int language : {1, 2}) {
        VozidSettings::SetLanguage(static_cast<Tovik::Localization::LANGUAGE>(language));
        ClientRun client(install, root_, {}, {{QStringLiteral("LUNETRA_TEST_SCREENSHOTS"), folder}});
        ASSERT_TRUE(client.WaitFor(QStringLiteral("window "))) << client.Lines().join('\n').toStdString() << "\n"
                                                               << client.Errors().toStdString() << Log().toStdString();
        // The detailed main window, drawn in the language chosen.
        EXPECT_TRUE(client.Lines().last().endsWith(QStringLiteral("LntDetailedMainForm %1").arg(language)))
            << client.Lines().last().toStdString();
        Quit();
        EXPECT_EQ(0, client.Finish()) << client.Errors().toStdString() << Log().toStdString();
        const QString name = QStringLiteral("first-form-%1.png").arg(language);
        const QImage shot(QDir(folder).filePath(name));
        EXPECT_GT(shot.width(), 100) << language;
        EXPECT_GT(shot.height(), 100) << language;
        QFile::remove(QDir(kept).filePath(name));
        QFile::copy(QDir(folder).filePath(name), QDir(kept).filePath(name));
    }
}

}

// On a desktop without a notification area (an X server and nothing else) the start for the tray
// shows the window: nothing else would lead to it.
TEST_F(ClientProgramTest, StartForTheTrayShowsTheWindowWithoutANotificationArea)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        // CI installs it (scripts/setup-deps): there a missing one is a fault of the set-up.
        if (qgetenv("CI") == "true")
            FAIL() << "Xvfb is not installed (scripts/setup-deps installs it)";
        GTEST_SKIP() << "Xvfb is not installed";
    }
    XDisplay server;
    ASSERT_FALSE(server.Display().isEmpty()) << server.Why().toStdString();
    ClientInstall install({});
    QMap<QString, QString> environment = XClientEnvironment(server.Display());
    environment.insert(QStringLiteral("LUNETRA_TEST_DESKTOP_TRAY"), QStringLiteral("1"));
    ClientRun client(install, root_, {QStringLiteral("/minimized")}, environment);
    EXPECT_TRUE(client.WaitFor(QStringLiteral("shown"))) << client.Lines().join(QLatin1Char('\n')).toStdString();
    Quit();
    EXPECT_EQ(0, client.Finish()) << client.Errors().toStdString();
}

namespace {

// The window's ICCCM state as the window manager set it: "Normal", "Iconic", or empty once the
// window is withdrawn (hidden).
QString WindowState(const QString& display, const QString& window)
{
    const QRegularExpressionMatch state = QRegularExpression(QStringLiteral("window state: (\\w+)"))
                                              .match(XProp(display, {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")}));
    return state.hasMatch() ? state.captured(1) : QString();
}

}

// On a desktop with a window manager and no notification area, whatever puts the main window away
// (Escape, the manager's close, after a minimise and restore as well) leaves it minimised in the
// manager's list of windows, and a second start brings it back normal and active.
TEST_F(ClientProgramTest, WithoutANotificationAreaEveryWayOfHidingLeavesTheWindowWithinReach)
{
    XDESKTOP_INSTALLED_OR_SKIP();
    XDesktop desktop;
    ASSERT_TRUE(desktop.Up()) << desktop.Why().toStdString();
    const QString display = desktop.Display();
    ClientInstall::Options options;
    options.operatorLibrary = QStringLiteral("Desk.UI.LNT.so");
    ClientInstall install(options);
    const QMap<QString, QString> onDisplay = XClientEnvironment(display);
    ClientRun client(install, root_, {}, onDisplay);

    QString window;
    auto managedAs = [&](const QString& state) {
        return XRootWindows(display, "_NET_CLIENT_LIST").contains(window) && WindowState(display, window) == state;
    };
    ASSERT_TRUE(SpinUntil(
        [&] {
            const QStringList windows = XRootWindows(display, "_NET_CLIENT_LIST");
            window = windows.value(0);
            return windows.size() == 1 && managedAs(QStringLiteral("Normal"));
        },
        ScaledWait(60000)))
        << XProp(display, {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}).toStdString();
    const unsigned long id = window.toULong();

    struct Step
    {
        const char* what;
        std::function<bool()> act;
        const char* state;
    };
    auto escape = [&] { return XRequests::PressKey(display, id, "Escape"); };
    auto restore = [&] { return XRequests::Activate(display, id); };
    auto secondStart = [&] {
        ClientRun second(install, root_, {}, onDisplay);
        return second.Finish() == 0;
    };
    const Step steps[] = {
        {"Escape", escape, "Iconic"},
        {"restore", restore, "Normal"},
        {"the manager's close", [&] { return XRequests::Close(display, id); }, "Iconic"},
        {"second start", secondStart, "Normal"},
        {"minimise", [&] { return XRequests::Minimize(display, id); }, "Iconic"},
        {"restore", restore, "Normal"},
        {"Escape after a minimise and restore", escape, "Iconic"},
        {"second start", secondStart, "Normal"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.act());
        EXPECT_TRUE(SpinUntil([&] { return managedAs(QLatin1String(step.state)); }, ScaledWait(20000)))
            << "the window " << window.toStdString() << " is "
            << (XRootWindows(display, "_NET_CLIENT_LIST").contains(window) ? "managed" : "not managed") << ", state '"
            << WindowState(display, window).toStdString() << "'";
    }
    EXPECT_TRUE(SpinUntil([&] { return XRootWindows(display, "_NET_ACTIVE_WINDOW").value(0) == window; },
        ScaledWait(20000)))
        << XProp(display, {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}).toStdString();
    Quit();
    EXPECT_EQ(0, client.Finish()) << client.Errors().toStdString();
}

// The two main windows stand in for each other through their window-size buttons: after a
// minimise and restore by the window manager, either button still leaves the other window on
// screen, normal, and this one withdrawn, so the desktop never shows nothing. The states are the
// X server's after each step.
TEST_F(ClientProgramTest, WindowSizeButtonsShowTheOtherWindowAfterAMinimiseAndRestore)
{
    XDESKTOP_INSTALLED_OR_SKIP();
    XDesktop desktop;
    ASSERT_TRUE(desktop.Up()) << desktop.Why().toStdString();
    const QString display = desktop.Display();
    ClientInstall::Options options;
    options.operatorLibrary = QStringLiteral("Desk.UI.LNT.so");
    ClientInstall install(options);
    ClientRun client(install, root_, {}, XClientEnvironment(display));

    // The windows the manager shows normal.
    auto shown = [&] {
        QStringList windows;
        for (const QString& window : XRootWindows(display, "_NET_CLIENT_LIST"))
            if (WindowState(display, window) == QLatin1String("Normal"))
                windows << window;
        return windows;
    };
    auto states = [&] {
        QStringList all;
        for (const QString& window : XRootWindows(display, "_NET_CLIENT_LIST"))
            all << QStringLiteral("%1 (%2 wide): '%3'")
                       .arg(window)
                       .arg(XRequests::Width(display, window.toULong()))
                       .arg(WindowState(display, window)
                           + XProp(display,
                               {QStringLiteral("-id"), window, QStringLiteral("WM_HINTS"),
                                   QStringLiteral("_NET_WM_STATE")}));
        return all.join(QStringLiteral(", ")).toStdString();
    };
    // The main windows by name, each known once it is first shown alone: the compact one is the
    // narrower.
    QMap<QString, QString> windows;
    auto expectAlone = [&](const QString& name) {
        return SpinUntil(
            [&] {
                const QStringList now = shown();
                if (now.size() != 1)
                    return false;
                const bool compact = XRequests::Width(display, now[0].toULong()) < 600;
                if (compact != (name == QLatin1String("compact")))
                    return false;
                windows.insert(name, now[0]);
                return true;
            },
            ScaledWait(30000));
    };
    ASSERT_TRUE(expectAlone(QStringLiteral("detailed"))) << states();

    struct Step
    {
        const char* what;
        const char* window;
        enum
        {
            Minimise,
            MinimiseButton,
            Restore,
            SizeButton
        } act;
        // The window then shown normal, alone; none for an empty name.
        const char* shownThen;
    };
    const Step steps[] = {
        {"minimise by its button", "detailed", Step::MinimiseButton, ""},
        {"restore", "detailed", Step::Restore, "detailed"},
        {"to the compact window after its own minimise", "detailed", Step::SizeButton, "compact"},
        {"back to the detailed window", "compact", Step::SizeButton, "detailed"},
        {"minimise", "detailed", Step::Minimise, ""},
        {"restore", "detailed", Step::Restore, "detailed"},
        {"to the compact window", "detailed", Step::SizeButton, "compact"},
        {"back to the detailed window", "compact", Step::SizeButton, "detailed"},
        {"minimise", "detailed", Step::Minimise, ""},
        {"restore", "detailed", Step::Restore, "detailed"},
        {"to the compact window after a minimise and restore", "detailed", Step::SizeButton, "compact"},
        {"back to the detailed window after a minimise and restore", "compact", Step::SizeButton, "detailed"},
        {"to the compact window", "detailed", Step::SizeButton, "compact"},
        {"minimise", "compact", Step::Minimise, ""},
        {"restore", "compact", Step::Restore, "compact"},
        {"back to the detailed window after the compact one's minimise and restore", "compact", Step::SizeButton,
            "detailed"},
        {"to the compact window", "detailed", Step::SizeButton, "compact"},
        {"minimise by its button", "compact", Step::MinimiseButton, ""},
        {"restore", "compact", Step::Restore, "compact"},
        {"back to the detailed window after the compact one's own minimise", "compact", Step::SizeButton, "detailed"},
    };
    // The window-size buttons' middles, in their windows' coordinates; the minimise buttons are
    // 31 pixels left of them.
    const QMap<QString, QPoint> sizeButtons{
        {QStringLiteral("detailed"), QPoint(950, 24)}, {QStringLiteral("compact"), QPoint(369, 24)}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.what) + " (" + step.window + ")");
        const QString name = QLatin1String(step.window);
        ASSERT_TRUE(windows.contains(name));
        const unsigned long id = windows[name].toULong();
        switch (step.act) {
        case Step::Minimise:
            ASSERT_TRUE(XRequests::Minimize(display, id));
            break;
        case Step::MinimiseButton:
            ASSERT_TRUE(XRequests::Click(display, id, sizeButtons[name].x() - 31, sizeButtons[name].y()));
            break;
        case Step::Restore:
            ASSERT_TRUE(XRequests::Activate(display, id));
            break;
        case Step::SizeButton:
            ASSERT_TRUE(XRequests::Click(display, id, sizeButtons[name].x(), sizeButtons[name].y()));
            break;
        }
        if (*step.shownThen == 0) {
            ASSERT_TRUE(SpinUntil([&] { return shown().isEmpty(); }, ScaledWait(20000))) << states();
        } else {
            ASSERT_TRUE(expectAlone(QLatin1String(step.shownThen))) << states();
        }
    }
    Quit();
    EXPECT_EQ(0, client.Finish()) << client.Errors().toStdString();
}

// With a notification area the window hides in it; when the area's program ends, the window comes
// back minimised in the window manager's list, where a person finds it.
TEST_F(ClientProgramTest, AWindowHiddenInTheNotificationAreaComesBackMinimisedWhenTheAreaGoes)
{
    XDESKTOP_INSTALLED_OR_SKIP();
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty()) {
        if (qgetenv("CI") == "true")
            FAIL() << "trayer is not installed (scripts/setup-deps installs it)";
        GTEST_SKIP() << "trayer is not installed";
    }
    XDesktop desktop;
    ASSERT_TRUE(desktop.Up()) << desktop.Why().toStdString();
    const QString display = desktop.Display();
    QProcessEnvironment onDesktop = QProcessEnvironment::systemEnvironment();
    onDesktop.insert(QStringLiteral("DISPLAY"), display);
    CaseProcess host;
    host.process.setProcessEnvironment(onDesktop);
    host.process.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top")});
    ASSERT_TRUE(host.process.waitForStarted(ScaledWait(10000)));
    ASSERT_TRUE(SpinUntil(
        [&] { return XProp(display, {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}).contains("0x"); },
        ScaledWait(20000)))
        << "trayer's window is not managed; trayer "
        << (host.process.state() == QProcess::NotRunning
                   ? "ended with " + std::to_string(host.process.exitCode()) + ": "
                       + host.process.readAllStandardError().toStdString()
                   : std::string("runs"));
    const QStringList before = XRootWindows(display, "_NET_CLIENT_LIST");

    ClientInstall::Options options;
    options.operatorLibrary = QStringLiteral("Desk.UI.LNT.so");
    ClientInstall install(options);
    ClientRun client(install, root_, {}, XClientEnvironment(display));
    QString window;
    auto clientWindows = [&] {
        QStringList windows = XRootWindows(display, "_NET_CLIENT_LIST");
        for (const QString& other : before)
            windows.removeAll(other);
        return windows;
    };
    ASSERT_TRUE(SpinUntil(
        [&] {
            const QStringList windows = clientWindows();
            window = windows.value(0);
            return windows.size() == 1 && WindowState(display, window) == QLatin1String("Normal");
        },
        ScaledWait(60000)));
    ASSERT_TRUE(XRequests::PressKey(display, window.toULong(), "Escape"));
    EXPECT_TRUE(SpinUntil([&] { return clientWindows().isEmpty(); }, ScaledWait(20000)))
        << "Escape with a notification area hides the window";

    host.process.terminate();
    ASSERT_TRUE(host.process.waitForFinished(ScaledWait(10000)));
    EXPECT_TRUE(SpinUntil(
        [&] { return clientWindows() == QStringList{window} && WindowState(display, window) == QLatin1String("Iconic"); },
        ScaledWait(20000)))
        << "the window is " << (clientWindows().contains(window) ? "managed" : "not managed") << ", state '"
        << WindowState(display, window).toStdString() << "'";
    Quit();
    EXPECT_EQ(0, client.Finish()) << client.Errors().toStdString();
}

// Without a notification area the tray's menu opens over the window from the keyboard's menu key
// as from a right click, wherever in the window the focus is (a button keeps the mouse's events
// from its window, not that key): a real key, as the X server passes it to the focused window.
TEST_F(ClientProgramTest, WithoutANotificationAreaTheMenuKeyOpensTheTraysMenuOverTheWindow)
{
    XDESKTOP_INSTALLED_OR_SKIP();
    XDesktop desktop;
    ASSERT_TRUE(desktop.Up()) << desktop.Why().toStdString();
    const QString display = desktop.Display();
    ClientInstall::Options options;
    options.operatorLibrary = QStringLiteral("Desk.UI.LNT.so");
    ClientInstall install(options);
    ClientRun client(install, root_, {}, XClientEnvironment(display));
    QString window;
    ASSERT_TRUE(SpinUntil(
        [&] {
            const QStringList windows = XRootWindows(display, "_NET_CLIENT_LIST");
            window = windows.value(0);
            return windows.size() == 1 && WindowState(display, window) == QLatin1String("Normal")
                && XRootWindows(display, "_NET_ACTIVE_WINDOW").value(0) == window;
        },
        ScaledWait(60000)));
    // Wherever the focus is: each control Tab reaches in turn.
    for (int tab = 0; tab < 10; ++tab) {
        SCOPED_TRACE(tab);
        ASSERT_EQ(XRequests::ShownPopups(display), 0);
        ASSERT_TRUE(XRequests::TypeKey(display, "Menu"));
        // (Escape without a menu would put the window away.)
        ASSERT_TRUE(SpinUntil([&] { return XRequests::ShownPopups(display) > 0; }, ScaledWait(20000)))
            << "no menu came up";
        ASSERT_TRUE(XRequests::TypeKey(display, "Escape"));
        EXPECT_TRUE(SpinUntil([&] { return XRequests::ShownPopups(display) == 0; }, ScaledWait(20000)));
        ASSERT_TRUE(XRequests::TypeKey(display, "Tab"));
    }
    Quit();
    EXPECT_EQ(0, client.Finish()) << client.Errors().toStdString();
}
