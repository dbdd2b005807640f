// The exceptions through which the core reports a request it cannot answer.
// Each carries a short mnemonic, which the host layer turns into an error
// identifier, and the message a user reads.
#pragma once

#include <stdexcept>
#include <string>

namespace hompoly {

class error : public std::runtime_error {
 public:
  error(const char* mnemonic, const std::string& message)
      : std::runtime_error(message), mnemonic_(mnemonic) {}
  [[nodiscard]] const char* mnemonic() const noexcept { return mnemonic_; }

 private:
  const char* mnemonic_;
};

// A binomial coefficient C(n, k) asked for with n < k.
class count_error : public error {
 public:
  explicit count_error(const std::string& message) : error("count", message) {}
};

// A result or a size that does not fit the integer type it must be held in.
class overflow_error : public error {
 public:
  explicit overflow_error(const std::string& message) : error("overflow", message) {}
};

// An argument outside the routine's domain (a count below 1, a negative degree).
class argument_error : public error {
 public:
  argument_error(const char* mnemonic, const std::string& message) : error(mnemonic, message) {}
};

}  // namespace hompoly
