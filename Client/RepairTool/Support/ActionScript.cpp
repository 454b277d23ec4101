#include "Support/ActionScript.h"

#include "Platform/Files.h"
#include "Platform/Sessions.h"
#include "System/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

namespace Tovik {
namespace Support {

namespace {

QMutex stateLock;
QString privateFolder;
int nameCounter = 0;

bool IsOwnedPrivate(const QString& path, bool folder)
{
    using Platform::Files;
    Files::Info info;
    if (!Files::Status(path, &info, false) || info.owner != Platform::Sessions::EffectiveUserId())
        return false;
    if (folder)
        return info.type == Files::Type::Folder && (info.mode & 077) == 0;
    return info.type == Files::Type::Regular && info.links == 1 && (info.mode & 022) == 0;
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
    // A new folder of mode 0700: nothing in it existed before this process.
    privateFolder =
        Platform::Files::CreateUniqueFolder(QDir(QDir::tempPath()).filePath(QStringLiteral("repairtool-XXXXXX")));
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
    using Platform::Files;
    // An older script of the same name goes first: the new one is always created afresh.
    Files::Remove(path);
    const Platform::FileHandle file =
        Files::Open(path, Files::WriteOnly | Files::Create | Files::Exclusive | Files::NoFollow, 0700);
    if (!file.IsValid()) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return QString();
    }
    if (!Files::WriteAll(file, text.constData(), text.size())) {
        *error = QString::fromLocal8Bit(strerror(errno));
        Files::Remove(path);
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
