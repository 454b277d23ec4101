// Messages posted to the scripting host (from scripts, pages and the client) are JSON text as it
// comes: parsed, dispatched to the handler of their id, and written back out.
#include "Scripting/ScriptingHost.h"

#include <QCoreApplication>
#include <QVariant>

#include <cstddef>
#include <cstdint>

namespace {

void OnMessage(const QString& id, const QVariant&)
{
    if (id != QLatin1String("fuzz"))
        __builtin_trap();
}

Tovik::Scripting::ScriptingHost& Host()
{
    static Tovik::Scripting::ScriptingHost* host = [] {
        // The script engine needs an application object.
        static int argc = 1;
        static char name[] = "ScriptingJsonFuzz";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        auto* h = new Tovik::Scripting::ScriptingHost();
        h->registerSpecificMessageEventHandler(
            QStringLiteral("fuzz"), Tovik::Scripting::ScriptingHost::SpecificMessageEventHandler(&OnMessage));
        return h;
    }();
    return *host;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tovik::Scripting::ScriptingHost& host = Host();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    host.postMessage(text, QStringLiteral("*"));
    bool parsed = false;
    const QVariant value = host.parseJson(text, &parsed);
    if (!parsed)
        return 0;
    // What was read is written out, and reading that back gives the same text again.
    bool written = false;
    const QString once = host.stringifyJson(value, &written);
    if (!written)
        __builtin_trap();
    bool reparsed = false;
    const QVariant again = host.parseJson(once, &reparsed);
    if (!reparsed || host.stringifyJson(again) != once)
        __builtin_trap();
    return 0;
}

// The script engine keeps small allocations of its own (its first use, its garbage collector)
// that LeakSanitizer sees as lost; they belong to a library we do not build.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt5Script.so\n"; }
