/*
 * Raises the script error first and then adds the code to that same error object, so a catching
 * script can read both. Without a context nothing is thrown.
 */
#include "Scripting/Private/JsDOMException.h"

#include <QScriptContext>

namespace Tovik {
namespace Scripting {
namespace Private {

QScriptValue JsDOMException::throwException(QScriptContext* context, int code, const QString& message)
{
    if (context == nullptr)
        return QScriptValue();
    QScriptValue error = context->throwError(message);
    error.setProperty(QStringLiteral("code"), QScriptValue(code), QScriptValue::KeepExistingFlags);
    return error;
}

}
}
}
