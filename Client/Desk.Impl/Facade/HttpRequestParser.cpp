/*
 * Wraps the callback-driven http-parser library so that a connection's bytes come out as whole
 * requests. Parse feeds the pending bytes to the library, whose callbacks gather target, headers
 * and body in State. The end of a message pauses the library, so Parse can return that request and
 * leave the bytes of the next one in pending. TakeRequest has to follow before the next Parse, as
 * the start of a new message clears the stored request.
 */
#include "Facade/HttpRequestParser.h"

#include <http_parser.h>

namespace Tovik {
namespace Facade {

struct HttpRequestParser::State
{
    http_parser parser;
    http_parser_settings settings;
    Request request;
    // The header being gathered. The library may deliver a name or a value in several pieces when
    // it is split between reads, so both are appended to until the header is known to be complete.
    QByteArray field;
    QByteArray value;
    bool inValue = false;
    int headerBytes = 0;
    bool tooLarge = false;
    bool completed = false;
    bool finished = false; // an error or a protocol switch ended the connection's requests

    // Stores the gathered header, if there is one. A repeated name replaces the earlier value, so
    // the last one stays.
    void FlushHeader()
    {
        if (!field.isEmpty())
            request.headers.insert(field.toLower(), value.trimmed());
        field.clear();
        value.clear();
        inValue = false;
    }
    int CountHeader(size_t length)
    {
        // Each piece counts as at most 65537 bytes, so the sum cannot overflow an int. With 65530
        // counted, 10 more give 65540, and the 1 returned makes the callback stop the parser.
        headerBytes += static_cast<int>(qMin<size_t>(length, kMaxHeaderBytes + 1));
        return headerBytes > kMaxHeaderBytes ? 1 : 0;
    }
    static State* Of(http_parser* p) { return static_cast<State*>(p->data); }
};

HttpRequestParser::HttpRequestParser()
    : state_(new State)
{
    http_parser_init(&state_->parser, HTTP_REQUEST);
    // The callbacks are plain C functions without captures and find their State through this
    // pointer.
    state_->parser.data = state_.get();
    http_parser_settings_init(&state_->settings);
    http_parser_settings& settings = state_->settings;
    settings.on_message_begin = [](http_parser* p) {
        State* self = State::Of(p);
        self->request = Request();
        self->field.clear();
        self->value.clear();
        self->inValue = false;
        self->headerBytes = 0;
        return 0;
    };
    // The target counts towards the same limit as the header names and values.
    settings.on_url = [](http_parser* p, const char* at, size_t length) {
        State* self = State::Of(p);
        if (self->CountHeader(length) != 0)
            return 1;
        self->request.target.append(at, static_cast<int>(length));
        return 0;
    };
    settings.on_header_field = [](http_parser* p, const char* at, size_t length) {
        // A name after a value means that the previous header is complete.
        State* self = State::Of(p);
        if (self->inValue)
            self->FlushHeader();
        if (self->CountHeader(length) != 0)
            return 1;
        self->field.append(at, static_cast<int>(length));
        return 0;
    };
    settings.on_header_value = [](http_parser* p, const char* at, size_t length) {
        State* self = State::Of(p);
        self->inValue = true;
        if (self->CountHeader(length) != 0)
            return 1;
        self->value.append(at, static_cast<int>(length));
        return 0;
    };
    settings.on_headers_complete = [](http_parser* p) {
        State* self = State::Of(p);
        // No further name follows the last header, so it is stored here.
        self->FlushHeader();
        self->request.method = static_cast<int>(p->method);
        return 0;
    };
    settings.on_body = [](http_parser* p, const char* at, size_t length) {
        State* self = State::Of(p);
        QByteArray& body = self->request.body;
        // Tested before appending: exactly 1048576 bytes pass, one more is refused.
        if (body.size() + static_cast<qint64>(length) > kMaxBodyBytes) {
            self->tooLarge = true;
            return 1;
        }
        body.append(at, static_cast<int>(length));
        return 0;
    };
    settings.on_message_complete = [](http_parser* p) {
        State* self = State::Of(p);
        self->completed = true;
        self->request.keepAlive = http_should_keep_alive(p) != 0;
        // One request at a time: the next waits until this one is taken.
        http_parser_pause(p, 1);
        return 0;
    };
}

HttpRequestParser::~HttpRequestParser() = default;

HttpRequestParser::Result HttpRequestParser::Parse(QByteArray& pending)
{
    State& s = *state_;
    // Once finished is set, the loop is skipped and the result is NeedMore, whatever pending
    // holds.
    while (!s.finished && !pending.isEmpty()) {
        http_parser* p = &s.parser;
        const size_t used =
            http_parser_execute(p, &s.settings, pending.constData(), static_cast<size_t>(pending.size()));
        pending.remove(0, static_cast<int>(qMin<size_t>(used, static_cast<size_t>(pending.size()))));
        const http_errno error = HTTP_PARSER_ERRNO(p);
        if (error == HPE_PAUSED) {
            // Unpaused at once, so that the next call can go on with the following request.
            http_parser_pause(p, 0);
        } else if (error != HPE_OK) {
            s.finished = true;
            pending.clear();
            return Result::Error;
        }
        if (s.completed) {
            s.completed = false;
            // The facade speaks no other protocol: what follows a switch request is not HTTP.
            if (p->upgrade) {
                s.request.keepAlive = false;
                s.finished = true;
                pending.clear();
            }
            return Result::Request;
        }
        // The parser stops short only on the cases above; anything else would never move on.
        if (used == 0) {
            s.finished = true;
            pending.clear();
            return Result::Error;
        }
    }
    return Result::NeedMore;
}

HttpRequestParser::Request HttpRequestParser::TakeRequest() { return std::move(state_->request); }

bool HttpRequestParser::TooLarge() const { return state_->tooLarge; }

}
}
