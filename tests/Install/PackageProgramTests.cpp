#include "InstallTestSupport.h"

#include "MainService.h"

#include <QTemporaryDir>

namespace {

struct PackageEntry
{
    QString permissions;
    QString path;
};

// `dpkg-deb --contents`: one line per entry, "perms owner size date time ./path [-> target]".
QList<PackageEntry> PackageContents(const QString& package)
{
    QString output;
    EXPECT_TRUE(RunToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), package}, &output))
        << output.toStdString();
    QList<PackageEntry> entries;
    const QRegularExpression line(QStringLiteral("^(\\S+)\\s+\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+\\.(/.*?)(?: -> .*)?$"));
    for (const QString& text : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(text);
        EXPECT_TRUE(m.hasMatch()) << text.toStdString();
        if (m.hasMatch())
            entries.append({m.captured(1), m.captured(2)});
    }
    return entries;
}

// The lines of one file of the package's control part, which is unpacked into the folder.
QStringList ControlFileLines(const QString& package, const QString& folder, const QString& name)
{
    QString output;
    EXPECT_TRUE(RunToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), package, folder}, &output))
        << output.toStdString();
    QFile file(folder + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The Debian packages that hold the files, from the machine's package database; a file counts as
// held when a path the package lists leads to the same file.
QSet<QString> PackagesOf(const QSet<QString>& files)
{
    QStringList patterns;
    for (const QString& file : files)
        patterns << QStringLiteral("*/") + QFileInfo(file).fileName();
    QString output;
    // dpkg -S fails when one pattern matches nothing; the missing ones are caught below.
    RunToEnd(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + patterns, &output);
    QSet<QString> packages;
    QSet<QString> found;
    const QRegularExpression line(QStringLiteral("^([^:\\s,]+)(?::\\S+)?: (\\S+)$"));
    for (const QString& text : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(text);
        const QString file = m.hasMatch() ? QFileInfo(m.captured(2)).canonicalFilePath() : QString();
        if (!file.isEmpty() && files.contains(file)) {
            packages << m.captured(1);
            found << file;
        }
    }
    for (const QString& file : files)
        EXPECT_TRUE(found.contains(file)) << "no package holds " << file.toStdString();
    return packages;
}

// The files the loader takes for the libraries the ELF file names itself, outside the package.
QSet<QString> LinkedSystemFiles(const QString& path, const QSet<QString>& own)
{
    QString output;
    EXPECT_TRUE(RunToEnd(QStringLiteral("ldd"), {path}, &output)) << output.toStdString();
    const QStringList needed = NeededLibraries(path);
    QSet<QString> files;
    const QRegularExpression line(QStringLiteral("^\\s*(\\S+) => (\\S+) \\("));
    for (const QString& text : output.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch() && needed.contains(m.captured(1)) && !own.contains(m.captured(1)))
            files << QFileInfo(m.captured(2)).canonicalFilePath();
    }
    return files;
}

}

// The package built by cpack from this build holds exactly what `cmake --install` lays out under
// /usr, no world-writable entry, maintainer scripts that name the installed program, and declares
// a package for every library its programs link that it does not bring itself.
TEST(PackageTest, DebianPackageHoldsWhatTheInstallLaysOutAndDeclaresWhatItLinks)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QString output;
    // gzip: the test's package only has to be read back, not be small.
    ASSERT_TRUE(RunToEnd(QStringLiteral(LUNETRA_CPACK),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), work.filePath(QStringLiteral("out")),
            QStringLiteral("-D"), QStringLiteral("CPACK_DEBIAN_COMPRESSION_TYPE=gzip"), QStringLiteral("--config"),
            QStringLiteral(LUNETRA_BUILD_DIR "/CPackConfig.cmake")},
        &output, QProcessEnvironment::systemEnvironment(), QStringLiteral(LUNETRA_BUILD_DIR)))
        << output.toStdString();
    const QStringList packages =
        QDir(work.filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.deb")}, QDir::Files);
    ASSERT_EQ(1, packages.size()) << output.toStdString();
    const QString package = work.filePath(QStringLiteral("out/")) + packages.first();
    // Its debug information goes beside it, in a package of its own, whose md5sums name exactly
    // its files as they are installed and whose documents are the main package's.
    const QStringList debugPackages =
        QDir(work.filePath(QStringLiteral("out"))).entryList({QStringLiteral("*-dbgsym*.ddeb")}, QDir::Files);
    ASSERT_EQ(debugPackages.size(), 1) << QDir(work.filePath(QStringLiteral("out"))).entryList().join(' ').toStdString();
    {
        const QString debugPackage = work.filePath(QStringLiteral("out/")) + debugPackages.first();
        QStringList files;
        bool documents = false;
        for (const PackageEntry& entry : PackageContents(debugPackage)) {
            if (entry.permissions.startsWith(QLatin1Char('-')))
                files << entry.path.mid(1);
            documents |= entry.permissions.startsWith(QLatin1Char('l'))
                && entry.path == QStringLiteral("/usr/share/doc/lunetra-internet-dbgsym");
        }
        EXPECT_TRUE(documents);
        EXPECT_FALSE(files.isEmpty());
        QStringList summed;
        for (const QString& line :
            ControlFileLines(debugPackage, work.filePath(QStringLiteral("debug-control")), QStringLiteral("md5sums")))
            summed << line.section(QStringLiteral("  "), 1);
        files.sort();
        summed.sort();
        EXPECT_EQ(summed.join(QLatin1Char('\n')).toStdString(), files.join(QLatin1Char('\n')).toStdString());
    }

    // One version: the product's, which the client and the service exchange.
    ASSERT_TRUE(
        RunToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), package, QStringLiteral("Version")}, &output));
    EXPECT_EQ(output.trimmed(), QLatin1String(Tovik::MainService::BuildVersion));
    QFile versionFile(QStringLiteral(LUNETRA_BUILD_DIR "/bin/LunetraInternetService.version"));
    ASSERT_TRUE(versionFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(versionFile.readAll().trimmed(), QByteArray(Tovik::MainService::BuildVersion));
    ASSERT_TRUE(
        RunToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), package, QStringLiteral("Maintainer")}, &output));
    EXPECT_FALSE(output.contains(QStringLiteral("@localhost"))) << output.toStdString();

    QStringList packaged;
    for (const PackageEntry& entry : PackageContents(package)) {
        // A link's own mode means nothing; files and folders are writable by their owner only.
        if (!entry.permissions.startsWith(QLatin1Char('l'))) {
            EXPECT_NE(QLatin1Char('w'), entry.permissions.at(8)) << entry.path.toStdString();
        }
        if (!entry.permissions.startsWith(QLatin1Char('d')))
            packaged << entry.path;
    }
    packaged.sort();

    const QString stage = work.filePath(QStringLiteral("stage"));
    QStringList installed = InstallBuild(stage, QStringLiteral("/usr"));
    installed.sort();
    EXPECT_EQ(installed, packaged);
    EXPECT_TRUE(packaged.contains(QStringLiteral("/usr/" LUNETRA_INSTALL_DIR "/LunetraInternetService")));
    for (const char* document : {"/usr/share/doc/lunetra-internet/copyright", "/usr/share/doc/lunetra-internet/changelog.gz"})
        EXPECT_TRUE(packaged.contains(QLatin1String(document))) << document;

    // What the package ships is stripped: no symbol table in any of its programs and libraries.
    const QString unpacked = work.filePath(QStringLiteral("unpacked"));
    ASSERT_TRUE(RunToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), package, unpacked}, &output))
        << output.toStdString();
    for (const QString& path : packaged) {
        if (!IsElf(unpacked + path))
            continue;
        ASSERT_TRUE(RunToEnd(QStringLiteral("readelf"), {QStringLiteral("--section-headers"), unpacked + path}, &output));
        EXPECT_FALSE(output.contains(QStringLiteral(".symtab")) || output.contains(QStringLiteral(".debug_info")))
            << path.toStdString() << " is not stripped";
    }

    // The maintainer scripts start and stop the program the package installs.
    const QString control = work.filePath(QStringLiteral("control"));
    // The autostart entry in /etc is a conffile: an administrator's change survives an upgrade.
    const QStringList conffiles = ControlFileLines(package, control, QStringLiteral("conffiles"));
    QStringList etc;
    for (const QString& path : packaged)
        if (path.startsWith(QLatin1String("/etc/")))
            etc << path;
    EXPECT_EQ(conffiles, etc);
    EXPECT_FALSE(etc.isEmpty());
    for (const char* script : {"postinst", "prerm"}) {
        QFile file(control + QLatin1Char('/') + QLatin1String(script));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << script;
        EXPECT_TRUE(QFileInfo(file).isExecutable()) << script;
        const QRegularExpressionMatch program =
            QRegularExpression(QStringLiteral("\nprogram=\"([^\"]+)\"\n")).match(QString::fromUtf8(file.readAll()));
        ASSERT_TRUE(program.hasMatch()) << script;
        EXPECT_TRUE(packaged.contains(program.captured(1))) << script << ": " << program.captured(1).toStdString();
    }

    // Installed into another system's folder without a chroot (dpkg --root with chrootless scripts),
    // the scripts leave this machine's service alone (its program is not even here) and take the
    // unit away from that folder on removal.
    {
        const QString other = work.filePath(QStringLiteral("other-root"));
        const QString units = other + QStringLiteral("/etc/systemd/system");
        ASSERT_TRUE(QDir().mkpath(units + QStringLiteral("/multi-user.target.wants")));
        for (const QString& unit :
            {units + QStringLiteral("/lunetra-internet.service"),
                units + QStringLiteral("/multi-user.target.wants/lunetra-internet.service")}) {
            QFile file(unit);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DPKG_ROOT"), other);
        const struct
        {
            const char* script;
            QStringList arguments;
        } runs[] = {
            {"postinst", {QStringLiteral("configure"), QString()}},
            {"prerm", {QStringLiteral("remove")}},
            {"postrm", {QStringLiteral("purge")}},
        };
        for (const auto& run : runs) {
            EXPECT_TRUE(RunToEnd(control + QLatin1Char('/') + QLatin1String(run.script), run.arguments, &output,
                environment))
                << run.script << ": " << output.toStdString();
            if (QLatin1String(run.script) == QLatin1String("postinst")) {
                EXPECT_TRUE(output.contains(QStringLiteral("installed under ") + other)) << output.toStdString();
            }
        }
        EXPECT_FALSE(QFileInfo::exists(units + QStringLiteral("/lunetra-internet.service")));
        EXPECT_FALSE(QFileInfo::exists(units + QStringLiteral("/multi-user.target.wants/lunetra-internet.service")));
    }

    // Every library a packaged program or library links comes from the package or a declared one.
    ASSERT_TRUE(
        RunToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), package, QStringLiteral("Depends")}, &output));
    QSet<QString> declared;
    for (const QString& dependency : output.trimmed().split(QStringLiteral(", ")))
        declared << dependency.section(QLatin1Char(' '), 0, 0);
    QSet<QString> own;
    for (const QString& path : packaged)
        own << QFileInfo(path).fileName();
    QSet<QString> linked;
    for (const QString& path : packaged)
        if (IsElf(stage + path))
            linked += LinkedSystemFiles(stage + path, own);
    ASSERT_FALSE(linked.isEmpty());
    for (const QString& needed : PackagesOf(linked))
        EXPECT_TRUE(declared.contains(needed)) << needed.toStdString() << " is linked but not declared";
    // Loaded, not linked: Qt's catalogue of its own texts for the Russian programs.
    EXPECT_TRUE(declared.contains(QStringLiteral("qttranslations5-l10n"))) << output.toStdString();
}
