#include "Network/Private/Facilities/AtIdentityReplies.h"

#include "Network/Private/Facilities/AtResponsePatterns.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

QString ComposeAtModelName(const QString& manufacturer, const QString& model)
{
    if (manufacturer.contains(QLatin1String("Dravo"), Qt::CaseInsensitive))
        return QStringLiteral("Dravo ") + model;
    if (manufacturer.contains(QLatin1String("HUAWEI"), Qt::CaseInsensitive))
        return QStringLiteral("HUAWEI ") + model;
    if (manufacturer.contains(QLatin1String("QUANTA"), Qt::CaseInsensitive))
        return QStringLiteral("Quanta ") + model;
    if (manufacturer.contains(QLatin1String("LLC Pelko Devices"), Qt::CaseInsensitive)
        || manufacturer.contains(QLatin1String("Velmor Mobile International Limited"), Qt::CaseInsensitive))
        return model;
    return manufacturer + QLatin1Char(' ') + model;
}

QString PickFirmwareVersion(const QStringList& lines)
{
    QStringList rest;
    for (const QString& line : lines) {
        if (line != QLatin1String("OK"))
            rest.append(line);
    }
    if (rest.size() == 1)
        return rest.first();
    for (const QString& line : rest) {
        if (AtResponsePatterns::Matches(QStringLiteral("\\d+"), line))
            return line;
    }
    return rest.isEmpty() ? QString() : rest.first();
}

bool ParseDialModeSupportsNdis(const QString& text)
{
    bool ok = false;
    const int mode = text.split(QLatin1Char(',')).first().trimmed().toInt(&ok, 10);
    return ok && (mode == 1 || mode == 2);
}

}
}
}
}
