#include "Network/Private/NullDevice.h"
#include "Network/DeviceManager.h"

#include <gtest/gtest.h>

using namespace Tovik::Network;
using Tovik::Network::Private::NullDevice;

namespace {

TEST(NullDeviceTest, OneInstanceBoundToTheFirstManagerThatNeverBecomesUsable)
{
    DeviceManager first{DeviceManager::ThresholdsDelegate()};
    DeviceManager second{DeviceManager::ThresholdsDelegate()};
    NullDevice* device = NullDevice::CreateInstance(&second);
    // This second call passes another manager, yet the instance made for `second` comes back, so
    // the argument counts just once per process.
    EXPECT_EQ(device, NullDevice::CreateInstance(&first));
    EXPECT_EQ(device, NullDevice::GetInstance());
    EXPECT_EQ(device, first.GetDevice(DEVICE_KIND_Null));

    EXPECT_TRUE(device->IsNull());
    EXPECT_TRUE(device->IsInitialized());
    EXPECT_EQ(DEVICE_STATE_Absent, device->GetDeviceState());
    EXPECT_FALSE(device->TryClose());
    EXPECT_FALSE(device->TurnOn());
    EXPECT_FALSE(device->TurnOff());
    EXPECT_FALSE(device->StartDisconnecting());
    EXPECT_TRUE(device->RetrieveIpAddress().isEmpty());
    EXPECT_TRUE(device->RetrieveDefaultGateway().isEmpty());

    // No worker is ever made, so a forced refresh has nowhere to run.
    int states = 0;
    struct Counter
    {
        int* count;
        void On(DEVICE_KIND, DEVICE_STATE) { ++*count; }
    } counter{&states};
    const Tovik::System::Delegate<void(DEVICE_KIND, DEVICE_STATE)> listener(&counter, &Counter::On);
    // The delegate refers to the local counter, so it must be removed before the test ends, or the
    // surviving instance would keep a dangling listener.
    device->DeviceStateChanged += listener;
    device->RefreshDeviceState();
    device->DeviceStateChanged -= listener;
    EXPECT_EQ(0, states);
}

}
