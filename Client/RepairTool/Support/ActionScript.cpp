#include "Support/ActionScript.h"

#include "System/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tovik {
namespace Support {

namespace {

QMutex stateLock;
QString privateFolder;
int nameCounter = 0;

bool IsOwnedPrivate(const QString& path, bool folder)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != geteuid())
        return false;
    if (folder)
        return S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0;
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & 022) == 0;
}

}

QString ActionScript::Quote(const QString& value)
{
    QString text = value;
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QByteArray ActionScript::Build(const QMap<QString, QString>& context, const QString& command)
{
    static const QRegularExpression shellName(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    QString text = QStringLiteral("#!/bin/sh\ncd -- \"$1\" || exit 1\n");
    for (auto it = context.constBegin(); it != context.constEnd(); ++it) {
        const QString key = it.key().toUpper();
        if (!shellName.match(key).hasMatch()) {
            TOVIK_LOG_ERROR("ActionScript: The context key " << Quote(key) << " is no shell name; skipped");
            continue;
        }
        text += QStringLiteral("export ") + key + QLatin1Char('=') + Quote(it.value()) + QLatin1Char('\n');
    }
    text += command;
    return text.toUtf8();
}

QString ActionScript::TakeName()
{
    QMutexLocker guard(&stateLock);
    const QString name = QStringLiteral("repairtooltmp%1.sh").arg(nameCounter);
    nameCounter = (nameCounter + 1) % NameCount;
    return name;
}

QString ActionScript::Folder()
{
    QMutexLocker guard(&stateLock);
    if (!privateFolder.isEmpty() && IsOwnedPrivate(privateFolder, true))
        return privateFolder;
    // mkdtemp makes a new folder of mode 0700: nothing in it existed before this process.
    QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("repairtool-XXXXXX")));
    if (!mkdtemp(pattern.data())) {
        privateFolder.clear();
        return QString();
    }
    privateFolder = QFile::decodeName(pattern);
    return privateFolder;
}

QString ActionScript::Write(const QString& name, const QByteArray& text, QString* error)
{
    const QString folder = Folder();
    if (folder.isEmpty()) {
        *error = QStringLiteral("no private folder under ") + QDir::tempPath();
        return QString();
    }
    const QString path = QDir(folder).filePath(name);
    const QByteArray native = QFile::encodeName(path);
    // An older script of the same name goes first: the new one is always created afresh.
    unlink(native.constData());
    const int fd = open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return QString();
    }
    QFile file;
    bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    written = written && file.write(text) == text.size() && file.flush();
    const QString reason = file.errorString();
    file.close();
    if (!written) {
        *error = reason;
        unlink(native.constData());
        return QString();
    }
    return path;
}

bool ActionScript::IsPrivateFile(const QString& path)
{
    return IsOwnedPrivate(QFileInfo(path).absolutePath(), true) && IsOwnedPrivate(path, false);
}

void ActionScript::Reset()
{
    QMutexLocker guard(&stateLock);
    if (!privateFolder.isEmpty())
        QDir(privateFolder).removeRecursively();
    privateFolder.clear();
    nameCounter = 0;
}

}
}
