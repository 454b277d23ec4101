#pragma once

#include "System/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Tovik {

// The operator's list of preferred Wi-Fi networks and the choice of the one to announce: at most
// one per check, none within 30 seconds of the last announcement, and a network only once while it
// stays in view.
class PreferredWifiNetworks
{
public:
    static const int NotificationGapSeconds = 30;

    struct Entry
    {
        QString name;
        QString profile;
    };

    // Latin-1 text, lines split at CR or LF, empty lines skipped, fields split at ','.
    static QList<Entry> Parse(const QByteArray& content);
    // A file that cannot be read gives no entries.
    static QList<Entry> Read(const QString& path);

    // One check at now. notified holds the networks seen at the last check and is replaced by the
    // ones seen now, unless the gap since lastNotification is too short (then nothing changes).
    // Returns true and fills announced when a network is to be announced.
    static bool Check(const QList<Entry>& entries, const QStringList& visible, const System::DateTime& now,
        QSet<QString>& notified, System::DateTime& lastNotification, Entry* announced);
};

}
