/*
 * Keeps string keys and values and converts them to and from lines of the form key=value. Merging
 * text cuts each line at its first equals sign and unescapes the value, and GetPlainText writes
 * the same form back through EscapeValue. The numeric getters read through GetString and return
 * the caller's default when the text is no number. Merging replaces the value of a key that is
 * already present.
 */
#include "System/PlainTextProperties.h"

#include "System/StringBuilder.h"
#include "System/StringUtils.h"

#include <QUrl>

namespace Tovik {
namespace System {

namespace {

struct Escape
{
    char letter;
    char character;
};

// Serves both directions: Unescape looks up the letter, EscapeValue the character.
const Escape kEscapes[] = {
    {'a', '\a'},
    {'b', '\b'},
    {'f', '\f'},
    {'n', '\n'},
    {'r', '\r'},
    {'t', '\t'},
    {'v', '\v'},
    {'"', '"'},
    {'\'', '\''},
    {'\\', '\\'},
};

QString Unescape(const QString& text)
{
    StringBuilder value;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            value << QString(text[i]);
            continue;
        }
        // An unknown escape and a backslash at the end produce nothing.
        if (++i >= text.size())
            break;
        // Without a match the letter is dropped along with its backslash, so x\qy becomes xy.
        for (const Escape& escape : kEscapes) {
            if (text[i] == QLatin1Char(escape.letter)) {
                value << escape.character;
                break;
            }
        }
    }
    return value.ToString();
}

QString EscapeValue(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        const Escape* found = nullptr;
        for (const Escape& escape : kEscapes) {
            // Quotes are understood when read but written plain. The backslash itself is escaped,
            // so a real backslash followed by n is not read back as a line feed.
            if (c == QLatin1Char(escape.character) && escape.character != '"' && escape.character != '\'')
                found = &escape;
        }
        if (found) {
            result += QLatin1Char('\\');
            result += QLatin1Char(found->letter);
        } else {
            result += c;
        }
    }
    return result;
}

}

PlainTextProperties::PlainTextProperties() = default;

PlainTextProperties::PlainTextProperties(const QString& text) { Merge(text); }

PlainTextProperties::PlainTextProperties(const PlainTextProperties& other) = default;
PlainTextProperties& PlainTextProperties::operator=(const PlainTextProperties& other) = default;
PlainTextProperties::~PlainTextProperties() = default;

bool PlainTextProperties::Contains(const QString& key) const { return properties_.contains(key); }

QString PlainTextProperties::GetString(const QString& key, const QString& defaultValue) const
{
    auto it = properties_.constFind(key);
    return it == properties_.constEnd() ? defaultValue : it.value();
}

int PlainTextProperties::GetInt32(const QString& key, int defaultValue) const
{
    bool ok = false;
    // A missing key gives an empty string, which does not parse, so it takes the same path as
    // malformed text such as 12x or a number too large for int.
    const int value = GetString(key, QString()).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

long long PlainTextProperties::GetInt64(const QString& key, long long defaultValue) const
{
    bool ok = false;
    const long long value = GetString(key, QString()).toLongLong(&ok, 10);
    return ok ? value : defaultValue;
}

double PlainTextProperties::GetFloat(const QString& key, double defaultValue) const
{
    bool ok = false;
    const double value = GetString(key, QString()).toDouble(&ok);
    return ok ? value : defaultValue;
}

// Unlike the text form below, this stores an empty value too.
void PlainTextProperties::Merge(const QString& key, const QString& value) { properties_.insert(key, value); }

void PlainTextProperties::Merge(const QString& text)
{
    for (const QString& line : StringUtils::SplitLines(text, Qt::SkipEmptyParts)) {
        // Only the first equals sign splits: a=b=c gives key a with value b=c. Lines without one
        // are skipped, and keys are neither trimmed nor unescaped.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals == -1)
            continue;
        const QString value = Unescape(line.mid(equals + 1));
        // An empty value is ignored, so the line k= leaves an earlier value of k in place.
        if (!value.isEmpty())
            properties_.insert(line.left(equals), value);
    }
}

void PlainTextProperties::Merge(const PlainTextProperties& other)
{
    for (auto it = other.properties_.constBegin(); it != other.properties_.constEnd(); ++it)
        properties_.insert(it.key(), it.value());
}

PlainTextProperties& PlainTextProperties::operator+=(const PlainTextProperties& other)
{
    Merge(other);
    return *this;
}

void PlainTextProperties::Clear() { properties_.clear(); }

QString PlainTextProperties::GetHttpUrlParameters(bool includeEmpty) const
{
    QString result;
    for (auto it = properties_.constBegin(); it != properties_.constEnd(); ++it) {
        if (!includeEmpty && it.value().isEmpty())
            continue;
        if (!result.isEmpty())
            result += QLatin1Char('&');
        // Encoding both sides keeps a & or = inside them from reading as a separator: key "a b"
        // with value "1&2" gives a%20b=1%262.
        result += QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(it.value()));
    }
    return result;
}

QString PlainTextProperties::GetPlainText() const
{
    QString result;
    for (auto it = properties_.constBegin(); it != properties_.constEnd(); ++it) {
        // Empty values are left out, as Merge would ignore them anyway. Line breaks in a value are
        // escaped, which keeps it on one line.
        if (!it.value().isEmpty())
            result += it.key() + QLatin1Char('=') + EscapeValue(it.value()) + QLatin1Char('\n');
    }
    return result;
}

}
}
