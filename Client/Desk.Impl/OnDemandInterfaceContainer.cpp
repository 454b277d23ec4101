#include "OnDemandInterfaceContainer.h"

#include "GuiUnits/Private/GuiThread.h"

namespace Tovik {

void OnDemandInterfaceContainer::AddOnDemand(const QStringList& names, const std::function<std::vector<void*>()>& make)
{
    auto entry = std::make_shared<OnDemand>();
    entry->names = names;
    entry->make = make;
    onDemand_.push_back(entry);
}

void* OnDemandInterfaceContainer::TryGetInterface(const QString& name) const
{
    if (void* object = InterfaceContainer::TryGetInterface(name))
        return object;
    for (const std::shared_ptr<OnDemand>& entry : onDemand_) {
        const int index = entry->names.indexOf(name);
        if (index < 0)
            continue;
        std::lock_guard<std::mutex> lock(entry->lock);
        // The objects belong to the GUI thread; another thread cannot make them.
        if (!entry->made && !TOVIK_ALARM_IF_OFF_GUI_THREAD()) {
            entry->objects = entry->make();
            entry->made = true;
        }
        return entry->made ? entry->objects[std::size_t(index)] : nullptr;
    }
    return nullptr;
}

}
