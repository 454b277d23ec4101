#pragma once

#include "Plugin/InterfaceContainer.h"
#include "Plugin/InterfaceProvider.h"

// The interface registry of the core tests, installed at the first use and kept for the process,
// as the client keeps its own; cases add and remove what they lend it.
struct SummaryTestContainer : Tovik::Plugin::InterfaceContainer
{
    using Tovik::Plugin::InterfaceContainer::RemoveInterface;

    static SummaryTestContainer* Get()
    {
        static SummaryTestContainer* const installed = [] {
            auto* made = new SummaryTestContainer();
            Tovik::Plugin::InterfaceProvider::SetInstance(made);
            return made;
        }();
        return installed;
    }
};
