#pragma once
// Work that runs at once on a thread of its own, handing back a future of its
// result. Unlike std::async's, the future does not wait for the work when it
// is dropped: the thread is detached, so a game run that ends with a web
// request in flight (up to a minute for a squad action) does not freeze; the
// work finishes on its own and its result is dropped with its shared state.
//
// The work must own everything it uses (copies, shared pointers): nothing it
// refers to may die before it ends. Throws std::system_error when no thread
// can be started.

#include <chrono>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/crypto.h"

namespace quarrix::client {

template <typename Work>
std::future<std::invoke_result_t<Work&>> StartDetachedTask(Work work) {
    using Result = std::invoke_result_t<Work&>;
    // The thread's cryptography state is freed before the result is handed
    // over: once the future is ready, the process may end at any moment.
    struct ReleaseOnReturn {
        ~ReleaseOnReturn() { crypto::ReleaseThreadState(); }
    };
    std::packaged_task<Result()> task([work = std::move(work)]() mutable -> Result {
        const ReleaseOnReturn release;
        return work();
    });
    auto future = task.get_future();
    std::thread(std::move(task)).detach();
    return future;
}

// True when the future holds a result or failure now (a zero-time wait).
template <typename T>
bool IsReady(const std::future<T>& future) {
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace quarrix::client
