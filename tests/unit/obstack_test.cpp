// Growable arenas: growth across chunks, finished objects that stay put,
// freeing back to an object, and empty objects at the start of a chunk.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "obstack.h"

namespace {

struct arena {
  struct obstack obs;
  arena() { obstack_init(&obs); }
  ~arena() { obstack_free(&obs, nullptr); }
};

std::string pattern(size_t n, size_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++)
    s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return s;
}

bool aligned(const void *p) {
  return reinterpret_cast<uintptr_t>(p) % obstack_alignment == 0;
}

TEST(Obstack, ObjectsOfEverySizeStayWholeAndInPlace) {
  arena a;
  std::vector<std::pair<char *, std::string>> objects;
  // Sizes around the first chunk and well beyond it, grown byte by byte,
  // in pieces and all at once.
  for (size_t n : {0, 1, 15, 16, 17, 4000, 4064, 4065, 100000, 3000000}) {
    std::string s = pattern(n, objects.size());
    switch (objects.size() % 3) {
    case 0:
      for (char c : s)
        obstack_1grow(&a.obs, c);
      break;
    case 1:
      for (size_t i = 0; i < n; i += 1000)
        obstack_grow(&a.obs, s.data() + i, std::min<size_t>(1000, n - i));
      break;
    default:
      obstack_grow(&a.obs, s.data(), n);
    }
    ASSERT_EQ(obstack_object_size(&a.obs), n);
    auto *p = static_cast<char *>(obstack_finish(&a.obs));
    EXPECT_TRUE(aligned(p)) << n;
    objects.emplace_back(p, s);
  }
  for (auto &[p, s] : objects)
    EXPECT_EQ(std::string(p, s.size()), s);
}

TEST(Obstack, ACopyOfEveryShortLengthWritesExactlyItsBytes) {
  // Each source in a block of its own size, so that a read past it shows
  // under the sanitizers; guard bytes around the copy must stay.
  for (size_t len = 0; len <= 40; len++)
    for (size_t at = 0; at < 8; at++) {
      std::string s = pattern(len, at);
      std::vector<char> from(s.begin(), s.end());
      std::string buffer(at + len + 16, '#');
      obstack_copy_bytes(buffer.data() + at, from.data(), from.size());
      EXPECT_EQ(buffer, std::string(at, '#') + s + std::string(16, '#'))
          << len << " bytes at " << at;
    }
}

TEST(Obstack, FreeingAnObjectFreesWhatFollowsAndReusesItsPlace) {
  arena a;
  auto *first = static_cast<char *>(obstack_copy0(&a.obs, "first", 5));
  auto *second = static_cast<char *>(obstack_alloc(&a.obs, 10000));
  std::string big = pattern(200000, 3);
  obstack_grow(&a.obs, big.data(), big.size());
  obstack_finish(&a.obs);
  obstack_free(&a.obs, second);
  EXPECT_EQ(obstack_base(&a.obs), second);
  EXPECT_EQ(obstack_object_size(&a.obs), 0u);
  EXPECT_STREQ(first, "first");
  obstack_grow0(&a.obs, "again", 5);
  EXPECT_STREQ(static_cast<char *>(obstack_finish(&a.obs)), "again");
}

TEST(Obstack, AnEmptyObjectAtAChunkStartCanStillBeFreedTo) {
  arena a;
  // Growing past the first chunk moves the object to the start of a new
  // one; shrunk back to nothing and finished, it is an empty object there.
  obstack_alloc(&a.obs, 4000);
  obstack_blank(&a.obs, 1000);
  obstack_blank_fast(&a.obs, -1000);
  void *empty = obstack_finish(&a.obs);
  std::string big = pattern(50000, 1);
  for (int round = 0; round < 2; round++) {
    obstack_grow(&a.obs, big.data(), big.size());
    EXPECT_EQ(std::string(static_cast<char *>(obstack_base(&a.obs)),
                          obstack_object_size(&a.obs)),
              big);
    obstack_finish(&a.obs);
    obstack_free(&a.obs, empty);
    EXPECT_EQ(obstack_base(&a.obs), empty);
  }
}

TEST(Obstack, RoomAndBlankGrowInPlace) {
  arena a;
  obstack_1grow(&a.obs, 'x');
  size_t room = obstack_room(&a.obs);
  ASSERT_GT(room, 0u);
  auto *next = static_cast<char *>(obstack_next_free(&a.obs));
  memset(next, 'y', room);
  obstack_blank_fast(&a.obs, static_cast<ptrdiff_t>(room));
  obstack_blank_fast(&a.obs, -1);
  EXPECT_EQ(obstack_object_size(&a.obs), room);
  obstack_1grow(&a.obs, 'z'); // needs a new chunk: the object moves
  std::string s(static_cast<char *>(obstack_base(&a.obs)),
                obstack_object_size(&a.obs));
  std::string want(room + 1, 'y');
  want.front() = 'x';
  want.back() = 'z';
  EXPECT_EQ(s, want);
}

// The shortcuts leave the arena as obstack_finish does, at a chunk's end
// and after a move to a new chunk too.
TEST(Obstack, TheShortcutsOfFinishLeaveWhatFinishLeaves) {
  for (size_t fill : {size_t{0}, size_t{100}, size_t{4000}, size_t{4048}}) {
    arena plain, quick;
    for (arena *x : {&plain, &quick})
      if (fill != 0)
        obstack_alloc(&x->obs, fill);
    void *plain_mark = obstack_finish(&plain.obs);
    void *quick_mark = obstack_mark_empty(&quick.obs);
    EXPECT_EQ(obstack_room(&plain.obs), obstack_room(&quick.obs));
    EXPECT_EQ(plain.obs.maybe_empty_object, quick.obs.maybe_empty_object);
    for (size_t len : {1, 15, 16, 40, 5000}) {
      std::string s = pattern(len, fill);
      size_t size = (len + obstack_alignment) & ~(obstack_alignment - 1);
      obstack_grow(&plain.obs, s.data(), s.size());
      obstack_blank(&plain.obs, size - len);
      auto *p = static_cast<char *>(obstack_finish(&plain.obs));
      obstack_grow(&quick.obs, s.data(), s.size());
      obstack_make_room(&quick.obs, size - len);
      auto *q = static_cast<char *>(obstack_finish_sized(&quick.obs, size));
      EXPECT_TRUE(aligned(q));
      EXPECT_EQ(std::string(q, len), s);
      EXPECT_EQ(std::string(p, len), s);
      EXPECT_EQ(obstack_base(&quick.obs), q + size);
      EXPECT_EQ(obstack_object_size(&quick.obs), 0u);
      EXPECT_EQ(obstack_room(&plain.obs), obstack_room(&quick.obs));
    }
    // Both cut back to their marks, and grow again from there.
    obstack_free(&plain.obs, plain_mark);
    obstack_free(&quick.obs, quick_mark);
    EXPECT_EQ(obstack_base(&quick.obs), quick_mark);
    obstack_grow0(&quick.obs, "again", 5);
    EXPECT_STREQ(static_cast<char *>(obstack_finish(&quick.obs)), "again");
  }
}

} // namespace
