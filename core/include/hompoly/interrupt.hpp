// How a long core routine learns that its caller wants it to stop: the
// caller passes an interrupt_check, the routine polls it every few
// milliseconds of work from the calling thread and throws
// interrupted_error once it answers yes, having released what it holds.
#pragma once

#include <string>

#include "hompoly/errors.hpp"

namespace hompoly {

class interrupt_check {
 public:
  virtual ~interrupt_check() = default;
  // Whether the caller asks the routine to stop.  Called only from the
  // thread that called the routine.
  [[nodiscard]] virtual bool requested() = 0;
};

// The check of a caller that never interrupts.
class never_interrupted final : public interrupt_check {
 public:
  [[nodiscard]] bool requested() override { return false; }
};

// A routine stopped at its caller's request.
class interrupted_error : public error {
 public:
  interrupted_error() : error("interrupted", "interrupted") {}
};

}  // namespace hompoly
