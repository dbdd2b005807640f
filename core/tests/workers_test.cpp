// The worker pool's lifecycle: it shrinks to what a call uses, stops on
// request, and after fork the child has a pool of its own.
#include "hompoly/workers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "interrupt_check_test_helper.hpp"

#if defined(__linux__)
#include <sched.h>
#endif
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace hompoly {
namespace {

// The sum of 0 .. runs - 1 taken by share_runs on `threads` threads, each
// run adding its own index.
std::size_t shared_sum(std::size_t runs, std::size_t threads) {
  std::atomic<std::size_t> sum{0};
  share_runs(runs, threads, nullptr, 1, [&] {
    return [&](std::size_t r, auto&&, std::size_t&) {
      sum.fetch_add(r);
      return true;
    };
  });
  return sum.load();
}

std::size_t hardware() { return std::max<std::size_t>(std::thread::hardware_concurrency(), 1); }

TEST(WorkerThreads, KeepsNoMoreThreadsThanTheLastCallUsed) {
  worker_threads& pool = worker_threads::shared();
  struct Case {
    std::size_t threads;
    std::size_t parked;  // at most, after the call
  };
  const Case cases[] = {{64, 63}, {3, 2}, {1, 2}, {1024, 1023}, {5, 4}, {2, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(shared_sum(5000, c.threads), 5000u * 4999u / 2) << c.threads << " threads";
    EXPECT_LE(pool.size(), std::min(c.parked, hardware())) << "after " << c.threads << " threads";
  }
  pool.stop();
  EXPECT_EQ(pool.size(), 0u);
  EXPECT_EQ(shared_sum(100, 4), 4950u);
  EXPECT_LE(pool.size(), 3u);
}

// A call with fewer runs than threads leaves as many parked as its thread
// count may use, so that the next call of that count starts none.
TEST(WorkerThreads, KeepsTheThreadsOfItsCountWhateverTheRuns) {
  worker_threads& pool = worker_threads::shared();
  pool.stop();
  const std::size_t threads = std::min<std::size_t>(6, hardware());
  EXPECT_EQ(shared_sum(2, threads), 1u);
  EXPECT_EQ(pool.size(), threads - 1);
  EXPECT_LT(extra_thread_bytes(threads), 64.0 * 1024);
  EXPECT_EQ(shared_sum(2, 2), 1u);
  EXPECT_EQ(pool.size(), 1u);
}

// Tasks offered in quick succession, to varying numbers of threads, with
// the pool now and then stopped: each thread takes a task at most once,
// and none runs one after its call has finished (a thread woken late,
// once the caller has closed the task, leaves it).  Under ThreadSanitizer
// this also checks the taking and ending without a lock.
TEST(WorkerThreads, NoTaskIsTakenTwiceOrAfterItsCallFinished) {
  worker_threads& pool = worker_threads::shared();
  std::atomic<std::uint64_t> current{0};
  std::atomic<std::size_t> late{0};
  std::vector<std::atomic<std::uint64_t>> taken(8);
  for (std::uint64_t round = 1; round <= 3000; ++round) {
    const std::size_t count = 1 + round % 7;
    current.store(round);
    const std::size_t offered = pool.start(count, [&, round](std::size_t k) {
      if (current.load() != round) late.fetch_add(1);
      if (taken[k].exchange(round) == round) late.fetch_add(1);
    });
    ASSERT_GE(offered, 1u);
    ASSERT_LE(offered, count);
    if (round % 3 == 0) std::this_thread::yield();  // let some threads take it first
    std::atomic<bool> stop{false};
    pool.finish(nullptr, stop);
    current.store(0);
    if (round % 500 == 0) pool.stop();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // for any thread still waking
  EXPECT_EQ(late.load(), 0u);
}

#if defined(__linux__)
// A thread waiting for its wave on a busy core, where each yield may last
// a whole time slice, still asks the host every few milliseconds: the
// calling thread takes run 2, which waits for run 1, which a worker holds
// until it is stopped, while two threads spin on the caller's core.
TEST(WorkerThreads, CallerWaitingForItsWaveOnABusyCoreStillAsks) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  std::atomic<bool> done{false};
  std::vector<std::thread> spinners;
  for (int k = 0; k < 2; ++k) {
    spinners.emplace_back([&] {
      sched_setaffinity(0, sizeof one, &one);
      while (!done.load(std::memory_order_relaxed)) {
      }
    });
  }
  std::atomic<bool> held{false};
  const auto caller = std::this_thread::get_id();
  testing::yes_from check(2);  // no as it starts waiting, yes from the next question on
  std::chrono::steady_clock::time_point waiting{};
  bool stopped = false;
  try {
    share_runs(
        3, 2, &check, 1,
        [&] {
          return [&](std::size_t r, auto&& halt, std::size_t&) {
            if (std::this_thread::get_id() == caller) {  // run 0: until the worker holds run 1
              for (int k = 0; k < 2000 && !held.load(); ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
              waiting = std::chrono::steady_clock::now();
              return true;
            }
            held.store(true);
            for (int k = 0; k < 20000 && !halt(r); ++k)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
          };
        },
        [](std::size_t r) { return r == 2 ? std::size_t{2} : std::size_t{0}; });
  } catch (const interrupted_error&) {
    stopped = true;
  }
  const auto ended = std::chrono::steady_clock::now();
  done.store(true);
  for (auto& t : spinners) t.join();
  sched_setaffinity(0, sizeof before, &before);
  ASSERT_TRUE(held.load() && stopped && check.answered());
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - waiting).count(), 100);
}
#endif

#if !defined(_WIN32)
// Runs child() in a child of fork made after a threaded call and returns
// its wait status; the child is killed after 20 s, so a hang shows as
// SIGKILL rather than stopping the test run.
template <class Child>
int status_of_forked(Child&& child) {
  EXPECT_EQ(shared_sum(1000, 4), 499500u);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    std::exit(child());  // static destructors, the pool's among them, run
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

TEST(WorkerThreads, ForkedChildExitsWithoutJoiningItsParentsThreads) {
  const int status = status_of_forked([] { return 0; });
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WorkerThreads, ForkedChildRebuildsThePoolAndUsesIt) {
  const int status = status_of_forked([] {
    worker_threads& pool = worker_threads::shared();
    if (pool.size() != 0) return 2;
    for (const std::size_t threads : {4, 2, 8}) {
      if (shared_sum(10000, threads) != 10000u * 9999u / 2) return 3;
    }
    return pool.size() > 0 ? 0 : 4;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(shared_sum(1000, 4), 499500u);  // the parent's pool still serves
}
#endif

}  // namespace
}  // namespace hompoly
