// Dependency files: quoting of names, the default target and the layout of
// the rule.
#include "depfile.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(DepfileQuote, EscapesWhatMakeAndNinjaTreatSpecially) {
  struct {
    std::string_view name, quoted;
  } const cases[] = {
      {"plain/name-1.qz", "plain/name-1.qz"},
      {"", ""},
      {"a b", "a\\ b"},
      {"a\tb", "a\\\tb"},
      {"a#b", "a\\#b"},
      {"a:b", "a\\:b"},
      {"a$b", "a$$b"},
      {"$$", "$$$$"},
      {"%&*?'\"()", "%&*?'\"()"},
      // A backslash before an ordinary character is kept as it is...
      {"a\\b", "a\\b"},
      {"a\\\\b", "a\\\\b"},
      // ... but a run of them before an escaped character or at the end
      // of the name is doubled, so that it does not escape what follows.
      {"a\\ b", "a\\\\\\ b"},
      {"a\\\\ b", "a\\\\\\\\\\ b"},
      {"a\\#b", "a\\\\\\#b"},
      {"a\\:b", "a\\\\\\:b"},
      {"a\\", "a\\\\"},
      {"a\\$", "a\\$$"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(depfile_quote(c.name), c.quoted) << c.name;
}

TEST(DepfileQuote, InATargetPercentIsEscapedToo) {
  struct {
    std::string_view name, dependency, target;
  } const cases[] = {
      {"a%b", "a%b", "a\\%b"},
      {"%", "%", "\\%"},
      {"a b%", "a\\ b%", "a\\ b\\%"},
      // Backslashes before it: kept in a dependency, doubled in a target.
      {"a\\%b", "a\\%b", "a\\\\\\%b"},
      {"a$%", "a$$%", "a$$\\%"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(depfile_quote(c.name), c.dependency) << c.name;
    EXPECT_EQ(depfile_quote(c.name, true), c.target) << c.name;
  }
}

TEST(DepfileDefaultTarget, DropsTheLastSuffixOfTheLastComponent) {
  struct {
    std::string_view file, target;
  } const cases[] = {
      {"out/config.h.d", "out/config.h"},
      {"page.d", "page"},
      {"deps", "deps"},
      {"dir.x/deps", "dir.x/deps"},
      {"dir/.d", "dir/.d"},
      {".d", ".d"},
      {"a..d", "a."},
      {"dir/a.", "dir/a"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(depfile_default_target(c.file), c.target) << c.file;
}

std::string rule(std::string_view target, std::vector<std::string_view> deps,
                 bool phony = false) {
  return depfile_rule(target, deps, phony);
}

TEST(DepfileRule, OneLineWhileItFits) {
  EXPECT_EQ(rule("t", {}), "t:\n");
  EXPECT_EQ(rule("t", {"a", "b c"}), "t: a b\\ c\n");
  EXPECT_EQ(rule("t:x", {"a"}), "t\\:x: a\n");
}

TEST(DepfileRule, BreaksSoThatNoLineWithItsBackslashPasses79Columns) {
  // "t:" and 25 names of two characters fill 77 columns; room remains for
  // " \" but not for one more name before it.
  std::vector<std::string_view> deps(25, "ab");
  std::string text = rule("t", deps);
  EXPECT_EQ(text.find('\\'), std::string::npos) << text;
  EXPECT_EQ(text.size(), 2 + 25 * 3 + 1u);
  deps.push_back("cd");
  deps.push_back("ef");
  text = rule("t", deps);
  EXPECT_EQ(text.substr(0, 2), "t:");
  EXPECT_EQ(text.substr(2 + 24 * 3), " ab \\\n cd ef\n");
}

TEST(DepfileRule, ANameTooLongForAnyLineStandsAlone) {
  std::string long_name(100, 'x');
  EXPECT_EQ(rule("t", {"a", long_name, "b"}),
            "t: a \\\n " + long_name + " \\\n b\n");
  EXPECT_EQ(rule(long_name, {"a"}), long_name + ": \\\n a\n");
}

TEST(DepfileRule, PhonyRulesFollowInTheSameOrder) {
  EXPECT_EQ(rule("t", {"b", "a$"}, true), "t: b a$$\n\nb:\n\na$$:\n");
  EXPECT_EQ(rule("t%", {"b%"}, true), "t\\%: b%\n\nb\\%:\n");
  EXPECT_EQ(rule("t", {}, true), "t:\n");
}

} // namespace
