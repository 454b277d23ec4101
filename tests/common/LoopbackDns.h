#pragma once

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// A DNS server on 127.0.0.1 (UDP, a port of the kernel's choice) that answers A queries from a
// table the test fills; a name not in the table is unknown.
class LoopbackDns
{
public:
    // Matches every name not in the table.
    static const QByteArray kAnyName;

    LoopbackDns();
    ~LoopbackDns();
    LoopbackDns(const LoopbackDns&) = delete;
    LoopbackDns& operator=(const LoopbackDns&) = delete;

    uint16_t Port() const { return port_; }
    // The addresses the name resolves to, in answer order; none makes it unknown again.
    void SetAnswer(const QByteArray& name, const QStringList& addresses);
    int Queries() const { return queries_; }

private:
    void Run();
    QByteArray AnswerTo(const unsigned char* query, size_t size);

    int fd_ = -1;
    int wakeFds_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<int> queries_{0};
    std::mutex lock_;
    QMap<QByteArray, QStringList> answers_;
    std::thread thread_;
};
