/*
 * Runs a small HTTP server on a loopback socket, with one thread and one request per connection.
 * acceptLoop hands an accepted socket to serve, which parses the request, logs it, applies the
 * delay and drop knobs and sends what answer picks from the handler or the reply tables. Tables,
 * knobs and log share mutex_; the connection list has a mutex of its own. stop writes one byte to
 * wakePipe_ that nobody reads, so the pipe stays readable and ends the waits of the threads that
 * poll it.
 */
#include "HttpModem.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern "C" {
#include <http_parser.h>
}

namespace Lunetra::Simulators {

namespace {

// Bound on a request body, 1,048,576 bytes. onBody tests it before appending, so a body of exactly
// this size still passes.
constexpr size_t kMaxRequest = 1 << 20;
// Error code of an XML reply to a request that names no object and action.
constexpr int kNoRequestError = 100002;

// Lives on the stack of serve and reaches the parser callbacks through parser.data, so it has to
// outlive the parse loop.
struct ParseState
{
    std::string url;
    std::string body;
    bool complete = false;
    bool tooLarge = false;
};

// The parser may hand over one URL in pieces when it spans two reads, so pieces are appended, not
// assigned.
int onUrl(http_parser *p, const char *at, size_t len)
{
    auto *s = static_cast<ParseState *>(p->data);
    s->url.append(at, len);
    return 0;
}

// A non-zero return stops http_parser with an error, and serve then closes the socket without a
// reply.
int onBody(http_parser *p, const char *at, size_t len)
{
    auto *s = static_cast<ParseState *>(p->data);
    if (s->body.size() + len > kMaxRequest) {
        s->tooLarge = true;
        return 1;
    }
    s->body.append(at, len);
    return 0;
}

int onComplete(http_parser *p)
{
    static_cast<ParseState *>(p->data)->complete = true;
    return 0;
}

std::string jsonQuote(const std::string &text)
{
    std::string out = "\"";
    // Unsigned on purpose: as signed chars the bytes of UTF-8 text would be negative, fall below
    // 0x20 and be escaped as control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// First element name after the position of "<" + after.
std::string elementAfter(const std::string &xml, const std::string &after)
{
    size_t pos = xml.find("<" + after + ">");
    if (pos == std::string::npos)
        return {};
    // Skips the name and its two brackets to reach the next tag. A closing tag there means the
    // element has no child, which gives "". With SMS, Request and Page nested in DeviceRequest,
    // the lookups give "SMS" and then "Page".
    pos = xml.find('<', pos + after.size() + 2);
    if (pos == std::string::npos || pos + 1 >= xml.size() || xml[pos + 1] == '/')
        return {};
    // A space, slash or bracket ends the name, so attributes are left out of it.
    size_t end = xml.find_first_of(" />", pos + 1);
    return end == std::string::npos ? std::string() : xml.substr(pos + 1, end - pos - 1);
}

// send may take part of the data, hence the loop over the rest. MSG_NOSIGNAL turns a peer that has
// gone into an error return instead of a SIGPIPE that would end the process; the rest of the reply
// is then dropped silently.
void writeAll(int fd, const std::string &data)
{
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        off += static_cast<size_t>(n);
    }
}

} // namespace

HttpModem::HttpModem() = default;

HttpModem::~HttpModem() { stop(); }

bool HttpModem::start(const std::string &address, uint16_t port)
{
    in_addr addr{};
    if (inet_pton(AF_INET, address.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127)
        return false; // loopback only
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = addr;
    sa.sin_port = htons(port);
    socklen_t len = sizeof sa;
    // pipe2 comes last in the chain, so on any failure here the listening socket is the one
    // descriptor to close. getsockname overwrites sa with the bound address, which is how port 0
    // turns into the real port below.
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(listenFd_, 64) != 0
        || getsockname(listenFd_, reinterpret_cast<sockaddr *>(&sa), &len) != 0 || pipe2(wakePipe_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    address_ = address;
    port_ = ntohs(sa.sin_port);
    // Started last, because the loop uses the socket and the pipe from its first step.
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

// Returns at once when not listening, so the destructor can call it after an explicit stop.
void HttpModem::stop()
{
    if (listenFd_ < 0)
        return;
    ssize_t ignored = ::write(wakePipe_[1], "x", 1);
    (void)ignored;
    // The accept thread goes first so that no connection can be added while the rest are joined.
    // The descriptors are closed after both joins, since the threads poll them until they end.
    acceptThread_.join();
    reapConnections(true);
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    listenFd_ = wakePipe_[0] = wakePipe_[1] = -1;
}

std::string HttpModem::baseUrl() const { return "http://" + address_ + ":" + std::to_string(port_); }

void HttpModem::acceptLoop()
{
    for (;;) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        // Tested before accept, so a pending client does not delay the shutdown.
        if (p[1].revents)
            return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Finished threads are collected here, when the next client arrives, or else in stop.
        reapConnections(false);
        // Shared between the thread and its list entry, because the entry moves when the vector
        // grows or is reaped.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        connections_.push_back({std::thread([this, fd, done] {
                                    serve(fd);
                                    *done = true;
                                }),
            done});
    }
}

// Entries are moved out under the lock and joined after it is released. With all set, this also
// waits for threads still serving.
void HttpModem::reapConnections(bool all)
{
    std::vector<Connection> finished;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || *it->done) {
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &c : finished)
        c.thread.join();
}

void HttpModem::serve(int fd)
{
    http_parser_settings settings;
    http_parser_settings_init(&settings);
    settings.on_url = onUrl;
    settings.on_body = onBody;
    settings.on_message_complete = onComplete;
    http_parser parser;
    http_parser_init(&parser, HTTP_REQUEST);
    ParseState state;
    parser.data = &state;
    char buf[8192];
    while (!state.complete) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        // Gives up after 10 seconds without data, counted anew for each read, or as soon as stop
        // writes to the pipe.
        if (::poll(p, 2, 10000) <= 0 || p[1].revents) {
            ::close(fd);
            return;
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        size_t used = http_parser_execute(&parser, &settings, buf, static_cast<size_t>(n));
        if (used != static_cast<size_t>(n) || parser.http_errno != HPE_OK || state.tooLarge) {
            ::close(fd);
            return;
        }
    }
    Request req;
    req.method = http_method_str(static_cast<http_method>(parser.method));
    req.path = state.url;
    req.body = state.body;
    req.form = parseForm(state.body);

    int delay;
    bool drop, empty;
    std::string raw;
    Observer observer;
    {
        // Logging and the copy of the knobs happen under one lock, so a knob changed later, even
        // during the delay, does not affect this request. The reply tables are read after the
        // delay and do show such a change.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(req);
        while (requests_.size() > logLimit_)
            requests_.pop_front();
        // Counts on even when old log entries are dropped, because waitForRequests relies on it.
        ++requestTotal_;
        observer = observer_;
        delay = delayMs_;
        drop = drop_;
        empty = empty_;
        raw = raw_;
    }
    requestArrived_.notify_all();
    // Called without mutex_, so an observer may use the public methods. It runs on the
    // connection's thread and can overlap with calls for other requests.
    if (observer)
        observer(req);
    if (delay > 0) {
        // Woken early by stop().
        pollfd p = {wakePipe_[0], POLLIN, 0};
        // poll serves as a sleep of delay milliseconds; a positive result means the pipe woke it,
        // and the client gets no reply.
        if (::poll(&p, 1, delay) > 0) {
            ::close(fd);
            return;
        }
    }
    if (drop) {
        ::close(fd);
        return;
    }
    // Order of precedence: the empty knob, then the raw body, then the handler and tables.
    std::string body = empty ? std::string() : (!raw.empty() ? raw : answer(req));
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n";
    writeAll(fd, head + body);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

std::string HttpModem::answer(const Request &req)
{
    // The handler is copied so that it can run unlocked and call the setters without deadlock.
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = handler_;
    }
    if (handler) {
        std::string reply = handler(req);
        if (!reply.empty())
            return reply;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (req.path.rfind("/webform/webform_get_cmd_process", 0) == 0) {
        std::string keys = req.form.count("cmd") ? req.form.at("cmd") : std::string();
        std::string out = "{";
        bool first = true;
        size_t start = 0;
        // Walks the comma-separated keys and leaves out unknown ones: "signalbar,foo" with
        // signalbar set to 5 gives {"signalbar":5}. After a trailing comma start equals the size,
        // and the empty key is skipped.
        while (start <= keys.size()) {
            size_t comma = keys.find(',', start);
            std::string key = keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            auto it = json_.find(key);
            if (!key.empty() && it != json_.end()) {
                out += (first ? "" : ",") + jsonQuote(key) + ":" + it->second;
                first = false;
            }
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return out + "}";
    }
    if (req.path.rfind("/webform/webform_set_cmd_process", 0) == 0) {
        std::string cmd = req.form.count("webformId") ? req.form.at("webformId") : std::string();
        auto it = commandResults_.find(cmd);
        return "{\"result\":" + jsonQuote(it == commandResults_.end() ? "success" : it->second) + "}";
    }
    std::string object = elementAfter(req.body, "DeviceRequest");
    std::string action = object.empty() ? std::string() : elementAfter(req.body, "Request");
    if (object.empty() || action.empty())
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceResponse><Error><ErrorCode>"
            + std::to_string(kNoRequestError) + "</ErrorCode></Error></DeviceResponse>";
    auto it = xmlReplies_.find(object + "/" + action);
    if (it != xmlReplies_.end())
        return it->second;
    // Echoes the object and action with an empty response, so a command without a configured reply
    // counts as successful.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceResponse><" + object + "><Response><" + action + "></"
        + action + "></Response></" + object + "><Error><ErrorCode>0</ErrorCode></Error></DeviceResponse>";
}

// rawJson is pasted into the reply as it stands, so it must already be a valid JSON value; setText
// does the quoting for plain text.
void HttpModem::setJson(const std::string &key, const std::string &rawJson)
{
    std::lock_guard<std::mutex> lock(mutex_);
    json_[key] = rawJson;
}

void HttpModem::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void HttpModem::setText(const std::string &key, const std::string &text) { setJson(key, jsonQuote(text)); }

void HttpModem::setNumber(const std::string &key, long long value) { setJson(key, std::to_string(value)); }

void HttpModem::removeKey(const std::string &key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    json_.erase(key);
}

void HttpModem::setCommandResult(const std::string &command, const std::string &result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    commandResults_[command] = result;
}

void HttpModem::setXmlReply(const std::string &object, const std::string &action, const std::string &xml)
{
    std::lock_guard<std::mutex> lock(mutex_);
    xmlReplies_[object + "/" + action] = xml;
}

void HttpModem::setDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    delayMs_ = ms;
}

void HttpModem::setDropConnections(bool drop)
{
    std::lock_guard<std::mutex> lock(mutex_);
    drop_ = drop;
}

void HttpModem::setEmptyReplies(bool empty)
{
    std::lock_guard<std::mutex> lock(mutex_);
    empty_ = empty;
}

void HttpModem::setRawReply(const std::string &body)
{
    std::lock_guard<std::mutex> lock(mutex_);
    raw_ = body;
}

// Trims at once instead of waiting for the next request. A limit of 0 keeps no entries, while the
// count still grows.
void HttpModem::setRequestLogLimit(size_t limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    logLimit_ = limit;
    while (requests_.size() > logLimit_)
        requests_.pop_front();
}

std::vector<HttpModem::Request> HttpModem::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

size_t HttpModem::requestCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requestTotal_;
}

void HttpModem::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    requestTotal_ = 0;
}

// Tests the running total, not the log size, so it works for n above the log limit. It can return
// before the reply is sent, since serve notifies ahead of the delay.
bool HttpModem::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return requestArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requestTotal_ >= n; });
}

void HttpModem::setObserver(Observer observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

// The socket, port and running connections stay as they are.
void HttpModem::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    json_.clear();
    commandResults_.clear();
    xmlReplies_.clear();
    requests_.clear();
    requestTotal_ = 0;
    logLimit_ = kDefaultLogLimit;
    handler_ = nullptr;
    observer_ = nullptr;
    delayMs_ = 0;
    drop_ = false;
    empty_ = false;
    raw_.clear();
}

std::string HttpModem::urlDecode(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A percent sign without two hex digits after it is copied as it is, so malformed input
        // does not reach stoi.
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1]))
            && isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::map<std::string, std::string> HttpModem::parseForm(const std::string &body)
{
    std::map<std::string, std::string> form;
    size_t start = 0;
    // Pairs are split before decoding, so an encoded ampersand or equals sign stays inside its
    // value: "cmd=a%26b&x" gives cmd as "a&b". The "x" has no equals sign and is dropped; of a
    // repeated key the last value stays.
    while (start < body.size()) {
        size_t amp = body.find('&', start);
        std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = pair.find('=');
        if (eq != std::string::npos)
            form[urlDecode(pair.substr(0, eq))] = urlDecode(pair.substr(eq + 1));
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return form;
}

} // namespace Lunetra::Simulators
