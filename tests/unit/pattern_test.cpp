// The compile path of regular expressions: which characters are repetition
// operators (and so which runs collapse), the size a pattern compiles to,
// and the refusal above the limit.
#include "pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string collapsed(const std::string &p) {
  return analyse_pattern(p.data(), p.size()).text;
}

size_t nodes(const std::string &p) {
  return analyse_pattern(p.data(), p.size()).nodes;
}

// PATTERN nested LEVELS times in a group repeated with OP.
std::string nested(const std::string &pattern, int levels, char op) {
  std::string p = pattern;
  for (int i = 0; i < levels; i++)
    p = "\\(" + p + "\\)" + op;
  return p;
}

TEST(Pattern, RunsOfOperatorsCollapseToTheOneThatMatchesTheSame) {
  const struct {
    const char *pattern, *expected;
  } cases[] = {
      {"a++", "a+"},     {"a**", "a*"},       {"a*+", "a*"},
      {"a+*", "a*"},     {"a?*", "a*"},       {"a*?", "a*"},
      {"a+?", "a*"},     {"a?+", "a*"},       {"a??", "a?"},
      {"a+++?+", "a*"},  {"a+b++c", "a+b+c"}, {"\\(ab\\)+*", "\\(ab\\)*"},
      {"\\1++", "\\1+"}, {"\\w??", "\\w?"},   {"[ab]+?", "[ab]*"},
      {"a$++", "a$+"},   {"a^**", "a^*"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(collapsed(c.pattern), c.expected) << c.pattern;
}

TEST(Pattern, WhatIsNoOperatorStaysAsItWas) {
  const struct {
    const char *pattern, *expected;
  } cases[] = {
      // Escaped and bracketed characters are no operators.
      {"\\+\\+", "\\+\\+"},
      {"\\*++", "\\*+"},
      {"[+*?]", "[+*?]"},
      {"[]++]++", "[]++]+"},
      {"[^]*+]", "[^]*+]"},
      // A leading operator is literal; those after it collapse.
      {"*", "*"},
      {"**", "**"},
      {"*+?", "**"},
      {"+++", "++"},
      {"\\(*++\\)", "\\(*+\\)"},
      {"a\\|?*+", "a\\|?*"},
      // After an anchor too.
      {"^*", "^*"},
      {"^*++", "^*+"},
      {"\\b+?+", "\\b+*"},
      {"\\`**", "\\`**"},
      // Unfinished texts are left for the compiler to report.
      {"[a++", "[a++"},
      {"a++\\", "a+\\"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(collapsed(c.pattern), c.expected) << c.pattern;
}

TEST(Pattern, GroupsUnderPlusDoubleTheCompiledSize) {
  size_t one = nodes(nested("a", 1, '+'));
  for (int levels = 2; levels < 12; levels++) {
    size_t n = nodes(nested("a", levels, '+'));
    EXPECT_GT(n, 2 * one) << levels;
    one = n;
  }
  // Stars and alternatives grow it linearly.
  EXPECT_LT(nodes(nested("a", 40, '*')), 200u);
  EXPECT_LT(nodes("a\\|b\\|c\\|d\\|e\\|f"), 20u);
}

TEST(Pattern, BackReferencesAreSeen) {
  EXPECT_TRUE(analyse_pattern("\\(a\\)\\1", 7).back_reference);
  EXPECT_FALSE(analyse_pattern("\\(a\\)1", 6).back_reference);
  EXPECT_FALSE(analyse_pattern("[\\1]", 4).back_reference);
}

TEST(Pattern, OnlyBackReferencesWithChoicesCanExplode) {
  const struct {
    const char *pattern;
    bool exponential;
  } cases[] = {
      {"\\(abc\\)\\1", false}, {"\\(.\\)\\1[xy]", false}, {"\\(a*\\)\\1", true},
      {"\\(a\\)\\1?", true},   {"\\(a\\|b\\)\\1", true},  {"\\(a*\\)*", false},
      {"*\\(a\\)\\1", false}, // a leading "*" is a literal
  };
  for (const auto &c : cases) {
    std::string p = c.pattern;
    EXPECT_EQ(analyse_pattern(p.data(), p.size()).exponential(), c.exponential)
        << p;
  }
}

TEST(Pattern, OverTheLimitIsRefusedWithoutCompiling) {
  std::string big = nested("a", 14, '+');
  ASSERT_GT(nodes(big), pattern_node_limit);
  re_pattern_buffer buf = {};
  EXPECT_STREQ(compile_pattern(big.data(), big.size(), &buf), pattern_too_big);
  EXPECT_EQ(buf.buffer, nullptr);

  // Stacked, the 22 "+" are one: a+.
  std::string plus(22, '+');
  std::string p = "a" + plus;
  EXPECT_EQ(compile_pattern(p.data(), p.size(), &buf), nullptr);
  EXPECT_EQ(re_search(&buf, "xaab", 4, 0, 4, nullptr), 1);
  regfree(&buf);
}

} // namespace
