// The parser library of RequestParser::Create: HttpRequestParser and the http-parser it links.

#include "Facade/HttpRequestParser.h"

namespace {

// Holds its HttpRequestParser by value, so each connection's parse state lives and dies with the
// object handed out.
class LibraryParser final : public Tovik::Facade::RequestParser
{
public:
    Tovik::Facade::HttpRequestParser::Result Parse(QByteArray& pending) override { return parser_.Parse(pending); }
    Tovik::Facade::HttpRequestParser::Request TakeRequest() override { return parser_.TakeRequest(); }
    bool TooLarge() const override { return parser_.TooLarge(); }

private:
    Tovik::Facade::HttpRequestParser parser_;
};

}

// The loader finds this by name, so it needs C linkage; the caller owns the result.
extern "C" Q_DECL_EXPORT Tovik::Facade::RequestParser* CreateHttpRequestParser() { return new LibraryParser; }
