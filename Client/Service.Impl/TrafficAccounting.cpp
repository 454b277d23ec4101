#include "TrafficAccounting.h"

#include "ServiceSettings.h"

#include <QFile>
#include <QStringList>

namespace Tovik {

using Network::NetworkStatistics;
using System::DateTime;

TrafficAccounting::ROLL_OVER TrafficAccounting::FindRollOver(const DateTime& last, const DateTime& now)
{
    if (last.GetYear(true) != now.GetYear(true))
        return ROLL_OVER_Year;
    if (last.GetMonth(true) != now.GetMonth(true))
        return ROLL_OVER_Month;
    if (last.GetDayOfMonth(true) != now.GetDayOfMonth(true))
        return ROLL_OVER_Day;
    return ROLL_OVER_None;
}

bool TrafficAccounting::ApplyRollOver(ROLL_OVER rollOver, NetworkStatistics* const records[ROLE_Count])
{
    if (rollOver == ROLL_OVER_None)
        return false;
    for (int role = 0; role < ROLE_Count; ++role) {
        NetworkStatistics& r = *records[role];
        const bool keepMonth = rollOver == ROLL_OVER_Day;
        const bool keepYear = rollOver != ROLL_OVER_Year;
        r.SetTotalBytes(0, 0, keepMonth ? r.GetTotalBytesReceivedThisMonth() : 0,
            keepMonth ? r.GetTotalBytesSentThisMonth() : 0, keepYear ? r.GetTotalBytesReceivedThisYear() : 0,
            keepYear ? r.GetTotalBytesSentThisYear() : 0);
    }
    return true;
}

bool TrafficAccounting::IsSaveDue(const DateTime& lastSave, const DateTime& now, unsigned int intervalMs)
{
    return lastSave.GetValue() + static_cast<long long>(intervalMs / 1000) < now.GetValue();
}

void TrafficAccounting::Save(
    const DateTime& lastUpdate, const NetworkStatistics* const records[ROLE_Count], QVector<qint64>* saved)
{
    QVector<qint64> counters;
    counters.reserve(ROLE_Count * 6);
    for (int role = 0; role < ROLE_Count; ++role) {
        const NetworkStatistics& r = *records[role];
        counters << r.GetTotalBytesReceivedToday() << r.GetTotalBytesSentToday() << r.GetTotalBytesReceivedThisMonth()
                 << r.GetTotalBytesSentThisMonth() << r.GetTotalBytesReceivedThisYear()
                 << r.GetTotalBytesSentThisYear();
    }
    if (saved) {
        if (*saved == counters)
            return;
        *saved = counters;
    }
    QList<QPair<QString, quint64>> values;
    for (int role = 0; role < ROLE_Count; ++role)
        for (int i = 0; i < 6; ++i)
            values.append({QLatin1String(ServiceSettings::TrafficCounterPrefixes[role])
                    + QLatin1String(ServiceSettings::TrafficCounterNames[i]),
                static_cast<quint64>(counters[role * 6 + i])});
    ServiceSettings::SetTrafficCounters(lastUpdate, values);
}

void TrafficAccounting::Load(ROLE role, NetworkStatistics& record)
{
    qint64 v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = static_cast<qint64>(
            ServiceSettings::GetTrafficCounter(QLatin1String(ServiceSettings::TrafficCounterPrefixes[role])
                + QLatin1String(ServiceSettings::TrafficCounterNames[i])));
    record.SetTotalBytes(v[0], v[1], v[2], v[3], v[4], v[5]);
}

QByteArray TrafficAccounting::FormatStatusLine(
    const DateTime& now, const QString& mainDeviceId, const NetworkStatistics& main, int wifiSignalQualityPercent)
{
    const auto real = [](double value) { return QString::number(value, 'g', 6); };
    const QStringList fields = {
        now.FormatIso(true),
        mainDeviceId,
        main.GetBaseStationId(),
        QString::number(main.GetSignalQuality()),
        QString::number(main.GetSignalStrength()),
        real(main.GetTransmitPower()),
        QString::number(main.GetTotalBytesReceived()),
        QString::number(main.GetTotalBytesSent()),
        real(main.GetCurrentIncomingSpeed()),
        real(main.GetCurrentOutgoingSpeed()),
        QString::number(main.GetEstimatedSpeed()),
        QString::number(static_cast<int>(main.GetServiceLevel())),
        main.IsServiceMeterEnabled() ? QStringLiteral("True") : QStringLiteral("False"),
        QString::number(wifiSignalQualityPercent),
    };
    return (fields.join(QLatin1Char(';')) + QStringLiteral("\r\n")).toLocal8Bit();
}

void TrafficAccounting::AppendStatusLine(const QString& path, const QByteArray& line)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

}
