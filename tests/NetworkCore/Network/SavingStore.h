#pragma once

#include "FakeDevice.h"

#include "Network/MessageManager.h"

#include <QString>

#include <memory>

// Opens the message store at path as the service keeps it: every change a device makes is saved
// at once. The subscriptions must outlive the store.
inline void OpenSavingStore(
    std::unique_ptr<Tovik::Network::MessageManager>& store, Subscriptions& subscriptions, const QString& path)
{
    using Tovik::Network::MessagePointer;
    store.reset(new Tovik::Network::MessageManager());
    store->Load(path);
    Tovik::Network::MessageManager* const opened = store.get();
    subscriptions.On(opened->MessageAdded, [opened](MessagePointer) { opened->Save(); });
    subscriptions.On(opened->MessageUpdated, [opened](MessagePointer) { opened->Save(); });
}
