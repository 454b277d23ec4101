/*
 * Loads the fake library and turns its exported functions into members that tests call like
 * methods. The constructor opens the file, binds the exports one after another and, when all are
 * found, resets the library's state. IsOk has to be checked before anything else is called,
 * because a failed bind leaves null pointers behind. Small wrappers turn the raw array and text
 * functions into Qt and standard containers.
 */
#pragma once

#include "Platform/Library.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The control interface of one build of the fake Common API library, opened by path: the device
// that loads the same file shares its state.
class WimaxSim
{
public:
    explicit WimaxSim(const QString& path)
    {
        handle_ = Platform::Library::Open(path);
        // The chain stops at the first symbol not found, so the pointers after it stay null. The
        // in-class initializers have run by now and do not undo what Bind stores.
        ok_ = handle_ && Bind("WimaxSim_Reset", Reset) && Bind("WimaxSim_SetResult", SetResult)
            && Bind("WimaxSim_PushResult", PushResult) && Bind("WimaxSim_SetRecordSize", SetRecordSize)
            && Bind("WimaxSim_SetDevices", SetDevicesRaw) && Bind("WimaxSim_SetListCount", SetListCount)
            && Bind("WimaxSim_SetStatus", SetStatus) && Bind("WimaxSim_SetLinkStatus", SetLinkStatus)
            && Bind("WimaxSim_SetStatistics", SetStatistics) && Bind("WimaxSim_SetConnectedNsp", SetConnectedNsp)
            && Bind("WimaxSim_AddNsp", AddNsp) && Bind("WimaxSim_SetDeviceInformation", SetDeviceInformation)
            && Bind("WimaxSim_SetSoftwareInformation", SetSoftwareInformation)
            && Bind("WimaxSim_SetBeceemAnswers", SetBeceemAnswers) && Bind("WimaxSim_SetCounter", SetCounter)
            && Bind("WimaxSim_SetModes", SetModes) && Bind("WimaxSim_SetConnectionTime", SetConnectionTime)
            && Bind("WimaxSim_EmitInsertRemove", EmitInsertRemove) && Bind("WimaxSim_EmitStatus", EmitStatus)
            && Bind("WimaxSim_EmitValue", EmitValue) && Bind("WimaxSim_EmitSearch", EmitSearch)
            && Bind("WimaxSim_EmitProprietary", EmitProprietary) && Bind("WimaxSim_WaitIdle", WaitIdle)
            && Bind("WimaxSim_Calls", CallsRaw) && Bind("WimaxSim_ClearCalls", ClearCalls);
        // Drops what an earlier user of the same loaded library may have left in it; Reset is
        // bound only if the chain got past it.
        if (ok_)
            Reset();
    }
    // Tests the handle and not ok_: a library that opened but lacked a symbol has to be closed
    // too.
    ~WimaxSim()
    {
        if (handle_)
            Platform::Library::Close(handle_);
    }
    // A copy would close the same handle a second time.
    WimaxSim(const WimaxSim&) = delete;
    WimaxSim& operator=(const WimaxSim&) = delete;

    bool IsOk() const { return ok_; }

    // The pointer is good only until the call returns, since the vector is a parameter.
    void SetDevices(std::vector<uint8_t> indexes) { SetDevicesRaw(indexes.data(), int(indexes.size())); }
    // Calls the library twice: with no buffer to learn the length, then with a buffer one larger
    // for the terminating zero. An empty record gives an empty list, not a list of one empty
    // string, because empty parts are skipped.
    QStringList Calls() const
    {
        std::vector<char> text(size_t(CallsRaw(nullptr, 0)) + 1);
        CallsRaw(text.data(), int(text.size()));
        return QString::fromLatin1(text.data()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The calls whose line starts with the prefix.
    QStringList Calls(const QString& prefix) const
    {
        // The comparison heeds letter case and keeps the recorded order, so last() on the result
        // is the latest such call.
        QStringList matching;
        for (const QString& line : Calls())
            if (line.startsWith(prefix))
                matching << line;
        return matching;
    }

    // The signatures must agree with the library's exports: they are looked up by name alone, and
    // nothing checks the types.
    void (*Reset)() = nullptr;
    void (*SetResult)(const char*, int) = nullptr;
    void (*PushResult)(const char*, int) = nullptr;
    void (*SetRecordSize)(const char*, uint32_t) = nullptr;
    void (*SetDevicesRaw)(const uint8_t*, int) = nullptr;
    void (*SetListCount)(int64_t) = nullptr;
    void (*SetStatus)(int, int) = nullptr;
    void (*SetLinkStatus)(uint32_t, int, int, int, const uint8_t*) = nullptr;
    void (*SetStatistics)(uint64_t, uint64_t) = nullptr;
    void (*SetConnectedNsp)(const char*, uint32_t) = nullptr;
    void (*AddNsp)(const char*, uint32_t, int, int) = nullptr;
    void (*SetDeviceInformation)(const char*, const char*, const char*, const uint8_t*) = nullptr;
    void (*SetSoftwareInformation)(const char*) = nullptr;
    void (*SetBeceemAnswers)(uint32_t, uint32_t, uint32_t, const char*, uint32_t) = nullptr;
    void (*SetCounter)(uint32_t, uint64_t) = nullptr;
    void (*SetModes)(int, int) = nullptr;
    void (*SetConnectionTime)(double) = nullptr;
    void (*EmitInsertRemove)(int, int) = nullptr;
    void (*EmitStatus)(int, int, int, int) = nullptr;
    void (*EmitValue)(int, int, int) = nullptr;
    void (*EmitSearch)(int, uint32_t) = nullptr;
    void (*EmitProprietary)(const uint8_t*, int) = nullptr;
    int (*WaitIdle)(int) = nullptr;
    int (*CallsRaw)(char*, int) = nullptr;
    void (*ClearCalls)() = nullptr;

    // Result codes for SetResult and PushResult. The enum is unscoped so that a value passes as a
    // plain int.
    enum
    {
        Success = 1,
        Failed = 2,
        BufferTooSmall = 3,
        PermissionDenied = 4,
        InvalidDevice = 5,
        LinkNotConnected = 8,
        DeviceMissing = 10,
    };
    enum
    {
        ConnectResponse = 0,
        Power = 1,
        Coexistence = 2,
        ConnectionMode = 3,
    };

private:
    // F is taken from the member given, so the symbol is cast to that member's own type. False
    // means the symbol was not found and the member is null.
    template <typename F> bool Bind(const char* name, F& function)
    {
        function = reinterpret_cast<F>(Platform::Library::Symbol(handle_, name));
        return function != nullptr;
    }

    void* handle_ = nullptr;
    bool ok_ = false;
};
