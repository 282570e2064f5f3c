// The builtin table: its rows' flags and order, the end and placeholder
// rows, the two lookups, and what builtin_init installs in each mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "builtin.h"
#include "diag.h"
#include "output.h"
#include "qz.h"
#include "symtab.h"

namespace {

// Counts only the rows before the null-named end row, so the end row sits at tab[44] and the
// placeholder at tab[45]. The totals expected after builtin_init derive from it: 44 + 2 = 46
// symbols in normal mode, 44 - 11 + 1 = 34 in traditional mode. A new builtin changes this number
// and, according to its flags, the name sets below.
constexpr size_t row_count = 44;

// The eleven builtins that traditional mode leaves out.
const std::set<std::string> extensions = {
    "__file__", "__line__", "__program__", "builtin",  "debugmode", "debugfile",
    "esyscmd",  "format",   "indir",       "patsubst", "regexp"};

// The builtins whose arguments may be builtin tokens: those that define.
const std::set<std::string> groks_tokens = {"builtin", "define", "indir",
                                            "pushdef"};

// The builtins that mean something without arguments, so that their name
// alone is a call.
const std::set<std::string> called_without_arguments = {
    "__file__",    "__line__",  "__program__", "changecom",
    "changequote", "debugmode", "debugfile",   "divert",
    "divnum",      "dnl",       "dumpdef",     "qzexit",
    "sysval",      "traceoff",  "traceon",     "undivert"};

std::vector<std::string> row_names() {
  size_t count = 0;
  const builtin *tab = builtin_table(&count);
  std::vector<std::string> names;
  // A null name must not reach the std::string constructor, so it is shown as "(null)".
  for (size_t i = 0; i < count; i++)
    names.push_back(tab[i].name != nullptr ? tab[i].name : "(null)");
  return names;
}

// Has the signature of a builtin but stands in no row, so the lookup by function must miss it.
void not_a_builtin(struct obstack *, int, token_data **) {}

TEST(BuiltinTable, EveryRowsFlagsFollowFromWhatItIs) {
  size_t count = 0;
  const builtin *tab = builtin_table(&count);
  ASSERT_EQ(count, row_count);
  for (size_t i = 0; i < count; i++) {
    // Fatal, because the next line builds a std::string from the name.
    ASSERT_NE(tab[i].name, nullptr);
    std::string name = tab[i].name;
    SCOPED_TRACE(name);
    // Comparing for equality checks both directions: a flag set on a row outside the set fails
    // just as a flag missing from a row inside it does.
    EXPECT_EQ(tab[i].zyx_extension, extensions.count(name) == 1);
    EXPECT_EQ(tab[i].groks_macro_args, groks_tokens.count(name) == 1);
    // This flag is the inverse of its set: dnl is listed, so its flag must be false; define is
    // not, so its flag must be true.
    EXPECT_EQ(tab[i].blind_if_no_args,
              called_without_arguments.count(name) == 0);
  }
}

// Sorted by name but for three rows: debugmode comes just before
// debugfile, and qzexit, qzwrap just after len.
TEST(BuiltinTable, RowsAreSortedByNameWithTheirThreeExceptions) {
  std::vector<std::string> names = row_names();
  // Index of a name in table order; a name that isn't there gives names.size().
  auto at = [&](const char *name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_EQ(at("debugmode") + 1, at("debugfile"));
  EXPECT_EQ(at("len") + 1, at("qzexit"));
  EXPECT_EQ(at("qzexit") + 1, at("qzwrap"));
  EXPECT_EQ(at("qzwrap") + 1, at("maketemp"));

  // With the three exceptions taken out, 41 names must remain, each strictly less than the next,
  // which also rules out duplicates. The comparison goes by character code, so names starting with
  // an underscore (95) come before those starting with a lowercase letter (97 and up).
  std::vector<std::string> rest;
  for (const std::string &name : names)
    if (name != "debugmode" && name != "qzexit" && name != "qzwrap")
      rest.push_back(name);
  EXPECT_EQ(rest.size(), row_count - 3);
  for (size_t i = 1; i < rest.size(); i++)
    EXPECT_LT(rest[i - 1], rest[i]);
}

TEST(BuiltinTable, WalkStopsAtTheEndRowBeforeThePlaceholder) {
  size_t count = 0;
  const builtin *tab = builtin_table(&count);
  size_t walked = 0;
  std::set<std::string> names;
  std::set<builtin_func *> funcs;
  size_t zyx = 0;
  // Walks by the null name instead of the count, so that the two ways of finding the end are
  // checked against each other.
  for (const builtin *bp = tab; bp->name != nullptr; bp++) {
    walked++;
    EXPECT_TRUE(names.insert(bp->name).second) << "duplicate name " << bp->name;
    // Two rows with one function would make the lookup by function ambiguous: it could return only
    // one of them.
    EXPECT_TRUE(funcs.insert(bp->func).second)
        << "duplicate function of " << bp->name;
    EXPECT_NE(bp->func, qz_placeholder) << bp->name;
    EXPECT_NE(std::string(bp->name), "placeholder");
    if (bp->zyx_extension) {
      zyx++;
      EXPECT_TRUE(extensions.count(bp->name)) << bp->name;
    }
  }
  EXPECT_EQ(walked, count);
  // The names are unique and each flagged one was found in the set, so equal sizes mean that the
  // flagged rows are exactly the eleven extensions.
  EXPECT_EQ(zyx, extensions.size());

  const builtin &end = tab[count];
  EXPECT_EQ(end.name, nullptr);
  EXPECT_EQ(end.func, nullptr);
  EXPECT_FALSE(end.zyx_extension || end.groks_macro_args ||
               end.blind_if_no_args);

  // Lies one past the end row, where a walk that stops at the null name doesn't get; code that
  // wants it must index it from the count.
  const builtin &ph = tab[count + 1];
  EXPECT_STREQ(ph.name, "placeholder");
  EXPECT_TRUE(ph.zyx_extension);
  EXPECT_FALSE(ph.groks_macro_args);
  EXPECT_FALSE(ph.blind_if_no_args);
  EXPECT_EQ(ph.func, qz_placeholder);
}

TEST(BuiltinTable, LookupsByFunctionAndByName) {
  size_t count = 0;
  const builtin *tab = builtin_table(&count);
  const builtin *placeholder = &tab[count + 1];
  for (size_t i = 0; i < count; i++) {
    // Pointers are compared, so the lookups must return the row inside the table, not a copy of
    // it.
    EXPECT_EQ(find_builtin_by_addr(tab[i].func), &tab[i]) << tab[i].name;
    EXPECT_EQ(find_builtin_by_name(tab[i].name), &tab[i]) << tab[i].name;
  }
  EXPECT_EQ(find_builtin_by_addr(qz_placeholder), placeholder);
  // The two lookups report a miss differently: an unknown function gives null, an unknown name
  // gives the placeholder row. A null check therefore doesn't detect an unknown name.
  EXPECT_EQ(find_builtin_by_addr(not_a_builtin), nullptr);
  // Unknown names, the placeholder's own name, prefixed names and near
  // misses all give the placeholder row: the search is exact and covers
  // the builtin rows only.
  for (const char *name : {"placeholder", "nosuch", "", "qz_define", "Define",
                           "define ", "defin", "__file"})
    EXPECT_EQ(find_builtin_by_name(name), placeholder) << '"' << name << '"';
}

// builtin_init in each mode, on a fresh symbol table.
struct BuiltinInitTest : ::testing::Test {
  // The size is set before the table is set up, and TearDown walks that same number of buckets.
  void SetUp() override {
    hash_table_size = 509;
    symtab_init();
  }
  void TearDown() override {
    for (size_t h = 0; h < hash_table_size; h++) {
      symbol *sym = symtab[h];
      while (sym != nullptr) {
        // The link is read first, because the symbol may not be touched once it is freed.
        symbol *next = sym->next;
        free_symbol(sym);
        sym = next;
      }
    }
    free(symtab);
    symtab = nullptr;
    // Both mode flags are globals that the tests set, so they go back to 0 or the next test would
    // start in the wrong mode.
    no_zyx_extensions = 0;
    prefix_all_builtins = 0;
  }

  static size_t defined_count() {
    size_t n = 0;
    // The lambda captures nothing, as it has to convert to a plain function pointer; the counter
    // travels through the data pointer instead.
    hack_all_symbols(
        [](symbol *, void *data) { ++*static_cast<size_t *>(data); }, &n);
    return n;
  }

  static void expect_text(const char *name, bool present) {
    symbol *sym = lookup_symbol(name, SYMBOL_LOOKUP);
    if (!present) {
      EXPECT_EQ(sym, nullptr) << name;
      return;
    }
    // A fatal failure here leaves only this helper; the calling test goes on with its next check.
    ASSERT_NE(sym, nullptr) << name;
    EXPECT_EQ(sym->data.type, TOKEN_TEXT) << name;
    EXPECT_STREQ(sym->data.u.u_t.text, "") << name;
    EXPECT_FALSE(sym->macro_args || sym->blind_no_args || sym->traced) << name;
  }

  // Every row under its installed name, with the row's flags, or absent.
  static void expect_builtins(const char *prefix, bool with_extensions) {
    size_t count = 0;
    const builtin *tab = builtin_table(&count);
    for (const builtin *row = tab; row < tab + count; row++) {
      std::string name = std::string(prefix) + row->name;
      symbol *sym = lookup_symbol(name.c_str(), SYMBOL_LOOKUP);
      if (row->zyx_extension && !with_extensions) {
        EXPECT_EQ(sym, nullptr) << name;
        continue;
      }
      ASSERT_NE(sym, nullptr) << name;
      EXPECT_EQ(sym->data.type, TOKEN_FUNC) << name;
      EXPECT_EQ(sym->data.u.func, row->func) << name;
      EXPECT_EQ(sym->macro_args, row->groks_macro_args) << name;
      EXPECT_EQ(sym->blind_no_args, row->blind_if_no_args) << name;
      EXPECT_FALSE(sym->traced || sym->shadowed) << name;
    }
    // The placeholder must not be installed in any mode, under its plain name or the prefixed one.
    EXPECT_EQ(lookup_symbol("placeholder", SYMBOL_LOOKUP), nullptr);
    EXPECT_EQ(lookup_symbol("qz_placeholder", SYMBOL_LOOKUP), nullptr);
  }
};

TEST_F(BuiltinInitTest, NormalMode) {
  builtin_init();
  expect_builtins("", true);
  expect_text("__unix__", true);
  expect_text("__zyx__", true);
  expect_text("unix", false);
  // The total catches symbols that the checks by name don't look for.
  EXPECT_EQ(defined_count(), row_count + 2);
}

TEST_F(BuiltinInitTest, TraditionalModeDropsTheExtensions) {
  no_zyx_extensions = 1;
  builtin_init();
  expect_builtins("", false);
  expect_text("unix", true);
  expect_text("__unix__", false);
  expect_text("__zyx__", false);
  EXPECT_EQ(defined_count(), row_count - extensions.size() + 1);
}

TEST_F(BuiltinInitTest, PrefixAppliesToBuiltinsOnly) {
  prefix_all_builtins = 1;
  builtin_init();
  expect_builtins("qz_", true);
  EXPECT_EQ(lookup_symbol("define", SYMBOL_LOOKUP), nullptr);
  // The prefix goes in front of the whole name, so "qz_" and "__file__" join with three
  // underscores.
  EXPECT_NE(lookup_symbol("qz___file__", SYMBOL_LOOKUP), nullptr);
  expect_text("__unix__", true);
  expect_text("__zyx__", true);
  expect_text("qz___unix__", false);
  EXPECT_EQ(defined_count(), row_count + 2);
}

TEST_F(BuiltinInitTest, PrefixAndTraditionalTogether) {
  prefix_all_builtins = 1;
  no_zyx_extensions = 1;
  builtin_init();
  expect_builtins("qz_", false);
  expect_text("unix", true);
  expect_text("qz_unix", false);
  EXPECT_EQ(defined_count(), row_count - extensions.size() + 1);
}

// INT64_MIN is the hard case: its magnitude, 2^63, doesn't fit in an int64_t, so negating the
// value as signed would overflow. Negative values are a minus sign and the magnitude in every
// radix, so -255 in radix 16 is "-ff" and not a two's complement pattern. Digits past 9 are
// lowercase letters: 35 in radix 36 is "z", and 36 carries to "10".
TEST(Ntoa, RadixDigitsSignAndTheMostNegativeValue) {
  const struct {
    int64_t value;
    int radix;
    const char *text;
  } cases[] = {
      {0, 10, "0"},
      {INT64_MIN, 10, "-9223372036854775808"},
      {INT64_MAX, 10, "9223372036854775807"},
      {int64_t{INT32_MAX} + 1, 10, "2147483648"},
      {-1, 10, "-1"},
      {INT32_MIN, 10, "-2147483648"},
      {INT32_MAX, 10, "2147483647"},
      {INT32_MIN, 2, "-10000000000000000000000000000000"},
      {255, 16, "ff"},
      {-255, 16, "-ff"},
      {35, 36, "z"},
      {36, 36, "10"},
      {INT32_MIN, 36, "-zik0zk"},
      {5, 2, "101"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(ntoa(c.value, c.radix), c.text)
        << c.value << " radix " << c.radix;
}

} // namespace
