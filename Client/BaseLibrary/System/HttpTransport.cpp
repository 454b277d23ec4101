#include "System/HttpTransport.h"

#include "System/ExtensionBinding.h"
#include "System/Logger.h"

#include <mutex>

namespace Tovik {
namespace System {

namespace {

const char* const kTransportFileName = "BaseLibrary.Http.dll";
const char* const kEntryNames[] = {"CreateHttpTransport"};

struct Transport
{
    std::mutex lock;
    DynamicLibrary library;
    HttpTransport* (*create)() = nullptr;
    bool failed = false;
};

Transport& TheTransport()
{
    static Transport transport;
    return transport;
}

}

std::unique_ptr<HttpTransport> HttpTransport::Create()
{
    Transport& transport = TheTransport();
    {
        // Requests come from any thread: the first one loads, the others wait for it.
        std::lock_guard<std::mutex> guard(transport.lock);
        if (transport.create == nullptr && !transport.failed) {
            void* entries[1] = {};
            if (BindAllOrNone(transport.library, QLatin1String(kTransportFileName), kEntryNames, entries)) {
                // Requests may still run on other threads while the process ends.
                transport.library.SetAutoUnload(false);
                transport.create = reinterpret_cast<HttpTransport* (*)()>(entries[0]);
            } else {
                transport.failed = true;
                TOVIK_LOG_ERROR("Cannot load the HTTP transport " << kTransportFileName);
            }
        }
    }
    return std::unique_ptr<HttpTransport>(transport.create != nullptr ? transport.create() : nullptr);
}

}
}
