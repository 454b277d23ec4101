/*
 * Runs one HTTP request over a private pair of curl easy and multi handles, turning curl's
 * callbacks into blocking calls. The callbacks move bytes and set flags in Impl; Drive pumps the
 * multi handle until what the current call waits for is there, the transfer ends or a time limit
 * passes. Open prepares the handles and Send adds the transfer; writing and receiving fail until
 * both are done. A full buffer or missing upload data pauses curl, and a later call resumes it.
 * Close swaps in a new Impl, so no state carries over to the next Open.
 */
#include "Platform/Http.h"

#include "Platform/Clock.h"

#include <curl/curl.h>

#include <QFile>
#include <QHash>
#include <QUrl>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Platform {

namespace {

// Body bytes held before the transfer is paused until the caller reads.
const int kReceiveCap = 256 * 1024;
// Longest single poll, so the time limits are looked at about once a second even when no socket
// event or wake-up comes.
const int kMaxPollMs = 1000;

std::once_flag globalInit;

uint64_t MachineMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::mutex caFilesLock;
QHash<QString, QByteArray> caFiles; // by lower-case host

// Lets a clock listener wake a poll without racing with the request's end.
struct Waker
{
    // Held both while waking and while clearing multi, so the handle cannot be freed in the middle
    // of a wake-up.
    std::mutex lock;
    CURLM* multi = nullptr;
};

}

struct HttpRequest::Impl
{
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    std::shared_ptr<Waker> waker;
    int clockListener = 0;
    Timeouts timeouts;
    QByteArray method;

    bool added = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    bool connected = false;
    uint64_t lastActivity = 0;
    uint64_t startTick = 0;    // Platform::Clock at Open
    uint64_t startMachine = 0; // the machine's clock at Open
    int headBytes = 0;
    bool headTooLarge = false;

    // upload
    const char* pending = nullptr;
    int pendingSize = 0;
    bool readAsked = false;
    bool readPaused = false;
    int64_t bodyLength = 0;
    int64_t bodyGiven = 0;

    // answer
    int status = 0;
    bool headersComplete = false;
    QList<QPair<QByteArray, QByteArray>> responseHeaders;
    QByteArray body;
    bool writePaused = false;

    void Touch() { lastActivity = Clock::TickCount64(); }

    // curl hands over one head line at a time. A status line starts the list anew, so the headers
    // of an interim answer are dropped when the final one follows, while the byte count runs on
    // across both.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* d = static_cast<Impl*>(self);
        size_t length = size * count;
        d->Touch();
        d->headBytes += static_cast<int>(std::min<size_t>(length, INT_MAX / 2));
        if (d->headBytes > MaxHeadBytes) {
            d->headTooLarge = true;
            // A count other than length makes curl abort; the flag lets Drive report
            // HeadTooLargeError in place of curl's write error.
            return 0;
        }
        QByteArray line = QByteArray(data, static_cast<int>(length)).trimmed();
        if (line.startsWith("HTTP/")) {
            d->responseHeaders.clear();
            QList<QByteArray> parts = line.split(' ');
            d->status = parts.size() > 1 ? parts[1].toInt() : 0;
        } else if (line.isEmpty()) {
            // An empty line ends a head, but a 1xx head is interim, so ReceiveResponse goes on
            // waiting for the next one.
            if (d->status >= 200)
                d->headersComplete = true;
        } else {
            int colon = line.indexOf(':');
            if (colon > 0)
                d->responseHeaders.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        return length;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* d = static_cast<Impl*>(self);
        // Pausing takes nothing from this chunk: curl keeps it and offers it again after Resume.
        // The test precedes the append, so the cap can be passed by part of a chunk: with 262143
        // bytes held, 16384 more still go in, making 278527.
        if (d->body.size() >= kReceiveCap) {
            d->writePaused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        d->Touch();
        d->body.append(data, static_cast<int>(size * count));
        return size * count;
    }

    static size_t OnRead(char* buffer, size_t size, size_t count, void* self)
    {
        auto* d = static_cast<Impl*>(self);
        d->readAsked = true;
        // Returning 0 ends the upload, while the pause below says that more is to come.
        if (d->bodyGiven >= d->bodyLength)
            return 0;
        if (d->pendingSize == 0) {
            d->readPaused = true;
            return CURL_READFUNC_PAUSE;
        }
        d->Touch();
        // One block may take several calls: 100000 bytes against a 65536-byte buffer go as 65536
        // and then 34464.
        size_t n = std::min(size * count, static_cast<size_t>(d->pendingSize));
        memcpy(buffer, d->pending, n);
        d->pending += n;
        d->pendingSize -= static_cast<int>(n);
        d->bodyGiven += static_cast<int64_t>(n);
        return n;
    }

    // curl calls this once the connection is up and before the request goes out. Idle time counts
    // from here, so a slow connect is not charged to the send or receive time-out.
    static int OnConnected(void* self, char*, char*, int, int)
    {
        auto* d = static_cast<Impl*>(self);
        d->connected = true;
        d->Touch();
        return CURL_PREREQFUNC_OK;
    }

    void Resume()
    {
        // The mask sets both directions at once, so one that stays paused has to be named again.
        // Callers clear the flag of the direction they want moving first; curl may run the
        // callbacks inside this call, and they may set it again.
        int mask = (readPaused ? CURLPAUSE_SEND : 0) | (writePaused ? CURLPAUSE_RECV : 0);
        curl_easy_pause(easy, mask);
    }

    // Milliseconds left before the overall deadline by the nearer of the two clocks; INT_MAX when
    // there is none.
    int64_t DeadlineLeft() const
    {
        if (timeouts.total <= 0)
            return INT_MAX;
        // The larger elapsed time wins: with total 5000, a test clock moved by 6000 and 20 ms of
        // machine time, the answer is -1000 and Drive stops.
        const uint64_t spent = std::max(Clock::TickCount64() - startTick, MachineMs() - startMachine);
        return static_cast<int64_t>(timeouts.total) - static_cast<int64_t>(spent);
    }

    // Runs the transfer until ready() holds, the transfer ends, or nothing moved for idleMs.
    // Idle time counts from the last byte moved, not from this call, so time that passed while the
    // caller was busy counts too.
    bool Drive(const std::function<bool()>& ready, int idleMs, int* error)
    {
        for (;;) {
            // Tested before failure and deadline, so data that already arrived is still handed out
            // after the transfer broke or time ran out.
            if (ready())
                return true;
            if (done) {
                // The transfer ended without what the caller waits for; even a normal end then
                // needs a non-zero code, hence CURLE_GOT_NOTHING.
                if (error)
                    *error = headTooLarge ? HeadTooLargeError : result == CURLE_OK ? CURLE_GOT_NOTHING : result;
                return false;
            }
            const int64_t left = DeadlineLeft();
            if (left <= 0) {
                if (error)
                    *error = DeadlineError;
                return false;
            }
            int running = 0;
            CURLMcode mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK) {
                if (error)
                    *error = CURLE_FAILED_INIT;
                return false;
            }
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    done = true;
                    result = msg->data.result;
                }
            }
            if (ready() || done)
                continue;
            uint64_t idle = Clock::TickCount64() - lastActivity;
            if (connected && idle >= static_cast<uint64_t>(idleMs)) {
                if (error)
                    *error = TimedOutError;
                return false;
            }
            int waitMs = static_cast<int>(std::min<int64_t>(kMaxPollMs, left));
            // On the real clock the poll ends with the idle limit: with idleMs 10000 and 9700
            // idle, it waits 300 ms. The check above keeps idle below idleMs, so the subtraction
            // cannot wrap. A simulated clock does not follow real time, so there the listener's
            // wake-up ends the poll early.
            if (connected && !Clock::IsSimulated())
                waitMs = static_cast<int>(std::min<uint64_t>(waitMs, idleMs - idle));
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
    }

    // The order matters: the listener and the waker's pointer go first, so no other thread reaches
    // the multi handle; then the easy handle leaves the multi handle before either is destroyed.
    // The header list goes last because curl only borrows it. Pointers are nulled, so a second
    // call does nothing.
    void Release()
    {
        if (clockListener) {
            Clock::RemoveListener(clockListener);
            clockListener = 0;
        }
        if (waker) {
            std::lock_guard<std::mutex> guard(waker->lock);
            waker->multi = nullptr;
        }
        if (multi && easy && added)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        if (headerList)
            curl_slist_free_all(headerList);
        easy = nullptr;
        multi = nullptr;
        headerList = nullptr;
        added = false;
    }
};

HttpRequest::HttpRequest()
    : d_(new Impl)
{
}

HttpRequest::~HttpRequest() { Close(); }

void HttpRequest::SetHostCaFile(const QString& host, const QString& caFile)
{
    std::lock_guard<std::mutex> guard(caFilesLock);
    if (caFile.isEmpty())
        caFiles.remove(host.toLower());
    else
        caFiles.insert(host.toLower(), QFile::encodeName(caFile));
}

bool HttpRequest::Open(
    const QString& method, const QString& url, const QByteArray& userAgent, const Timeouts& timeouts, int* error)
{
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Close();
    QUrl parsed(url, QUrl::StrictMode);
    QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        if (error)
            *error = CURLE_URL_MALFORMAT;
        return false;
    }
    d_->easy = curl_easy_init();
    d_->multi = curl_multi_init();
    if (!d_->easy || !d_->multi) {
        d_->Release();
        if (error)
            *error = CURLE_FAILED_INIT;
        return false;
    }
    d_->timeouts = timeouts;
    d_->startTick = Clock::TickCount64();
    d_->startMachine = MachineMs();
    d_->method = method.toLatin1();
    CURL* e = d_->easy;
    QByteArray urlBytes = parsed.toEncoded();
    curl_easy_setopt(e, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (scheme == "https") {
        std::lock_guard<std::mutex> guard(caFilesLock);
        auto ca = caFiles.constFind(parsed.host().toLower());
        if (ca != caFiles.constEnd()) {
            curl_easy_setopt(e, CURLOPT_CAINFO, ca->constData());
            // Without this, curl's default certificate directory could still vouch for the host
            // beside the chosen file.
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        }
    }
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    // Loopback never goes through a proxy taken from the environment.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    // curl's connect phase includes the name look-up, so the limits are added: the defaults give
    // 20000 ms.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.resolve) + timeouts.connect);
    if (!userAgent.isEmpty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, d_.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, d_.get());
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::OnConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, d_.get());

    d_->waker = std::make_shared<Waker>();
    d_->waker->multi = d_->multi;
    // The listener holds a weak reference and no pointer into this request, so it finds nothing
    // once the waker is gone.
    std::weak_ptr<Waker> weak = d_->waker;
    d_->clockListener = Clock::AddListener([weak] {
        if (auto w = weak.lock()) {
            std::lock_guard<std::mutex> guard(w->lock);
            if (w->multi)
                curl_multi_wakeup(w->multi);
        }
    });
    return true;
}

// Without a body this only queues the transfer, and network work begins in ReceiveResponse. A POST
// with a body is driven until OnRead is first called.
bool HttpRequest::Send(const Headers& headers, int64_t bodyLength, int* error)
{
    if (!d_->easy) {
        if (error)
            *error = CURLE_FAILED_INIT;
        return false;
    }
    CURL* e = d_->easy;
    for (const auto& header : headers)
        d_->headerList = curl_slist_append(d_->headerList, (header.first + ": " + header.second).constData());
    // Bodies go out at once, without waiting for a "100 Continue".
    d_->headerList = curl_slist_append(d_->headerList, "Expect:");
    // Borrowed, not copied: the list has to live until the easy handle is cleaned up.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, d_->headerList);
    if (d_->method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (d_->method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        if (bodyLength > 0) {
            d_->bodyLength = bodyLength;
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::OnRead);
            curl_easy_setopt(e, CURLOPT_READDATA, d_.get());
        } else {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        }
    } else if (d_->method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, d_->method.constData());
    }
    if (curl_multi_add_handle(d_->multi, e) != CURLM_OK) {
        if (error)
            *error = CURLE_FAILED_INIT;
        return false;
    }
    d_->added = true;
    if (bodyLength > 0 && d_->method == "POST")
        return d_->Drive([this] { return d_->readAsked; }, d_->timeouts.send, error);
    return true;
}

bool HttpRequest::Write(const char* data, int size, int* error)
{
    if (!d_->added) {
        if (error)
            *error = CURLE_FAILED_INIT;
        return false;
    }
    d_->pending = data;
    d_->pendingSize = size;
    if (d_->readPaused) {
        d_->readPaused = false;
        d_->Resume();
    }
    bool ok = d_->Drive([this] { return d_->pendingSize == 0; }, d_->timeouts.send, error);
    // The caller may free its block after return, even after a failure, so OnRead must not find
    // the old pointer.
    d_->pending = nullptr;
    d_->pendingSize = 0;
    return ok;
}

bool HttpRequest::ReceiveResponse(int* error)
{
    if (!d_->added) {
        if (error)
            *error = CURLE_FAILED_INIT;
        return false;
    }
    return d_->Drive([this] { return d_->headersComplete; }, d_->timeouts.receive, error);
}

int HttpRequest::StatusCode() const { return d_->status; }

QByteArray HttpRequest::Header(const QByteArray& name) const
{
    for (const auto& header : d_->responseHeaders)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return QByteArray();
}

bool HttpRequest::HasHeader(const QByteArray& name) const
{
    for (const auto& header : d_->responseHeaders)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool HttpRequest::QueryDataAvailable(int64_t& available, int* error)
{
    available = 0;
    if (!d_->added) {
        if (error)
            *error = CURLE_FAILED_INIT;
        return false;
    }
    // Receiving resumes only when the buffer is drained, so small reads do not toggle the pause
    // each time.
    if (d_->body.isEmpty() && d_->writePaused) {
        d_->writePaused = false;
        d_->Resume();
    }
    // A normal end counts as ready and leaves 0 available. After a failed transfer the buffered
    // bytes are served first, and the error comes once they are used up.
    bool ok = d_->Drive(
        [this] { return !d_->body.isEmpty() || (d_->done && d_->result == CURLE_OK); }, d_->timeouts.receive, error);
    if (!ok)
        return false;
    available = d_->body.size();
    return true;
}

// Waits for the first bytes, not for a full buffer: with 300 held, maxBytes 1000 gives 300, and
// maxBytes 100 gives 100 and leaves 200.
int HttpRequest::Read(char* buffer, int maxBytes, int* error)
{
    int64_t available = 0;
    if (!QueryDataAvailable(available, error))
        return -1;
    int n = static_cast<int>(std::min<int64_t>(available, maxBytes));
    memcpy(buffer, d_->body.constData(), n);
    d_->body.remove(0, n);
    return n;
}

void HttpRequest::Close()
{
    d_->Release();
    d_.reset(new Impl);
}

}
