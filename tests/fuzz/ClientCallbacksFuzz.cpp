// What the service sends the client on the vozid pipe: a report of one of the client's callbacks,
// whose arguments the client's own table reads from the fuzzer's bytes and hands to the GUI
// thread; the mirrored reports are converted for the property tree (there is none here) and the
// others find no receiver. First byte: bit 0 asks for a reply; second byte: the callback, in the
// table's order.
#include "FuzzProtocol.h"
#include "ServiceProxy.h"

#include "Plugin/InterfaceContainer.h"
#include "System/SynchronizeInvoke.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

using namespace Tovik;

const char* const kCallbacks[] = {
#define CLIENT_CALLBACK_NAME(name, params, args) #name,
    SERVICE_PROXY_CALLBACKS(CLIENT_CALLBACK_NAME, CLIENT_CALLBACK_NAME)
#undef CLIENT_CALLBACK_NAME
};

// The client's GUI thread is the fuzzer's: what the table hands it runs once the input is in.
FuzzLink::FuzzProtocol& Link()
{
    static int argc = 1;
    static char name[] = "ClientCallbacksFuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static System::SynchronizeInvoke gui;
    static const auto link = [] {
        auto* container = new Plugin::InterfaceContainer;
        container->AddInterface<System::SynchronizeInvoke>(&gui);
        Plugin::InterfaceProvider::SetInstance(container);
        return QSharedPointer<FuzzLink::FuzzProtocol>::create();
    }();
    static FuzzLink::Bound<Communication::ServiceProxy> proxy(link);
    return *link;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLink::FuzzProtocol& link = Link();
    if (size < 2)
        return 0;
    link.DeliverCall(FuzzLink::Pick(kCallbacks, data[1]), data[0] & 1, data + 2, size - 2);
    QCoreApplication::sendPostedEvents();
    return 0;
}
