#pragma once

#include "Update/Private/UpdateItem.h"

#include <QList>
#include <QString>

namespace Tovik {
namespace Update {
namespace Private {

// One new or changed Package or Content item of the local registry.
struct RegistryChangeRecord
{
    ITEM_TYPE type = ITEM_TYPE_Unknown;
    bool isNew = false;
    QString id;
    QString md5;
    QString version;
};

using RegistryChangeRecords = QList<RegistryChangeRecord>;

}
}
}
