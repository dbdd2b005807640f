// The parked worker threads and the thread count of a call.
#include "hompoly/workers.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace hompoly {

std::int32_t thread_count() {
  if (const char* text = std::getenv("HOMPOLY_NUM_THREADS")) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno == 0 && end != text && *end == '\0' && value >= 1) {
      return static_cast<std::int32_t>(std::min<long>(value, 1024));
    }
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : static_cast<std::int32_t>(std::min(hardware, 1024U));
}

double extra_thread_bytes(std::size_t threads) {
  // The stack a new thread gets, which glibc takes from RLIMIT_STACK as the
  // process starts.
  static const double stack = [] {
    double bytes = 8.0 * 1048576.0;
#if !defined(_WIN32)
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_attr_init(&attributes) == 0) {
      if (pthread_attr_getstacksize(&attributes, &size) == 0 && size > 0) bytes = static_cast<double>(size);
      pthread_attr_destroy(&attributes);
    }
#endif
    return bytes;
  }();
#if defined(__GLIBC__)
  constexpr double arena = sizeof(void*) >= 8 ? 64.0 * 1048576.0 : 1048576.0;
#else
  constexpr double arena = 0.0;
#endif
  constexpr double guard = 4096.0;
  constexpr double failure = 1024.0;
  return static_cast<double>(threads - 1) * (stack + guard + arena + failure);
}

worker_threads::~worker_threads() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  for (auto& t : threads_) t.join();
}

worker_threads& worker_threads::shared() {
  static worker_threads threads;
  return threads;
}

std::size_t worker_threads::start(std::size_t count, std::function<void(std::size_t)> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (busy_) return 0;
  while (threads_.size() < count) {
    try {
      threads_.emplace_back([this, k = threads_.size()] { serve(k); });
    } catch (...) {  // no more threads to be had: those there do the work
      break;
    }
  }
  if (threads_.empty()) return 0;
  busy_ = true;
  task_ = std::move(task);
  tasks_ = std::min(count, threads_.size());
  running_ = tasks_;
  ++round_;
  lock.unlock();
  work_.notify_all();
  return tasks_;
}

bool worker_threads::finish(interrupt_check* interrupt, std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool interrupted = false;
  const auto ended = [&] { return running_ == 0; };
  while (interrupt != nullptr && !done_.wait_for(lock, std::chrono::milliseconds(2), ended)) {
    // The check may call the host, which must not wait on this lock's holders.
    lock.unlock();
    interrupted = interrupt->requested();
    lock.lock();
    if (interrupted) {
      stop.store(true);
      break;
    }
  }
  done_.wait(lock, ended);
  task_ = nullptr;
  busy_ = false;
  return interrupted;
}

void share_range(std::size_t count, std::int32_t threads,
                 const std::function<void(std::size_t, std::size_t)>& part) {
  const auto parts = static_cast<std::size_t>(share_range_threads(count, threads));
  if (parts <= 1) {
    if (count > 0) part(0, count);
    return;
  }
  const auto bounds = [&](std::size_t k) { return count / parts * k + std::min(k, count % parts); };
  share_runs(parts, parts, nullptr, 1, [&] {
    return [&](std::size_t r, auto&&, std::size_t&) {
      part(bounds(r), bounds(r + 1));
      return true;
    };
  });
}

void worker_threads::serve(std::size_t k) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    work_.wait(lock, [&] { return ending_ || round_ != seen; });
    if (ending_) return;
    seen = round_;
    if (k >= tasks_) continue;
    lock.unlock();
    task_(k);  // task_ stays set until every task of the round has ended
    lock.lock();
    if (--running_ == 0) done_.notify_all();
  }
}

}  // namespace hompoly
