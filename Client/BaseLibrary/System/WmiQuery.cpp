#include "System/WmiQuery.h"

#include "Platform/SysInfo.h"

namespace Tovik {
namespace System {

bool WmiServices::ExecQuery(const QString& query, QList<Row>* rows) const
{
    return Platform::SysInfo::QueryWmi(query, rows);
}

WmiQuery::WmiQuery(const WmiServices* services, const QString& query)
{
    if (services)
        hasEnumerator_ = services->ExecQuery(query, &rows_);
}

bool WmiQuery::Next()
{
    if (!hasEnumerator_)
        return false;
    if (current_ < rows_.size())
        ++current_;
    return current_ < rows_.size();
}

QString WmiQuery::GetStringProperty(const QString& name, const QString& defaultValue) const
{
    if (current_ < 0 || current_ >= rows_.size())
        return defaultValue;
    const auto& row = rows_[current_];
    auto it = row.constFind(name.toLower());
    return it == row.cend() ? defaultValue : it.value();
}

}
}
