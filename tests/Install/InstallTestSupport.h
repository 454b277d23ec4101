#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

// Runs a program to its end; false when it did not end, or ended with another code than 0.
inline bool RunToEnd(const QString& program, const QStringList& arguments, QString* output,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
    const QString& folder = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(240000);
    *output = QString::fromLocal8Bit(process.readAll());
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// `cmake --install` of this build under the prefix, staged in `stage` (DESTDIR); the paths the
// install reported, as they are after installation (without the stage).
inline QStringList InstallBuild(const QString& stage, const QString& prefix)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), stage);
    QString output;
    EXPECT_TRUE(RunToEnd(QStringLiteral(LUNETRA_CMAKE),
        {QStringLiteral("--install"), QStringLiteral(LUNETRA_BUILD_DIR), QStringLiteral("--prefix"), prefix}, &output,
        environment))
        << output.toStdString();
    QStringList paths;
    const QRegularExpression line(QStringLiteral("^-- (?:Installing|Up-to-date): (.*)$"));
    for (const QString& text : output.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch() && m.captured(1).startsWith(stage))
            paths << m.captured(1).mid(stage.size());
    }
    EXPECT_FALSE(paths.isEmpty()) << output.toStdString();
    return paths;
}

inline bool IsElf(const QString& path)
{
    QFile file(path);
    return !QFileInfo(path).isSymLink() && file.open(QIODevice::ReadOnly)
        && file.read(4)
        == "\x7f"
           "ELF";
}

// The values of an ELF file's dynamic entries that the pattern's one group takes, in order.
inline QStringList DynamicEntries(const QString& path, const QRegularExpression& entry)
{
    QString output;
    EXPECT_TRUE(RunToEnd(QStringLiteral("readelf"), {QStringLiteral("-d"), path}, &output)) << output.toStdString();
    QStringList values;
    for (auto it = entry.globalMatch(output); it.hasNext();)
        values << it.next().captured(1);
    return values;
}

// The libraries an ELF file names itself (its NEEDED entries).
inline QStringList NeededLibraries(const QString& path)
{
    return DynamicEntries(path, QRegularExpression(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]")));
}

// The folders of an ELF file's RUNPATH and RPATH entries, in order, empty ones included (an empty
// one makes the loader search the current folder).
inline QStringList LibraryPathEntries(const QString& path)
{
    QStringList entries;
    for (const QString& value : DynamicEntries(path,
             QRegularExpression(QStringLiteral("\\((?:RUNPATH|RPATH)\\)\\s+Library (?:runpath|rpath): \\[([^\\]]*)\\]"))))
        entries << value.split(QLatin1Char(':'));
    return entries;
}

// What is wrong with an ELF file's library folders, or nothing. No entry may be empty or relative
// (the loader would search the current folder); an installed file's entries are all $ORIGIN or
// below it, so its folder is found wherever it lies and no build folder is searched.
inline QString LibraryPathFault(const QString& path, bool installed)
{
    for (const QString& entry : LibraryPathEntries(path)) {
        if (entry.isEmpty())
            return QStringLiteral("an empty library folder entry (the current folder)");
        if (entry == QLatin1String("$ORIGIN") || entry.startsWith(QLatin1String("$ORIGIN/")))
            continue;
        if (installed || !entry.startsWith(QLatin1Char('/')))
            return QStringLiteral("the library folder ") + entry;
    }
    return QString();
}

// Every file and link under the folder, as paths relative to it.
inline QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(
        folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size());
    files.sort();
    return files;
}
