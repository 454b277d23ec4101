// Response bodies become script documents: XMLHttpRequest's responseXML parses whatever a server sent.
#include "Scripting/Private/JsDocument.h"

#include <QCoreApplication>
#include <QScriptEngine>

#include <cstddef>
#include <cstdint>

namespace {

// Visits every node, attribute and declared entity of the document through its script objects.
const char kWalk[] =
    "(function walk(n, depth) {"
    "  if (n === null || n === undefined || depth > 48) return 0;"
    "  var count = 1 + String(n.nodeName).length + String(n.nodeValue).length;"
    "  var attributes = n.attributes;"
    "  for (var j = 0; j < attributes.length; ++j) count += attributes[j].name.length + attributes[j].value.length;"
    "  var children = n.childNodes;"
    "  for (var i = 0; i < children.length; ++i) count += walk(children[i], depth + 1);"
    "  return count;"
    "})(doc, 0) + doc.doctype.entities.length + String(doc.documentElement && doc.documentElement.tagName).length";

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The engine wants an application object; the fuzzing driver has none.
    static int argc = 1;
    static char name[] = "DomDocumentFuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
    static QScriptEngine* engine = new QScriptEngine();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QScriptValue document = Tovik::Scripting::Private::JsDocument::fromXml(engine, bytes);
    // A document always comes back, whatever the bytes.
    if (!document.isQObject())
        __builtin_trap();
    engine->globalObject().setProperty(QStringLiteral("doc"), document);
    engine->evaluate(QString::fromLatin1(kWalk));
    engine->clearExceptions();
    engine->globalObject().setProperty(QStringLiteral("doc"), QScriptValue());
    engine->collectGarbage();
    return 0;
}

// The script engine and the XML library keep objects to the end of the process (the scripting tests
// suppress the same reports).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Script.so\n"
           "leak:libQt5Xml.so\n";
}
