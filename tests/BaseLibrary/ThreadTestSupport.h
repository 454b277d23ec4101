#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A counter that tests wait on instead of sleeping.
class WaitableCounter
{
public:
    void Increment()
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++value_;
        changed_.notify_all();
    }
    int Value()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return value_;
    }
    bool WaitFor(int atLeast, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return value_ >= atLeast; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int value_ = 0;
};

// A one-shot gate: threads block in Wait until Open.
class Gate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    bool Wait(int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};
