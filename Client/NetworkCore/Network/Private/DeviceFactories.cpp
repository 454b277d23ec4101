#include "Network/Private/DeviceFactories.h"

#include <QMap>

#include <mutex>

namespace Tovik {
namespace Network {
namespace Private {

namespace {

std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

QMap<int, DeviceFactories::Factory>& Table()
{
    static QMap<int, DeviceFactories::Factory> table;
    return table;
}

}

bool DeviceFactories::Register(DEVICE_KIND kind, Factory factory)
{
    // The null device is the manager's own; Airport never had a back-end.
    if (kind <= DEVICE_KIND_Null || kind > DEVICE_KIND_Dravo || kind == DEVICE_KIND_Airport || !factory)
        return false;
    std::lock_guard<std::mutex> guard(TableLock());
    Table().insert(kind, std::move(factory));
    return true;
}

void DeviceFactories::Unregister(DEVICE_KIND kind)
{
    std::lock_guard<std::mutex> guard(TableLock());
    Table().remove(kind);
}

DeviceFactories::Factory DeviceFactories::Find(DEVICE_KIND kind)
{
    std::lock_guard<std::mutex> guard(TableLock());
    return Table().value(kind);
}

}
}
}
