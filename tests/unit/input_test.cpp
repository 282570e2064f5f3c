// The input stack's pushes and pops: string blocks and their texts placed
// in the arena as its own allocation and finishing would place them, at
// every offset around the ends of chunks, and the exhausted expansion that
// a call's push replaces only where nothing could tell.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "argref.h"
#include "diag.h"
#include "input.h"
#include "input_block.h"
#include "obstack.h"
#include "qz.h"

namespace {

bool aligned(const void *p) {
  return reinterpret_cast<uintptr_t>(p) % obstack_alignment == 0;
}

std::string pattern(size_t n, size_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++)
    s[i] = static_cast<char>('a' + (i * 5 + seed) % 26);
  return s;
}

struct InputTest : ::testing::Test {
  void SetUp() override { input_init(); }
  void TearDown() override {
    track_calls = false;
    EXPECT_FALSE(pop_wrapup());
  }
};

// Expansions of lengths that end their texts at every offset from the end
// of a chunk, and some that outgrow one, pushed one over the other without
// being read: each block and text lies where obstack_alloc and
// obstack_finish put them on a copy of the arena, and all read back whole.
TEST_F(InputTest, PushesPlaceTextsAsTheArenaWould) {
  constexpr size_t block_size = (sizeof(input_block) + obstack_alignment - 1) /
                                obstack_alignment * obstack_alignment;
  std::vector<size_t> lengths;
  for (size_t n = 1; n < 300; n += n < 40 ? 1 : 13)
    lengths.push_back(n);
  for (size_t n : {4000, 4063, 4064, 4065, 9000})
    lengths.push_back(n);
  std::vector<std::string> texts;
  int nul_in_last_bytes = 0;
  for (int round = 0; round < 6; round++)
    for (size_t n : lengths) {
      std::string text = pattern(n + round, texts.size());
      struct obstack *h = push_string_init();
      obstack_grow(h, text.data(), text.size());
      // The copy finishes in the chunk's memory only where the NUL fits.
      struct obstack model = *h;
      bool fits = obstack_room(&model) > 0;
      char *expected = nullptr;
      if (fits) {
        nul_in_last_bytes += obstack_room(&model) < obstack_alignment;
        obstack_1grow(&model, '\0');
        expected = static_cast<char *>(obstack_finish(&model));
      }
      const char *s = push_string_finish(false);
      ASSERT_NE(s, nullptr);
      EXPECT_TRUE(aligned(s));
      EXPECT_EQ(std::string(s), text);
      EXPECT_TRUE(aligned(h->next_free));
      EXPECT_EQ(h->object_base, h->next_free);
      if (fits) {
        EXPECT_EQ(s, expected) << "length " << text.size();
        EXPECT_EQ(h->next_free, model.next_free) << "length " << text.size();
      }
      // The next block (of an empty push, which then goes) lies right where
      // the arena would allocate it.
      model = *h;
      bool room = obstack_room(&model) >= block_size;
      if (room)
        obstack_alloc(&model, block_size);
      h = push_string_init();
      if (room) {
        EXPECT_EQ(h->object_base, model.object_base);
      }
      EXPECT_TRUE(aligned(h->object_base));
      EXPECT_EQ(push_string_finish(false), nullptr);
      texts.push_back(text);
    }
  // Some NULs went into the last bytes of a chunk, where the end is not
  // rounded up past them.
  EXPECT_GT(nul_in_last_bytes, 0);
  std::string want;
  for (size_t i = texts.size(); i-- > 0;)
    want += texts[i];
  std::string got;
  for (int ch; (ch = next_char()) != CHAR_END_OF_INPUT;)
    got += static_cast<char>(ch);
  EXPECT_EQ(got, want);
  EXPECT_EQ(isp, nullptr);
}

// Whether the arena's next object starts in its current chunk.
bool in_chunk(const struct obstack *h) {
  return h->object_base > reinterpret_cast<const char *>(h->chunk) &&
         h->object_base <= h->chunk_limit;
}

// Pushes TEXT as a call's expansion (CALL) or as plain text.
const char *push(const std::string &text, bool call) {
  static const expansion_origin origin = {nullptr, nullptr};
  struct obstack *h = push_string_init(call ? &origin : nullptr, 1);
  EXPECT_TRUE(in_chunk(h));
  obstack_grow(h, text.data(), text.size());
  const char *s = push_string_finish(false);
  EXPECT_TRUE(in_chunk(h));
  return s;
}

void read_chars(size_t n) {
  for (size_t i = 0; i < n; i++)
    ASSERT_LT(next_char(), 256);
}

// The expansion read before the push: a short text, one long enough for a
// chunk of its own (its block stays in the chunk before), or a list of
// arguments by reference that the reader took as text, a copy of its own.
enum upper_kind { SHORT_TEXT, LONG_TEXT, ARGS_AS_TEXT };

// Pushes the expansion of KIND; returns its length as text.
size_t push_upper(upper_kind kind) {
  if (kind != ARGS_AS_TEXT) {
    std::string text = kind == SHORT_TEXT ? "ab" : std::string(5000, 'x');
    push(text, false);
    return text.size();
  }
  std::string a = "a", b = "b";
  token_data records[3];
  token_set_text(&records[0], const_cast<char *>("name"), 4);
  token_set_text(&records[1], a.data(), a.size());
  token_set_text(&records[2], b.data(), b.size());
  token_data *argv[] = {&records[0], &records[1], &records[2]};
  arg_vector *vec = argvec_new(3, argv);
  struct obstack *h = push_string_init();
  append_ref_mark(h, text_ref_new(vec, 1, vec->size, '[', ']'),
                  &expansion_refs);
  push_string_finish(false);
  EXPECT_EQ(isp->type, INPUT_ARGS);
  EXPECT_EQ(peek_input(), '[');
  EXPECT_NE(isp->u.u_s.owned, nullptr);
  return 7; // [a],[b]
}

// An expansion read to its end, with a text below it, when the next push
// begins: a call's expansion takes its place only where calls are not
// tracked and the block below has its location; otherwise it stays (and
// two exhausted ones on top become one).
TEST_F(InputTest, AnExhaustedExpansionGoesOnlyWhereNothingTellsItWasThere) {
  struct step {
    const char *name;
    upper_kind upper;
    bool call, same_place, tracked, below_exhausted;
    bool replaced;
  };
  const step steps[] = {
      {"a call's expansion, same place", SHORT_TEXT, true, true, false, false,
       true},
      {"the same over a text in a chunk of its own", LONG_TEXT, true, true,
       false, false, true},
      {"the same over arguments read as text", ARGS_AS_TEXT, true, true, false,
       false, true},
      {"a call's expansion, another line", SHORT_TEXT, true, false, false,
       false, false},
      {"a call's expansion, calls tracked", SHORT_TEXT, true, true, true, false,
       false},
      {"plain text, same place", SHORT_TEXT, false, true, false, false, false},
      {"another line, exhausted below", SHORT_TEXT, true, false, false, true,
       false},
  };
  for (const step &s : steps) {
    SCOPED_TRACE(s.name);
    current_file = "in.qz";
    current_line = 3;
    push("below", false);
    input_block *below = isp;
    read_chars(s.below_exhausted ? 5 : 2);
    if (!s.same_place)
      current_line = 4;
    size_t len = push_upper(s.upper);
    input_block *read = isp;
    read_chars(len);
    ASSERT_TRUE(exhausted(read));
    track_calls = s.tracked;
    uint64_t pops = input_pops;
    ASSERT_NE(push("cd", s.call), nullptr);
    track_calls = false;
    // A block that goes advances the count the scanner's cache checks.
    EXPECT_EQ(input_pops != pops, s.replaced || s.below_exhausted);
    if (s.below_exhausted) {
      // The two became the lower one, with the location of the upper.
      EXPECT_EQ(isp->prev, below);
      EXPECT_EQ(below->line, 4);
    } else {
      EXPECT_EQ(isp->prev, s.replaced ? below : read);
    }
    std::string rest;
    for (int ch; (ch = next_char()) != CHAR_END_OF_INPUT;)
      rest += static_cast<char>(ch);
    EXPECT_EQ(rest, s.below_exhausted ? "cd" : "cdlow");
    EXPECT_FALSE(pop_wrapup());
    input_init();
  }
}

} // namespace
