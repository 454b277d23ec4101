// The modem's pages reach the command flows of both HTTP command sets as they come: the first
// byte picks a flow, the rest, split at zero bytes, are the pages a loopback modem serves in turn
// (then a page no flow accepts, so that none goes on with the simulator's own replies).
#include "HttpModem.h"

#include "Network/Private/HttpBased/HuaweiHilinkCommandController.h"
#include "Network/Private/HttpBased/TovikHttpCommandController.h"
#include "System/HttpTimeouts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace Tovik::Network;
using namespace Tovik::Network::Private::Facilities;

// The address is the command sets' to set; the fuzz target reaches it as a derived class would.
struct Hilink : HuaweiHilinkCommandController
{
    Hilink()
        : HuaweiHilinkCommandController(LogPollingDelegate())
    {
    }
    using HttpBasedCommandController::SetHostAddress;
};
struct StatusPage : TovikHttpCommandController
{
    StatusPage()
        : TovikHttpCommandController(LogPollingDelegate())
    {
    }
    using HttpBasedCommandController::SetHostAddress;
};

struct Pages
{
    std::mutex lock;
    std::vector<std::string> pages;
    size_t next = 0;

    std::string Next()
    {
        std::lock_guard<std::mutex> guard(lock);
        // An empty answer would let the simulator answer for itself.
        const std::string page = next < pages.size() ? pages[next++] : std::string("-");
        return page.empty() ? std::string(" ") : page;
    }
};

Pages pages;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // A modem of its own for each input: its stop waits for every connection it served, so no
    // thread of it is still busy when the input's memory is checked.
    Lunetra::Simulators::HttpModem modem;
    modem.setHandler([](const Lunetra::Simulators::HttpModem::Request&) { return pages.Next(); });
    modem.setRequestLogLimit(1);
    if (!modem.start("127.0.0.1"))
        __builtin_trap();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(modem.port());
    {
        std::lock_guard<std::mutex> guard(pages.lock);
        pages.pages.clear();
        pages.next = 0;
        std::string page;
        for (size_t i = 1; i < size; ++i) {
            if (data[i] == 0) {
                pages.pages.push_back(page);
                page.clear();
            } else {
                page.push_back(static_cast<char>(data[i]));
            }
        }
        pages.pages.push_back(page);
    }
    const Tovik::System::HttpTimeouts timeouts(1000, 1000, 1000, 1000);
    Hilink hilink;
    hilink.SetHostAddress(address);
    hilink.SetSendStatusInterval(0);
    StatusPage status;
    status.SetHostAddress(address);
    Tovik::System::PlainTextProperties properties;
    switch (data[0] % 8) {
    case 0:
        hilink.TryFetchPolledProperties(properties, timeouts, true);
        break;
    case 1: {
        HttpBasedCommandController::IncomingSmsList messages;
        hilink.TryReadSmses(timeouts, messages);
        for (const auto& sms : messages)
            hilink.TryMarkSmsRead(timeouts, sms.index);
        break;
    }
    case 2: {
        auto message = QSharedPointer<Messages::OutgoingSmsMessage>::create();
        message->SetAddress(QStringLiteral("+100"));
        message->SetContent(QStringLiteral("text"));
        hilink.TrySendSms(timeouts, message);
        break;
    }
    case 3: {
        QList<NetworkInfo> networks;
        if (hilink.TryRetrieveNetworkList(timeouts, networks))
            for (const NetworkInfo& network : networks)
                if (network.name.isEmpty())
                    __builtin_trap();
        break;
    }
    case 4:
        hilink.TryEnterPassword(timeouts, QStringLiteral("1234"));
        break;
    case 5:
        hilink.TryStartConnecting(timeouts);
        break;
    case 6:
        status.TryFetchPolledProperties(properties, timeouts, true);
        break;
    default:
        status.TryStartConnecting(timeouts);
        break;
    }
    modem.stop();
    return 0;
}
