// The memory a call may use: what the system, the address-space limit and
// the memory cgroups leave this process.
#include "hompoly/memory.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "hompoly/errors.hpp"

#if defined(_WIN32)
// Without these the SDK defines min and max as macros, which break
// std::numeric_limits<...>::max() (MinGW's runtime defines NOMINMAX
// itself; Visual C++'s does not).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace hompoly {
namespace {

constexpr double unknown = std::numeric_limits<double>::infinity();

#if defined(__linux__)
// The number after `key` on the first line of `path` that starts with it;
// -1 when there is none.  With an empty key, the file's first number, and
// -1 when it starts with anything else ("max").
double number_in(const char* path, const char* key) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1.0;
  char line[512];
  double value = -1.0;
  const std::size_t length = std::strlen(key);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, key, length) == 0) {
      char* end = nullptr;
      const double read = std::strtod(line + length, &end);
      if (end != line + length) value = read;
      break;
    }
  }
  std::fclose(file);
  return value;
}

// The n-th field (0-based) of a line's space-separated fields.
std::string field(const std::string& line, std::size_t n) {
  std::size_t begin = 0;
  for (std::size_t k = 0; k < n && begin != std::string::npos; ++k) {
    begin = line.find(' ', begin);
    if (begin != std::string::npos) ++begin;
  }
  if (begin == std::string::npos) return {};
  return line.substr(begin, line.find(' ', begin) - begin);
}

// The lines of a small text file, each without its newline.
template <class Line>
void for_each_line(const char* path, Line&& line) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return;
  char buffer[4096];
  std::string text;
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    text += buffer;
    if (text.back() != '\n') continue;
    text.pop_back();
    line(text);
    text.clear();
  }
  std::fclose(file);
}

// What the cgroup in directory `dir` (v2 when `v2`, else v1) and every
// one above it up to `top` leave: the least of limit less usage, the
// inactive file cache not counted.  A level without a limit leaves
// `unknown`.
double cgroup_room(std::string dir, const std::string& top, bool v2) {
  double room = unknown;
  while (true) {
    const double limit = number_in((dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes")).c_str(), "");
    // Version 1 writes "no limit" as the largest page count it holds.
    if (limit >= 0 && limit < 0x1p62) {
      const double usage = number_in((dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes")).c_str(), "");
      const double inactive =
          number_in((dir + "/memory.stat").c_str(), v2 ? "inactive_file " : "total_inactive_file ");
      if (usage >= 0)
        room = std::min(room, std::max(limit - std::max(usage - std::max(inactive, 0.0), 0.0), 0.0));
    }
    if (dir.size() <= top.size()) return room;
    dir.resize(std::max(dir.rfind('/'), top.size()));
  }
}

// A memory cgroup to read: its directory, the top of its hierarchy's
// mount, and whether it is of version 2.
struct cgroup_place {
  std::string dir;
  std::string top;
  bool v2 = false;
};

// The memory cgroups of the process whose /proc/self/cgroup reads
// `membership`: each one's directory is its path there below the root of
// the hierarchy's mount (/proc/self/mountinfo), which inside a container
// may itself be a cgroup.
std::vector<cgroup_place> find_cgroups(const std::string& membership) {
  std::string v1_path;
  std::string v2_path;
  bool v2_seen = false;
  for (std::size_t at = 0; at < membership.size();) {
    const std::size_t next = membership.find('\n', at);
    const std::string line = membership.substr(at, next - at);
    at = next == std::string::npos ? membership.size() : next + 1;
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    if (line.compare(0, first, "0") == 0 && second == first + 1) {
      v2_path = path;
      v2_seen = true;
    } else if (controllers.find(",memory,") != std::string::npos) {
      v1_path = path;
    }
  }
  std::vector<cgroup_place> places;
  for_each_line("/proc/self/mountinfo", [&](const std::string& line) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) return;
    const std::string type = field(line.substr(dash + 3), 0);
    const bool v2 = type == "cgroup2";
    if (v2 ? !v2_seen : (type != "cgroup" || v1_path.empty())) return;
    if (!v2 && ("," + field(line.substr(dash + 3), 2) + ",").find(",memory,") == std::string::npos) return;
    const std::string root = field(line, 3);
    const std::string point = field(line, 4);
    std::string path = v2 ? v2_path : v1_path;
    if (root != "/") {
      const bool below =
          path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
      path = below ? path.substr(root.size()) : std::string();
    }
    if (path == "/") path.clear();
    places.push_back(cgroup_place{point + path, point, v2});
  });
  return places;
}

// Where the process's memory cgroups lie, for the /proc/self/cgroup that
// `membership` holds.  A thread that finds it taken by another (or, after
// fork, by a thread the child does not have) looks them up itself.
// Empty at first, as is the membership of a process whose file cannot be
// read, for which find_cgroups finds none either.
struct cgroup_cache {
  std::atomic_flag taken = ATOMIC_FLAG_INIT;
  std::string membership;
  std::vector<cgroup_place> places;
};
cgroup_cache known_cgroups;

// What the process's memory cgroups leave it; `unknown` when it is in
// none with a limit.  Where they lie is looked up again only when
// /proc/self/cgroup changes: reading the mounts took half of the 130
// microseconds the whole question took.
double cgroups_room() {
  std::string membership;
  for_each_line("/proc/self/cgroup", [&](const std::string& line) {
    membership += line;
    membership += '\n';
  });
  std::vector<cgroup_place> places;
  if (!known_cgroups.taken.test_and_set(std::memory_order_acquire)) {
    struct release {
      ~release() { known_cgroups.taken.clear(std::memory_order_release); }
    } held;
    if (known_cgroups.membership != membership) {
      // Made whole before either is replaced, so that a failed allocation
      // leaves the two matching.
      std::vector<cgroup_place> found = find_cgroups(membership);
      std::string read = membership;
      known_cgroups.places.swap(found);
      known_cgroups.membership.swap(read);
    }
    places = known_cgroups.places;
  } else {
    places = find_cgroups(membership);
  }
  double room = unknown;
  for (const cgroup_place& place : places) room = std::min(room, cgroup_room(place.dir, place.top, place.v2));
  return room;
}
#endif

// Beyond the call's peak: a sixteenth for sizes that are estimates, and
// room for the host's own allocations around the call.
bool fits(const call_memory& need, double host_copies, double available) {
  const double peak = host_copies * need.output_bytes + need.working_bytes;
  return peak + peak / 16 + 64.0 * 1048576.0 <= available;
}

// Asking the system costs more than a small call itself; an allocation
// this small that still fails is reported as outOfMemory.
bool small(const call_memory& need, double host_copies) {
  return host_copies * need.output_bytes + need.working_bytes <= 16.0 * 1048576.0;
}

[[noreturn]] void refuse(const call_memory& need, double host_copies, double available) {
  const double peak = host_copies * need.output_bytes + need.working_bytes;
  const char* held = host_copies > 1 ? "twice" : "once";
  char text[320];
  std::snprintf(text, sizeof text,
                "the call would need %.3g GB at its peak (%.3g GB of results, which the host holds %s while "
                "taking them over, and %.3g GB of working memory); %.3g GB are available",
                peak / 1e9, need.output_bytes / 1e9, held, need.working_bytes / 1e9, available / 1e9);
  throw error("tooLarge", text);
}

}  // namespace

double available_memory_bytes() {
  double available = unknown;
#if defined(_WIN32)
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (GlobalMemoryStatusEx(&status) != 0) {
    available = static_cast<double>(std::min(status.ullAvailPhys, status.ullAvailVirtual));
  }
#elif defined(__linux__)
  const double free_kb = number_in("/proc/meminfo", "MemAvailable:");
  if (free_kb >= 0) available = 1024.0 * free_kb;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const double used_kb = number_in("/proc/self/status", "VmSize:");
    const double left = static_cast<double>(limit.rlim_cur) - 1024.0 * std::max(used_kb, 0.0);
    available = std::min(available, std::max(left, 0.0));
  }
  available = std::min(available, cgroups_room());
#else
  // Elsewhere only the size of physical memory is known: half of it.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) available = static_cast<double>(pages) * static_cast<double>(page) / 2;
#endif
  return available;
}

std::int32_t threads_that_fit(std::int32_t threads, double host_copies,
                              const std::function<call_memory(std::int32_t)>& need) {
  threads = std::max(threads, 1);
  const call_memory most = need(threads);
  if (small(most, host_copies)) return threads;
  const double available = available_memory_bytes();
  if (fits(most, host_copies, available)) return threads;
  const call_memory least = need(1);
  if (!fits(least, host_copies, available)) refuse(least, host_copies, available);
  // The most threads that fit lie in [low, high).
  std::int32_t low = 1;
  std::int32_t high = threads;
  while (high - low > 1) {
    const std::int32_t mid = low + (high - low) / 2;
    if (fits(need(mid), host_copies, available)) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

void check_memory(const call_memory& need, double host_copies) {
  (void)threads_that_fit(1, host_copies, [&](std::int32_t) { return need; });
}

}  // namespace hompoly
