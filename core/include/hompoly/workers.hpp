// The process's worker threads, shared by the routines that split a large
// call among threads, and the number of threads a call may use.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "hompoly/interrupt.hpp"
#include "hompoly/portable.hpp"

namespace hompoly {

// The thread count of a call: HOMPOLY_NUM_THREADS when it holds a positive
// integer, else the hardware's (at least 1).
[[nodiscard]] std::int32_t thread_count();

// What the threads of a call beyond the calling one (threads >= 1) add to
// its memory: for each the record of a failure, and for each that the pool
// of worker_threads does not hold yet its stack and the malloc arena the C
// library reserves for a thread that allocates (64 MB of address space
// with glibc).  The arenas are counted rather than capped with mallopt:
// their number is the host's setting for all its threads.  The threads the
// pool holds have theirs already, which the system counts as the
// process's: counted again, every call on more than one thread asked the
// system how much memory is left, for 130-500 microseconds, a fifth of a
// call on 10^6 entries.
[[nodiscard]] double extra_thread_bytes(std::size_t threads);

// Calls part(begin, end) over consecutive parts of 0 .. count - 1, on up to
// `threads` threads (the calling one among them), parts of at least
// `least` elements (2^18 unless given); a count below that is done by the
// calling thread alone.  For filling large outputs, whose first writes
// also fault their pages in: part must not throw.
void share_range(std::size_t count, std::int32_t threads,
                 const std::function<void(std::size_t, std::size_t)>& part,
                 std::size_t least = std::size_t{1} << 18);

// How many threads share_range(count, threads, part, least) uses: one per
// `least` elements, at most `threads`, at least 1.
[[nodiscard]] inline std::int32_t share_range_threads(std::size_t count, std::int32_t threads,
                                                      std::size_t least = std::size_t{1} << 18) {
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                                  count / std::max<std::size_t>(least, 1));
  return static_cast<std::int32_t>(std::max<std::size_t>(parts, 1));
}

// Worker threads started as a call first needs them and parked between
// calls.  The project keeps a pool of its own rather than OpenMP or
// std::async: MATLAB ships its own OpenMP runtime, with which a module's
// would clash; starting a thread costs tens of microseconds, as much as a
// small call; and only the calling thread may ask the host whether Ctrl-C
// was pressed, so the routines need a scheduler that leaves that thread
// free to poll.  One call uses them at a time.  A task must not throw.
//
// The pool holds as many threads as the current call may use, one fewer
// than its thread count (the calling thread is one): those beyond end as
// it starts, those missing are made, also where the call has fewer runs
// than threads, and those beyond the hardware's count end as it finishes.
// So parked threads never hold more stacks than one ordinary call needs,
// and calls of one thread count, whatever their runs, neither end nor make
// threads in turn (nor count, each, the memory of threads to be made).
// In a child made by fork, which has none of its parent's threads, the
// pool starts out empty and forgets the parent's; it never joins a thread
// it does not have.  A module stops the pool with stop() before it unloads
// (its exit handler): on Windows the destructor runs under the loader
// lock, which an ending thread needs, so it never joins.
class worker_threads {
 public:
  worker_threads();
  worker_threads(const worker_threads&) = delete;
  worker_threads& operator=(const worker_threads&) = delete;
  ~worker_threads();

  // The threads of this process.
  static worker_threads& shared();

  // Offers task(k) for k = 0 .. count - 1, each to a thread of its own, and
  // returns how many it offered: 0 while another call holds the threads,
  // fewer than count when no more threads can be had.  The pool keeps
  // `keep` threads (at most the hardware's count) or count, whichever is
  // more.  finish() must follow a non-zero start.  A thread that wakes
  // only once finish() has begun leaves its task untaken, so the tasks must
  // share work that the calling thread would otherwise do (share_runs: runs
  // taken in turn).
  std::size_t start(std::size_t count, std::function<void(std::size_t)> task, std::size_t keep = 0);
  // Waits for the tasks taken to end and frees the threads for the next
  // call.  While they run, asks `interrupt` (when given) every 2 ms; once
  // it answers yes, sets `stop` for the tasks to see and asks no more.
  // Whether it answered yes.
  bool finish(interrupt_check* interrupt, std::atomic<bool>& stop);
  // Ends every parked thread and waits for it; a later call starts new
  // ones.  Not during a call (it then ends nothing).
  void stop();
  // How many threads the pool holds.
  [[nodiscard]] std::size_t size();

 private:
  struct state;
  // This process's state: a new one, the parent's forgotten, after fork.
  state& own();
  // Ends the threads from `keep` on; called with `lock` held, which it
  // releases while they end and takes again.
  void end_beyond(std::size_t keep, std::unique_lock<std::mutex>& lock);
  static void serve(state& s, std::size_t k);

  std::unique_ptr<state> state_;
  long owner_ = 0;  // the process the state belongs to
};

// Handles runs 0 .. runs - 1 on `threads` threads, the calling one and
// threads - 1 of worker_threads, which take the runs in turn.  make()
// gives each thread its worker: worker(r, halt, at) handles run r, asking
// halt(position) before each step, and returns false once it answered yes;
// when it throws, it has set `at` to the position at fault.  A step after
// a known fault is not taken, but the steps before it still are, in
// whatever runs they lie (a thread whose run stopped there goes on to the
// next run), so that of the faults found the first in position order is
// the first of all and is the one thrown, as one thread would throw it.
// Only the calling thread polls `interrupt`, at every `polled`-th step of
// its own and every 2 ms once it has no run left; once it answers yes
// every thread stops, and interrupted_error is thrown after all have
// ended.
//
// Runs may come in waves: run r starts only once after(r) runs have ended,
// after(r) never falling as r rises and below r.  Since the runs are taken
// in order, the first after(r) runs are then the ones that ended.  A thread
// waiting for its wave asks halt as it waits, and stops waiting once a
// fault is known, so with waves the positions must rise with the runs.
template <class Make, class After>
void share_runs(std::size_t runs, std::int32_t threads, interrupt_check* interrupt, std::size_t polled,
                Make&& make, After&& after) {
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  std::atomic<std::size_t> next_run{0};
  std::atomic<std::size_t> ended{0};              // runs handled or at fault
  std::atomic<bool> stop{false};                  // the caller was interrupted
  std::atomic<std::size_t> fault_position{none};  // the first position known to be at fault
  std::mutex mutex;
  std::exception_ptr fault;  // its failure
  auto record = [&](std::size_t position) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (position < fault_position.load()) {
      fault_position.store(position);
      fault = std::current_exception();
    }
  };
  // Whether run r may start, waiting for its wave; false when halt()
  // answered yes or a fault is known.  It spins briefly, then yields: on
  // a busy machine a thread spinning for long keeps the one it waits for
  // from running.  A yield there can last a whole time slice, so from
  // then on it asks by the clock, once a millisecond.
  auto wait_for = [&](std::size_t r, auto&& halt) {
    using clock = std::chrono::steady_clock;
    const std::size_t needed = after(r);
    clock::time_point asked{};
    for (std::size_t spins = 1; ended.load(std::memory_order_acquire) < needed; ++spins) {
      if (spins < (std::size_t{1} << 10)) {
        spin_pause();
        continue;
      }
      const clock::time_point now = clock::now();
      if (now - asked >= std::chrono::milliseconds(1)) {
        if (fault_position.load(std::memory_order_relaxed) != none || halt()) return false;
        asked = now;
      }
      std::this_thread::yield();
    }
    return true;
  };
  // Takes runs until none is left or halt() answers yes; a run whose next
  // step lies after a known fault ends there, and the thread takes the next.
  auto work = [&](auto& worker, auto&& halt) {
    bool stopped = false;  // halt() answered yes
    auto halt_at = [&](std::size_t position) {
      if (position > fault_position.load(std::memory_order_relaxed)) return true;
      stopped = halt();
      return stopped;
    };
    while (true) {
      const std::size_t r = next_run.fetch_add(1, std::memory_order_relaxed);
      if (r >= runs || !wait_for(r, halt)) return;
      std::size_t at = 0;
      try {
        if (!worker(r, halt_at, at) && stopped) return;
      } catch (...) {
        record(at);
      }
      ended.fetch_add(1, std::memory_order_release);
    }
  };

  auto own = make();
  std::size_t started = 0;
  worker_threads* pool = nullptr;
  if (threads > 1 && runs > 1) {
    pool = &worker_threads::shared();
    const auto others = static_cast<std::size_t>(threads) - 1;
    started = pool->start(
        std::min(others, runs - 1),
        [&](std::size_t) {
          try {
            auto worker = make();
            work(worker, [&] { return stop.load(std::memory_order_relaxed); });
          } catch (...) {  // no worker to be had: the call fails, and the threads stop
            record(0);
          }
        },
        others);
  }
  bool interrupted = false;
  std::size_t polls = 0;
  work(own, [&] {
    if (!interrupted) interrupted = polls++ % polled == 0 && interrupt != nullptr && interrupt->requested();
    return interrupted;
  });
  if (interrupted) stop.store(true);
  if (started > 0 && pool->finish(interrupted ? nullptr : interrupt, stop)) interrupted = true;
  // A call whose runs the other threads took before it could poll still
  // answers a request made during it.
  if (!interrupted && polls == 0 && interrupt != nullptr) interrupted = interrupt->requested();
  if (interrupted) throw interrupted_error();
  if (fault) std::rethrow_exception(fault);
}

// The same without waves: every run may start at once.
template <class Make>
void share_runs(std::size_t runs, std::int32_t threads, interrupt_check* interrupt, std::size_t polled,
                Make&& make) {
  share_runs(runs, threads, interrupt, polled, std::forward<Make>(make),
             [](std::size_t) { return std::size_t{0}; });
}

}  // namespace hompoly
