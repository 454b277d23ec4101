#include "Update/ContentUsage.h"

#include "System/Environment.h"
#include "System/IO/Path.h"

#include <QFile>
#include <QFileInfo>

namespace Tovik {
namespace Update {

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Runs of digits compare by their value, so "Content.10" follows "Content.9"; other text compares
// case-insensitively. Names that differ only in case or leading zeros then compare as text.
int CompareFolderNames(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            while (i < a.size() && a[i] == QLatin1Char('0'))
                ++i;
            while (j < b.size() && b[j] == QLatin1Char('0'))
                ++j;
            int endA = i;
            int endB = j;
            while (endA < a.size() && IsDigit(a[endA]))
                ++endA;
            while (endB < b.size() && IsDigit(b[endB]))
                ++endB;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            const int digits = QStringRef(&a, i, endA - i).compare(QStringRef(&b, j, endB - j));
            if (digits != 0)
                return digits;
            i = endA;
            j = endB;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return QString::compare(a, b, Qt::CaseInsensitive);
}

}

QString ContentUsage::ChooseFolderName(const QStringList& contentFolderNames)
{
    QString best = QStringLiteral("Content");
    for (const QString& name : contentFolderNames)
        if (CompareFolderNames(name, best) > 0)
            best = name;
    return best;
}

QString ContentUsage::UsageRoot()
{
    using System::IO::Path;
    return Path::Combine(Path::Combine(Path::Combine(System::Environment::GetGlobalApplicationDataDirectory(),
                                           QStringLiteral("Lunetra")),
                             QStringLiteral("Lunetra Internet")),
        QStringLiteral("ContentUsage"));
}

bool ContentUsage::CreateMarker(const QString& path, QString* error)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isSymLink() && existing.isFile()
        && existing.ownerId() == QFileInfo(QStringLiteral("/proc/self")).ownerId())
        return true;
    *error = file.errorString();
    return false;
}

}
}
