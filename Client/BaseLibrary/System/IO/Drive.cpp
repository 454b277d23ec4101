#include "System/IO/Drive.h"

#include "System/Assert.h"
#include "System/Logger.h"

#include "Platform/Clock.h"
#include "Platform/Volumes.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Tovik {
namespace System {
namespace IO {

namespace {

const int kLockAttempts = 20;
const uint64_t kLockRetryMs = 500;

// Waits on the platform clock, so that tests running a manual clock decide when time has passed.
void WaitOnClock(uint64_t ms)
{
    if (!Platform::Clock::IsSimulated()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    struct State
    {
        std::mutex lock;
        std::condition_variable changed;
    };
    auto state = std::make_shared<State>();
    const uint64_t deadline = Platform::Clock::TickCount64() + ms;
    const int listener = Platform::Clock::AddListener([state] {
        std::lock_guard<std::mutex> guard(state->lock);
        state->changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(state->lock);
        state->changed.wait(
            guard, [&] { return !Platform::Clock::IsSimulated() || Platform::Clock::TickCount64() >= deadline; });
    }
    Platform::Clock::RemoveListener(listener);
}

bool IsDriveClass(const Platform::Volumes::Volume& v, DRIVE_DEVICE_TYPE type)
{
    switch (type) {
    case DRIVE_DEVICE_TYPE_Cdrom:
        return v.type == Platform::Volumes::Cdrom;
    case DRIVE_DEVICE_TYPE_Disk:
        return v.type == Platform::Volumes::Removable || v.type == Platform::Volumes::Fixed;
    case DRIVE_DEVICE_TYPE_Volume:
        return true;
    }
    return true;
}

}

QVector<QChar> Drive::GetDrives()
{
    QList<Platform::Volumes::Volume> volumes;
    Platform::Volumes::List(&volumes);
    QVector<QChar> letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        for (const auto& v : volumes)
            if (v.letter == QLatin1Char(c)) {
                letters.append(v.letter);
                break;
            }
    return letters;
}

DRIVE_TYPE Drive::GetDriveTypeW(QChar letter)
{
    Platform::Volumes::Volume v;
    if (!Platform::Volumes::Find(letter, &v))
        return DRIVE_TYPE_NoRootDirectory;
    const int type = v.type;
    return type >= 1 && type <= 6 ? static_cast<DRIVE_TYPE>(type) : DRIVE_TYPE_Unknown;
}

bool Drive::IsReady(QChar letter)
{
    Platform::Volumes::Volume v;
    return Platform::Volumes::Find(letter, &v) && v.ready && v.type != Platform::Volumes::NoRootDir;
}

bool Drive::EjectMountedAt(const QString& mountPath)
{
    QList<Platform::Volumes::Volume> volumes;
    Platform::Volumes::List(&volumes);
    for (const Platform::Volumes::Volume& volume : volumes)
        if (volume.mountPath == mountPath)
            return Eject(volume.letter);
    return false;
}

bool Drive::Eject(QChar letter)
{
    bool forWriting;
    switch (GetDriveTypeW(letter)) {
    case DRIVE_TYPE_Removable:
        forWriting = true;
        break;
    case DRIVE_TYPE_Cdrom:
        forWriting = false;
        break;
    default:
        return false;
    }
    std::unique_ptr<Platform::Volumes::Handle> volume = Platform::Volumes::Open(letter, forWriting);
    if (!volume)
        return false;
    int attempts = 1;
    while (!volume->Lock()) {
        if (attempts++ >= kLockAttempts)
            return false;
        WaitOnClock(kLockRetryMs);
    }
    return volume->Dismount() && volume->AllowRemoval() && volume->EjectMedia();
}

QStringList Drive::GetDeviceParentIdsByVolumeLetter(const QString& mountPoint, DRIVE_DEVICE_TYPE type)
{
    if (type != DRIVE_DEVICE_TYPE_Cdrom && type != DRIVE_DEVICE_TYPE_Disk && type != DRIVE_DEVICE_TYPE_Volume) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(type);
        type = DRIVE_DEVICE_TYPE_Volume;
    }
    QList<Platform::Volumes::Volume> volumes;
    if (!Platform::Volumes::List(&volumes)) {
        TOVIK_LOG_ERROR("Drive: SetupDiGetClassDevs failed");
        return QStringList();
    }
    for (const auto& v : volumes) {
        if (!IsDriveClass(v, type))
            continue;
        const QString root = QString(v.letter) + QStringLiteral(":\\");
        const bool matches =
            mountPoint.compare(root, Qt::CaseInsensitive) == 0 || (!v.mountPath.isEmpty() && mountPoint == v.mountPath);
        if (matches)
            return v.parentHardwareIds;
    }
    return QStringList();
}

}
}
}
