/*
 * Stands in for the two links the update manager talks through, its clients and the device, so
 * that tests can read what it did. What the manager sends to clients becomes text lines, kept in
 * order under one mutex, and a test thread waits on the condition variable until the worker has
 * added the line it expects. The device reports whatever state a test has put in it and counts the
 * starts.
 */
#pragma once

#include "Update/UpdateClientLink.h"
#include "Update/UpdateDeviceLink.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Records what the update manager sends, in order, as text lines "<session> <call> <arguments>";
// every client of the list is "*".
class RecordingClients : public Tovik::Update::UpdateClientLink
{
public:
    // The default leaves nobody active; a test sets a session here when the manager should find
    // one.
    unsigned int active = 0xFFFFFFFFu;

    unsigned int GetActiveSessionId() override { return active; }
    void ProcessUpdateResult(unsigned int s, Tovik::Update::UPDATE_RESULT r) override
    {
        // Drops the 14 characters of "UPDATE_RESULT_", so UPDATE_RESULT_Canceled is recorded as
        // "Result Canceled".
        Add(s, "Result " + Tovik::Update::UPDATE_RESULT_ToString(r).mid(14));
    }
    void SetDownloadUpdateProgress(unsigned int s, int p) override { Add(s, "DownloadProgress " + QString::number(p)); }
    void SetFirmwareUpdateProgress(unsigned int s, int p) override { Add(s, "FirmwareProgress " + QString::number(p)); }
    void SetLastCheckUpdateAvailable(unsigned int s, bool available, Tovik::Update::UPDATE_TYPE type,
        const Tovik::System::DateTime&, const QString& oldVersion, const QString& newVersion, int model) override
    {
        // Empty versions leave their blanks standing: nothing available gives "LastCheck 0 0   0",
        // with three spaces before the model.
        Add(s,
            QStringLiteral("LastCheck %1 %2 %3 %4 %5").arg(available).arg(type).arg(oldVersion, newVersion).arg(model));
    }
    void InstallUpdate(unsigned int s, const QString& folder, const QString& command, bool fromService) override
    {
        Add(s, "InstallUpdate " + folder + " " + command + " " + QString::number(fromService));
    }
    void StartExternalFirmwareUpdate(unsigned int s, const QString& executable, const QString& arguments) override
    {
        Add(s, "StartExternal " + executable + " " + arguments);
    }
    void NotifyContentUpdated(const QString& folder, const QStringList& ids) override
    {
        Add(AllClients, "ContentUpdated " + folder + " " + ids.join(','));
    }

    QStringList Calls()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    // Waits until a call line equal to the text was recorded; the worker's own time-outs never run
    // here, so the wait is only a guard against a hang.
    bool WaitFor(const QString& line, int count = 1, int timeoutMs = 60000)
    {
        // The count covers what was recorded since the last Clear, so a line that is already there
        // ends the wait at once; false means the time ran out.
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(
            guard, std::chrono::milliseconds(timeoutMs), [&] { return calls_.count(line) >= count; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.clear();
    }

private:
    void Add(unsigned int session, const QString& text)
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.append((session == AllClients ? QStringLiteral("*") : QString::number(session)) + " " + text);
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    QStringList calls_;
};

class FakeDevice : public Tovik::Update::UpdateDeviceLink
{
public:
    FirmwareState state;
    // Nothing is flashed: after a start the test plays the device's reports into the manager
    // itself.
    int starts = 0;

    FirmwareState GetFirmwareState() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return state;
    }
    void StartFirmwareUpdate() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++starts;
    }
    QString GetExternalFirmwareUpdateExecutable() override { return QStringLiteral("flasher"); }
    QString GetExternalFirmwareUpdateArguments() override { return QStringLiteral("--port 3"); }

private:
    std::mutex lock_;
};
