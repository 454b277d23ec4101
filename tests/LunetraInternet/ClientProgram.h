#pragma once

#include "TestPrograms.h"
#include "TestRoot.h"

#include "System/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

// The client program in a folder of its own, as an installation: the program, the build's
// libraries, a stand-in operator library (or the real one) and the chosen plug-in stand-ins under
// their product names, and a service program of the same kind and version.
class ClientInstall
{
public:
    struct Options
    {
        bool fonts = true;
        // Plug-in name ("Messages") to variant ("Full", "NoDispose", "NullCreate").
        QMap<QString, QString> plugins;
        bool serviceProgram = true;
        // Instead of the stand-ins: a library of the build under the operator library's name, and
        // plug-in name to a library of the build.
        QString operatorLibrary;
        QMap<QString, QString> pluginLibraries;
        // The start of the installation folder's name.
        QString folderName;
    };

    explicit ClientInstall(const Options& options)
        : dir_(Parent() + QLatin1Char('/') + options.folderName + QStringLiteral("XXXXXX"))
    {
        const QDir bin(QCoreApplication::applicationDirPath());
        EXPECT_TRUE(dir_.isValid());
        EXPECT_TRUE(QFile::copy(bin.filePath(QStringLiteral("LunetraInternet")), Program()));
        QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& library : bin.entryList({QStringLiteral("*.so")}, QDir::Files)) {
            if (library == QLatin1String("Desk.UI.LNT.so") || library.startsWith(QLatin1String("DeskImplTest"))
                || library.startsWith(QLatin1String("DeskUiTest"))
                || (library.startsWith(QLatin1String("Desk.")) && library.endsWith(QLatin1String(".Impl.so"))
                    && library != QLatin1String("Desk.Impl.so")))
                continue;
            Link(bin.filePath(library), library);
        }
        Link(bin.filePath(options.operatorLibrary.isEmpty()
                     ? QStringLiteral("DeskImplTestExtension%1.so").arg(options.fonts ? "Fonts" : "NoFonts")
                     : options.operatorLibrary),
            QStringLiteral("Desk.UI.LNT.so"));
        for (auto it = options.plugins.begin(); it != options.plugins.end(); ++it)
            Link(bin.filePath(QStringLiteral("DeskImplTestPlugin%1%2.so").arg(it.key(), it.value())),
                QStringLiteral("Desk.%1.Impl.so").arg(it.key()));
        for (auto it = options.pluginLibraries.begin(); it != options.pluginLibraries.end(); ++it)
            Link(bin.filePath(it.value()), QStringLiteral("Desk.%1.Impl.so").arg(it.key()));
        Write(QStringLiteral("LunetraInternet.version"), "2.3.5.4210");
        if (options.serviceProgram) {
            Link(bin.filePath(QStringLiteral("LunetraInternet")), QStringLiteral("LunetraInternetService"));
            Write(QStringLiteral("LunetraInternetService.version"), "2.3.5.4210");
        }
    }

    QString Path() const { return dir_.path(); }
    QString Program() const { return dir_.filePath(QStringLiteral("LunetraInternet")); }
    QString File(const QString& name) const { return dir_.filePath(name); }
    void Write(const QString& name, const QByteArray& content) const
    {
        QFile file(File(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private:
    // Beside the build's programs, so a failed run leaves nothing in the system's folders.
    static QString Parent()
    {
        const QString parent =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../client-installs"));
        QDir().mkpath(parent);
        return QDir::cleanPath(parent);
    }
    void Link(const QString& target, const QString& name)
    {
        EXPECT_TRUE(QFile::link(target, File(name))) << name.toStdString();
    }

    QTemporaryDir dir_;
};

// One run of the client program, whose stand-in libraries report on standard output.
class ClientRun
{
public:
    static const int kWaitMs = 60000;

    ClientRun(const ClientInstall& install, const TestRoot& root, const QStringList& arguments,
        const QMap<QString, QString>& environment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUNETRA_ROOT"), root.Path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (auto it = environment.begin(); it != environment.end(); ++it)
            env.insert(it.key(), it.value());
        process_.setProcessEnvironment(env);
        process_.setProgram(install.Program());
        process_.setArguments(arguments);
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(kWaitMs));
    }
    // A case that failed while this run lived shows what the client said: its error output, the
    // lines read and the end of its log. A client that ended with 1 only because LeakSanitizer's
    // tracer crashed at its exit (the sanitizer's fault, after a passing run) thus shows that in
    // the test program's own error output, where the sanitizer build's wrapper runs the case again.
    ~ClientRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kWaitMs);
        }
        if (FailedParts() > failedAtStart_)
            Report();
    }

    // Waits for the next line that starts so; false when the program ended or the wait ran out.
    bool WaitFor(const QString& prefix)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                lines_ << line;
                if (line.startsWith(prefix))
                    return true;
            }
            if (process_.state() == QProcess::NotRunning) {
                errors_ +=
                    QStringLiteral("[ended: status %1, code %2]\n").arg(process_.exitStatus()).arg(process_.exitCode())
                    + QString::fromUtf8(process_.readAllStandardError());
                return false;
            }
            if (timer.elapsed() > kWaitMs)
                return false;
            process_.waitForReadyRead(1000);
        }
    }
    // The exit code, or -1 when it did not end normally within the wait.
    int Finish()
    {
        // A program whose end a wait has already seen is not waited for again (Qt says false).
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(kWaitMs))
            return -1;
        while (process_.canReadLine())
            lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        const QString rest = QString::fromUtf8(process_.readAll()).trimmed();
        if (!rest.isEmpty())
            lines_ << rest;
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    // Ended by SIGKILL, as a client is that does not quit when asked (Qt gives the signal as the
    // exit code of a crash).
    bool Killed() const
    {
        return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::CrashExit
            && process_.exitCode() == SIGKILL;
    }
    void Send(const QByteArray& line) { process_.write(line + '\n'); }
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    qint64 Pid() const { return process_.processId(); }
    // Every line read so far.
    const QStringList& Lines() const { return lines_; }
    const QString& Errors() const { return errors_; }

private:
    static int FailedParts()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        if (test == nullptr)
            return 0;
        int failed = 0;
        for (int i = 0; i < test->result()->total_part_count(); ++i)
            failed += test->result()->GetTestPartResult(i).failed() ? 1 : 0;
        return failed;
    }

    void Report()
    {
        while (process_.canReadLine())
            lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        std::string text = "client " + process_.program().toStdString() + " " + process_.arguments().join(' ').toStdString();
        if (process_.state() == QProcess::NotRunning)
            text += QStringLiteral(" ended: status %1, code %2").arg(process_.exitStatus()).arg(process_.exitCode()).toStdString();
        text += "\n--- its error output:\n" + errors_.toStdString();
        text += "\n--- the lines read:\n" + lines_.join('\n').toStdString();
        QFile log(logFile_);
        if (log.open(QIODevice::ReadOnly)) {
            const QByteArray all = log.readAll();
            // The end: what a failed start or exit wrote last.
            text += "\n--- the end of its log " + logFile_.toStdString() + ":\n" + all.right(16000).toStdString();
        } else {
            text += "\n--- no log at " + logFile_.toStdString();
        }
        std::fprintf(stderr, "%s\n", text.c_str());
    }

    QProcess process_;
    QStringList lines_;
    QString errors_;
    const int failedAtStart_ = FailedParts();
    const QString logFile_ =
        QDir(Tovik::System::Environment::GetUserLogsDirectory()).filePath(QStringLiteral("LunetraInternet.log"));
};
