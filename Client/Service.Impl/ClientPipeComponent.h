#pragma once

#include "ServiceComponent.h"

namespace Tovik {

// Joins the client pipe and the troubleshooter pipe to the service's start and stop.
class ClientPipeComponent : public ServiceComponent
{
public:
    explicit ClientPipeComponent(ROLE role)
        : role_(role)
    {
    }
    void Start() override;
    void Stop() override;
    // Puts both pipes in their roles; done when the library loads.
    static void Register();

private:
    ROLE role_;
};

}
