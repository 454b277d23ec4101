#pragma once

#include "Network/Private/DeviceOverrides.h"
#include "Platform/Mbn.h"

#include <QString>

#include <atomic>

namespace Tovik {
namespace Network {
namespace Private {

// A mobile-broadband modem that the system drives itself, reached through the Mobile Broadband
// objects (MbnApiManager). It reports state, identity, signal and registration, connects with a
// profile made for that one connection, and sends no messages and no PIN requests.
class MbnApiDevice : public Device
{
public:
    static Device* CreateInstance(DeviceManager* manager);

    ~MbnApiDevice() override;

    DEVICE_KIND GetKind() const override;
    void Initialize() override;
    TOVIK_DEVICE_MODEM_OVERRIDES
    bool IsManualScanSupported() const override;
    bool Is3gppFeaturesSupported() const override;
    void ProcessGlobalIpAddressChanged() override;
    void SendMessageW(const MessagePointer& message) override;
    void SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference) override;
    void EnterCardUnlockCode(const QString& code) override;

    virtual void SetInitialized(bool initialized);

    // The mappings of the stack's values.
    static DEVICE_CONNECTION_MODE ConnectionModeOf(quint32 currentDataClass, quint32 availableDataClasses);
    static DEVICE_REGISTRATION_STATUS RegistrationStatusOf(quint32 registerState);
    static NetworkTechnologies TechnologiesOf(quint32 dataClass, const QString& customDataClass);
    // The connection profile text for the subscriber and the network profile's access values.
    static QString BuildProfile(
        const QString& subscriberId, const QString& accessString, const QString& userName, const QString& password);

protected:
    DEVICE_STATE Invoker_RetrieveDeviceState() override;
    virtual void Invoker_Refresh();
    virtual void InitializeAttachedDevice();

private:
    explicit MbnApiDevice(DeviceManager* manager);

    QString GetInterfaceId() const;
    DEVICE_STATE StateOfInitializedInterface(DEVICE_STATE stored, Platform::Mbn::Interface* object);
    void ReportScanning(Platform::Mbn::Interface* object);

    std::atomic<bool> isInitialized_;
    QString interfaceId_;
    QString lastIpAddress_;
};

}
}
}
