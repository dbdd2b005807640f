#include "hompoly/monomials.hpp"

#include <gtest/gtest.h>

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

TEST(NodeForVar, FindsOrInsertsInOrder) {
  monomial chain = std::make_unique<power_node>(0, 2);
  chain->next = std::make_unique<power_node>(3, 1);
  EXPECT_EQ(&node_for_var(*chain, 3), chain->next.get());
  power_node& inserted = node_for_var(*chain, 1);
  EXPECT_EQ(inserted.exponent, 0);
  EXPECT_EQ(chain->next.get(), &inserted);
  EXPECT_EQ(chain->next->next->variable, 3);
  node_for_var(*chain, 5).exponent = 4;
  EXPECT_EQ(chain->next->next->next->variable, 5);
  const monomial copy = copy_monomial(*chain);
  std::vector<std::int32_t> a(6), b(6);
  dense_form(*chain, a);
  dense_form(*copy, b);
  EXPECT_EQ(a, b);
  EXPECT_NE(copy->next.get(), chain->next.get());
}

}  // namespace
}  // namespace hompoly
