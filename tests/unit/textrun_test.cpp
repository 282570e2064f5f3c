// Block scanning of plain text: the blockwise scan must end every run where
// a byte-at-a-time reading of the rules does, at any alignment and length.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "builtin.h"
#include "diag.h"
#include "qz.h"
#include "symtab.h"
#include "textrun.h"

namespace {

const char *const defined[] = {"foo",
                               "bar_1",
                               "x",
                               "abcdefgh",
                               "abcdefghij",
                               "_u",
                               "Z9",
                               "q",
                               "longer_than_sixty_four_bytes_is_a_name_"
                               "that_spans_whole_blocks_of_input"};

struct TextRunTest : ::testing::Test {
  void SetUp() override {
    hash_table_size = 509;
    symtab_init();
    for (const char *name : defined)
      define_user_macro(name, "body", SYMBOL_INSERT);
    // An entry without a definition (a traced name) stops nothing.
    lookup_symbol("ghost", SYMBOL_INSERT)->traced = true;
  }
  void TearDown() override {
    for (const char *name : defined)
      lookup_symbol(name, SYMBOL_DELETE);
    // Untraced first, or the removal would leave a placeholder behind.
    lookup_symbol("ghost", SYMBOL_LOOKUP)->traced = false;
    lookup_symbol("ghost", SYMBOL_DELETE);
    free(symtab);
    symtab = nullptr;
  }
};

bool word_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool word_char(char c) {
  return word_start(c) || (c >= '0' && c <= '9');
}

// What the symbol table's filter lets through: every name defined, and by
// chance a few others, which end a run early and harmlessly.
bool may_be_defined(const std::string &w) {
  return symtab_word_may_name(symtab_word_head(w.data(), w.size()), w.size());
}

// The rules read one byte at a time, written from their statement: a stop
// byte ends the run where a token would begin, a word ends it when it may
// name a macro or, unless CLOSED, reaches the end.
size_t reference_end(const std::string &s, char stop1, char stop2,
                     bool argument = false, bool closed = false) {
  size_t p = 0;
  while (p < s.size()) {
    char c = s[p];
    if (c == '\0' || c == stop1 || c == stop2 ||
        (argument && (c == '(' || c == ')' || c == ',')))
      break;
    if (!word_start(c)) {
      p++;
      continue;
    }
    size_t q = p + 1;
    while (q < s.size() && word_char(s[q]))
      q++;
    if ((q == s.size() && !closed) || may_be_defined(s.substr(p, q - p)))
      break;
    p = q;
  }
  return p;
}

// S placed at OFFSET in storage that can be read well past its end, with
// the NUL that the scan needs behind it.
struct placed {
  std::vector<char> storage;
  const char *begin;
  const char *end;
  placed(const std::string &s, size_t offset)
      : storage(offset + s.size() + 1 + 80, 'a') {
    std::copy(s.begin(), s.end(), storage.begin() + offset);
    storage[offset + s.size()] = '\0';
    begin = storage.data() + offset;
    end = begin + s.size();
  }
  const char *readable() const { return storage.data() + storage.size(); }
};

std::string random_text(std::mt19937 &rng, size_t len) {
  // Pieces that make words of every kind, and the bytes that stop runs.
  static const char *const pieces[] = {
      "foo",
      "bar_1",
      "x",
      "abcdefgh",
      "abcdefghij",
      "abcdefghi",
      "_u",
      "Z9",
      "9",
      "12",
      " ",
      "  ",
      "\n",
      ",",
      "(",
      ")",
      "`",
      "#",
      "'",
      "\xe9",
      "\x80",
      "ghost",
      "q",
      "fo",
      "oo",
      "_",
      "a",
      "Zz0_",
      "longer_than_sixty_four_bytes_is_a_name_that_spans_whole_blocks_of_input",
      "plain words that name nothing at all ",
      std::string(1, '\0').c_str()};
  std::string s;
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  while (s.size() < len) {
    size_t i = pick(rng);
    if (i + 1 == std::size(pieces))
      s.push_back('\0');
    else
      s += pieces[i];
  }
  s.resize(len);
  return s;
}

TEST_F(TextRunTest, AWordsHeadIsItsFirstEightBytesFirstLowest) {
  const char text[] = "abcdefghijklmnopqrstuvwxyz\xe9\x80";
  for (size_t off = 0; off < 4; off++)
    for (size_t len = 0; len + off < sizeof text; len++) {
      uint64_t expected = 0;
      for (size_t i = 0; i < len && i < 8; i++)
        expected |= uint64_t{static_cast<unsigned char>(text[off + i])}
                    << (8 * i);
      EXPECT_EQ(symtab_word_head(text + off, len), expected)
          << off << " " << len;
    }
}

TEST_F(TextRunTest, TheFilterPassesEveryDefinedName) {
  for (const char *name : defined)
    EXPECT_TRUE(may_be_defined(name)) << name;
  // Words of prose, as in the benchmarks, hardly ever pass.
  const char *const prose[] = {"time",   "year",  "people",   "way",   "day",
                               "thing",  "woman", "life",     "child", "world",
                               "school", "state", "family",   "group", "fo",
                               "foo_",   "X",     "abcdefghi"};
  int passed = 0;
  for (const char *word : prose)
    passed += may_be_defined(word);
  EXPECT_LE(passed, 1);
}

TEST_F(TextRunTest, BlockwiseScanEndsWhereByteRulesDo) {
  std::mt19937 rng(20261220);
  for (int round = 0; round < 8000; round++) {
    // The text of an argument also ends at parentheses and commas; with
    // what follows the text known to start no word, a word at its end ends
    // there.
    bool argument = round % 2 == 1;
    bool closed = round % 4 >= 2;
    text_run_stops stops;
    text_run_set_stops(&stops, "`", "#", argument);
    ASSERT_TRUE(stops.blockwise);
    text_run_stops bytewise = stops;
    bytewise.blockwise = false;
    std::string s = random_text(rng, rng() % 400);
    size_t expected = reference_end(s, '`', '#', argument, closed);
    for (size_t offset : {0, 1, 7, 63}) {
      placed in(s, offset);
      SCOPED_TRACE(testing::Message() << "round " << round << " offset "
                                      << offset << " text [" << s << "]");
      EXPECT_EQ(text_run_end(in.begin, in.end, in.readable(), stops, closed) -
                    in.begin,
                static_cast<ptrdiff_t>(expected));
      EXPECT_EQ(
          text_run_end(in.begin, in.end, in.readable(), bytewise, closed) -
              in.begin,
          static_cast<ptrdiff_t>(expected));
      // Storage that ends with the NUL: the scan must not read past it.
      EXPECT_EQ(text_run_end(in.begin, in.end, in.end + 1, stops, closed) -
                    in.begin,
                static_cast<ptrdiff_t>(expected));
    }
  }
}

TEST_F(TextRunTest, StopBytesThatAreWordCharactersStopOnlyWhereTokensBegin) {
  // As delimiters: q (a letter), 1 (a digit), and empty ones.
  const struct {
    const char *lquote;
    const char *bcomm;
  } delimiters[] = {{"q", "#"}, {"`", "1"}, {"", ""}, {"_", "Z"}};
  std::mt19937 rng(7);
  for (const auto &d : delimiters) {
    text_run_stops stops;
    text_run_set_stops(&stops, d.lquote, d.bcomm, false);
    for (int round = 0; round < 1000; round++) {
      std::string s = random_text(rng, rng() % 200);
      placed in(s, 0);
      EXPECT_EQ(
          text_run_end(in.begin, in.end, in.readable(), stops, false) -
              in.begin,
          static_cast<ptrdiff_t>(reference_end(s, d.lquote[0], d.bcomm[0])))
          << d.lquote << " " << d.bcomm << " [" << s << "]";
    }
  }
}

TEST_F(TextRunTest, NewlinesAreCountedAndDelimiterBytesFound) {
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; round++) {
    std::string s = random_text(rng, rng() % 5000);
    placed in(s, round % 16);
    EXPECT_EQ(count_newlines(in.begin, in.end),
              static_cast<size_t>(std::count(s.begin(), s.end(), '\n')));
    size_t expected = s.find_first_of(std::string("`'\0", 3));
    if (expected == std::string::npos)
      expected = s.size();
    EXPECT_EQ(find_byte_of(in.begin, in.end, in.readable(), '`', '\'') -
                  in.begin,
              static_cast<ptrdiff_t>(expected));
    EXPECT_EQ(find_byte_of(in.begin, in.end, in.end + 1, '`', '\'') - in.begin,
              static_cast<ptrdiff_t>(expected));
  }
}

// The closing quote found one byte at a time: the first right quote that
// brings the nesting to zero, or the first NUL before it.
size_t reference_close(const std::string &s, char lq, char rq) {
  int level = 1;
  for (size_t p = 0;; p++) {
    char c = p < s.size() ? s[p] : '\0';
    if (c == rq) {
      if (--level == 0)
        return p;
    } else if (c == lq) {
      level++;
    } else if (c == '\0') {
      return p;
    }
  }
}

TEST_F(TextRunTest, QuotedStringScanClosesWhereByteRulesDo) {
  // Bytes above 127, one byte as both quotes, and nesting past what a
  // block's sums can reach.
  const struct {
    char lq, rq;
  } quotes[] = {{'`', '\''}, {'[', ']'}, {'"', '"'}, {'\xe9', '\x80'}};
  std::mt19937 rng(30);
  for (const auto &q : quotes) {
    quote_bytes pair;
    quote_bytes_set(&pair, static_cast<unsigned char>(q.lq),
                    static_cast<unsigned char>(q.rq));
    const std::string pieces[] = {std::string(1, q.lq),
                                  std::string(1, q.rq),
                                  std::string(1, q.lq) + "ab" + q.rq,
                                  std::string(40, q.lq),
                                  std::string(40, q.rq),
                                  std::string(200, q.lq),
                                  std::string(200, q.rq),
                                  "x",
                                  " words ",
                                  "\n",
                                  std::string(1, '\0'),
                                  std::string(33, 'z')};
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    for (int round = 0; round < 3000; round++) {
      std::string s;
      size_t len = rng() % 600;
      while (s.size() < len) {
        size_t i = pick(rng);
        // NUL and the longest runs rarely, or few strings would close late.
        if ((i == 10 || i == 5 || i == 6) && rng() % 8 != 0)
          continue;
        s += pieces[i];
      }
      size_t expected = reference_close(s, q.lq, q.rq);
      for (size_t offset : {0, 1, 15, 17}) {
        placed in(s, offset);
        SCOPED_TRACE(testing::Message()
                     << "quotes " << int{q.lq} << " " << int{q.rq} << " round "
                     << round << " offset " << offset);
        EXPECT_EQ(quote_close(in.begin, in.readable(), pair) - in.begin,
                  static_cast<ptrdiff_t>(expected));
        // Storage that ends with the NUL: the scan must not read past it.
        EXPECT_EQ(quote_close(in.begin, in.end + 1, pair) - in.begin,
                  static_cast<ptrdiff_t>(expected));
      }
    }
  }
}

// Strings whose text ends with the last byte of a page that the next,
// unreadable page follows: a scan that loads a first block past the text
// must keep to the page.
TEST_F(TextRunTest, QuotedStringScanKeepsToThePageAtTheEndOfItsText) {
  const long page = sysconf(_SC_PAGESIZE);
  void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char *>(map) + page, page, PROT_NONE), 0);
  char *page_end = static_cast<char *>(map) + page;
  quote_bytes pair;
  quote_bytes_set(&pair, '[', ']');
  for (const std::string &tail :
       {std::string("]"), std::string("[x]]"), std::string("[[")})
    for (size_t len = 0; len < 40; len++) {
      std::string s = std::string(len, 'a') + tail;
      char *begin = page_end - s.size() - 1;
      std::copy(s.begin(), s.end(), begin);
      page_end[-1] = '\0';
      SCOPED_TRACE(s);
      EXPECT_EQ(quote_close(begin, page_end, pair) - begin,
                static_cast<ptrdiff_t>(reference_close(s, '[', ']')));
    }
  munmap(map, 2 * page);
}

} // namespace
