#pragma once

#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The error code of a reply from its last line: the code of "+CME ERROR:" or "+CMS ERROR:"
// (0 when it is no number), 100 for a plain "ERROR", else 0.
int ParseAtErrorCode(const QString& lastLine);

// A text that may hold a PIN, PUK or unlock-code command (or the modem's echo of one), with each
// code replaced by "****", so that it can be logged.
QString MaskAtCodes(const QString& text);
QStringList MaskAtCodes(const QStringList& lines);

}
}
}
}
