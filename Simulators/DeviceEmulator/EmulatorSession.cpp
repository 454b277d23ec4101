/*
 * Turns the calls arriving over one link into reports to the DeviceEmulator and tells it when the
 * link ends. Start ties the session to its protocol, InitCallbacks maps operation names to the
 * private handlers, and the handlers pass their text to Reported; RefreshConfiguration also has
 * the properties pushed back. The emulator is held as a plain pointer and must outlive the
 * session.
 */
#include "EmulatorSession.h"

#include "DeviceEmulator.h"

namespace DeviceEmulatorSimulator {

using Tovik::System::Delegate;

EmulatorSession::EmulatorSession(DeviceEmulator* emulator, QSharedPointer<Tovik::Communication::Protocol> link)
    : emulator_(emulator)
    , protocol_(std::move(link))
{
}

EmulatorSession::~EmulatorSession()
{
    // The receiving thread ends inside the protocol's destructor, while this object is still whole.
    protocol_->SetDisposedDelegate(Delegate<void()>());
    // A shared protocol is destroyed only when its last pointer goes, so the base is given an
    // empty one before protocol_ is reset.
    SetProtocol(QSharedPointer<Tovik::Communication::Protocol>());
    protocol_.reset();
}

void EmulatorSession::Start()
{
    // The delegate and the protocol are set before the protocol starts, so that an early end or an
    // early call already finds its receiver.
    protocol_->SetDisposedDelegate(Delegate<void()>(this, &EmulatorSession::Disposed));
    SetProtocol(protocol_);
    protocol_->Start();
}

void EmulatorSession::Close() { protocol_->Disconnect(); }

void EmulatorSession::Disposed() { emulator_->SessionEnded(this); }

// The texts are the names the other side calls by, so they must stay the same when a handler is
// renamed.
void EmulatorSession::InitCallbacks()
{
    RegisterCallback(QStringLiteral("InitializeConnection"), nullptr, &EmulatorSession::InitializeConnection);
    RegisterCallback(QStringLiteral("RefreshConfiguration"), nullptr, &EmulatorSession::RefreshConfiguration);
    RegisterCallback(QStringLiteral("SetMainState"), nullptr, &EmulatorSession::SetMainState);
    RegisterCallback(QStringLiteral("SetLedState"), nullptr, &EmulatorSession::SetLedState);
    RegisterCallback(
        QStringLiteral("SetPasswordProtectionEnabled"), nullptr, &EmulatorSession::SetPasswordProtectionEnabled);
    RegisterCallback(QStringLiteral("SetPin"), nullptr, &EmulatorSession::SetPin);
    RegisterCallback(QStringLiteral("SetPinTries"), nullptr, &EmulatorSession::SetPinTries);
    RegisterCallback(QStringLiteral("SetPukTries"), nullptr, &EmulatorSession::SetPukTries);
    RegisterCallback(QStringLiteral("SetCardUnlockTries"), nullptr, &EmulatorSession::SetCardUnlockTries);
    RegisterCallback(QStringLiteral("MessagesLog"), nullptr, &EmulatorSession::MessagesLog);
    RegisterCallback(QStringLiteral("MessagesRawLog"), nullptr, &EmulatorSession::MessagesRawLog);
    RegisterCallback(QStringLiteral("SetWifiState"), nullptr, &EmulatorSession::SetWifiState);
}

void EmulatorSession::InitializeConnection(QString productVersion)
{
    emulator_->Reported(QStringLiteral("InitializeConnection"), productVersion);
}

// The force flag changes only the reported text; the properties are pushed for true and false
// alike, after the report is recorded.
void EmulatorSession::RefreshConfiguration(bool force)
{
    emulator_->Reported(
        QStringLiteral("RefreshConfiguration"), force ? QStringLiteral("true") : QStringLiteral("false"));
    emulator_->PushAll(*this);
}

// #Name makes the handler's own name the key of the report: SetPinTries called with "3" becomes
// Reported("SetPinTries", "3").
#define EMULATOR_SESSION_REPORT(Name)                                                                                  \
    void EmulatorSession::Name(QString value) { emulator_->Reported(QStringLiteral(#Name), value); }
EMULATOR_SESSION_REPORT(SetMainState)
EMULATOR_SESSION_REPORT(SetLedState)
EMULATOR_SESSION_REPORT(SetPasswordProtectionEnabled)
EMULATOR_SESSION_REPORT(SetPin)
EMULATOR_SESSION_REPORT(SetPinTries)
EMULATOR_SESSION_REPORT(SetPukTries)
EMULATOR_SESSION_REPORT(SetCardUnlockTries)
EMULATOR_SESSION_REPORT(MessagesLog)
EMULATOR_SESSION_REPORT(MessagesRawLog)
EMULATOR_SESSION_REPORT(SetWifiState)
#undef EMULATOR_SESSION_REPORT

}
