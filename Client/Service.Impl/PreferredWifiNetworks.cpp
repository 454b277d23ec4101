#include "PreferredWifiNetworks.h"

#include <QFile>
#include <QRegularExpression>

namespace Tovik {

QList<PreferredWifiNetworks::Entry> PreferredWifiNetworks::Parse(const QByteArray& content)
{
    QList<Entry> entries;
    const QString text = QString::fromLatin1(content);
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(','));
        entries.append(Entry{fields.value(0), fields.value(1)});
    }
    return entries;
}

QList<PreferredWifiNetworks::Entry> PreferredWifiNetworks::Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Parse(file.readAll());
}

bool PreferredWifiNetworks::Check(const QList<Entry>& entries, const QStringList& visible, const System::DateTime& now,
    QSet<QString>& notified, System::DateTime& lastNotification, Entry* announced)
{
    if (!(lastNotification + System::TimeSpan(NotificationGapSeconds) < now))
        return false;
    QSet<QString> seenNow;
    bool found = false;
    for (const Entry& entry : entries) {
        if (!visible.contains(entry.name, Qt::CaseSensitive))
            continue;
        seenNow.insert(entry.name);
        if (!found && !notified.contains(entry.name)) {
            found = true;
            lastNotification = now;
            if (announced)
                *announced = entry;
        }
    }
    notified = seenNow;
    return found;
}

}
