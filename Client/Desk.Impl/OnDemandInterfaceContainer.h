#pragma once

#include "Plugin/InterfaceContainer.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tovik {

// The client's interface container: besides the objects registered as made, it holds some that
// are made when first asked for, on the GUI thread, so that a start that never uses them does not
// pay for them. Copies share what is made.
class OnDemandInterfaceContainer : public Plugin::InterfaceContainer
{
public:
    // The object that `make` gives (once) answers for each of the interfaces I.
    template <typename T, typename... I> void AddInterfaceOnDemand(std::function<T*()> make)
    {
        auto made = [make]() -> std::vector<void*> {
            T* object = make();
            return {static_cast<void*>(static_cast<I*>(object))...};
        };
        AddOnDemand({GetInterfaceName<I>()...}, made);
    }

    void* TryGetInterface(const QString& name) const override;

private:
    struct OnDemand
    {
        QStringList names;
        std::function<std::vector<void*>()> make;
        std::mutex lock;
        std::vector<void*> objects;
        bool made = false;
    };

    void AddOnDemand(const QStringList& names, const std::function<std::vector<void*>()>& make);

    std::vector<std::shared_ptr<OnDemand>> onDemand_;
};

}
