#include "System/IO/Path.h"

#include "System/StringBuilder.h"

#include "Platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace Tovik {
namespace System {
namespace IO {

const QChar Path::DirectorySeparator(QLatin1Char('/'));
const QChar Path::AltDirectorySeparator(QLatin1Char('\\'));
const QChar Path::VolumeSeparator(QLatin1Char(':'));

namespace {

bool IsDriveColon(const QString& path, int i)
{
    return i == 1 && path[i] == Path::VolumeSeparator && path[0].unicode() < 128 && path[0].isLetter();
}

bool IsBoundary(const QString& path, int i) { return Path::IsSeparator(path[i]) || IsDriveColon(path, i); }

// Without a common device number to compare, two paths count as one volume when their drive
// letters agree (no letter on both sides included).
bool SameVolume(const QString& a, const QString& b)
{
    Platform::Files::Info ia, ib;
    if (Platform::Files::Status(a, &ia) && Platform::Files::Status(b, &ib))
        return ia.device == ib.device;
    return Path::GetDriveLetter(a).toUpper() == Path::GetDriveLetter(b).toUpper();
}

}

int Path::LastBoundary(const QString& path)
{
    for (int i = path.size() - 1; i >= 0; --i) {
        if (IsBoundary(path, i))
            return i;
    }
    return -1;
}

QChar Path::GetDriveLetter(const QString& path)
{
    if (path.size() >= 2 && IsDriveColon(path, 1))
        return path[0].toUpper();
    return QChar();
}

QString Path::GetDirectoryName(const QString& path)
{
    const int boundary = LastBoundary(path);
    return boundary < 0 ? QString() : path.left(boundary);
}

QString Path::GetFileName(const QString& path)
{
    const int boundary = LastBoundary(path);
    return boundary < 0 ? path : path.mid(boundary + 1);
}

QString Path::GetFileNameWithoutExtension(const QString& path)
{
    int dot = -1;
    for (int i = path.size() - 1; i >= 0; --i) {
        if (IsBoundary(path, i))
            return dot < 0 ? path.mid(i + 1) : path.mid(i + 1, dot - i - 1);
        if (dot < 0 && path[i] == QLatin1Char('.'))
            dot = i;
    }
    return dot < 0 ? path : path.left(dot);
}

QString Path::QuoteFileName(const QString& path)
{
    const QChar quote(QLatin1Char('"'));
    if (path.size() >= 2 && path.startsWith(quote) && path.endsWith(quote))
        return path;
    return quote + path + quote;
}

QString Path::Combine(const QString& first, const QString& second)
{
    if (second.isEmpty())
        return first;
    if (first.isEmpty() || IsSeparator(first[first.size() - 1]))
        return first + second;
    return first + DirectorySeparator + second;
}

StringBuilder& Path::Append(StringBuilder& builder, const QString& part)
{
    if (part.isEmpty())
        return builder;
    const QString& text = builder.ToString();
    if (!text.isEmpty() && !IsSeparator(text[text.size() - 1]))
        builder << QString(DirectorySeparator);
    return builder << part;
}

QString Path::ToNativeSeparators(const QString& path)
{
    QString result = path;
    return result.replace(AltDirectorySeparator, DirectorySeparator);
}

QString Path::GenerateTempPath(const QString& path, const QString& tempFolder)
{
    QString p = ToNativeSeparators(path);
    while (p.size() > 1 && IsSeparator(p[p.size() - 1]))
        p.chop(1);
    const QFileInfo info(p);
    const QString folder = info.absolutePath();

    QDir dir(ToNativeSeparators(tempFolder));
    if (tempFolder.isEmpty() || !SameVolume(dir.absolutePath(), folder))
        dir = SameVolume(QDir::tempPath(), folder) ? QDir::temp() : QDir(folder);

    QTemporaryFile file(dir.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral("_XXXXXX.tmp"));
    if (!file.open())
        return QString();
    return file.fileName();
}

}
}
}
