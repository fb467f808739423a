#pragma once
// A deadline for a call that would hang when the bound it tests is broken:
// once `ms` have passed, `action` runs on a thread of its own (ends the peer
// or lets a frozen server go on), so that the call returns and the test's
// assertion on its time or outcome fails within seconds instead of the test
// waiting for its time limit. Nothing happens when the object goes first.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class deadline {
public:
    deadline(int ms, std::function<void()> action)
        : worker([this, ms, action = std::move(action)] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!woken.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ended; }))
                  action();
          })
    {
    }
    ~deadline()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        woken.notify_all();
        worker.join();
    }
    deadline(const deadline &) = delete;
    deadline &operator=(const deadline &) = delete;

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool ended = false;
    std::thread worker;
};
