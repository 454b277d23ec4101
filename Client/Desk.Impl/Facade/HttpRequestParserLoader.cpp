/*
 * Binds the parser library's entry function on the first call to Create and makes a new parser
 * with it on every call.
 */
#include "Facade/HttpRequestParser.h"

#include "System/ExtensionBinding.h"
#include "System/Logger.h"

namespace Tovik {
namespace Facade {

namespace {

const char* const kParserFileName = "Desk.Impl.Http.dll";
// Has to match the name that the library exports.
const char* const kEntryNames[] = {"CreateHttpRequestParser"};

}

std::unique_ptr<RequestParser> RequestParser::Create()
{
    struct Library
    {
        System::DynamicLibrary library;
        RequestParser* (*create)() = nullptr;
    };
    // Loaded once, by whichever thread first takes a connection.
    static const Library* const parser = [] {
        // Static because the pointer returned below refers to it for the rest of the run.
        static Library bound;
        void* entries[1] = {};
        if (System::BindAllOrNone(bound.library, QLatin1String(kParserFileName), kEntryNames, entries)) {
            // Parsers may outlive the statics while the process ends.
            bound.library.SetAutoUnload(false);
            bound.create = reinterpret_cast<RequestParser* (*)()>(entries[0]);
        } else {
            TOVIK_LOG_ERROR("Cannot load the HTTP request parser " << kParserFileName);
        }
        return &bound;
    }();
    // A failed binding leaves create null, which callers have to expect.
    return std::unique_ptr<RequestParser>(parser->create != nullptr ? parser->create() : nullptr);
}

}
}
