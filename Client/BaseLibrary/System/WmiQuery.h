#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace Tovik {
namespace System {

// The connection to the machine's management information. On Linux it answers the classes the
// system asks for from /sys and /proc (Platform::SysInfo).
class WmiServices
{
public:
    using Row = QHash<QString, QString>; // property names in lower case
    bool ExecQuery(const QString& query, QList<Row>* rows) const;
};

// One query and its rows, read one at a time. Used by one thread.
class WmiQuery
{
public:
    // Without services, or when the query fails, there are no rows.
    WmiQuery(const WmiServices* services, const QString& query);
    WmiQuery(const WmiQuery&) = delete;
    WmiQuery& operator=(const WmiQuery&) = delete;

    // Moves to the next row; false when there is none.
    bool Next();
    // A property of the current row, by name without regard to case; the default without a row or
    // when the row lacks it.
    QString GetStringProperty(const QString& name, const QString& defaultValue) const;

private:
    bool hasEnumerator_ = false;
    QList<WmiServices::Row> rows_;
    int current_ = -1;
};

}
}
