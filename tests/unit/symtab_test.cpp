// Symbol table: hash buckets, chain order, push-down stacks and deferred
// release.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "builtin.h"
#include "diag.h"
#include "qz.h"
#include "symtab.h"

namespace {

// Releases every entry and the bucket array, so that each test starts clean
// and the leak checker stays quiet.
void drop_symtab() {
  for (size_t h = 0; h < hash_table_size; h++) {
    symbol *sym = symtab[h];
    while (sym != nullptr) {
      symbol *next = sym->next;
      sym->pending_expansions = 0;
      free_symbol(sym);
      sym = next;
    }
  }
  free(symtab);
  symtab = nullptr;
}

struct SymtabTest : ::testing::Test {
  void SetUp() override {
    hash_table_size = 509;
    symtab_init();
  }
  void TearDown() override { drop_symtab(); }
};

void collect_names(symbol *sym, void *data) {
  static_cast<std::vector<std::string> *>(data)->push_back(sym->name);
}

TEST_F(SymtabTest, BucketsFollowTheRotatingHash) {
  // Computed independently from the hash definition (rotate left by 7, add
  // the byte as a signed value, modulo the table size).
  const struct {
    const char *name;
    size_t bucket;
  } cases[] = {{"define", 389},  {"len", 501},    {"foo", 188},
               {"x", 120},       {"divert", 373}, {"\xe9t\xe9", 289},
               {"__zyx__", 189}, {"bfx", 188},    {"", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(symtab_hash(c.name), c.bucket) << c.name;
}

TEST_F(SymtabTest, BucketsOfLongAndHighByteNamesFollowTheRotatingHash) {
  // Names of every length up to 20, with a byte of 0x80 or more at each
  // place or none, against the hash taken byte by byte.
  for (size_t len = 1; len <= 20; len++)
    for (size_t high = 0; high <= len; high++) {
      std::string name;
      for (size_t i = 0; i < len; i++)
        name.push_back(i == high
                           ? static_cast<char>(0x80 + 37 * i)
                           : static_cast<char>('!' + (13 * i + len) % 94));
      uint64_t val = 0;
      for (char c : name)
        val = symtab_hash_step(val, c);
      EXPECT_EQ(symtab_hash(name.c_str()), val % hash_table_size)
          << len << " " << high;
      // The scanner's lookup hashes a word its own way: it must agree.
      define_user_macro(name.c_str(), "", SYMBOL_INSERT);
      symbol *sym = lookup_symbol(name.c_str(), SYMBOL_LOOKUP);
      ASSERT_NE(sym, nullptr);
      EXPECT_EQ(find_word_symbol(name.data(), name.size()), sym)
          << len << " " << high;
    }
}

TEST_F(SymtabTest, VisitsBucketsInOrderAndNamesAscendingWithinOne) {
  // foo, bfx and bju share bucket 188; x is in 120, define in 389.
  for (const char *n : {"define", "foo", "bju", "x", "bfx"})
    define_user_macro(n, "", SYMBOL_INSERT);
  std::vector<std::string> names;
  hack_all_symbols(collect_names, &names);
  EXPECT_EQ(names,
            (std::vector<std::string>{"x", "bfx", "bju", "foo", "define"}));
}

TEST_F(SymtabTest, PushdefStackNewestFirstAndPopRestores) {
  define_user_macro("m", "one", SYMBOL_PUSHDEF);
  define_user_macro("m", "two", SYMBOL_PUSHDEF);
  symbol *top = lookup_symbol("m", SYMBOL_LOOKUP);
  ASSERT_NE(top, nullptr);
  EXPECT_STREQ(top->data.u.u_t.text, "two");
  ASSERT_NE(top->next, nullptr);
  EXPECT_TRUE(top->next->shadowed);
  lookup_symbol("m", SYMBOL_POPDEF);
  top = lookup_symbol("m", SYMBOL_LOOKUP);
  ASSERT_NE(top, nullptr);
  EXPECT_STREQ(top->data.u.u_t.text, "one");
  EXPECT_FALSE(top->shadowed);
  lookup_symbol("m", SYMBOL_POPDEF);
  EXPECT_EQ(lookup_symbol("m", SYMBOL_LOOKUP), nullptr);
}

TEST_F(SymtabTest, DeleteRemovesWholeStackAndKeepsTraceCarrier) {
  for (const char *t : {"1", "2", "3"})
    define_user_macro("t", t, SYMBOL_PUSHDEF);
  lookup_symbol("t", SYMBOL_LOOKUP)->traced = true;
  lookup_symbol("t", SYMBOL_DELETE);
  symbol *sym = lookup_symbol("t", SYMBOL_LOOKUP);
  ASSERT_NE(sym, nullptr);
  EXPECT_EQ(sym->data.type, TOKEN_VOID);
  EXPECT_TRUE(sym->traced);
  EXPECT_EQ(sym->next, nullptr);
  define_user_macro("t", "again", SYMBOL_INSERT);
  EXPECT_TRUE(lookup_symbol("t", SYMBOL_LOOKUP)->traced);
}

TEST_F(SymtabTest, PopdefHandsTraceToDefinitionBelow) {
  define_user_macro("p", "low", SYMBOL_PUSHDEF);
  define_user_macro("p", "high", SYMBOL_PUSHDEF);
  lookup_symbol("p", SYMBOL_LOOKUP)->traced = true;
  lookup_symbol("p", SYMBOL_POPDEF);
  symbol *sym = lookup_symbol("p", SYMBOL_LOOKUP);
  EXPECT_STREQ(sym->data.u.u_t.text, "low");
  EXPECT_TRUE(sym->traced);
}

TEST_F(SymtabTest, RemovingAnEntryKeepsTheRestOfItsStack) {
  // A trace placeholder with two definitions pushed over it.
  lookup_symbol("r", SYMBOL_INSERT)->traced = true;
  define_user_macro("r", "one", SYMBOL_PUSHDEF);
  define_user_macro("r", "two", SYMBOL_PUSHDEF);
  symbol *top = lookup_symbol("r", SYMBOL_LOOKUP);
  symbol *placeholder = top->next->next;
  ASSERT_EQ(placeholder->data.type, TOKEN_VOID);
  remove_symbol_entry(placeholder);
  EXPECT_EQ(lookup_symbol("r", SYMBOL_LOOKUP), top);
  EXPECT_EQ(top->next->next, nullptr);
  // Removing the top hands its place and flag to the entry below.
  top->traced = false;
  remove_symbol_entry(top);
  symbol *sym = lookup_symbol("r", SYMBOL_LOOKUP);
  EXPECT_STREQ(sym->data.u.u_t.text, "one");
  EXPECT_FALSE(sym->shadowed);
  EXPECT_FALSE(sym->traced);
}

TEST_F(SymtabTest, InsertDuringExpansionCreatesFreshEntry) {
  define_user_macro("f", "old", SYMBOL_INSERT);
  symbol *old = lookup_symbol("f", SYMBOL_LOOKUP);
  old->traced = true;
  old->pending_expansions = 1;
  define_user_macro("f", "new", SYMBOL_INSERT);
  symbol *fresh = lookup_symbol("f", SYMBOL_LOOKUP);
  ASSERT_NE(fresh, old);
  EXPECT_STREQ(fresh->data.u.u_t.text, "new");
  EXPECT_TRUE(fresh->traced);
  EXPECT_TRUE(old->deleted);
  EXPECT_STREQ(old->data.u.u_t.text, "old");
  old->pending_expansions = 0;
  free_symbol(old);
}

TEST(SymtabSingleBucket, EverythingWorksInOneChain) {
  hash_table_size = 1;
  symtab_init();
  for (const char *n : {"c", "a", "b"})
    define_user_macro(n, n, SYMBOL_INSERT);
  std::vector<std::string> names;
  hack_all_symbols(collect_names, &names);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_STREQ(lookup_symbol("b", SYMBOL_LOOKUP)->data.u.u_t.text, "b");
  drop_symtab();
  hash_table_size = 509;
}

// The order walks of the table must show, from a model of the definition
// stacks: buckets ascending, names in byte order within a bucket, each
// name's definitions newest first ("-" for an entry without one).
struct Model {
  struct def {
    std::string text; // "-" for an entry without a definition
    bool traced;
  };
  std::map<std::string, std::vector<def>> stacks; // top first

  void insert(const std::string &n, const std::string &t) {
    auto &st = stacks[n];
    if (st.empty())
      st.push_back({t, false});
    else
      st.front().text = t;
  }
  void pushdef(const std::string &n, const std::string &t) {
    auto &st = stacks[n];
    bool traced = !st.empty() && st.front().traced;
    st.insert(st.begin(), {t, traced});
  }
  void remove(const std::string &n, bool all) {
    auto it = stacks.find(n);
    if (it == stacks.end())
      return;
    auto &st = it->second;
    bool traced = st.front().traced;
    if (!all && st.size() > 1) {
      st.erase(st.begin());
      st.front().traced = traced;
      return;
    }
    st.clear();
    if (traced)
      st.push_back({"-", true});
    else
      stacks.erase(it);
  }
  void traceon(const std::string &n) {
    auto &st = stacks[n];
    if (st.empty())
      st.push_back({"-", false});
    st.front().traced = true;
  }
  std::vector<std::string> walk() const {
    std::vector<std::pair<size_t, std::string>> names;
    for (const auto &[n, st] : stacks)
      names.emplace_back(symtab_hash(n.c_str()), n);
    std::sort(names.begin(), names.end()); // std::string compares bytes
    std::vector<std::string> out;
    for (const auto &[h, n] : names)
      for (const auto &d : stacks.at(n))
        out.push_back(n + "=" + d.text);
    return out;
  }
};

void collect_defs(symbol *sym, void *data) {
  std::string text = sym->data.type == TOKEN_TEXT ? sym->data.u.u_t.text : "-";
  static_cast<std::vector<std::string> *>(data)->push_back(
      std::string(sym->name) + "=" + text);
}

// Runs random operations on names of POOL against the model at each table
// size; many names in few buckets make the table build its lookup index
// part of the way through.
void check_against_model(const std::vector<std::string> &pool, int steps) {
  for (size_t size : {1u, 2u, 7u, 509u}) {
    hash_table_size = size;
    symtab_init();
    Model model;
    std::mt19937 rng(static_cast<unsigned>(size));
    for (int step = 0; step < steps; step++) {
      const std::string &n = pool[rng() % pool.size()];
      std::string t = std::to_string(step);
      switch (rng() % 6) {
      case 0:
        define_user_macro(n.c_str(), t.c_str(), SYMBOL_INSERT);
        model.insert(n, t);
        break;
      case 1:
      case 2:
        define_user_macro(n.c_str(), t.c_str(), SYMBOL_PUSHDEF);
        model.pushdef(n, t);
        break;
      case 3:
        lookup_symbol(n.c_str(), SYMBOL_POPDEF);
        model.remove(n, false);
        break;
      case 4:
        if (rng() % 4 == 0) {
          lookup_symbol(n.c_str(), SYMBOL_DELETE);
          model.remove(n, true);
        } else {
          symbol *sym = lookup_symbol(n.c_str(), SYMBOL_LOOKUP);
          if (sym == nullptr)
            sym = lookup_symbol(n.c_str(), SYMBOL_INSERT);
          sym->traced = true;
          model.traceon(n);
        }
        break;
      default: {
        symbol *sym = lookup_symbol(n.c_str(), SYMBOL_LOOKUP);
        // The scanner's lookup remembers names: it must see every change,
        // and agree with the table's own search.
        EXPECT_EQ(find_word_symbol(n.data(), n.size()), sym) << n;
        EXPECT_EQ(find_symbol_n(n.data(), n.size(),
                                symtab_word_head(n.data(), n.size())),
                  sym)
            << n;
        auto it = model.stacks.find(n);
        if (it == model.stacks.end()) {
          EXPECT_EQ(sym, nullptr) << n;
        } else {
          ASSERT_NE(sym, nullptr) << n;
          EXPECT_EQ(sym->data.type == TOKEN_TEXT ? sym->data.u.u_t.text : "-",
                    it->second.front().text);
        }
        break;
      }
      }
      if (step % 100 == 99) {
        std::vector<std::string> got;
        hack_all_symbols(collect_defs, &got);
        ASSERT_EQ(got, model.walk()) << "size " << size << " step " << step;
      }
    }
    drop_symtab();
  }
  hash_table_size = 509;
}

// Names share buckets at every size; high bytes sort after ASCII.
const std::vector<std::string> small_pool = {
    "a", "b", "ab", "ba", "abc", "foo", "bfx", "bju", "x", "x1", "x10", "_",
    "Z", "zz", "\xe9t", "\x80", "n4", "n44", "", "end", "len", "if", "ifelse0",
    "q",
    // Longer names that share their first eight bytes and length, which
    // the memo of lookups must tell apart.
    "abcdefgh_one", "abcdefgh_two", "abcdefghi", "abcdefghj",
    "a_rather_long_macro_name_1", "a_rather_long_macro_name_2",
    "a_rather_long_macro_name_1x"};

TEST(SymtabOrder, WalksMatchTheModelAtEveryTableSize) {
  check_against_model(small_pool, 3000);
}

TEST(SymtabOrder, WalksMatchTheModelWithManyNamesPerBucket) {
  std::vector<std::string> pool = small_pool;
  for (int i = 0; i < 400; i++)
    pool.push_back(std::string(1, 'm').append(std::to_string(i * 7919 % 1000)));
  check_against_model(pool, 8000);
}

// Names that share slots of the lookup memo, short and long ones, so that
// each keeps pushing the other out.
TEST(SymtabOrder, WalksMatchTheModelWithNamesSharingMemoSlots) {
  std::map<size_t, std::vector<std::string>> by_slot;
  std::vector<std::string> pool;
  for (int i = 0; pool.size() < 120; i++) {
    std::string n = (i % 2 == 0 ? "s" : "a_long_name_") + std::to_string(i);
    size_t slot =
        symtab_word_bit(symtab_word_head(n.data(), n.size()), n.size()) %
        symtab_memo_size;
    std::vector<std::string> &names = by_slot[slot];
    names.push_back(n);
    if (names.size() == 2)
      pool.insert(pool.end(), names.begin(), names.end());
    else if (names.size() > 2)
      pool.push_back(n);
  }
  check_against_model(pool, 6000);
}

} // namespace
