#pragma once

#include <QRegExp>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// Whether the line ends a command's reply: OK, ERROR, +CME ERROR, +CMS ERROR, or one of the
// verbose error texts some modems send instead of ERROR.
bool IsAtFinalResult(const QString& line);
QRegExp AtFinalResultPattern();

// The error code of a reply from its last line: the code of "+CME ERROR:" or "+CMS ERROR:" (a
// verbose text gives its code; an unknown text 100, or 500 for a message-service error), 100 for
// "ERROR" and the verbose error texts, else 0. A final error never gives 0, which means success.
int ParseAtErrorCode(const QString& lastLine);

// The fields of a reply, split at commas outside double quotes (empty fields kept).
QStringList SplitAtFields(const QString& text);

// A text that may hold a PIN, PUK or unlock-code command (or the modem's echo of one), with each
// code replaced by "****", so that it can be logged.
QString MaskAtCodes(const QString& text);
QStringList MaskAtCodes(const QStringList& lines);

}
}
}
}
