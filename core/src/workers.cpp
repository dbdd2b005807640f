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
  constexpr std::size_t least = std::size_t{1} << 18;
  const std::size_t parts =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count / least);
  if (parts <= 1) {
    if (count > 0) part(0, count);
    return;
  }
  const auto bounds = [&](std::size_t k) { return count / parts * k + std::min(k, count % parts); };
  share_runs(parts, static_cast<std::int32_t>(parts), nullptr, 1, [&] {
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
