// The memory a call may use, one policy for every face: what the system,
// the address-space limit and the process's memory cgroups leave, against
// what the call needs at its peak.
#pragma once

#include <cstdint>
#include <functional>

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

}  // namespace hompoly
