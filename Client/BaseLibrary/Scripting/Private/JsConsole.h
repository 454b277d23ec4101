#pragma once

#include <QObject>
#include <QScriptable>
#include <QString>

namespace Tovik {
namespace Scripting {
namespace Private {

// The scripts' console: writes their lines into the program's log, marked "SCRIPTING: ".
class JsConsole : public QObject, protected QScriptable
{
    Q_OBJECT
public:
    JsConsole();
    ~JsConsole() override;

    Q_INVOKABLE void log(const QString& message);
    Q_INVOKABLE void debug(const QString& message);
    Q_INVOKABLE void info(const QString& message);
    Q_INVOKABLE void warn(const QString& message);
    Q_INVOKABLE void error(const QString& message);
    Q_INVOKABLE void trace();
};

}
}
}
