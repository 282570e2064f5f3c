// Text builtins called directly: translit against a reference model (both
// its table walk and its short-set scan), and patsubst and regexp over
// long strings with many matches.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "builtin.h"
#include "obstack.h"
#include "qz.h"
#include "xalloc.h"

namespace {

// Calls a builtin with the given argument texts (argument 0 first) and
// returns its expansion.
std::string call(builtin_func *func, std::vector<std::string> args) {
  struct obstack obs;
  obstack_init(&obs);
  std::vector<token_data> tokens(args.size());
  std::vector<token_data *> argv;
  for (size_t i = 0; i < args.size(); i++) {
    tokens[i].type = TOKEN_TEXT;
    token_set_text(&tokens[i], args[i].data(), args[i].size());
    argv.push_back(&tokens[i]);
  }
  func(&obs, static_cast<int>(argv.size()), argv.data());
  size_t size = obstack_object_size(&obs);
  std::string result(static_cast<char *>(obstack_finish(&obs)), size);
  obstack_free(&obs, nullptr);
  return result;
}

// Each byte maps to the replacement byte at the position of its first
// occurrence in the characters; beyond the replacement's end it is deleted.
std::string reference_translit(const std::string &s, const std::string &chars,
                               const std::string &repl) {
  std::string out;
  for (char c : s) {
    size_t i = chars.find(c);
    if (i == std::string::npos)
      out += c;
    else if (i < repl.size())
      out += repl[i];
  }
  return out;
}

TEST(TranslitTest, MatchesReferenceForShortAndLongCharacterSets) {
  // No minus sign, so that no ranges are involved; bytes above 127
  // included to catch signed indexing.
  const std::string alphabet = "abcxy\x80\xe9\xff";
  std::mt19937 rng(12345);
  auto random_text = [&](size_t max) {
    std::string t(rng() % (max + 1), ' ');
    for (char &c : t)
      c = alphabet[rng() % alphabet.size()];
    return t;
  };
  for (int round = 0; round < 3000; round++) {
    std::string s = random_text(40);
    std::string chars = random_text(5);
    std::string repl = random_text(4);
    if (s.empty() || chars.empty())
      continue;
    SCOPED_TRACE("chars=" + chars + " repl=" + repl + " s=" + s);
    EXPECT_EQ(call(qz_translit, {"translit", s, chars, repl}),
              reference_translit(s, chars, repl));
    EXPECT_EQ(call(qz_translit, {"translit", s, chars}),
              reference_translit(s, chars, ""));
  }
}

// A-B written out, for the reference: every byte from A to B either way.
std::string reference_ranges(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (i + 2 < s.size() && s[i + 1] == '-') {
      int a = static_cast<unsigned char>(s[i]);
      int b = static_cast<unsigned char>(s[i + 2]);
      for (int c = a;; c += a <= b ? 1 : -1) {
        out += static_cast<char>(c);
        if (c == b)
          break;
      }
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// More pairs in turn than translit keeps maps for, with ranges: a kept map
// must translate as a new one would.
TEST(TranslitTest, PairsTakenInTurnMatchTheReference) {
  const std::pair<const char *, const char *> pairs[] = {
      {"a-z", "A-Z"}, {"-./+", "____"}, {"a-c", "x"}, {"z-a", "a-z"},
      {"abc", ""},    {"x-z", "1-3"},   {"a-z", "a"}};
  const std::string text = "the quick-brown/fox+jumps.over x.y.z abc";
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; round++) {
    // Runs of one pair, and pairs in turn.
    const auto &[chars, repl] = pairs[round % 3 == 0 ? rng() % 7 : round % 5];
    SCOPED_TRACE(std::string(chars) + " -> " + repl);
    EXPECT_EQ(call(qz_translit, {"translit", text, chars, repl}),
              reference_translit(text, reference_ranges(chars),
                                 reference_ranges(repl)));
  }
}

TEST(TranslitTest, RangesCoverTheWholeByteRange) {
  std::string all;
  for (int c = 1; c < 256; c++)
    all += static_cast<char>(c);
  const struct {
    const char *chars;
    const char *repl;
    std::string expected;
  } cases[] = {
      // Every byte deleted, ascending and descending.
      {"\x01-\xff", "", ""},
      {"\xff-\x01", "", ""},
      // Map every byte to itself through two ranges.
      {"\x01-\xff", "\x01-\xff", all},
      // Reverse the whole range.
      {"\x01-\xff", "\xff-\x01", std::string(all.rbegin(), all.rend())},
  };
  for (const auto &c : cases)
    EXPECT_EQ(call(qz_translit, {"translit", all, c.chars, c.repl}), c.expected)
        << c.chars << " -> " << c.repl;
}

// The calls with a pattern searched without the engine against the same
// calls with "P\|P", which matches what P does but goes to the engine:
// every match, empty ones too, every replacement, every warning.
TEST(PatsubstTest, SimplePatternsMatchTheEnginesPath) {
  const char *patterns[] = {"b",     "ab",    "a-b",  "]",      "[b]",
                            "[ab]+", "[ab]*", "[^a]", "[^a]+",  "[^\n]*",
                            "[]-]",  "[a-c]", "[x]*", "[ \t]+", "\n"};
  const char *victims[] = {"",      "a",     "abba",  "b]ab-ba\nab\n",
                           "xxabx", "\n\nb", "a-b-c", "]]--"};
  const char *repls[] = {"", "<\\&>", "[\\1]", "x\\", "\\n"};
  for (const char *p : patterns)
    for (const char *v : victims) {
      std::string twin = std::string(p) + "\\|" + p;
      auto both = [&](std::vector<std::string> args) {
        ::testing::internal::CaptureStderr();
        std::string fast =
            call(args[0] == "regexp" ? qz_regexp : qz_patsubst, args);
        std::string fast_err = ::testing::internal::GetCapturedStderr();
        args[2] = twin;
        ::testing::internal::CaptureStderr();
        std::string plain =
            call(args[0] == "regexp" ? qz_regexp : qz_patsubst, args);
        std::string plain_err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(fast, plain) << args[0] << " " << p << " on [" << v << "]";
        EXPECT_EQ(fast_err, plain_err) << p;
      };
      both({"regexp", v, p});
      for (const char *r : repls) {
        both({"patsubst", v, p, r});
        both({"regexp", v, p, r});
      }
    }
}

TEST(PatsubstTest, ManyMatchesOnALongString) {
  std::string line = "abcdefghi\n";
  std::string big, replaced, prefixed;
  const int lines = 200000;
  for (int i = 0; i < lines; i++) {
    big += line;
    replaced += "Xbcdefghi\n";
    prefixed += "> " + line;
  }
  EXPECT_EQ(call(qz_patsubst, {"patsubst", big, "a", "X"}), replaced);
  // "^" also matches after the final newline.
  EXPECT_EQ(call(qz_patsubst, {"patsubst", big, "^", "> "}), prefixed + "> ");
  EXPECT_EQ(call(qz_patsubst, {"patsubst", big, "\\(a\\)\\(b\\)", "\\2\\1"}),
            [&] {
              std::string e;
              for (int i = 0; i < lines; i++)
                e += "bacdefghi\n";
              return e;
            }());
  // An empty match at every position inserts the replacement between all
  // bytes and at both ends.
  std::string small = big.substr(0, 1000);
  std::string spread = "-";
  for (char c : small) {
    spread += c;
    spread += '-';
  }
  EXPECT_EQ(call(qz_patsubst, {"patsubst", small, "x*", "-"}), spread);
}

TEST(RegexpTest, FindsAMatchFarIntoALongString) {
  std::string big(5000000, 'a');
  big += "needle";
  EXPECT_EQ(call(qz_regexp, {"regexp", big, "ne*dle"}), "5000000");
  EXPECT_EQ(call(qz_regexp, {"regexp", big, "\\(n\\)\\(e*\\)dle", "\\2\\1"}),
            "een");
}

} // namespace
