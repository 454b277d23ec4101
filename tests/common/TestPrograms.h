#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

// A time-out in milliseconds for work a test waits on, stretched for a build that runs several
// times slower (ThreadSanitizer); the wait still ends as soon as the work is done.
inline int ScaledWait(int milliseconds)
{
#if defined(__SANITIZE_THREAD__)
    return milliseconds * 4;
#else
    return milliseconds;
#endif
}

// Helper programs are built next to the test programs.
inline QString TestProgramPath(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// A copy of a helper program, with the build's libraries it loads, in a folder every user can
// read: tests that run a helper as another user must not depend on where the checkout lies.
class SharedTestProgram
{
public:
    explicit SharedTestProgram(const QString& name)
        : dir_(QDir(QDir::tempPath()).filePath(QStringLiteral("lunetra-shared-XXXXXX")))
    {
        if (!dir_.isValid())
            return;
        QFile::setPermissions(dir_.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        const QString source = TestProgramPath(name);
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {source});
        ldd.waitForFinished(30000);
        // Lines read "libX.so => /path/libX.so (0x...)"; only the build's own libraries move.
        const QRegularExpression line(QStringLiteral("=>\\s+(\\S+)\\s+\\("));
        QStringList files{source};
        for (const QString& l : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = line.match(l);
            if (m.hasMatch() && QFileInfo(m.captured(1)).absolutePath() == QFileInfo(source).absolutePath())
                files << m.captured(1);
        }
        for (const QString& f : files) {
            const QString target = dir_.filePath(QFileInfo(f).fileName());
            if (!QFile::copy(f, target))
                return;
            QFile::setPermissions(target,
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                    | QFile::ReadOther | QFile::ExeOther);
        }
        path_ = dir_.filePath(name);
    }
    // Empty when the copy failed.
    const QString& Path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
};
