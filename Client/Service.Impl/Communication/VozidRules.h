#pragma once

#include <QString>

#include <vector>

namespace Tovik {
namespace Communication {

// One call of the client pipe: who may make it, how its refusal is answered, and what an admitted
// call may leave in the service's stores (the service runs as root: they outlive the caller).
struct VozidCallRule
{
    enum CALLER
    {
        CALLER_Anyone,
        // Platform::Sessions::MayChangeMachine: the superuser, the console user, the service's own account.
        CALLER_MayChangeMachine,
    };
    enum REFUSAL
    {
        // Nothing is sent back: no client waits for the call's answer.
        REFUSAL_Silent,
        // ProcessOperationRefused with the call's name.
        REFUSAL_OperationRefused,
        // ProcessUpdateResult(UPDATE_RESULT_AccessDenied): the start of an update operation.
        REFUSAL_AccessDenied,
    };

    const char* name;
    CALLER caller;
    REFUSAL refusal;
    // What the call may keep, and its bound.
    const char* keeps;
};

// One one-way call of the service to its clients, and which connections get it.
struct VozidPushRule
{
    enum AUDIENCE
    {
        AUDIENCE_Everyone,
        // Only connections that may change the machine: the console user's data (identities of
        // the modem and the SIM, messages, profiles, the subscriber's number and balance) and
        // setups to run.
        AUDIENCE_MayChangeMachine,
    };

    const char* name;
    AUDIENCE audience;
};

class VozidRules
{
public:
    // Every call the client pipe dispatches, in registration order.
    static const std::vector<VozidCallRule>& Calls();
    // Every one-way call the service sends its clients.
    static const std::vector<VozidPushRule>& Pushes();
    // Null when the name has no row.
    static const VozidCallRule* FindCall(const QString& name);
    static const VozidPushRule* FindPush(const QString& name);
};

}
}
