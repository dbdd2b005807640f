// The memory policy: how many threads a call takes, and when it is refused.
#include "hompoly/memory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>

#include "hompoly/errors.hpp"
#include "hompoly/workers.hpp"

namespace hompoly {
namespace {

TEST(Memory, SomethingIsAvailable) {
  const double available = available_memory_bytes();
  EXPECT_GT(available, 0.0);
}

TEST(Memory, ThreadsThatFit) {
  const double available = available_memory_bytes();
  ASSERT_TRUE(std::isfinite(available));
  // A small call is let through on every thread it asks for.
  EXPECT_EQ(threads_that_fit(64, 2.0, [](std::int32_t) { return call_memory{1e6, 1e6}; }), 64);
  EXPECT_EQ(threads_that_fit(0, 1.0, [](std::int32_t) { return call_memory{}; }), 1);
  // A quarter of what is available per thread: three fit with the margin,
  // four do not; results held twice count twice.
  const double quarter = available / 4;
  EXPECT_EQ(threads_that_fit(16, 1.0, [&](std::int32_t t) { return call_memory{0, t * quarter}; }), 3);
  EXPECT_EQ(threads_that_fit(16, 2.0,
                             [&](std::int32_t t) {
                               return call_memory{quarter, (t - 1) * quarter};
                             }),
            2);
  EXPECT_EQ(threads_that_fit(2, 1.0, [&](std::int32_t t) { return call_memory{0, t * quarter}; }), 2);
  // Results that fit once but not twice.
  EXPECT_NO_THROW(check_memory({available * 0.6, 0}, 1.0));
  try {
    check_memory({available * 0.6, 0}, 2.0);
    ADD_FAILURE() << "not refused";
  } catch (const error& e) {
    EXPECT_STREQ(e.mnemonic(), "tooLarge");
    EXPECT_NE(std::string(e.what()).find("which the host holds twice"), std::string::npos) << e.what();
  }
  // Too large on one thread: refused, however many were asked for.
  EXPECT_THROW((void)threads_that_fit(8, 1.0,
                                      [&](std::int32_t) {
                                        return call_memory{available, 0};
                                      }),
               error);
}

// The threads' memory grows with each thread beyond the calling one and
// covers at least a stack for each the pool must start; those it holds
// already add only their record of a failure.
TEST(Memory, ExtraThreadBytes) {
  worker_threads& pool = worker_threads::shared();
  pool.stop();
  EXPECT_EQ(extra_thread_bytes(1), 0.0);
  const double one = extra_thread_bytes(2);
  EXPECT_GE(one, 64.0 * 1024);
  EXPECT_DOUBLE_EQ(extra_thread_bytes(5), 4 * one);
  std::atomic<bool> stop{false};
  ASSERT_EQ(pool.start(3, [](std::size_t) {}), 3U);
  (void)pool.finish(nullptr, stop);
  ASSERT_EQ(pool.size(), 3U);
  EXPECT_LT(extra_thread_bytes(4), 64.0 * 1024);
  EXPECT_DOUBLE_EQ(extra_thread_bytes(6) - extra_thread_bytes(4), 2 * one);
  pool.stop();
  EXPECT_DOUBLE_EQ(extra_thread_bytes(4), 3 * one);
}

// A kept vector's block serves the next one of its kind, filled afresh.
TEST(Memory, KeptVectorsReuseTheirBlocks) {
  struct item {
    double x;
  };
  const double* first = nullptr;
  {
    kept_vector<item> v(1000, item{1.0});
    first = &v[0].x;
    v[999].x = 5.0;
  }
  {
    kept_vector<item> v(1000, item{2.0});
    EXPECT_EQ(&v[0].x, first);
    for (std::size_t k = 0; k < v.size(); ++k) ASSERT_EQ(v[k].x, 2.0) << k;
    // Alive beside it, another takes a block of its own.
    kept_vector<item> w(10, item{3.0});
    EXPECT_NE(&w[0].x, first);
    EXPECT_EQ(w.size(), 10u);
  }
  kept_vector<item> none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.data(), nullptr);
}

}  // namespace
}  // namespace hompoly
