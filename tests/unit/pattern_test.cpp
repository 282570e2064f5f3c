// The compile path of regular expressions: which characters are repetition
// operators (and so which runs collapse), the size a pattern compiles to,
// and the refusal above the limit.
#include "pattern.h"

#include <gtest/gtest.h>

#include <random>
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

// A random pattern of about SIZE atoms in which "+" nests at most DEPTH
// deep: a group under "+" holds only "+" nested less deep. Most atoms are
// plain characters and most groups are under "+", the costliest mix.
std::string random_pattern(std::mt19937 &rng, int depth, int size) {
  static const char *const atoms[] = {"a",   "b",   "c", "d", ".",  "[xy]",
                                      "\\w", "\\b", "^", "$", "\\|"};
  std::string p;
  while (size > 0) {
    unsigned kind = rng() % 16;
    // Operators: mostly none; "+" only where DEPTH allows it.
    unsigned op = rng() % 8;
    char suffix = op < 4      ? 0
                  : op < 5    ? '*'
                  : op < 6    ? '?'
                  : depth > 0 ? '+'
                              : 0;
    if (kind == 0 && size > 2) {
      int inner = 1 + static_cast<int>(rng() % static_cast<unsigned>(size));
      p += "\\(" +
           random_pattern(rng, suffix == '+' ? depth - 1 : depth, inner) +
           "\\)";
      size -= inner;
    } else {
      p += atoms[rng() % (kind < 8 ? 4 : sizeof atoms / sizeof *atoms)];
    }
    if (suffix != 0 && p.back() != '|')
      p += suffix;
    size--;
  }
  return p;
}

TEST(Pattern, OnlyDeepNestingUnderPlusApproachesTheLimit) {
  // Fewer than 4 nodes per byte while no "+" repeats a "+", fewer than 8
  // while that nests one deep: however long such a pattern is, it compiles.
  std::mt19937 rng(20261221);
  for (int depth = 1; depth <= 2; depth++) {
    size_t per_byte = depth == 1 ? 4 : pattern_nodes_per_byte;
    for (int i = 0; i < 300; i++) {
      std::string p = random_pattern(rng, depth, 1 + i * 20);
      EXPECT_LT(nodes(p), per_byte * p.size()) << p;
    }
  }
  // Groups of long text under one "+" come near 4 a byte, under two near 8.
  std::string text(5000, 'x');
  std::string one = nested(text, 1, '+');
  EXPECT_LT(nodes(one), 4 * one.size());
  EXPECT_GT(nodes(one), 3 * one.size());
  std::string two = nested(text, 2, '+');
  EXPECT_LT(nodes(two), pattern_nodes_per_byte * two.size());
  EXPECT_GT(nodes(two), (pattern_nodes_per_byte - 1) * two.size());
  // Under three, it doubles again: past 8 a byte, and over the limit once
  // the text is long.
  for (size_t n : {1000, 100000}) {
    std::string three = nested(std::string(n, 'x'), 3, '+');
    EXPECT_GT(nodes(three), pattern_nodes_per_byte * three.size()) << n;
    EXPECT_EQ(nodes(three) > pattern_size_limit(three.size()), n > 1000) << n;
  }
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
  ASSERT_GT(nodes(big), pattern_size_limit(big.size()));
  re_pattern_buffer buf = {};
  EXPECT_STREQ(compile_pattern(big.data(), big.size(), &buf), pattern_too_big);
  EXPECT_EQ(buf.buffer, nullptr);

  // Stacked, the 22 "+" are one: a+.
  std::string plus(22, '+');
  std::string p = "a" + plus;
  EXPECT_EQ(compile_pattern(p.data(), p.size(), &buf), nullptr);
  EXPECT_EQ(re_search(&buf, "xaab", 4, 0, 4, nullptr), 1);
  regfree(&buf);

  // A long plain pattern compiles, however long.
  for (size_t n : {5000, 100000}) {
    std::string literal(n, 'q');
    re_pattern_buffer lit = {};
    EXPECT_EQ(compile_pattern(literal.data(), literal.size(), &lit), nullptr)
        << n;
    EXPECT_EQ(re_search(&lit, literal.data(), static_cast<regoff_t>(n), 0,
                        static_cast<regoff_t>(n), nullptr),
              0);
    regfree(&lit);
  }
}

} // namespace

namespace {

// PATTERN compiled as the builtins compile it, with or without REGISTERS,
// released with its registers at the end of the scope.
struct test_pattern {
  re_pattern_buffer buf = {};
  re_registers regs = {0, nullptr, nullptr};
  explicit test_pattern(const std::string &pattern, bool registers = true) {
    EXPECT_EQ(compile_pattern(pattern.data(), pattern.size(), &buf, nullptr,
                              registers),
              nullptr);
    buf.newline_anchor = 1;
  }
  ~test_pattern() {
    regfree(&buf);
    free(regs.start);
    free(regs.end);
  }
};

// The matches of PATTERN in SUBJECT, in the form pattern_guarded_matches
// gives them, found here in this process.
regoff_t here(const std::string &pattern, const std::string &subject,
              size_t max, bool want_regs, std::vector<regoff_t> *matches) {
  test_pattern re(pattern);
  matches->clear();
  return pattern_each_match(
      &re.buf, &re.buf, &re.regs, subject.data(),
      static_cast<regoff_t>(subject.size()), max, want_regs, true,
      [&](regoff_t, const re_registers &r) {
        regoff_t n = want_regs ? static_cast<regoff_t>(r.num_regs) : 0;
        matches->push_back(n);
        for (regoff_t i = 0; i < n; i++) {
          matches->push_back(r.start[i]);
          matches->push_back(r.end[i]);
        }
      });
}

std::string repeated(const std::string &s, int times) {
  std::string out;
  for (int i = 0; i < times; i++)
    out += s;
  return out;
}

TEST(GuardedSearch, FindsWhatASearchHereFinds) {
  const struct {
    const char *pattern;
    std::string subject;
  } cases[] = {
      {"\\(b+\\)c.\\1", "abcabc"},
      {"\\(a\\|b\\)\\1", "xaabbab"},
      {"\\(.\\)\\1*", "aabbcdd"},
      {"^\\(x*\\)\\1$", "xxxx\nxxx\nxx"},
      {"\\(a*\\)\\1", ""},
      {"\\(ab*\\)\\1", "zzz"},
      // Requests and replies bigger than any buffer on the way (and
      // matches short enough for the engine's recursion).
      {"\\(ab+\\)\\1", std::string(100000, 'q') + "abbabb"},
      {"\\(.\\)\\1*", std::string(2000, 'x') + std::string(2000, 'y')},
      {"\\(.\\)\\1*", repeated("ab", 20000)},
      {"\\(a\\)\\|\\(b\\)\\2*", repeated("bbbba", 5000)},
  };
  for (const auto &c : cases)
    for (size_t max : {static_cast<size_t>(1), static_cast<size_t>(-1)})
      for (bool want_regs : {false, true}) {
        std::vector<regoff_t> expected, got;
        regoff_t last = here(c.pattern, c.subject, max, want_regs, &expected);
        std::string p = c.pattern;
        EXPECT_EQ(
            pattern_guarded_matches(p.data(), p.size(), true, c.subject.data(),
                                    static_cast<regoff_t>(c.subject.size()),
                                    max, want_regs, &got),
            last)
            << c.pattern;
        EXPECT_EQ(got, expected) << c.pattern;
      }
}

} // namespace

namespace {

// The matches pattern_each_match gives for PATTERN in SUBJECT when where a
// match is is looked for with the pattern compiled without registers
// (POSITIONS_WITHOUT_REGISTERS) or with the same buffer that fills them.
std::vector<regoff_t> each_match(const std::string &pattern,
                                 const std::string &subject, size_t max,
                                 bool want_regs,
                                 bool positions_without_registers) {
  test_pattern re(pattern), positions(pattern, false);
  std::vector<regoff_t> out;
  bool back_reference =
      analyse_pattern(pattern.data(), pattern.size()).back_reference;
  regoff_t last = pattern_each_match(
      &re.buf, positions_without_registers ? &positions.buf : &re.buf, &re.regs,
      subject.data(), static_cast<regoff_t>(subject.size()), max, want_regs,
      back_reference, [&](regoff_t pos, const re_registers &r) {
        out.push_back(pos);
        for (regoff_t i = 0; want_regs && i < static_cast<regoff_t>(r.num_regs);
             i++) {
          out.push_back(r.start[i]);
          out.push_back(r.end[i]);
        }
      });
  out.push_back(last);
  return out;
}

TEST(Pattern, SearchesWithoutRegistersFindTheSameMatches) {
  const struct {
    const char *pattern;
    std::string subject;
  } cases[] = {
      {"\\(0\\|1\\)*x", std::string(5000, '0') + "132x"},
      {"\\(0\\)*2x", std::string(5000, '0') + "132x0002x"},
      {"\\(a*\\)\\(b*\\)", "aabbbcab"},
      {"\\(a\\)\\|\\(b\\)c*", "xbccayb"},
      {"^\\(x*\\)$", "xx\n\nxxx"},
      {"\\<\\([a-z]+\\)ing\\>", "singing and ringing, kings"},
      {"\\(\\(a\\)b\\)*c", "ababcabc"},
      {"\\(.\\)\\1", "abccdde"}, // a back-reference keeps its group
      {"x*", "abc"},
      {"\\(\\)", "ab"},
  };
  for (const auto &c : cases)
    for (size_t max : {static_cast<size_t>(1), static_cast<size_t>(-1)})
      for (bool want_regs : {false, true})
        EXPECT_EQ(each_match(c.pattern, c.subject, max, want_regs, true),
                  each_match(c.pattern, c.subject, max, want_regs, false))
            << c.pattern << " max " << max << " regs " << want_regs;
}

} // namespace

namespace {

// Patterns searched without the engine must match where it does: at every
// start, the same leftmost match and the same end, newlines and bytes the
// syntax could take for operators included.
TEST(SimplePattern, MatchesWhereTheEngineDoes) {
  std::vector<std::string> patterns = {
      "a",     "ab",      "bb",     "]",        "a-b",    "{x}",    "(a)",
      "a|b",   "\n",      "x\ny",   "[a]",      "[ab]+",  "[a-c]*", "[^a]",
      "[^a]+", "[^\n]*",  "[]a]",   "[^]a]+",   "[a-]",   "[-a]*",  "[]-]",
      "[0-9]", "[a-z0-]", "[+--]+", "[ \t\n]+", "[^ab-d]"};
  std::mt19937 rng(11);
  const std::string bytes = "aabbcd-]\n x0+";
  for (int i = 0; i < 200; i++) {
    // Random classes of a few bytes and ranges.
    std::string p = rng() % 3 == 0 ? "[^" : "[";
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; n--) {
      char a = "abcxyz0"[rng() % 7];
      p += a;
      if (rng() % 2 == 0)
        p += std::string("-") + static_cast<char>(a + rng() % 4);
    }
    p += "]";
    p += "\0+*"[rng() % 3];
    if (p.back() == '\0')
      p.pop_back();
    patterns.push_back(p);
  }
  std::vector<std::string> subjects = {
      "", "a", "abba", "x]y-z\n\nab ba", "cccc", "a\nb\n"};
  for (int i = 0; i < 40; i++) {
    std::string s;
    for (int n = static_cast<int>(rng() % 24); n > 0; n--)
      s += bytes[rng() % bytes.size()];
    subjects.push_back(s);
  }
  for (const std::string &p : patterns) {
    simple_pattern sp = simple_pattern_of(p.c_str());
    ASSERT_NE(sp.kind, simple_pattern::NONE) << p;
    re_pattern_buffer buf = {};
    re_registers regs = {0, nullptr, nullptr};
    ASSERT_EQ(compile_pattern(p.data(), p.size(), &buf), nullptr) << p;
    buf.newline_anchor = 1;
    for (const std::string &s : subjects) {
      auto len = static_cast<regoff_t>(s.size());
      for (regoff_t start = 0; start <= len; start++) {
        regoff_t end = -7;
        regoff_t pos = simple_pattern_search(sp, s.data(), len, start, &end);
        regoff_t want =
            re_search(&buf, s.data(), len, start, len - start, &regs);
        ASSERT_EQ(pos, want) << p << " in [" << s << "] from " << start;
        if (want >= 0) {
          EXPECT_EQ(end, regs.end[0]) << p << " in [" << s << "]";
          EXPECT_EQ(regs.num_regs, 2) << p; // no groups
        }
      }
    }
    regfree(&buf);
    free(regs.start);
    free(regs.end);
  }
}

// Everything else is the engine's.
TEST(SimplePattern, LeavesTheRestToTheEngine) {
  for (const char *p :
       {"",     "a\\|b",       "\\(a\\)", "^a",    "a$",    "a.",    ".",
        "a*",   "*a",          "a+",      "a?",    "[a]?",  "[a]+*", "[a][b]",
        "[a]b", "[[:alpha:]]", "[a-c-e]", "[z-a]", "[a\\]", "[",     "[]",
        "[^]",  "[a",          "[\xe9]",  "\\w",   "x\\>"})
    EXPECT_EQ(simple_pattern_of(p).kind, simple_pattern::NONE) << p;
}

} // namespace
