#pragma once

#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The model name shown to the user, from the +GMI and +GMM answers.
QString ComposeAtModelName(const QString& manufacturer, const QString& model);

// The firmware version among the +GMR reply lines (final "OK" lines are skipped).
QString PickFirmwareVersion(const QStringList& lines);

// "^DIALMODE:" text after the prefix: true when the modem can dial in NDIS mode.
bool ParseDialModeSupportsNdis(const QString& text);

}
}
}
}
