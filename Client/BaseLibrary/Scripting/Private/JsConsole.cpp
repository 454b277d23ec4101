/*
 * Sends script messages to the log at info, warning or error level; debug and info both end in
 * log. An error also shows an assert message where asserts are enabled, then logs the script's
 * call stack.
 */
#include "Scripting/Private/JsConsole.h"

#include "System/Assert.h"
#include "System/Logger.h"

#include <QScriptContext>
#include <QStringList>

namespace Tovik {
namespace Scripting {
namespace Private {

namespace {
const char kPrefix[] = "SCRIPTING: ";
}

JsConsole::JsConsole() = default;

JsConsole::~JsConsole() = default;

void JsConsole::log(const QString& message) { TOVIK_LOG_INFO(kPrefix << message); }

void JsConsole::debug(const QString& message) { log(message); }

void JsConsole::info(const QString& message) { log(message); }

void JsConsole::warn(const QString& message) { TOVIK_LOG_WARN(kPrefix << message); }

void JsConsole::error(const QString& message)
{
    TOVIK_LOG_ERROR(kPrefix << message);
    if (System::Assert::IsEnabled()) {
        const int line = __LINE__;
        System::StringBuilder text;
        text << TOVIK_SOURCE_FILE_NAME << "(" << line << "):";
        text.WriteLine();
        text << kPrefix << message;
        System::Assert::ShowAssertMessage(text.ToString());
    }
    trace();
}

void JsConsole::trace()
{
    // Null when C++ calls this outside a script call, in which case there is no stack to log.
    QScriptContext* current = context();
    if (current == nullptr || current->parentContext() == nullptr)
        return;
    // Starts at the parent, the calling script, to leave out the console's own frame.
    QStringList lines = current->parentContext()->backtrace();
    // Drops the outermost frame when it carries no source line.
    if (!lines.isEmpty() && lines.last() == QLatin1String("<global>() at -1"))
        lines.removeLast();
    for (const QString& line : lines)
        TOVIK_LOG_INFO(kPrefix << "        " << line);
}

}
}
}
