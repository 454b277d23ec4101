// What reaches the repair tool from outside: the service's calls on the troubleshooter pipe, read
// by the tool's own callback table (the answer belongs to no connection of the tool's, so nothing
// acts on it), and the bytes of its actions file, read into actions: every action read has what
// its kind needs, and the list is in id order. First byte: bit 0 chooses the call (bit 1: asks
// for a reply) or the file (bit 1: read for Russian rather than English); the call's arguments
// or the file's bytes follow.
#include "Communication/ServiceProxy.h"
#include "FuzzProtocol.h"
#include "Support/TroubleshootAction.h"
#include "Support/TroubleshootManager.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace Tovik;
using Support::TroubleshootManager;

void Call(const uint8_t* data, size_t size, bool withReply)
{
    static const auto link = QSharedPointer<FuzzLink::FuzzProtocol>::create();
    static FuzzLink::Bound<Communication::ServiceProxy> proxy(link, Communication::ServiceProxy::HandlerList());
    link->DeliverCall("ProcessContext", withReply, data, size);
}

void ActionsFile(const uint8_t* data, size_t size, bool russian)
{
    TroubleshootManager::ActionList actions;
    if (!TroubleshootManager::ReadActions(QByteArray(reinterpret_cast<const char*>(data), int(size)),
            russian ? Localization::LANGUAGE_Russian : Localization::LANGUAGE_English, QStringLiteral("actions.ini"),
            &actions))
        return;
    for (int i = 0; i < actions.size(); ++i) {
        if (i > 0 && actions[i - 1]->GetId() > actions[i]->GetId())
            __builtin_trap();
        if (auto* command = dynamic_cast<Support::TroubleshootCmdAction*>(actions[i].data())) {
            if (command->GetCommand().isEmpty())
                __builtin_trap();
        } else if (auto* update = dynamic_cast<Support::TroubleshootUpdateSamsungAction*>(actions[i].data())) {
            if (update->GetDeviceName().isEmpty() || !update->BuildCommand().startsWith(QLatin1String("./DeviceTool ")))
                __builtin_trap();
        } else {
            __builtin_trap();
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        ActionsFile(data + 1, size - 1, data[0] & 2);
    else
        Call(data + 1, size - 1, data[0] & 2);
    return 0;
}
