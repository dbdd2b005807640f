// The monomial enumerator: a depth-first walk from x1^d that moves one
// more unit from variable k to k + 1 at every step.
#include "hompoly/monomials.hpp"

#include <algorithm>
#include <vector>

#include "hompoly/errors.hpp"

namespace hompoly {

power_node::~power_node() {
  std::unique_ptr<power_node> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

namespace {

// A new chain with the same (variable, exponent) pairs in the same order.
monomial copy_monomial(const power_node& chain) {
  auto first = std::make_unique<power_node>(chain.variable, chain.exponent);
  power_node* tail = first.get();
  for (const power_node* p = chain.next.get(); p != nullptr; p = p->next.get()) {
    tail->next = std::make_unique<power_node>(p->variable, p->exponent);
    tail = tail->next.get();
  }
  return first;
}

// The node of `variable` in the chain, inserted at its sorted place with
// exponent 0 when the chain has none; the first node's variable is not
// above `variable`.
power_node& node_for_var(power_node& chain, std::int32_t variable) {
  power_node* passed = &chain;
  while (passed->next && passed->next->variable <= variable) passed = passed->next.get();
  if (passed->variable == variable) return *passed;
  auto inserted = std::make_unique<power_node>(variable, 0);
  inserted->next = std::move(passed->next);
  passed->next = std::move(inserted);
  return *passed->next;
}

// The last node whose variable is not above k.
const power_node& last_up_to(const power_node& chain, std::int32_t k) {
  const power_node* p = &chain;
  while (p->next && p->next->variable <= k) p = p->next.get();
  return *p;
}

// The chain with c - m units of variable k moved to variable k + 1, where
// variable k is the chain's last node and holds c.
monomial moved(const power_node& chain, std::int32_t k, std::int32_t m, std::int32_t c) {
  monomial child = copy_monomial(chain);
  // Find the node of k and its predecessor; k is the last variable.
  power_node* before = nullptr;
  power_node* at = child.get();
  while (at->next) {
    before = at;
    at = at->next.get();
  }
  at->exponent = m;
  if (m == 0) {
    if (before == nullptr) return std::make_unique<power_node>(k + 1, c - m);
    before->next.reset();
  }
  node_for_var(*child, k + 1).exponent += c - m;
  return child;
}

}  // namespace

// The walk keeps its own stack, so that its depth (up to n) costs heap,
// not the call stack.
void enumerate_monomials(const power_node& chain, std::int32_t n, std::int32_t k, span<monomial> table,
                         std::int64_t& next_slot) {
  struct frame {
    const power_node* chain;
    std::int32_t k;
    std::int32_t c;
    std::int32_t m;  // the next m to store; done below 0
  };
  std::vector<frame> stack;
  auto push = [&](const power_node* from, std::int32_t at) {
    if (at >= n - 1) return;
    const power_node& last = last_up_to(*from, at);
    const std::int32_t c = last.variable == at ? last.exponent : 0;
    if (c > 0) stack.push_back({from, at, c, c - 1});
  };
  push(&chain, k);
  while (!stack.empty()) {
    frame& f = stack.back();
    if (f.m < 0) {
      stack.pop_back();
      continue;
    }
    const std::int32_t m = f.m--;
    if (next_slot < 0 || next_slot >= static_cast<std::int64_t>(table.size())) {
      throw argument_error("badTable", "the monomial table is too short");
    }
    monomial& slot = table[static_cast<std::size_t>(next_slot++)];
    slot = moved(*f.chain, f.k, m, f.c);
    push(slot.get(), f.k + 1);  // may move f: not used after this
  }
}

void collect_monomials(std::int32_t n, std::int32_t d, span<monomial> table) {
  if (table.empty()) throw argument_error("badTable", "the monomial table is too short");
  table[0] = std::make_unique<power_node>(0, d);
  std::int64_t next_slot = 1;
  enumerate_monomials(*table[0], n, 0, table, next_slot);
}

}  // namespace hompoly
