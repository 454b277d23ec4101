#pragma once

#include <QMap>
#include <QString>

namespace Tovik {
namespace System {

// Text properties read from key=value lines (backslash escapes in values) and written as the
// query part of an HTTP address.
class PlainTextProperties
{
public:
    PlainTextProperties();
    explicit PlainTextProperties(const QString& text);
    PlainTextProperties(const PlainTextProperties& other);
    PlainTextProperties& operator=(const PlainTextProperties& other);
    ~PlainTextProperties();

    bool Contains(const QString& key) const;
    QString GetString(const QString& key, const QString& defaultValue) const;
    int GetInt32(const QString& key, int defaultValue) const;
    long long GetInt64(const QString& key, long long defaultValue) const;
    double GetFloat(const QString& key, double defaultValue) const;

    // Sets the key even to an empty value.
    void Merge(const QString& key, const QString& value);
    // Lines without '=' and lines with an empty value change nothing; the last value of a key wins.
    void Merge(const QString& text);
    void Merge(const PlainTextProperties& other);
    PlainTextProperties& operator+=(const PlainTextProperties& other);
    void Clear();

    // key=value pairs in key order joined by '&', keys and values percent-encoded.
    QString GetHttpUrlParameters(bool includeEmpty) const;
    // key=value lines, values escaped so that Merge reads them back; empty values are left out.
    QString GetPlainText() const;

private:
    QMap<QString, QString> properties_;
};

}
}
