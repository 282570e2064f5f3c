// The builtin table: row order and flags, the end and placeholder rows, the
// two lookups, and what builtin_init installs in each mode.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "builtin.h"
#include "diag.h"
#include "output.h"
#include "qz.h"
#include "symtab.h"

namespace {

// Checks the table of builtins, and the symbols installed from it, against a hand-written copy of
// the rows. The first tests read the table directly: the rows by index, the end row and the
// placeholder row behind it, then the two lookups. The fixture tests set the mode flags, run
// builtin_init on a fresh symbol table and look up every row by its installed name. They also
// compare the total number of symbols, so that a symbol nobody asked about is noticed too. The
// last test, on ntoa, needs none of this state.
struct expected_row {
  const char *name;
  bool zyx, groks, blind;
  builtin_func *func;
};

// Name, extension, groks builtin-token arguments, blind without arguments.
constexpr expected_row expected[] = {
    {"__file__", true, false, false, qz___file__},
    {"__line__", true, false, false, qz___line__},
    {"__program__", true, false, false, qz___program__},
    {"builtin", true, true, true, qz_builtin},
    {"changecom", false, false, false, qz_changecom},
    {"changequote", false, false, false, qz_changequote},
    {"debugmode", true, false, false, qz_debugmode},
    {"debugfile", true, false, false, qz_debugfile},
    {"decr", false, false, true, qz_decr},
    {"define", false, true, true, qz_define},
    {"defn", false, false, true, qz_defn},
    {"divert", false, false, false, qz_divert},
    {"divnum", false, false, false, qz_divnum},
    {"dnl", false, false, false, qz_dnl},
    {"dumpdef", false, false, false, qz_dumpdef},
    {"errprint", false, false, true, qz_errprint},
    {"esyscmd", true, false, true, qz_esyscmd},
    {"eval", false, false, true, qz_eval},
    {"format", true, false, true, qz_format},
    {"ifdef", false, false, true, qz_ifdef},
    {"ifelse", false, false, true, qz_ifelse},
    {"include", false, false, true, qz_include},
    {"incr", false, false, true, qz_incr},
    {"index", false, false, true, qz_index},
    {"indir", true, true, true, qz_indir},
    {"len", false, false, true, qz_len},
    {"qzexit", false, false, false, qz_qzexit},
    {"qzwrap", false, false, true, qz_qzwrap},
    {"maketemp", false, false, true, qz_maketemp},
    {"mkstemp", false, false, true, qz_mkstemp},
    {"patsubst", true, false, true, qz_patsubst},
    {"popdef", false, false, true, qz_popdef},
    {"pushdef", false, true, true, qz_pushdef},
    {"regexp", true, false, true, qz_regexp},
    {"shift", false, false, true, qz_shift},
    {"sinclude", false, false, true, qz_sinclude},
    {"substr", false, false, true, qz_substr},
    {"syscmd", false, false, true, qz_syscmd},
    {"sysval", false, false, false, qz_sysval},
    {"traceoff", false, false, false, qz_traceoff},
    {"traceon", false, false, false, qz_traceon},
    {"translit", false, false, true, qz_translit},
    {"undefine", false, false, true, qz_undefine},
    {"undivert", false, false, false, qz_undivert},
};
// Follows the array by itself, 44 rows here, and the totals below are built on it. The set of
// extensions is kept by hand: a new row flagged as an extension must be entered there as well.
constexpr size_t expected_count = sizeof expected / sizeof expected[0];

// The eleven builtins that traditional mode leaves out.
const std::set<std::string> extensions = {
    "__file__", "__line__", "__program__", "builtin",  "debugmode", "debugfile",
    "esyscmd",  "format",   "indir",       "patsubst", "regexp"};

// Has the signature of a builtin but stands in no row, which gives the lookup by function an
// address it must miss.
void not_a_builtin(struct obstack *, int, token_data **) {}

TEST(BuiltinTable, RowsInOrderWithTheirFlags) {
  size_t count = 0;
  const builtin *tab = builtin_table(&count);
  // Fatal, because the loop indexes both arrays with the same i and a longer table would run past
  // the end of the expected rows.
  ASSERT_EQ(count, expected_count);
  for (size_t i = 0; i < count; i++) {
    SCOPED_TRACE(expected[i].name);
    ASSERT_NE(tab[i].name, nullptr);
    EXPECT_STREQ(tab[i].name, expected[i].name);
    EXPECT_EQ(tab[i].zyx_extension, expected[i].zyx);
    EXPECT_EQ(tab[i].groks_macro_args, expected[i].groks);
    EXPECT_EQ(tab[i].blind_if_no_args, expected[i].blind);
    EXPECT_EQ(tab[i].func, expected[i].func);
  }
}

TEST(BuiltinTable, WalkStopsAtTheEndRowBeforeThePlaceholder) {
  size_t count = 0;
  const builtin *tab = builtin_table(&count);
  size_t walked = 0;
  std::set<std::string> names;
  std::set<builtin_func *> funcs;
  size_t zyx = 0;
  // Relies on the null name of the end row alone, not on count; the comparison after the loop then
  // shows that both ways of finding the end agree.
  for (const builtin *bp = tab; bp->name != nullptr; bp++) {
    walked++;
    // insert reports false in second when the element was already there, so this catches a name
    // used by two rows.
    EXPECT_TRUE(names.insert(bp->name).second) << "duplicate name " << bp->name;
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
  // Names are unique and each flagged one is in the set, so equal sizes mean that the flagged rows
  // and the set are exactly the same.
  EXPECT_EQ(zyx, extensions.size());

  // count leaves out the two rows behind the builtins: with 44 builtins the end row is at index 44
  // and the placeholder at 45.
  const builtin &end = tab[count];
  EXPECT_EQ(end.name, nullptr);
  EXPECT_EQ(end.func, nullptr);
  EXPECT_FALSE(end.zyx_extension || end.groks_macro_args ||
               end.blind_if_no_args);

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
    // Compares addresses, not contents: the lookup must return the row inside the table itself.
    // This can hold for every row only while no two rows share a function.
    EXPECT_EQ(find_builtin_by_addr(tab[i].func), &tab[i]) << tab[i].name;
    EXPECT_EQ(find_builtin_by_name(tab[i].name), &tab[i]) << tab[i].name;
  }
  // The lookup by function does reach the placeholder behind the end row, and answers null for an
  // unknown function, whereas the lookup by name answers an unknown name with the placeholder.
  EXPECT_EQ(find_builtin_by_addr(qz_placeholder), placeholder);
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
  void SetUp() override {
    // TearDown walks this many buckets, so the size must not change while a test runs.
    hash_table_size = 509;
    symtab_init();
  }
  void TearDown() override {
    for (size_t h = 0; h < hash_table_size; h++) {
      symbol *sym = symtab[h];
      while (sym != nullptr) {
        // The link is read first, since sym must not be touched once free_symbol has had it.
        symbol *next = sym->next;
        free_symbol(sym);
        sym = next;
      }
    }
    free(symtab);
    symtab = nullptr;
    // The mode flags are globals that outlive the fixture; without the reset the next test would
    // start in this one's mode.
    no_zyx_extensions = 0;
    prefix_all_builtins = 0;
  }

  static size_t defined_count() {
    size_t n = 0;
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // through the data argument.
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
    // A fatal assertion leaves only this helper, not the test that called it, and requires the
    // helper to return void.
    ASSERT_NE(sym, nullptr) << name;
    EXPECT_EQ(sym->data.type, TOKEN_TEXT) << name;
    EXPECT_STREQ(sym->data.u.u_t.text, "") << name;
    EXPECT_FALSE(sym->macro_args || sym->blind_no_args || sym->traced) << name;
  }

  // Every row under its installed name, with the row's flags, or absent.
  static void expect_builtins(const char *prefix, bool with_extensions) {
    for (const expected_row &row : expected) {
      // The prefix is simply put in front: "qz_" and "__file__" give "qz___file__", with three
      // underscores.
      std::string name = std::string(prefix) + row.name;
      symbol *sym = lookup_symbol(name.c_str(), SYMBOL_LOOKUP);
      // Without extensions such a row must be absent altogether, not merely defined with other
      // flags.
      if (row.zyx && !with_extensions) {
        EXPECT_EQ(sym, nullptr) << name;
        continue;
      }
      ASSERT_NE(sym, nullptr) << name;
      EXPECT_EQ(sym->data.type, TOKEN_FUNC) << name;
      EXPECT_EQ(sym->data.u.func, row.func) << name;
      EXPECT_EQ(sym->macro_args, row.groks) << name;
      EXPECT_EQ(sym->blind_no_args, row.blind) << name;
      EXPECT_FALSE(sym->traced || sym->shadowed) << name;
    }
    // The placeholder must not be installed in any mode, so both spellings are tried whatever the
    // prefix is.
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
  // 44 builtins plus the texts __unix__ and __zyx__ make 46.
  EXPECT_EQ(defined_count(), expected_count + 2);
}

TEST_F(BuiltinInitTest, TraditionalModeDropsTheExtensions) {
  // Must be set before builtin_init, which chooses what to install.
  no_zyx_extensions = 1;
  builtin_init();
  expect_builtins("", false);
  expect_text("unix", true);
  expect_text("__unix__", false);
  expect_text("__zyx__", false);
  // 44 rows less 11 extensions, plus the text unix, make 34.
  EXPECT_EQ(defined_count(), expected_count - extensions.size() + 1);
}

TEST_F(BuiltinInitTest, PrefixAppliesToBuiltinsOnly) {
  prefix_all_builtins = 1;
  builtin_init();
  expect_builtins("qz_", true);
  // The prefixed name replaces the bare one; it is not a second name beside it.
  EXPECT_EQ(lookup_symbol("define", SYMBOL_LOOKUP), nullptr);
  EXPECT_NE(lookup_symbol("qz___file__", SYMBOL_LOOKUP), nullptr);
  expect_text("__unix__", true);
  expect_text("__zyx__", true);
  expect_text("qz___unix__", false);
  EXPECT_EQ(defined_count(), expected_count + 2);
}

TEST_F(BuiltinInitTest, PrefixAndTraditionalTogether) {
  prefix_all_builtins = 1;
  no_zyx_extensions = 1;
  builtin_init();
  expect_builtins("qz_", false);
  expect_text("unix", true);
  // The text macros keep their bare names in traditional mode too.
  expect_text("qz_unix", false);
  EXPECT_EQ(defined_count(), expected_count - extensions.size() + 1);
}

TEST(Ntoa, RadixDigitsSignAndTheMostNegativeValue) {
  // INT64_MIN is the delicate value, as its magnitude does not fit in int64_t and plain negation
  // would overflow. The 32-bit limits and the value just above them show that nothing is cut to 32
  // bits. In radix 36, 35 is the last single digit, "z", and 36 carries to "10".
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
