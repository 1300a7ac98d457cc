#pragma once

// What the benchmarks of every build share, free of any toolkit: a clock, percentiles, and
// the plainest round trip between two threads, the reference for the hand-over.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace kringelei::bench {

using Clock = std::chrono::steady_clock;

inline double Nanoseconds(Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count();
}

// The value below which the fraction `p` (0 ... 1) of `values` lies.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    const auto rank = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank),
                     values.end());
    return values[rank];
}

// Two threads take turns through one mutex and a condition variable each way.
class PingPong {
  public:
    PingPong() : partner_([this] { Serve(); }) {}
    ~PingPong() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        request_.notify_one();
        partner_.join();
    }

    void RoundTrip() {
        std::unique_lock lock(mutex_);
        pending_ = true;
        lock.unlock();
        request_.notify_one();
        lock.lock();
        reply_.wait(lock, [this] { return !pending_; });
    }

  private:
    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            request_.wait(lock, [this] { return pending_ || stop_; });
            if (stop_) {
                return;
            }
            pending_ = false;
            lock.unlock();
            reply_.notify_one();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable request_;
    std::condition_variable reply_;
    bool pending_ = false;
    bool stop_ = false;
    std::thread partner_;
};

}  // namespace kringelei::bench
