#include "Localization/SummaryResourceManager.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Tovik::Localization::LANGUAGE_English;

namespace {

class Resources : public Tovik::Localization::SummaryResourceManager
{
public:
    Resources()
        : SummaryResourceManager(LANGUAGE_English)
    {
    }
};

// The Linux diagnostics script run in a folder of its own with stand-ins for the network tools
// first on PATH: each prints its name and its arguments, one bracketed word each, and touches
// nothing.
class DiagnosticsScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        script_ = dir_.filePath(QStringLiteral("detailed_report.sh"));
        QFile file(script_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(resources_.LinuxDetailedReportFileContent().toUtf8());
        file.close();
        const QString stubs = dir_.filePath(QStringLiteral("stubs"));
        ASSERT_TRUE(QDir().mkpath(stubs));
        for (const char* tool : {"ip", "ping", "tracepath", "getent", "resolvectl", "uname", "cat"}) {
            QFile stub(stubs + QLatin1Char('/') + QLatin1String(tool));
            ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
            stub.write(QByteArray("#!/bin/sh\nprintf 'stub ") + tool
                + "'\nfor a in \"$@\"; do printf ' [%s]' \"$a\"; done\necho\n");
            stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
        }
        path_ = stubs + QStringLiteral(":/usr/bin:/bin");
    }

    // Runs the script with the arguments; its exit code, or -1 when it did not end normally.
    int Run(const QStringList& args)
    {
        QProcess process;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), path_);
        for (auto it = proxies_.cbegin(); it != proxies_.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral("/bin/sh"), QStringList{script_} + args);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        console_ = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitCode();
    }
    QString Output() const
    {
        QFile file(dir_.filePath(QStringLiteral("out.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    Resources resources_;
    QTemporaryDir dir_;
    QString script_;
    QString path_;
    QString console_;
    QMap<QString, QString> proxies_{{QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:3128")}};
};

const QString Stars(55, QLatin1Char('*'));

// Each frame: the command as the header names it, then the first line the stand-in printed.
struct Frame
{
    const char* command;
    const char* firstLine;
};

QVector<Frame> ExpectedFrames(const char* target)
{
    static QByteArray storage[16];
    int n = 0;
    auto keep = [&n](const QByteArray& text) {
        storage[n] = text;
        return storage[n++].constData();
    };
    const QByteArray t(target);
    return {
        {"ip address show", "stub ip [address] [show]"},
        {"proxy_settings", "http_proxy=http://127.0.0.1:3128"},
        {"ping -c 2 -M do -s 1472 -W 1 www.example.org",
            "stub ping [-c] [2] [-M] [do] [-s] [1472] [-W] [1] [www.example.org]"},
        {"ping -c 4 www.example.org", "stub ping [-c] [4] [www.example.org]"},
        {keep("ping -c 10 -M do -s 1372 -W 1 " + t),
            keep("stub ping [-c] [10] [-M] [do] [-s] [1372] [-W] [1] [" + t + "]")},
        {keep("tracepath -n -m 20 " + t), keep("stub tracepath [-n] [-m] [20] [" + t + "]")},
        {"tracepath -n -m 20 www.example.org", "stub tracepath [-n] [-m] [20] [www.example.org]"},
        {keep("getent ahosts " + t), keep("stub getent [ahosts] [" + t + "]")},
        {"getent ahosts www.example.org", "stub getent [ahosts] [www.example.org]"},
        {"resolvectl status", "stub resolvectl [status]"},
        {"uname -a", "stub uname [-a]"},
        {"cat /etc/os-release", "stub cat [/etc/os-release]"},
        {"ip route show", "stub ip [route] [show]"},
    };
}

void ExpectFrames(const QString& output, const char* target)
{
    const QVector<Frame> frames = ExpectedFrames(target);
    const QStringList lines = output.split(QLatin1Char('\n'));
    int at = 0;
    for (int i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i + 1);
        ASSERT_LT(at + 4, lines.size());
        EXPECT_EQ(QString(), lines[at]);
        EXPECT_EQ(Stars, lines[at + 1]);
        EXPECT_EQ(QStringLiteral("** %1. command: %2").arg(i + 1).arg(QLatin1String(frames[i].command)), lines[at + 2]);
        EXPECT_EQ(Stars, lines[at + 3]);
        EXPECT_EQ(QLatin1String(frames[i].firstLine), lines[at + 4]);
        at += 5;
        while (at < lines.size() && !lines[at].isEmpty())
            ++at;
    }
    EXPECT_EQ(lines.size() - 1, at) << "nothing after the last frame";
}

TEST_F(DiagnosticsScriptTest, WritesTheNumberedFramesForTheGivenHost)
{
    ASSERT_EQ(0, Run({QStringLiteral("out.txt"), QStringLiteral("support.lunetra-internet.test")}));
    ExpectFrames(Output(), "support.lunetra-internet.test");
    EXPECT_TRUE(console_.startsWith(QStringLiteral("*Information collecting\nCollect: ip address show\n")))
        << qPrintable(console_);

    // A second run starts the file afresh.
    ASSERT_EQ(0, Run({QStringLiteral("out.txt"), QString()}));
    ExpectFrames(Output(), "www.example.com");
}

TEST_F(DiagnosticsScriptTest, HostileHostIsNeverRunAndFallsBackToTheDefault)
{
    const QString hostile[] = {QStringLiteral("$(touch pwned)"), QStringLiteral("x;touch pwned"),
        QStringLiteral("`touch pwned`"), QStringLiteral("-oProxy=touch pwned"), QStringLiteral("a b"),
        QStringLiteral("host\ntouch pwned")};
    for (const QString& host : hostile) {
        SCOPED_TRACE(qPrintable(host));
        ASSERT_EQ(0, Run({QStringLiteral("out.txt"), host}));
        ExpectFrames(Output(), "www.example.com");
        EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("pwned"))));
    }
}

TEST_F(DiagnosticsScriptTest, RefusesWithoutAnOutputOrWhenItCannotBeReplaced)
{
    EXPECT_EQ(1, Run({}));
    EXPECT_EQ(QStringLiteral("Please specify filename\n"), console_);

    // A folder with content in the output's place cannot be removed: another run holds it.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("out.txt/held")));
    EXPECT_EQ(1, Run({QStringLiteral("out.txt")}));
    EXPECT_FALSE(console_.contains(QStringLiteral("Collect:")));
}

// The report is uploaded: a proxy's user name and password stay on the machine, its host does not.
TEST_F(DiagnosticsScriptTest, ProxyCredentialsAreHiddenAndTheHostsKept)
{
    struct Case
    {
        const char* name;
        const char* value;
        const char* shown;
    };
    const Case cases[] = {
        {"http_proxy", "http://alice:S3cretPass@proxy.example:3128/", "http://***@proxy.example:3128/"},
        {"HTTPS_PROXY", "https://bob:p@ss w/rd@10.0.0.1:8080", "https://***@10.0.0.1:8080"},
        {"ftp_proxy", "carol:Hunter2@ftp.example:21", "***@ftp.example:21"},
        {"all_proxy", "socks5://dave@socks.example:1080", "socks5://***@socks.example:1080"},
        {"no_proxy", "localhost,127.0.0.1", "localhost,127.0.0.1"},
    };
    proxies_.clear();
    for (const Case& c : cases)
        proxies_.insert(QLatin1String(c.name), QLatin1String(c.value));
    ASSERT_EQ(0, Run({QStringLiteral("out.txt")}));
    const QString report = Output();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(report.contains(QStringLiteral("\n%1=%2\n").arg(QLatin1String(c.name), QLatin1String(c.shown))))
            << qPrintable(report);
    }
    for (const char* secret : {"alice", "S3cretPass", "bob", "w/rd", "Hunter2", "dave"})
        EXPECT_FALSE(report.contains(QLatin1String(secret))) << secret;

    proxies_.clear();
    ASSERT_EQ(0, Run({QStringLiteral("out.txt")}));
    EXPECT_TRUE(Output().contains(QStringLiteral("command: proxy_settings\n%1\nNo proxy variables set.\n").arg(Stars)));
}

TEST(DiagnosticsScriptResourceTest, WindowsScriptIsKeptWithItsLineEnds)
{
    Resources resources;
    const QString& script = resources.DetailedReportFileContent();
    EXPECT_TRUE(script.startsWith(QStringLiteral("@ECHO OFF\r\n")));
    EXPECT_EQ(script.count(QLatin1Char('\n')), script.count(QStringLiteral("\r\n")));
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(script.contains(QStringLiteral("CALL %NETCMD% %1 \"").arg(i))) << i;
    // Loaded once: the same text on every call.
    EXPECT_EQ(&script, &resources.DetailedReportFileContent());
    EXPECT_FALSE(resources.LinuxDetailedReportFileContent().contains(QLatin1Char('\r')));
}

}
