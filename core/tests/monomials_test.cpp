#include "hompoly/monomials.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hompoly/counting.hpp"
#include "oracle.hpp"

namespace hompoly {
namespace {

std::vector<monomial> table_of(std::int32_t n, std::int32_t d) {
  std::vector<monomial> table(static_cast<std::size_t>(monomial_count(n, d)));
  collect_monomials(n, d, table);
  return table;
}

// The dense exponent vector of a chain, in n entries.
void dense_form(const power_node& chain, std::vector<std::int32_t>& exponents) {
  std::fill(exponents.begin(), exponents.end(), 0);
  for (const power_node* p = &chain; p != nullptr; p = p->next.get()) {
    exponents[static_cast<std::size_t>(p->variable)] = p->exponent;
  }
}

TEST(CollectMonomials, DenseFormsAreTheSortedListAndChainsAreWellFormed) {
  for (int n = 1; n <= 6; ++n) {
    for (int d = 0; d <= 6; ++d) {
      const auto expected = testing::all_vectors(n, d);
      const auto table = table_of(n, d);
      ASSERT_EQ(table.size(), expected.size());
      std::vector<std::int32_t> dense(static_cast<std::size_t>(n));
      for (std::size_t i = 0; i < table.size(); ++i) {
        ASSERT_TRUE(table[i]);
        dense_form(*table[i], dense);
        EXPECT_EQ(dense, expected[i]) << n << " " << d << " " << i;
        std::int32_t previous = -1;
        for (const power_node* p = table[i].get(); p != nullptr; p = p->next.get()) {
          EXPECT_GT(p->variable, previous);
          EXPECT_TRUE(p->exponent >= 1 || (d == 0 && p == table[i].get() && !p->next));
          previous = p->variable;
        }
      }
    }
  }
}

TEST(CollectMonomials, ChainsShareNoNodes) {
  auto table = table_of(4, 3);
  std::vector<std::int32_t> before(4);
  dense_form(*table[7], before);
  table[6].reset();
  table[8].reset();
  std::vector<std::int32_t> after(4);
  dense_form(*table[7], after);
  EXPECT_EQ(before, after);
}

TEST(CollectMonomials, DegreeZeroAndOneVariable) {
  const auto zero = table_of(3, 0);
  ASSERT_EQ(zero.size(), 1U);
  EXPECT_EQ(zero[0]->variable, 0);
  EXPECT_EQ(zero[0]->exponent, 0);
  EXPECT_FALSE(zero[0]->next);
  const auto one = table_of(1, 5);
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0]->exponent, 5);
}

TEST(CollectMonomials, ManyVariablesDoNotExhaustTheStack) {
  const auto table = table_of(200000, 1);
  EXPECT_EQ(table.back()->variable, 199999);
}

TEST(CollectMonomials, RefusesAShortTable) {
  std::vector<monomial> table(5);
  EXPECT_THROW(collect_monomials(3, 2, table), argument_error);
}

}  // namespace
}  // namespace hompoly
