// A modem web interface on loopback: webform get/set pages with JSON replies and
// the XML API, with knobs for errors, delays and dropped connections.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Lunetra::Simulators {

class HttpModem
{
public:
    struct Request
    {
        std::string method;
        std::string path;
        std::string body;
        std::map<std::string, std::string> form; // decoded pairs of a form body
    };

    HttpModem();
    ~HttpModem();
    HttpModem(const HttpModem &) = delete;
    HttpModem &operator=(const HttpModem &) = delete;

    // Listens on a 127.0.0.0/8 address; port 0 picks an ephemeral one.
    bool start(const std::string &address = "127.0.0.1", uint16_t port = 0);
    void stop();
    uint16_t port() const { return port_; }
    std::string baseUrl() const;

    // webform get replies: key -> raw JSON value ("\"text\"" or "5").
    void setJson(const std::string &key, const std::string &rawJson);
    void setText(const std::string &key, const std::string &text);
    void setNumber(const std::string &key, long long value);
    void removeKey(const std::string &key);
    // webform set replies: the "result" of a command ("success" unless set).
    void setCommandResult(const std::string &command, const std::string &result);
    // XML API replies by object and action; a default reply carries ErrorCode 0.
    void setXmlReply(const std::string &object, const std::string &action, const std::string &xml);

    // Whole reply chosen by the request (an empty result falls back to the
    // replies above); called without the simulator's lock held.
    using Handler = std::function<std::string(const Request &)>;
    void setHandler(Handler handler);

    // Knobs.
    void setDelayMs(int ms);                   // before each reply
    void setDropConnections(bool drop);        // close without a reply
    void setEmptyReplies(bool empty);          // 200 with an empty body
    void setRawReply(const std::string &body); // this body for every request ("" = off)

    // The log keeps the last requests only (kDefaultLogLimit unless set); the
    // count goes on over all requests since the last clear.
    static constexpr size_t kDefaultLogLimit = 1000;
    void setRequestLogLimit(size_t limit);
    std::vector<Request> requests() const;
    size_t requestCount() const;
    void clearRequests();
    // Waits until at least n requests arrived since the last clear; false on time-out.
    bool waitForRequests(size_t n, int timeoutMs) const;
    // Called with each request as it arrives (the program's request log).
    using Observer = std::function<void(const Request &)>;
    void setObserver(Observer observer);

    // Back to a freshly started modem: replies, knobs, handler and log cleared.
    void reset();

    static std::map<std::string, std::string> parseForm(const std::string &body);
    static std::string urlDecode(const std::string &text);

private:
    void acceptLoop();
    void serve(int fd);
    std::string answer(const Request &req);

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::string address_;
    std::thread acceptThread_;
    struct Connection
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void reapConnections(bool all);
    std::vector<Connection> connections_;
    std::mutex connectionsMutex_;

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    std::map<std::string, std::string> json_;
    std::map<std::string, std::string> commandResults_;
    std::map<std::string, std::string> xmlReplies_;
    std::deque<Request> requests_;
    size_t requestTotal_ = 0;
    size_t logLimit_ = kDefaultLogLimit;
    Observer observer_;
    Handler handler_;
    int delayMs_ = 0;
    bool drop_ = false;
    bool empty_ = false;
    std::string raw_;
};

} // namespace Lunetra::Simulators
