// Sparse monomials and the monomial enumerator.  A monomial is a chain of
// power_node records, one per occurring variable, with strictly increasing
// `variable`; the enumerator lists every monomial of one degree, each as a
// chain of its own, in degree-lexicographic order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hompoly/span.hpp"

namespace hompoly {

struct power_node {
  std::int32_t variable = 0;  // 0-based index of the variable
  std::int32_t exponent = 0;
  std::unique_ptr<power_node> next;

  power_node(std::int32_t v, std::int32_t e) : variable(v), exponent(e) {}
  power_node(const power_node&) = delete;
  power_node& operator=(const power_node&) = delete;
  // Releases the rest of the chain node by node, without recursion.
  ~power_node();
};

// A sparse monomial: the owner of the first node of its chain.
using monomial = std::unique_ptr<power_node>;

// Stores every monomial that descends from `chain` at variable k into
// table[next_slot], table[next_slot + 1], ..., advancing next_slot: for
// m = c - 1 down to 0 (c the exponent of variable k), the chain with c - m
// units moved from variable k to k + 1, each followed by its own
// descendants at k + 1 (a pre-order walk).  `chain` is only read; it must
// hold no variable above k.  argument_error if the table is too short.
void enumerate_monomials(const power_node& chain, std::int32_t n, std::int32_t k, span<monomial> table,
                         std::int64_t& next_slot);

// Fills a table of exactly monomial_count(n, d) entries: entry i - 1 holds
// the monomial of rank i.  Entry 0 is the root (variable 0, exponent d),
// also for d = 0.
void collect_monomials(std::int32_t n, std::int32_t d, span<monomial> table);

}  // namespace hompoly
