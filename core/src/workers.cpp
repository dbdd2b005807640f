// The parked worker threads and the thread count of a call.
#include "hompoly/workers.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace hompoly {

namespace {
// The hardware's thread count, read once: the C library reads it from a
// file on every ask, which took 10 to 100 microseconds here.
unsigned hardware_threads() {
  static const unsigned hardware = std::max(std::thread::hardware_concurrency(), 1U);
  return hardware;
}
}  // namespace

std::int32_t thread_count() {
  if (const char* text = std::getenv("HOMPOLY_NUM_THREADS")) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno == 0 && end != text && *end == '\0' && value >= 1) {
      return static_cast<std::int32_t>(std::min<long>(value, 1024));
    }
  }
  return static_cast<std::int32_t>(std::min(hardware_threads(), 1024U));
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
  const std::size_t held = worker_threads::shared().size();
  const std::size_t started = threads > held + 1 ? threads - held - 1 : 0;
  return static_cast<double>(threads - 1) * failure + static_cast<double>(started) * (stack + guard + arena);
}

// What the pool's threads share; replaced, not reset, after fork, since
// the parent's mutex may be held and its condition variables waited on by
// threads the child does not have.
//
// Each thread parks on a slot of its own, and takes and ends a task
// through one atomic word.  With one condition variable and one count
// under a mutex for all, the woken threads took the mutex one after
// another, as did the ending ones: on this machine's virtual cores, where
// a thread woken to take a lock runs tens of microseconds later, the last
// of 14 ended a task 110 to 150 microseconds after its work, and the call
// waited on it.
struct worker_threads::state {
  struct slot {
    std::mutex mutex;
    std::condition_variable wake;
    std::uint64_t round = 0;  // the last task offered to this thread
    bool end = false;
  };
  // The claim on the current task: its round (low 32 bits) in the high
  // half, whether a thread that wakes now may still take it, and how many
  // threads took it and have not ended it.  One word, so that a thread
  // takes a task, and the caller closes it, without a lock.
  static constexpr std::uint64_t open_bit = std::uint64_t{1} << 31;
  static constexpr std::uint64_t count_mask = open_bit - 1;

  std::mutex mutex;
  std::condition_variable done;  // a task has ended, or a thread started
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<slot>> slots;  // one per thread, where it parks
  std::function<void(std::size_t)> task;
  std::size_t tasks = 0;  // how many threads may take the current task
  std::atomic<std::uint64_t> claim{0};
  std::atomic<std::size_t> next_offer{0};  // the next thread to offer the current task to
  std::size_t serving = 0;                 // threads that have started and not ended
  std::uint64_t round = 0;                 // the current task's number
  bool busy = false;

  // Offers round `r` to thread k.
  void offer(std::size_t k, std::uint64_t r) {
    slot& to = *slots[k];
    {
      const std::lock_guard<std::mutex> lock(to.mutex);
      to.round = r;
    }
    to.wake.notify_one();
  }
  // Offers round r to the threads not yet offered it.  The caller and each
  // thread that takes the task share the offering: each offer is a system
  // call of some microseconds, and made by the caller alone they woke the
  // last of 14 threads 100 microseconds after the first.
  void offer_rest(std::uint64_t r) {
    for (std::size_t k = next_offer.fetch_add(1, std::memory_order_relaxed); k < tasks;
         k = next_offer.fetch_add(1, std::memory_order_relaxed))
      offer(k, r);
  }
  // Takes the task of round r if it is still open.
  bool take(std::uint64_t r) {
    std::uint64_t word = claim.load(std::memory_order_acquire);
    while ((word >> 32) == (r & 0xffffffffU) && (word & open_bit) != 0) {
      if (claim.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }
  [[nodiscard]] bool ended() const { return (claim.load(std::memory_order_acquire) & count_mask) == 0; }
};

namespace {
long process_id() {
#if defined(_WIN32)
  return 0;  // no fork
#else
  return static_cast<long>(getpid());
#endif
}
}  // namespace

worker_threads::worker_threads() : state_(std::make_unique<state>()), owner_(process_id()) {}

worker_threads::~worker_threads() {
  if (owner_ != process_id()) {
    (void)state_.release();  // the parent's threads: none to join here
    return;
  }
#if defined(_WIN32)
  // Under the loader lock, which an ending thread needs: stop() ran in the
  // exit handler, or the process is exiting and the other threads are gone.
  // A thread still parked is let go and left parked: woken, it would run
  // code that is being unloaded.  Their state stays, as they wait on it.
  for (auto& t : state_->threads) t.detach();
  if (!state_->threads.empty()) (void)state_.release();
#else
  std::unique_lock<std::mutex> lock(state_->mutex);
  end_beyond(0, lock);
#endif
}

worker_threads& worker_threads::shared() {
  static worker_threads threads;
  return threads;
}

worker_threads::state& worker_threads::own() {
  const long id = process_id();
  if (owner_ != id) {
    // A child of fork: the parent's state is left as it is, unreachable.
    (void)state_.release();
    state_ = std::make_unique<state>();
    owner_ = id;
  }
  return *state_;
}

void worker_threads::end_beyond(std::size_t keep, std::unique_lock<std::mutex>& lock) {
  state& s = *state_;
  if (s.threads.size() <= keep) return;
  std::vector<std::thread> ending(
      std::make_move_iterator(s.threads.begin() + static_cast<std::ptrdiff_t>(keep)),
      std::make_move_iterator(s.threads.end()));
  std::vector<std::unique_ptr<state::slot>> slots(
      std::make_move_iterator(s.slots.begin() + static_cast<std::ptrdiff_t>(keep)),
      std::make_move_iterator(s.slots.end()));
  s.threads.resize(keep);
  s.slots.resize(keep);
  lock.unlock();
  for (auto& to : slots) {
    {
      const std::lock_guard<std::mutex> slot_lock(to->mutex);
      to->end = true;
    }
    to->wake.notify_one();
  }
  for (auto& t : ending) t.join();
  lock.lock();
}

std::size_t worker_threads::start(std::size_t count, std::function<void(std::size_t)> task,
                                  std::size_t keep) {
  state& s = own();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.busy) return 0;
  s.busy = true;
  const std::size_t held = std::max(count, std::min(keep, static_cast<std::size_t>(hardware_threads())));
  end_beyond(held, lock);
  while (s.threads.size() < held) {
    try {
      s.slots.push_back(std::make_unique<state::slot>());
      s.threads.emplace_back([&s, k = s.threads.size()] { serve(s, k); });
    } catch (...) {  // no more threads to be had: those there do the work
      s.slots.resize(s.threads.size());
      break;
    }
  }
  // A thread made now is let start before the task is offered, so that
  // none is still starting (in the C library's or a sanitizer's allocator,
  // say) when the call returns without it and the process forks.
  s.done.wait(lock, [&] { return s.serving == s.threads.size(); });
  if (s.threads.empty()) {
    s.busy = false;
    return 0;
  }
  s.task = std::move(task);
  s.tasks = std::min(count, s.threads.size());
  ++s.round;
  s.claim.store(((s.round & 0xffffffffU) << 32) | state::open_bit, std::memory_order_release);
  const std::uint64_t round = s.round;
  s.next_offer.store(0, std::memory_order_relaxed);
  lock.unlock();
  s.offer_rest(round);
  return s.tasks;
}

bool worker_threads::finish(interrupt_check* interrupt, std::atomic<bool>& stop) {
  state& s = *state_;
  // The caller has no run left to take, so neither has a thread that wakes
  // from here on: it lets the task be, and the call does not wait for it.
  // This machine's idle cores are virtual, and a parked thread may wake
  // milliseconds late.
  s.claim.fetch_and(~state::open_bit, std::memory_order_acq_rel);
  bool interrupted = false;
  const auto ended = [&] { return s.ended(); };
  // Those that took the task are at their last runs and end within a
  // run's time: the caller spins for up to half a millisecond rather than
  // sleep, as a sleeping thread here wakes a quarter of a millisecond or
  // more after it is told.  It yields after the first microseconds, for a
  // machine with more threads than cores.
  const auto spin_end = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
  for (std::size_t spins = 1; !ended(); ++spins) {
    if (spins < (std::size_t{1} << 10)) {
      spin_pause();
    } else if (spins % 16 == 0 && std::chrono::steady_clock::now() >= spin_end) {
      break;
    } else {
      std::this_thread::yield();
    }
  }
  std::unique_lock<std::mutex> lock(s.mutex);
  while (interrupt != nullptr && !s.done.wait_for(lock, std::chrono::milliseconds(2), ended)) {
    // The check may call the host, which must not wait on this lock's holders.
    lock.unlock();
    interrupted = interrupt->requested();
    lock.lock();
    if (interrupted) {
      stop.store(true);
      break;
    }
  }
  s.done.wait(lock, ended);
  s.task = nullptr;
  end_beyond(hardware_threads(), lock);
  s.busy = false;
  return interrupted;
}

void worker_threads::stop() {
  state& s = own();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.busy) end_beyond(0, lock);
}

std::size_t worker_threads::size() {
  state& s = own();
  const std::lock_guard<std::mutex> lock(s.mutex);
  return s.threads.size();
}

void share_range(std::size_t count, std::int32_t threads,
                 const std::function<void(std::size_t, std::size_t)>& part, std::size_t least) {
  const auto parts = static_cast<std::size_t>(share_range_threads(count, threads, least));
  if (parts <= 1) {
    if (count > 0) part(0, count);
    return;
  }
  const auto bounds = [&](std::size_t k) { return count / parts * k + std::min(k, count % parts); };
  // On the call's thread count, so that the pool keeps the threads the
  // call's other parts use.
  share_runs(parts, std::max(threads, 1), nullptr, 1, [&] {
    return [&](std::size_t r, auto&&, std::size_t&) {
      part(bounds(r), bounds(r + 1));
      return true;
    };
  });
}

void worker_threads::serve(state& s, std::size_t k) {
  state::slot* slot = nullptr;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    slot = s.slots[k].get();
    ++s.serving;
    s.done.notify_all();
  }
  state::slot& at = *slot;
  std::uint64_t seen = 0;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(at.mutex);
      at.wake.wait(lock, [&] { return at.end || at.round != seen; });
      if (at.end) break;
      seen = at.round;
    }
    if (!s.take(seen)) continue;  // woken after the caller closed it
    s.offer_rest(seen);
    s.task(k);  // the task stays set until every thread that took it has ended it
    // The last to end a closed task tells the caller, which may be waiting.
    if ((s.claim.fetch_sub(1, std::memory_order_acq_rel) & (state::open_bit | state::count_mask)) == 1) {
      const std::lock_guard<std::mutex> lock(s.mutex);
      s.done.notify_all();
    }
  }
  const std::lock_guard<std::mutex> lock(s.mutex);
  --s.serving;
}

}  // namespace hompoly
