// The monomial enumerator on arbitrary sizes, tables and starting chains.
// It fills exactly the slots it owes or refuses a short table with
// badTable; every chain it stores is sorted, of the right degree, and the
// chains come in strictly decreasing lexicographic order, which for a whole
// table is the order of exponent_list and of the ranks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "exporows/exponent_list.hpp"
#include "fuzz_check.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/monomials.hpp"
#include "hompoly/rank.hpp"

namespace {

using vec = std::vector<std::int32_t>;
constexpr std::int64_t max_count = 20000;

// The chain as a dense vector of n entries; checks that its variables
// increase strictly and lie in 0 .. n - 1.
vec dense_checked(const hompoly::power_node& chain, std::int32_t n) {
  vec e(static_cast<std::size_t>(n), 0);
  std::int32_t previous = -1;
  for (const hompoly::power_node* p = &chain; p != nullptr; p = p->next.get()) {
    FUZZ_CHECK(p->variable > previous && p->variable < n);
    e[static_cast<std::size_t>(p->variable)] = p->exponent;
    previous = p->variable;
  }
  return e;
}

std::int64_t sum_of(const vec& e) {
  std::int64_t s = 0;
  for (const auto x : e) s += x;
  return s;
}

// Collects the whole table of (n, d) into a table `delta` slots longer or
// shorter than it needs.
void whole_table(FuzzedDataProvider& in) {
  const auto n = in.ConsumeIntegralInRange<std::int32_t>(-2, 12);
  const auto d = in.ConsumeIntegralInRange<std::int32_t>(-3, 14);
  const auto delta = in.ConsumeIntegralInRange<std::int64_t>(-3, 3);
  std::int64_t needed = 1;  // the root alone unless it has units to move
  if (n >= 2 && d >= 1) {
    needed = hompoly::monomial_count(n, d);
    if (needed > max_count) return;
  }
  const std::int64_t slots = std::max<std::int64_t>(0, needed + delta);
  std::vector<hompoly::monomial> table(static_cast<std::size_t>(slots));
  try {
    hompoly::collect_monomials(n, d, table);
  } catch (const hompoly::argument_error& e) {
    FUZZ_CHECK(slots < needed && std::strcmp(e.mnemonic(), "badTable") == 0);
    return;
  }
  FUZZ_CHECK(slots >= needed);
  for (std::int64_t i = needed; i < slots; ++i) FUZZ_CHECK(!table[static_cast<std::size_t>(i)]);
  if (n < 1 || d < 0) {
    FUZZ_CHECK(table[0] && table[0]->variable == 0 && table[0]->exponent == d && !table[0]->next);
    return;
  }
  const auto rows = static_cast<std::size_t>(needed);
  std::vector<double> list(rows * static_cast<std::size_t>(n));
  hompoly::exponent_list(n, d, list);
  vec previous;
  for (std::size_t i = 0; i < rows; ++i) {
    FUZZ_CHECK(table[i]);
    const vec e = dense_checked(*table[i], n);
    FUZZ_CHECK(sum_of(e) == d);
    for (const hompoly::power_node* p = table[i].get(); p != nullptr; p = p->next.get()) {
      FUZZ_CHECK(p->exponent >= 1 || (d == 0 && i == 0));
    }
    FUZZ_CHECK(i == 0 || previous > e);
    FUZZ_CHECK(hompoly::monomial_rank(e, d) == static_cast<std::int64_t>(i) + 1);
    for (std::size_t j = 0; j < e.size(); ++j) FUZZ_CHECK(list[i + j * rows] == e[j]);
    previous = e;
  }
}

// Enumerates the descendants of an arbitrary sorted chain at variable k
// from slot `start` of a table of arbitrary length.
void from_chain(FuzzedDataProvider& in) {
  const auto n = in.ConsumeIntegralInRange<std::int32_t>(1, 10);
  const auto k = in.ConsumeIntegralInRange<std::int32_t>(0, n - 1);
  // Variables 0 .. k, each present with probability 1/2 (0 always, as a
  // chain's first node), exponents 1 .. 6.
  hompoly::monomial chain = std::make_unique<hompoly::power_node>(0, in.ConsumeIntegralInRange(1, 6));
  hompoly::power_node* tail = chain.get();
  for (std::int32_t v = 1; v <= k; ++v) {
    if (!in.ConsumeBool()) continue;
    tail->next = std::make_unique<hompoly::power_node>(v, in.ConsumeIntegralInRange(1, 6));
    tail = tail->next.get();
  }
  const vec root = dense_checked(*chain, n);
  const std::int32_t c = root[static_cast<std::size_t>(k)];
  // The vectors that keep positions before k and spread c over k .. n - 1,
  // all but the chain itself.
  const std::int64_t owed = k < n - 1 ? hompoly::monomial_count(n - k, c) - 1 : 0;
  if (owed > max_count) return;
  const auto start = in.ConsumeIntegralInRange<std::int64_t>(0, 3);
  const auto slots = std::max<std::int64_t>(0, start + owed + in.ConsumeIntegralInRange<std::int64_t>(-3, 3));
  std::vector<hompoly::monomial> table(static_cast<std::size_t>(slots));
  std::int64_t next = start;
  try {
    hompoly::enumerate_monomials(*chain, n, k, table, next);
  } catch (const hompoly::argument_error& e) {
    FUZZ_CHECK(owed > 0 && start + owed > slots && std::strcmp(e.mnemonic(), "badTable") == 0);
    return;
  }
  FUZZ_CHECK((owed == 0 || start + owed <= slots) && next == start + owed);
  FUZZ_CHECK(dense_checked(*chain, n) == root);  // only read
  vec previous = root;
  for (std::int64_t i = 0; i < slots; ++i) {
    const auto& slot = table[static_cast<std::size_t>(i)];
    if (i < start || i >= next) {
      FUZZ_CHECK(!slot);
      continue;
    }
    FUZZ_CHECK(slot);
    const vec e = dense_checked(*slot, n);
    FUZZ_CHECK(sum_of(e) == sum_of(root));
    for (std::int32_t v = 0; v < k; ++v)
      FUZZ_CHECK(e[static_cast<std::size_t>(v)] == root[static_cast<std::size_t>(v)]);
    for (const hompoly::power_node* p = slot.get(); p != nullptr; p = p->next.get()) {
      FUZZ_CHECK(p->exponent >= 1 || p == slot.get());
    }
    FUZZ_CHECK(previous > e);
    previous = e;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    whole_table(in);
  } else {
    from_chain(in);
  }
  return 0;
}
