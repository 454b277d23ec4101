#include "System/Version.h"

#include "Communication/ProtocolMessage.h"
#include "System/StringBuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#ifndef LUNETRA_FILE_VERSION
#define LUNETRA_FILE_VERSION "0.0.0.0"
#endif

namespace Tovik {
namespace System {

Version::Version()
    : major_(0)
    , minor_(0)
    , build_(-1)
    , revision_(-1)
{
    MakeText();
}

Version::Version(int major, int minor, int build, int revision)
    : major_(major)
    , minor_(minor)
    , build_(build)
    , revision_(revision)
{
    MakeText();
}

Version::Version(const QString& text)
    : major_(0)
    , minor_(0)
    , build_(-1)
    , revision_(-1)
    , text_(text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    int* const targets[] = {&major_, &minor_, &build_, &revision_};
    for (int i = 0; i < parts.size() && i < 4; ++i)
        *targets[i] = parts[i].toInt(nullptr, 10);
}

Version::Version(const Version& other) = default;

Version& Version::operator=(const Version& other)
{
    if (this != &other) {
        major_ = other.major_;
        minor_ = other.minor_;
        build_ = other.build_;
        revision_ = other.revision_;
        text_ = other.text_;
    }
    return *this;
}

Version::~Version() = default;

void Version::MakeText()
{
    text_ = QString::number(major_) + QLatin1Char('.') + QString::number(minor_);
    if (revision_ != -1)
        text_ += QLatin1Char('.') + QString::number(build_) + QLatin1Char('.') + QString::number(revision_);
    else if (build_ != -1)
        text_ += QLatin1Char('.') + QString::number(build_);
}

int Version::CompareTo(const Version& other) const
{
    const int mine[] = {major_, minor_, build_, revision_};
    const int theirs[] = {other.major_, other.minor_, other.build_, other.revision_};
    for (int i = 0; i < 4; ++i) {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i] ? -1 : 1;
    }
    return 0;
}

namespace {

// Four numbers of 0-65535, as a file version resource holds them; anything else is no version.
bool ParseFileVersion(const QString& text, Version& result)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    int parts[4];
    for (int i = 0; i < 4; ++i) {
        parts[i] = match.captured(i + 1).toInt();
        if (parts[i] > 65535)
            return false;
    }
    result = Version(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

bool ReadVersionFile(const QString& programPath, Version& result)
{
    QFile file(programPath + QStringLiteral(".version"));
    if (programPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    return ParseFileVersion(QString::fromUtf8(file.read(64)), result);
}

}

Version Version::RetrieveApplicationVersion(const QString& path)
{
    Version result;
    ReadVersionFile(path, result);
    return result;
}

Version Version::RetrieveCurrentApplicationVersion()
{
    Version result;
    if (!ReadVersionFile(QCoreApplication::applicationFilePath(), result))
        ParseFileVersion(QStringLiteral(LUNETRA_FILE_VERSION), result);
    return result;
}

Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& message, const Version& value)
{
    return message << qint32(value.GetMajor()) << qint32(value.GetMinor()) << qint32(value.GetBuild())
                   << qint32(value.GetRevision());
}

Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& message, Version& value)
{
    qint32 major, minor, build, revision;
    message >> major >> minor >> build >> revision;
    value = Version(major, minor, build, revision);
    return message;
}

StringBuilder& operator<<(StringBuilder& builder, const Version& value) { return builder << value.ToString(); }

}
}
