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
