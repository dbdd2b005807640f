// The memory a call may use, one policy for every face: what the system,
// the address-space limit and the process's memory cgroups leave, against
// what the call needs at its peak.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace hompoly {

// What a call needs at its peak: its results, which the host may hold
// several times at once while taking them over, and the working memory
// the call allocates for itself (its threads' memory included).
struct call_memory {
  double output_bytes = 0;
  double working_bytes = 0;
};

// The bytes this process can still take: the least of what the system
// reports available (MemAvailable), the address-space limit (ulimit -v)
// less what the process already maps, and, for its memory cgroup and each
// one above it (v1 or v2), the limit less the usage, inactive file cache
// not counted as usage (the kernel reclaims it before it kills).  Infinity
// when nothing is known.
[[nodiscard]] double available_memory_bytes();

// Returns `threads`, or as many fewer (at least 1) as it takes for the
// call to fit: need(t) is the call's memory on t threads, its results held
// `host_copies` times.  tooLarge, saying what the call needs and what is
// available, when it does not fit on one thread.  need(t) must not grow
// as t falls.  Calls whose peak is small are let through without asking
// the system, which costs more than such a call.
[[nodiscard]] std::int32_t threads_that_fit(std::int32_t threads, double host_copies,
                                            const std::function<call_memory(std::int32_t)>& need);

// tooLarge unless the single-threaded call `need` fits, as threads_that_fit
// decides.
void check_memory(const call_memory& need, double host_copies);

// A vector of working memory whose block is kept from one call to the
// next, a few blocks of each kind: a buffer of a megabyte or so that each
// of a call's threads takes fresh from the allocator comes back as new
// pages in every call, faulted in by every thread at once under the
// process's page-table lock.  The blocks are taken and given back without
// a lock, so that a fork never inherits one held; at most `kept` of them,
// each of at most `most_bytes`, stay between calls, freed with the module.
// With `left_filled`, every holder of the kind gives its block back with
// each element equal to the value it was filled with, so that the next
// fill writes only the elements the block did not hold.
template <class T, bool left_filled = false>
class kept_vector {
 public:
  kept_vector() = default;
  // `size` copies of `value`.
  kept_vector(std::size_t size, const T& value) { assign(size, value); }
  kept_vector(const kept_vector&) = delete;
  kept_vector& operator=(const kept_vector&) = delete;
  ~kept_vector() {
    if (!held_ || held_->capacity() == 0 || held_->capacity() * sizeof(T) > most_bytes) return;
    for (auto& slot : shelf().slots) {
      std::vector<T>* none = nullptr;
      if (slot.compare_exchange_strong(none, held_.get(), std::memory_order_release)) {
        (void)held_.release();
        return;
      }
    }
  }

  // Makes it `size` copies of `value`, in a kept block where one is free.
  void assign(std::size_t size, const T& value) {
    if (!held_ && size > 0) {
      for (auto& slot : shelf().slots) {
        if (slot.load(std::memory_order_relaxed) == nullptr) continue;
        held_.reset(slot.exchange(nullptr, std::memory_order_acquire));
        if (held_) break;
      }
    }
    if (!held_) held_ = std::make_unique<std::vector<T>>();
    if constexpr (left_filled) {
      held_->resize(size, value);
    } else {
      held_->assign(size, value);
    }
  }

  T& operator[](std::size_t k) { return (*held_)[k]; }
  const T& operator[](std::size_t k) const { return (*held_)[k]; }
  T* data() { return held_ ? held_->data() : nullptr; }
  [[nodiscard]] std::size_t size() const { return held_ ? held_->size() : 0; }
  [[nodiscard]] bool empty() const { return size() == 0; }

 private:
  static constexpr std::size_t kept = 16;
  static constexpr std::size_t most_bytes = std::size_t{2} << 20;
  struct kept_blocks {
    std::array<std::atomic<std::vector<T>*>, kept> slots{};
    kept_blocks() = default;
    kept_blocks(const kept_blocks&) = delete;
    kept_blocks& operator=(const kept_blocks&) = delete;
    ~kept_blocks() {
      for (auto& slot : slots) delete slot.exchange(nullptr);
    }
  };
  static kept_blocks& shelf() {
    static kept_blocks blocks;
    return blocks;
  }

  std::unique_ptr<std::vector<T>> held_;
};

}  // namespace hompoly
