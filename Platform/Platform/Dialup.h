#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace Platform {

// Dial-up connections on a modem's data port: phone-book entries kept for the life of the process
// (their credentials never reach a file), a dial that speaks AT on the port (init string, ATD,
// CONNECT) and reports its progress through a callback on its own thread, hang-up, status and
// byte counters. On a real modem pppd carries the link when it is installed (SetPppEnabled(false)
// keeps it out); without it the call stays up at the modem and the counters count the port's bytes.
class Dialup
{
public:
    using Handle = uint64_t; // 0: none

    // Results, numbered as the system they stand in for numbers them.
    enum Result : uint32_t
    {
        Success = 0,
        ErrorInvalidHandle = 6,
        ErrorInvalidName = 123,
        ErrorAlreadyExists = 183,
        ErrorBufferTooSmall = 603,
        ErrorCannotFindPhonebookEntry = 623,
        ErrorRemoteDisconnection = 628,
        ErrorPortNotAvailable = 633,
        ErrorRequestTimeout = 638,
        ErrorFromDevice = 651,
        ErrorUnrecognizedResponse = 652,
        ErrorNoConnection = 668,
        ErrorLineBusy = 676,
        ErrorNoAnswer = 678,
        ErrorNoCarrier = 679,
        ErrorNoDialtone = 680,
        ErrorHangUpFailed = 720,
    };

    enum State : uint32_t
    {
        OpenPort = 0,
        PortOpened = 1,
        ConnectDevice = 2,
        DeviceConnected = 3,
        AllDevicesConnected = 4,
        Authenticate = 5,
        Authenticated = 14,
        Connected = 0x2000,
        Disconnected = 0x2001,
    };

    struct Entry
    {
        QString deviceName; // a device of Devices()
        QString phoneNumber;
        QStringList initStrings{QStringLiteral("ATE0V1")};
    };

    struct DialParams
    {
        QString entryName;
        QString phoneNumber; // empty: the entry's
        QString userName;
        QString password;
        uint64_t callbackId = 0;
    };

    struct Connection
    {
        Handle handle = 0;
        QString entryName;
        QString deviceName;
    };

    // On the dial's own thread: each state reached, and the error that ended the dial.
    using Callback = std::function<void(uint64_t callbackId, Handle handle, State state, uint32_t error)>;

    Dialup() = delete;

    // The names of the modems' data (dial-up) ports, in the order the device tree lists them.
    static QStringList Devices();

    static uint32_t ValidateEntryName(const QString& entryName);
    static uint32_t SetEntryProperties(const QString& entryName, const Entry& entry);
    static uint32_t GetEntryProperties(const QString& entryName, Entry* entry);
    // The stored user name and password of the entry (entryName, userName, password).
    static uint32_t GetEntryDialParams(const QString& entryName, DialParams* params);
    static uint32_t SetEntryDialParams(const QString& entryName, const DialParams& params);

    // Starts a dial; *handle is set whenever a connection record was made, also on failure.
    static uint32_t Dial(const DialParams& params, const Callback& callback, Handle* handle);
    // Ends the call (escape, ATH) and releases the handle. On failure the handle stays valid.
    static uint32_t HangUp(Handle handle);
    static uint32_t GetConnectStatus(Handle handle, State* state, QString* deviceName = nullptr);
    // Until the connection is in that state (a dropped one is Disconnected); false at the time-out
    // or for an unknown handle.
    static bool WaitForState(Handle handle, State state, int timeoutMs);
    static uint32_t GetConnectionStatistics(Handle handle, uint32_t* receivedBytes, uint32_t* sentBytes);
    static QList<Connection> Connections();

    // How long the modem has to answer each command of a dial or hang-up (Clock milliseconds).
    static void SetCommandTimeout(uint32_t ms);
    static void SetPppEnabled(bool enabled);
    // Hangs up every connection and forgets every entry.
    static void Reset();

    static const char* StateName(State state);
};

}
