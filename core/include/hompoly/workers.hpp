// The process's worker threads, shared by the routines that split a large
// call among threads, and the number of threads a call may use.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "hompoly/interrupt.hpp"

namespace hompoly {

// The thread count of a call: HOMPOLY_NUM_THREADS when it holds a positive
// integer, else the hardware's (at least 1).
[[nodiscard]] std::int32_t thread_count();

// Calls part(begin, end) over consecutive parts of 0 .. count - 1, on up to
// `threads` threads (the calling one among them), parts of at least 2^18
// elements; a count below that is done by the calling thread alone.  For
// filling large outputs, whose first writes also fault their pages in:
// part must not throw.
void share_range(std::size_t count, std::int32_t threads,
                 const std::function<void(std::size_t, std::size_t)>& part);

// Worker threads started as a call first needs them and parked between
// calls (starting a thread costs tens of microseconds, as much as a small
// call); joined when the program or the module unloads.  One call uses
// them at a time.  A task must not throw.
class worker_threads {
 public:
  worker_threads() = default;
  worker_threads(const worker_threads&) = delete;
  worker_threads& operator=(const worker_threads&) = delete;
  ~worker_threads();

  // The threads of this process.
  static worker_threads& shared();

  // Starts task(k) for k = 0 .. count - 1, each on a thread of its own, and
  // returns how many it started: 0 while another call holds the threads,
  // fewer than count when no more threads can be had.  finish() must
  // follow a non-zero start.
  std::size_t start(std::size_t count, std::function<void(std::size_t)> task);
  // Waits for the started tasks to end and frees the threads for the next
  // call.  While they run, asks `interrupt` (when given) every 2 ms; once
  // it answers yes, sets `stop` for the tasks to see and asks no more.
  // Whether it answered yes.
  bool finish(interrupt_check* interrupt, std::atomic<bool>& stop);

 private:
  void serve(std::size_t k);

  std::mutex mutex_;
  std::condition_variable work_;  // a new task or the end
  std::condition_variable done_;  // a task has ended
  std::vector<std::thread> threads_;
  std::function<void(std::size_t)> task_;
  std::size_t tasks_ = 0;    // how many threads take the current task
  std::size_t running_ = 0;  // how many of them have not ended it
  std::uint64_t round_ = 0;  // which task the threads last took
  bool busy_ = false;
  bool ending_ = false;
};

}  // namespace hompoly
