#pragma once

#include "Network/Device.h"

// The blocks of Device's virtual members that the back-ends override together, declared once; a
// back-end's class names the blocks it implements and declares the rest one by one.

// Opening, polling, searching, connecting and powering: what a working back-end always has.
#define TOVIK_DEVICE_LIFECYCLE_OVERRIDES                                                                               \
    void Deinitialize() override;                                                                                      \
    bool IsInitialized() const override;                                                                               \
    void Start() override;                                                                                             \
    void Refresh(bool force) override;                                                                                 \
    bool TryClose() override;                                                                                          \
    void StartScanning() override;                                                                                     \
    void StartConnecting(const QString& network) override;                                                             \
    bool StartDisconnecting() override;                                                                                \
    bool TurnOn() override;                                                                                            \
    bool TurnOff() override;                                                                                           \
    System::DateTime GetConnectedTime() override;                                                                      \
    QString RetrieveDefaultGateway() override;                                                                         \
    QString RetrieveIpAddress() override;

// The statistics every radio fills: signal, traffic, technology and network.
#define TOVIK_DEVICE_STATISTICS_OVERRIDES                                                                              \
    void UpdateNetworkStatisticsSignal(NetworkStatistics& statistics) override;                                        \
    void UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics) override;                                       \
    void UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics) override;                                \
    void UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics) override;

// The SIM's PIN: its state in the statistics and the five requests on it.
#define TOVIK_DEVICE_PIN_OVERRIDES                                                                                     \
    void UpdateNetworkStatisticsPasswordProtectionMode(NetworkStatistics& statistics) override;                        \
    void UpdateNetworkStatisticsPasswordsTriesRemained(NetworkStatistics& statistics) override;                        \
    void EnterPassword(const QString& pin) override;                                                                   \
    void ResetPassword(const QString& puk, const QString& newPin) override;                                            \
    void ChangePassword(const QString& oldPin, const QString& newPin) override;                                        \
    void EnablePassword(const QString& pin) override;                                                                  \
    void DisablePassword(const QString& pin) override;

// A mobile-broadband modem: all of the above, and it may connect as soon as it is ready.
#define TOVIK_DEVICE_MODEM_OVERRIDES                                                                                   \
    TOVIK_DEVICE_LIFECYCLE_OVERRIDES                                                                                   \
    TOVIK_DEVICE_STATISTICS_OVERRIDES                                                                                  \
    TOVIK_DEVICE_PIN_OVERRIDES                                                                                         \
    bool IsReadyToConnectSupported() const override;
