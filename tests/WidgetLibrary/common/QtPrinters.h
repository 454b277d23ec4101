/*
 * Overloads that GoogleTest picks by argument type to print strings, lists and variants as text.
 */
#pragma once

#include <QDebug>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

// Readable failure messages for Qt values in GoogleTest expectations.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '{' << texts.join(QStringLiteral(", ")).toStdString() << '}';
}

inline void PrintTo(const QVariant& value, std::ostream* os)
{
    QString text;
    // The temporary QDebug ends with this statement, which flushes its output into text before it
    // is read.
    QDebug(&text) << value;
    *os << text.toStdString();
}
