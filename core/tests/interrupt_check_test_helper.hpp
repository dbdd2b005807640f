// The threaded Ctrl-C tests' one helper: a check that answers yes from a
// chosen question on, and the expectation every such test states.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "hompoly/interrupt.hpp"

namespace hompoly::testing {

// Answers yes from its `after`-th question on; notes when it first did.
class yes_from final : public interrupt_check {
 public:
  explicit yes_from(int after) : left_(after) {}
  bool requested() override {
    if (--left_ > 0) return false;
    if (!answered_) first_yes_ = std::chrono::steady_clock::now();
    answered_ = true;
    return true;
  }
  [[nodiscard]] bool answered() const { return answered_; }
  [[nodiscard]] std::chrono::steady_clock::time_point first_yes() const { return first_yes_; }

 private:
  int left_;
  bool answered_ = false;
  std::chrono::steady_clock::time_point first_yes_{};
};

// Runs call(check) with a check answering yes from its `after`-th
// question on.  On other threads the work may all be done before the
// calling thread has asked that often, so the call must stop with
// interrupted_error exactly when the check said yes, within `bound` of
// its first yes (every thread sees the stop), and otherwise return with
// every output written, which written() confirms.
template <class Call, class Written>
void expect_stopped_when_asked(int after, Call&& call, Written&& written, const std::string& label,
                               std::chrono::milliseconds bound = std::chrono::milliseconds(500)) {
  yes_from check(after);
  bool stopped = false;
  try {
    call(check);
  } catch (const interrupted_error&) {
    stopped = true;
  }
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_EQ(stopped, check.answered()) << label;
  if (stopped) {
    EXPECT_LT(ended - check.first_yes(), bound) << label;
  } else {
    EXPECT_TRUE(written()) << label;
  }
}

}  // namespace hompoly::testing
