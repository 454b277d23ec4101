// The repair tool's action script, built from the context the service answers with (keys and
// values from the fuzzer's bytes) and the action's command: every exported value is one quoted
// shell word on its own line that reads back as the value without its line ends, and only shell
// names are exported. Input: lines "key=value"; the first line is the command.
#include "Support/ActionScript.h"

#include <QList>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

using Tovik::Support::ActionScript;

namespace {

// The word between the quotes of a line written by Quote, undone; false when it is not one.
bool Unquote(const QString& word, QString* value)
{
    if (word.size() < 2 || !word.startsWith(QLatin1Char('\'')) || !word.endsWith(QLatin1Char('\'')))
        return false;
    QString inner = word.mid(1, word.size() - 2);
    const QString escaped = QStringLiteral("'\\''");
    QString text;
    for (int at = 0; at < inner.size();) {
        if (inner.at(at) != QLatin1Char('\'')) {
            text += inner.at(at++);
            continue;
        }
        // A quote inside the word only as the close, an escaped quote and a reopen.
        if (inner.mid(at, escaped.size()) != escaped)
            return false;
        text += QLatin1Char('\'');
        at += escaped.size();
    }
    *value = text;
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    QStringList lines = input.split(QLatin1Char('\n'));
    const QString command = lines.takeFirst();
    QMap<QString, QString> context;
    for (const QString& line : lines) {
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0)
            context.insert(line.left(equals), line.mid(equals + 1));
    }
    // Whole, NULs and all (the array overload would stop at the first).
    const QByteArray bytes = ActionScript::Build(context, command);
    const QString script = QString::fromUtf8(bytes.constData(), bytes.size());
    const QString header = QStringLiteral("#!/bin/sh\ncd -- \"$1\" || exit 1\n");
    if (!script.startsWith(header) || !script.endsWith(command))
        __builtin_trap();

    static const QRegularExpression shellName(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    const QStringList exports = script.mid(header.size(), script.size() - header.size() - command.size())
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int expected = 0;
    for (auto it = context.constBegin(); it != context.constEnd(); ++it)
        expected += shellName.match(it.key().toUpper()).hasMatch() ? 1 : 0;
    if (exports.size() != expected)
        __builtin_trap();
    for (const QString& line : exports) {
        if (!line.startsWith(QLatin1String("export ")))
            __builtin_trap();
        const int equals = line.indexOf(QLatin1Char('='));
        const QString name = line.mid(7, equals - 7);
        QString value;
        if (equals < 0 || !shellName.match(name).hasMatch() || !Unquote(line.mid(equals + 1), &value))
            __builtin_trap();
        // The value of a key that is that name in some case; its line ends are gone.
        bool found = false;
        for (auto it = context.constBegin(); it != context.constEnd() && !found; ++it)
            found = it.key().toUpper() == name
                && QString(it.value()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')) == value;
        if (!found)
            __builtin_trap();
    }
    return 0;
}
