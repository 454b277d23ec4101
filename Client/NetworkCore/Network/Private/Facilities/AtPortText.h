#pragma once

#include <QRegExp>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// Whether the line ends a command's reply: OK, CONNECT, ERROR, NO CARRIER, BUSY, NO ANSWER,
// NO DIALTONE, +CME ERROR, +CMS ERROR, or one of the verbose error texts some modems send instead
// of ERROR.
bool IsAtFinalResult(const QString& line);
QRegExp AtFinalResultPattern();
// The final results that are errors: all but OK and CONNECT.
bool IsAtFinalError(const QString& line);
// The given pattern or any final error: for an exchange that ends on a line of its own, which an
// error must end as well.
QRegExp AtPatternOrFinalError(const QString& pattern);

// The error code of a reply from its last line: the code of "+CME ERROR:" or "+CMS ERROR:" (a
// verbose text gives its code; an unknown text 100, or 500 for a message-service error), 100 for
// the other final errors, else 0. A final error never gives 0, which means success.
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
