#include "MainService.h"

#include "Communication/VozidProxy.h"
#include "Network/Device.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "System/Type.h"

// SIM and radio-preference requests go to the current main device; its completions come back as
// refreshed statistics and one success or failure call to every client.

namespace Tovik {

using namespace Network;
using Communication::VozidProxy;

namespace {

QString DeviceName(Device* device) { return device ? System::Type::GetShortName(*device) : QStringLiteral("null"); }

}

QString MainService::Masked(const QString& secret) { return QString(secret.size(), QLatin1Char('*')); }

void MainService::SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE value)
{
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(System::Delegate<void(DEVICE_CONNECTION_MODE_PREFERENCE)>(
                                 this, &MainService::Invoker_SetConnectionModePreference),
            value);
}

void MainService::EnterDeviceCardUnlockCode(QString code)
{
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(QString)>(this, &MainService::Invoker_EnterDeviceCardUnlockCode), code);
}

void MainService::EnterDevicePassword(QString password)
{
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(QString)>(this, &MainService::Invoker_EnterDevicePassword), password);
}

void MainService::EnableDevicePassword(QString password)
{
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(QString)>(this, &MainService::Invoker_EnableDevicePassword), password);
}

void MainService::DisableDevicePassword(QString password)
{
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(QString)>(this, &MainService::Invoker_DisableDevicePassword), password);
}

void MainService::ChangeDevicePassword(QString oldPassword, QString newPassword)
{
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(System::Delegate<void(QString, QString)>(this, &MainService::Invoker_ChangeDevicePassword),
            oldPassword, newPassword);
}

void MainService::ResetDevicePassword(QString masterPassword, QString newPassword)
{
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(System::Delegate<void(QString, QString)>(this, &MainService::Invoker_ResetDevicePassword),
            masterPassword, newPassword);
}

void MainService::Invoker_SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE value)
{
    TOVIK_LOG_INFO("MainService::Invoker_SetConnectionModePreference(value = "
        << DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_PREFERENCE_ToString(value) << ")");
    if (Device* device = GetCurrentMainDevice())
        device->SetConnectionModePreference(value);
}

void MainService::Invoker_EnterDeviceCardUnlockCode(QString code)
{
    TOVIK_LOG_INFO("MainService::Invoker_EnterDeviceCardUnlockCode(code = " << Masked(code) << ")");
    if (Device* device = GetCurrentMainDevice())
        device->EnterCardUnlockCode(code);
}

void MainService::Invoker_EnterDevicePassword(QString password)
{
    TOVIK_LOG_INFO("MainService::Invoker_EnterDevicePassword(password = " << Masked(password) << ")");
    if (Device* device = GetCurrentMainDevice())
        device->EnterPassword(password);
}

void MainService::Invoker_EnableDevicePassword(QString password)
{
    TOVIK_LOG_INFO("MainService::Invoker_EnableDevicePassword(password = " << Masked(password) << ")");
    if (Device* device = GetCurrentMainDevice())
        device->EnablePassword(password);
}

void MainService::Invoker_DisableDevicePassword(QString password)
{
    TOVIK_LOG_INFO("MainService::Invoker_DisableDevicePassword(password = " << Masked(password) << ")");
    if (Device* device = GetCurrentMainDevice())
        device->DisablePassword(password);
}

void MainService::Invoker_ChangeDevicePassword(QString oldPassword, QString newPassword)
{
    TOVIK_LOG_INFO("MainService::Invoker_ChangeDevicePassword(oldPassword = "
        << Masked(oldPassword) << ", newPassword = " << Masked(newPassword) << ")");
    if (Device* device = GetCurrentMainDevice())
        device->ChangePassword(oldPassword, newPassword);
}

void MainService::Invoker_ResetDevicePassword(QString masterPassword, QString newPassword)
{
    TOVIK_LOG_INFO("MainService::Invoker_ResetDevicePassword(masterPassword = "
        << Masked(masterPassword) << ", newPassword = " << Masked(newPassword) << ")");
    if (Device* device = GetCurrentMainDevice())
        device->ResetPassword(masterPassword, newPassword);
}

void MainService::PostSecurityCompletion(
    const char* handler, DEVICE_KIND kind, bool success, void (MainService::*step)(DEVICE_KIND, bool))
{
    TOVIK_LOG_INFO("MainService::" << handler << "(device = " << DeviceName(DeviceOfKind(kind)) << ")");
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(System::Delegate<void(DEVICE_KIND, bool)>(this, step), kind, success);
}

// Whatever device raised the completion, the current main device's view is what the clients get.
void MainService::RelaySecurityCompletion(bool success, bool connectionMode, const char* succeeded, const char* failed)
{
    NetworkStatistics statistics;
    {
        System::Lock lock(lock_);
        statistics = MainRecord();
    }
    // The device writes into a copy, so no reader of the statistics sees a half-written record.
    if (Device* device = GetCurrentMainDevice()) {
        if (connectionMode)
            device->UpdateNetworkStatisticsConnectionMode(statistics);
        else
            device->UpdateNetworkStatisticsPasswordsTriesRemained(statistics);
        System::Lock lock(lock_);
        MainRecord() = statistics;
    }
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsMain"), statistics);
    VozidProxy::InvokeAsyncAll(QLatin1String(success ? succeeded : failed));
}

void MainService::DeviceManager_ConnectionModePreferenceChangeCompleted(DEVICE_KIND kind, bool success)
{
    PostSecurityCompletion("DeviceManager_ConnectionModePreferenceChangeCompleted", kind, success,
        &MainService::Invoker_ProcessConnectionModePreferenceChangeCompleted);
}

void MainService::DeviceManager_EnterCardUnlockCodeCompleted(DEVICE_KIND kind, bool success)
{
    PostSecurityCompletion("DeviceManager_EnterCardUnlockCodeCompleted", kind, success,
        &MainService::Invoker_ProcessEnterCardUnlockCodeCompleted);
}

void MainService::DeviceManager_EnterPasswordCompleted(DEVICE_KIND kind, bool success)
{
    PostSecurityCompletion(
        "DeviceManager_EnterPasswordCompleted", kind, success, &MainService::Invoker_ProcessEnterPasswordCompleted);
}

void MainService::DeviceManager_EnablePasswordCompleted(DEVICE_KIND kind, bool success)
{
    PostSecurityCompletion(
        "DeviceManager_EnablePasswordCompleted", kind, success, &MainService::Invoker_ProcessEnablePasswordCompleted);
}

void MainService::DeviceManager_DisablePasswordCompleted(DEVICE_KIND kind, bool success)
{
    PostSecurityCompletion(
        "DeviceManager_DisablePasswordCompleted", kind, success, &MainService::Invoker_ProcessDisablePasswordCompleted);
}

void MainService::DeviceManager_ChangePasswordCompleted(DEVICE_KIND kind, bool success)
{
    PostSecurityCompletion(
        "DeviceManager_ChangePasswordCompleted", kind, success, &MainService::Invoker_ProcessChangePasswordCompleted);
}

void MainService::DeviceManager_ResetPasswordCompleted(DEVICE_KIND kind, bool success)
{
    PostSecurityCompletion(
        "DeviceManager_ResetPasswordCompleted", kind, success, &MainService::Invoker_ProcessResetPasswordCompleted);
}

void MainService::Invoker_ProcessConnectionModePreferenceChangeCompleted(DEVICE_KIND, bool success)
{
    RelaySecurityCompletion(
        success, true, "ProcessConnectionModePreferenceChangeSucceeded", "ProcessConnectionModePreferenceChangeFailed");
}

void MainService::Invoker_ProcessEnterCardUnlockCodeCompleted(DEVICE_KIND, bool success)
{
    RelaySecurityCompletion(
        success, false, "ProcessEnterDeviceCardUnlockCodeSucceeded", "ProcessEnterDeviceCardUnlockCodeFailed");
}

void MainService::Invoker_ProcessEnterPasswordCompleted(DEVICE_KIND, bool success)
{
    RelaySecurityCompletion(success, false, "ProcessEnterDevicePasswordSucceeded", "ProcessEnterDevicePasswordFailed");
}

void MainService::Invoker_ProcessEnablePasswordCompleted(DEVICE_KIND, bool success)
{
    RelaySecurityCompletion(
        success, false, "ProcessEnableDevicePasswordSucceeded", "ProcessEnableDevicePasswordFailed");
}

void MainService::Invoker_ProcessDisablePasswordCompleted(DEVICE_KIND, bool success)
{
    RelaySecurityCompletion(
        success, false, "ProcessDisableDevicePasswordSucceeded", "ProcessDisableDevicePasswordFailed");
}

void MainService::Invoker_ProcessChangePasswordCompleted(DEVICE_KIND, bool success)
{
    RelaySecurityCompletion(
        success, false, "ProcessChangeDevicePasswordSucceeded", "ProcessChangeDevicePasswordFailed");
}

void MainService::Invoker_ProcessResetPasswordCompleted(DEVICE_KIND, bool success)
{
    RelaySecurityCompletion(success, false, "ProcessResetDevicePasswordSucceeded", "ProcessResetDevicePasswordFailed");
}

}
