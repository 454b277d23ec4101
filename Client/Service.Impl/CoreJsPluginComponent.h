#pragma once

#include "ServiceComponent.h"

#include <memory>

namespace Tovik {

namespace Scripting {
class CoreJsPluginManager;
}

// The service's script plug-in host, created with the other managers and gone with them.
class CoreJsPluginComponent : public ServiceComponent
{
public:
    CoreJsPluginComponent();
    ~CoreJsPluginComponent() override;

    // The running service's plug-in manager; null when none is registered.
    static std::shared_ptr<Scripting::CoreJsPluginManager> GetManager();
    static void Register();

private:
    std::shared_ptr<Scripting::CoreJsPluginManager> manager_;
};

}
