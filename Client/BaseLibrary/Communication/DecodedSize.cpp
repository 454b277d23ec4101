#include "Communication/DecodedSize.h"

#include <QDateTime>
#include <QStringList>

namespace Tovik {
namespace Communication {

size_t DecodedSize(const QString& value)
{
    // An empty text shares one block for all, and a literal lives in the program.
    const bool own = !value.isEmpty() && !const_cast<QString&>(value).data_ptr()->ref.isStatic();
    return sizeof(value) + (own ? Detail::HeapBlock(24 + 2 * (size_t(value.capacity()) + 1)) : 0);
}

size_t DecodedSize(const QByteArray& value)
{
    return sizeof(value) + (value.isEmpty() ? 0 : Detail::HeapBlock(24 + size_t(value.capacity()) + 1));
}

size_t DecodedSize(const QVariant& value)
{
    // Values of a pointer's size or less live in the variant itself; what they point to counts.
    switch (value.userType()) {
    case QMetaType::QString:
        return sizeof(value) + DecodedSize(value.toString()) - sizeof(QString);
    case QMetaType::QByteArray:
        return sizeof(value) + DecodedSize(value.toByteArray()) - sizeof(QByteArray);
    case QMetaType::QStringList:
        return sizeof(value) + DecodedSize(value.toStringList()) - sizeof(QStringList);
    case QMetaType::QVariantList:
        return sizeof(value) + DecodedSize(value.toList()) - sizeof(QVariantList);
    case QMetaType::QVariantMap:
        return sizeof(value) + DecodedSize(value.toMap()) - sizeof(QVariantMap);
    case QMetaType::QDateTime:
        return sizeof(value) + Detail::HeapBlock(32);
    default:
        return sizeof(value);
    }
}

}
}
