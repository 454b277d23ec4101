#include "VozidApplicationActions.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Assert.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

namespace Tovik {

namespace {

const QString Placeholder = QStringLiteral("{bs_status}");

int IntOf(const QVariant& value)
{
    bool ok = false;
    const int result = value.toInt(&ok);
    return ok ? result : 0;
}

// A figure out of range or not a number must not turn into an arbitrary integer.
int Truncated(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (truncated >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(truncated);
}

double DoubleOf(const QVariant& value)
{
    bool ok = false;
    const double result = value.toDouble(&ok);
    return ok ? result : 0.0;
}

}

quint32 VozidApplicationActions::ComputeBsStatusToken(const QString& text)
{
    // The self-service site recomputes this: complement at odd positions, shifts cycling 0..16.
    quint32 token = 0;
    for (int i = 0; i < text.size(); ++i) {
        const quint32 code = text.at(i).unicode();
        const quint32 value = (i % 2 == 0) ? code : (~code & 0xFFFFu);
        token ^= value << (i % 17);
    }
    return token;
}

QString VozidApplicationActions::ExpandBsStatus(const QString& url)
{
    auto* properties =
        GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiUnits::GuiPropertiesUnit>();
    if (TOVIK_ALARM_IF(properties == NULL))
        return url;
    const auto property = [properties](
                              const char* name) { return properties->GetPropertyVariant(QLatin1String(name)); };
    const auto integer = [&property](const char* name) { return QString::number(IntOf(property(name))); };
    const auto text = [&property](const char* name) { return property(name).toString(); };
    const auto withoutColons = [&text](const char* name) { return text(name).remove(QLatin1Char(':')); };

    QString query = QStringLiteral("bs_status=")
        + QString::number(IntOf(property("SelaData").toMap().value(QStringLiteral("BaseStationLoadStatus"))));
    query += QStringLiteral("&tx_powerx10=") + QString::number(Truncated(DoubleOf(property("TransmitPower"))));
    switch (IntOf(property("NetworkTechnology"))) {
    case 2:
        query += QStringLiteral("&imei=") + text("Imei");
        query += QStringLiteral("&iccid=") + text("Iccid");
        query += QStringLiteral("&imsi=") + text("Imsi");
        query += QStringLiteral("&ecgi=") + text("BaseStationId");
        query += QStringLiteral("&dl_rssi=") + integer("SignalStrength");
        query += QStringLiteral("&dl_sinr=") + integer("SignalQuality");
        query += QStringLiteral("&dl_rsrp=") + integer("ReferenceSignalStrength");
        query += QStringLiteral("&dl_rsrqx10=")
            + QString::number(Truncated(DoubleOf(property("ReferenceSignalQuality")) * 10.0));
        break;
    case 1:
        query += QStringLiteral("&mac=") + withoutColons("MacAddress");
        query += QStringLiteral("&bsid=") + withoutColons("BaseStationId");
        query += QStringLiteral("&dl_rssi=") + integer("SignalStrength");
        query += QStringLiteral("&dl_cinr=") + integer("SignalQuality");
        break;
    default:
        break;
    }
    query += QStringLiteral("&tknid=") + QString::number(ComputeBsStatusToken(query), 16);
    return QString(url).replace(Placeholder, query, Qt::CaseSensitive);
}

}
