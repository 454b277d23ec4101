#include "UpdateFixture.h"

#include "EmulatedFixture.h"

#include "DeviceEmulator.h"

#include "Update/DeviceUpdateLink.h"
#include "Update/UpdatesManager.h"

#include "ServiceSettings.h"

#include <gtest/gtest.h>

using namespace Tovik::Update;

// The firmware flow against the emulated modem: its own download and installation progress, on the
// manual clock, reaches every client through the update manager.
class FirmwareWithEmulator : public UpdateFixture
{
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        emulator_.reset(new DeviceEmulatorSimulator::DeviceEmulator([](const QString&) {}));
        for (const char* command :
            {"set Supports3gpp false", "set ScanningDuration 600", "set FirmwareDownloadingDuration 5",
                "set FirmwareInstallingDuration 10", "set FirmwareUpdateAvailable true"})
            ASSERT_TRUE(emulator_->Execute(QString::fromLatin1(command))) << command;
        QString error;
        ASSERT_TRUE(emulator_->Start(kPipe, &error)) << error.toStdString();
        devices_.reset(new EmulatedDevices(kPipe));
        Tovik::System::Settings::SetGlobalDword("UpdateTriggersInterval", 100000);
        Tovik::ServiceSettings::SetSilentUpdate(true);
    }
    void TearDown() override
    {
        if (manager_) {
            Subscribe(false);
            manager_->Stop();
            manager_.reset();
        }
        devices_.reset();
        emulator_.reset();
        UpdateFixture::TearDown();
    }
    // The emulator offers the update before the modem is there; only the modem that is there flashes.
    void WaitForTheModem()
    {
        devices_->Advance(5000);
        ASSERT_TRUE(devices_->events->log.WaitFor(QStringLiteral("State Ready")));
        ASSERT_TRUE(devices_->events->log.WaitFor(QStringLiteral("UpdateDetected")));
        devices_->Sync();
    }
    void Subscribe(bool subscribe)
    {
        using Tovik::System::Delegate;
        using namespace Tovik::Network;
        Device* d = devices_->device;
        UpdatesManager* m = manager_.get();
        const Delegate<void(DEVICE_KIND)> detected(m, &UpdatesManager::DeviceManager_FirmwareUpdateDetected);
        const Delegate<void(DEVICE_KIND, int)> downloading(m, &UpdatesManager::DeviceManager_FirmwareUpdateDownloading);
        const Delegate<void(DEVICE_KIND, int)> installing(m, &UpdatesManager::DeviceManager_FirmwareUpdateInstalling);
        const Delegate<void(DEVICE_KIND, FIRMWARE_UPDATE_RESULT)> completed(
            m, &UpdatesManager::DeviceManager_FirmwareUpdateCompleted);
        if (subscribe) {
            d->FirmwareUpdateDetected += detected;
            d->FirmwareUpdateDownloading += downloading;
            d->FirmwareUpdateInstalling += installing;
            d->FirmwareUpdateCompleted += completed;
        } else {
            d->FirmwareUpdateDetected -= detected;
            d->FirmwareUpdateDownloading -= downloading;
            d->FirmwareUpdateInstalling -= installing;
            d->FirmwareUpdateCompleted -= completed;
        }
    }

    const QString kPipe = QStringLiteral("UpdateFirmwarePipe");
    std::unique_ptr<DeviceEmulatorSimulator::DeviceEmulator> emulator_;
    std::unique_ptr<EmulatedDevices> devices_;
    std::shared_ptr<RecordingClients> clients_ = std::make_shared<RecordingClients>();
    std::unique_ptr<UpdatesManager> manager_;
};

TEST_F(FirmwareWithEmulator, AcceptedOfferFollowsTheModemToTheEnd)
{
    Tovik::Network::Device* modem = devices_->device;
    manager_ =
        std::make_unique<UpdatesManager>(clients_, std::make_shared<DeviceUpdateLink>([modem] { return modem; }));
    manager_->Start();
    Subscribe(true);
    clients_->active = 5;

    ASSERT_NO_FATAL_FAILURE(WaitForTheModem());
    // The announcement alone finds the mobile connection down; once it is up the offer goes out.
    manager_->SetWwanConnected(true);
    ASSERT_TRUE(clients_->WaitFor("5 Result FirmwareUpdateAvailable"));
    manager_->InstallFirmwareUpdate(false, 5);
    ASSERT_TRUE(clients_->WaitFor("* Result FirmwareDownloading"));

    for (int percent = 5; percent < 100; percent += 5) {
        devices_->Advance(250);
        ASSERT_TRUE(clients_->WaitFor(QStringLiteral("* FirmwareProgress %1").arg(percent)));
    }
    devices_->Advance(250);
    ASSERT_TRUE(clients_->WaitFor("* Result FirmwareInstalling"));
    EXPECT_EQ(UPDATES_MANAGER_STATE_InstallingFirmware, manager_->GetState());
    for (int i = 0; i < 5; ++i)
        devices_->Advance(2000);
    ASSERT_TRUE(clients_->WaitFor("* Result FirmwareUpdateSucceeded"));
    EXPECT_EQ(UPDATES_MANAGER_STATE_Idle, manager_->GetState());
    EXPECT_EQ(1, clients_->Calls().count("* Result FirmwareDownloading"));
    EXPECT_EQ(1, clients_->Calls().count("* Result FirmwareInstalling"));
}

// A forced check's flash on the emulated modem, as a client that sends the acceptance again,
// cancels, closes and asks for a forced check meanwhile: the modem flashes once, from its start to
// its end, the client is told the flash goes on instead of "canceled", and every client hears
// the real end.
TEST_F(FirmwareWithEmulator, ForcedFlashRunsOnceWhateverItsClientSendsMeanwhile)
{
    Tovik::Network::Device* modem = devices_->device;
    manager_ =
        std::make_unique<UpdatesManager>(clients_, std::make_shared<DeviceUpdateLink>([modem] { return modem; }));
    // The mobile connection is up before the start, so that no automatic operation runs beside the
    // client's.
    manager_->SetWwanConnected(true);
    manager_->Start();
    ASSERT_NO_FATAL_FAILURE(WaitForTheModem());
    Subscribe(true);

    manager_->CheckForUpdate(5, true);
    // The acceptance runs on the manager's worker: the modem's stage has begun once it told 0.
    ASSERT_TRUE(clients_->WaitFor("* FirmwareProgress 0"));
    devices_->Sync();
    devices_->Advance(250);
    ASSERT_TRUE(clients_->WaitFor("* FirmwareProgress 5")) << clients_->Calls().join('\n').toStdString();
    manager_->InstallFirmwareUpdate(false, 5);
    manager_->CancelUpdateOperation(5);
    manager_->CheckForUpdate(5, true);
    manager_->ProcessVozidDisconnection(5);
    devices_->Sync();
    manager_->WaitForQueuedWork();
    EXPECT_EQ(UPDATES_MANAGER_STATE_DownloadingFirmware, manager_->GetState());
    EXPECT_TRUE(clients_->Calls().contains("5 FirmwareProgress 5")) << "the cancel is answered with the flash's state";
    EXPECT_TRUE(clients_->Calls().contains("5 Result UpdateActiveThisVozid"));

    for (int percent = 10; percent < 100; percent += 5) {
        devices_->Advance(250);
        ASSERT_TRUE(clients_->WaitFor(QStringLiteral("* FirmwareProgress %1").arg(percent)))
            << clients_->Calls().join('\n').toStdString();
    }
    devices_->Advance(250);
    ASSERT_TRUE(clients_->WaitFor("* Result FirmwareInstalling"));
    manager_->CancelUpdateOperation(5);
    for (int i = 0; i < 5; ++i)
        devices_->Advance(2000);
    ASSERT_TRUE(clients_->WaitFor("* Result FirmwareUpdateSucceeded"));
    EXPECT_EQ(UPDATES_MANAGER_STATE_Idle, manager_->GetState());
    const QStringList calls = clients_->Calls();
    EXPECT_EQ(1, calls.count("* FirmwareProgress 0")) << "one start of the modem's flash";
    EXPECT_EQ(1, calls.count("* Result FirmwareDownloading"));
    EXPECT_TRUE(calls.contains("5 Result FirmwareInstalling"));
    EXPECT_FALSE(calls.contains("5 Result Canceled"));
}
