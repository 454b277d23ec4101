#pragma once

#include "Network/NetworkStatistics.h"
#include "System/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace Tovik {

// The calendar and storage side of the traffic counters of the three device roles (main, Wi-Fi,
// fixed): roll-over at the change of local day, month and year, the save interval, the stored
// values and the line of the device status log.
class TrafficAccounting
{
public:
    enum ROLE
    {
        ROLE_Main,
        ROLE_Wifi,
        ROLE_Fixed,
        ROLE_Count
    };
    enum ROLL_OVER
    {
        ROLL_OVER_None,
        ROLL_OVER_Day,
        ROLL_OVER_Month,
        ROLL_OVER_Year
    };

    // Any difference counts, forwards or backwards: a clock set back over midnight also rolls over.
    static ROLL_OVER FindRollOver(const System::DateTime& last, const System::DateTime& now);
    // Zeroes the counters that the roll-over ends; false for ROLL_OVER_None.
    static bool ApplyRollOver(ROLL_OVER rollOver, Network::NetworkStatistics* const records[ROLE_Count]);

    // True when lastSave plus the interval (whole seconds of intervalMs) is strictly before now.
    static bool IsSaveDue(const System::DateTime& lastSave, const System::DateTime& now, unsigned int intervalMs);

    // The last update time and then the 18 counters, main row first, in one write. With saved, only
    // when the counters differ from *saved (the last ones stored), which is then updated: the time
    // alone does not make a write, as the stored counters are valid until they change.
    static void Save(const System::DateTime& lastUpdate, const Network::NetworkStatistics* const records[ROLE_Count],
        QVector<qint64>* saved = nullptr);
    // The six stored counters of one role into the record.
    static void Load(ROLE role, Network::NetworkStatistics& record);

    // One line of "DeviceStatus.csv", CR LF included, in the local 8-bit code page.
    static QByteArray FormatStatusLine(const System::DateTime& now, const QString& mainDeviceId,
        const Network::NetworkStatistics& main, int wifiSignalQualityPercent);
    // Appends the line; a file that cannot be opened drops it.
    static void AppendStatusLine(const QString& path, const QByteArray& line);
};

}
