// Unit tests of the write path, the diversions and their temporary files.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "diag.h"
#include "obstack.h"
#include "output.h"
#include "xalloc.h"

namespace {

// The TMPDIR of this test program; the private directory of diversion files
// is created inside it on the first spill.
const std::string &test_tmpdir() {
  // Made on the first call and shared by later ones, so TMPDIR keeps one value for the whole run.
  static std::string dir;
  if (dir.empty()) {
    // mkdtemp writes the generated name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/qz-output-test-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("TMPDIR", dir.c_str(), 1);
    // Registered before the diversion cleanup, so it runs after it.
    atexit([] { rmdir(test_tmpdir().c_str()); });
  }
  return dir;
}

// The private directory of diversion files, or "" before the first spill.
std::string private_dir() {
  // A name counts when it is "qz-" plus six characters, nine in all. The diversion files
  // themselves sit one level below this directory.
  std::string found;
  if (DIR *d = opendir(test_tmpdir().c_str())) {
    while (dirent *e = readdir(d))
      if (strncmp(e->d_name, "qz-", 3) == 0 && strlen(e->d_name) == 9)
        found = test_tmpdir() + "/" + e->d_name;
    closedir(d);
  }
  return found;
}

// Numbers of the diversion files that exist.
std::set<int> diversion_files() {
  std::set<int> numbers;
  // Before the first spill there is no directory to read, and the empty set is the right answer.
  std::string dir = private_dir();
  if (dir.empty())
    return numbers;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strncmp(e->d_name, "qz-", 3) == 0)
        numbers.insert(atoi(e->d_name + 3));
    closedir(d);
  }
  return numbers;
}

// Numbers of the diversion files this process has open.
std::multiset<int> open_diversion_files() {
  // A multiset, so that two descriptors open on the same file show up as two entries instead of
  // one.
  std::multiset<int> numbers;
  std::string prefix = private_dir() + "/qz-";
  // Linux lists the descriptors of a process here as symbolic links to the open files.
  if (DIR *d = opendir("/proc/self/fd")) {
    while (dirent *e = readdir(d)) {
      std::string link = std::string("/proc/self/fd/") + e->d_name;
      char target[4096];
      // readlink adds no terminator, so one byte of the array is kept back for the one written
      // below.
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      // "." and ".." are not links; readlink fails on them and they are passed over.
      if (n <= 0)
        continue;
      target[n] = '\0';
      // atoi stops at the first non-digit, so a file already unlinked, which Linux shows as "qz-3
      // (deleted)", still counts as 3.
      if (strncmp(target, prefix.c_str(), prefix.size()) == 0)
        numbers.insert(atoi(target + prefix.size()));
    }
    closedir(d);
  }
  return numbers;
}

// Bytes run from '!' to 'z' with no newline among them. The step 7 shares no factor with 90, so 90
// bytes in a row all differ, and a lost, doubled or shifted piece changes the text. Another seed
// starts elsewhere in the cycle.
std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++)
    s[i] = static_cast<char>('!' + (i * 7 + static_cast<size_t>(seed)) % 90);
  return s;
}

void put(const std::string &s) {
  output_text(s.data(), static_cast<int>(s.size()));
}

// The null arena sends the text to the current diversion. LINE is the input line the text came
// from, which matters once sync_output is on.
void ship(const std::string &s, int line) {
  shipout_text(nullptr, s.data(), static_cast<int>(s.size()), line);
}

// DIVNUM stays current afterwards, so a test that wants standard output next has to call
// make_diversion(0). With an empty string this still selects the diversion but gives it no text.
void divert_put(int divnum, const std::string &s) {
  make_diversion(divnum);
  put(s);
}

// Puts the global output state into a known condition around each test: diversion 0 current,
// nothing diverted, sync lines off and the line counter at 0. Tests that spill can therefore rely
// on exact byte counts.
class OutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    // TMPDIR has to be set before the first spill creates the private directory below it.
    test_tmpdir();
    saved_file = current_file;
    current_file = "in.txt";
    sync_output = 0;
    output_init();
    // The spilling cases are sized for a budget of 512 KiB.
    output_set_memory_budget(512 * 1024);
    output_current_line = 0;
  }

  void TearDown() override {
    // Throw away whatever a test left behind.
    make_diversion(-1);
    // With -1 current, released text is dropped and its files are deleted, so a failed test leaves
    // nothing for the next one. This has to come before output_exit.
    undivert_all();
    output_exit();
    sync_output = 0;
    current_file = saved_file;
  }

  // Releases every diversion to standard output and returns the text.
  std::string undivert_everything() {
    // The current diversion is skipped by undivert_all, so diversion 0 is made current first;
    // otherwise the one last written to would be missing from the result. Diversion 0 is still
    // current on return.
    return capture_stdout([] {
      make_diversion(0);
      undivert_all();
    });
  }

  // current_file is a global, so the value from before the test is put back in TearDown.
  const char *saved_file = nullptr;
};

// ---------------------------------------------------------------------------
// The write path.

TEST_F(OutputTest, TextsOfEveryLengthReachEachKindOfOutputUnchanged) {
  // 21 characters, giving the lengths 0 to 21 in the loop.
  const std::string text = "abcdefghijklmnopqrstu";
  for (size_t len = 0; len <= text.size(); len++) {
    SCOPED_TRACE(len);
    std::string piece = text.substr(0, len);
    EXPECT_EQ(capture_stdout([&] { ship(piece, 1); }), piece);
    // Shipping twice covers both an empty diversion and one that already holds text.
    // undivert_everything then returns to diversion 0, which the capture of the next round depends
    // on.
    make_diversion(1);
    ship(piece, 1);
    ship(piece, 1);
    EXPECT_EQ(undivert_everything(), piece + piece);
  }
}

// Eight bytes followed by one must read the same as nine at once, so "123456789" is expected
// twice.
TEST_F(OutputTest, EightAndNineByteTextsGiveTheSameBytes) {
  std::string out = capture_stdout([] {
    ship("12345678", 1);
    ship("9", 1);
    ship("123456789", 1);
  });
  EXPECT_EQ(out, "123456789123456789");
}

TEST_F(OutputTest, TextForAnArgumentGoesToTheArenaWithoutSyncLines) {
  sync_output = 1;
  struct obstack obs;
  obstack_init(&obs);
  std::string out = capture_stdout([&] {
    shipout_text(&obs, "ab\ncd", 5, 42);
    shipout_text(&obs, "e", 1, 43);
    // Counter and start-of-line flag are untouched: line 1 matches.
    ship("x\n", 1);
  });
  // The arena holds bare bytes; the terminator is needed to compare them as a C string.
  obstack_1grow(&obs, '\0');
  EXPECT_STREQ(static_cast<char *>(obstack_finish(&obs)), "ab\ncde");
  EXPECT_EQ(out, "x\n");
  EXPECT_EQ(output_current_line, 1);
  obstack_free(&obs, nullptr);
}

TEST_F(OutputTest, OutputTextOfNothingDoesNothing) {
  std::string out = capture_stdout([] {
    output_text("abc", 0);
    make_diversion(3);
    output_text("abc", 0);
    make_diversion(0);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(undivert_everything(), "");
}

struct sync_case {
  const char *name;
  const char *file;
  int initial_line;
  std::vector<std::pair<std::string, int>> tokens;
  const char *expected;
};

TEST_F(OutputTest, SynchronisationLines) {
  const sync_case cases[] = {
      {"first line of a file",
       "in.txt",
       -1,
       {{"hello", 1}, {"\n", 1}, {"world", 2}, {"\n", 2}},
       "#line 1 \"in.txt\"\nhello\nworld\n"},
      {"lines swallowed in between",
       "in.txt",
       -1,
       {{"x", 1}, {"\n", 1}, {"y", 4}, {"\n", 4}},
       "#line 1 \"in.txt\"\nx\n#line 4\ny\n"},
      {"first lines swallowed",
       "in.txt",
       -1,
       {{"y", 4}, {"\n", 4}},
       "#line 4 \"in.txt\"\ny\n"},
      {"string spanning lines, next line in step",
       "in.txt",
       -1,
       {{"a\nb", 1}, {"\n", 2}, {"c", 3}, {"\n", 3}},
       "#line 1 \"in.txt\"\na\nb\nc\n"},
      {"string spanning lines, next line out of step",
       "in.txt",
       -1,
       {{"a\nb", 1}, {"\n", 2}, {"c", 5}, {"\n", 5}},
       "#line 1 \"in.txt\"\na\nb\n#line 5\nc\n"},
      {"token in mid-line never gets a directive",
       "in.txt",
       0,
       {{"a", 1}, {"b", 7}, {"\n", 7}, {"c", 2}},
       "ab\nc"},
      {"empty file name", "", -1, {{"x", 3}, {"\n", 3}}, "#line 3\nx\n"},
      {"counter already in step", "in.txt", 0, {{"x", 1}, {"\n", 1}}, "x\n"},
      {"long token with embedded newlines",
       "f",
       -1,
       {{"0123456789\n0123456789\n", 9}, {"z", 11}},
       "#line 9 \"f\"\n0123456789\n0123456789\nz"},
  };
  for (const sync_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts at the beginning of an output line.
    output_exit();
    output_init();
    sync_output = 1;
    current_file = c.file;
    // Set after output_init so that the case's own starting value is the one in force.
    output_current_line = c.initial_line;
    std::string out = capture_stdout([&] {
      for (const auto &token : c.tokens)
        ship(token.first, token.second);
    });
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(OutputTest, ChangingDiversionNamesTheFileAgain) {
  sync_output = 1;
  std::string out = capture_stdout([] {
    ship("a", 1);
    ship("\n", 1);
    make_diversion(1);
    make_diversion(0);
    ship("b", 2);
    ship("\n", 2);
  });
  EXPECT_EQ(out, "a\n#line 2 \"in.txt\"\nb\n");
}

TEST_F(OutputTest, DiscardedTextLeavesSyncStateAlone) {
  sync_output = 1;
  std::string out = capture_stdout([] {
    ship("a", 1); // the output line stays open
    make_diversion(-1);
    ship("b\n", 7); // would end the line and move the counter
    make_diversion(0);
    ship("c\n", 1);
  });
  // Still in mid-line: no directive before c.
  EXPECT_EQ(out, "ac\n");
}

TEST_F(OutputTest, InsertedTextDoesNotTouchTheStartOfLineFlag) {
  sync_output = 1;
  divert_put(1, "abc");
  std::string out = capture_stdout([] {
    make_diversion(0);
    output_current_line = 0;
    ship("x\n", 1);
    // "abc" ends in mid-line, yet the flag still says start of line from "x\n". That is why the
    // directive for "y" follows "abc" directly, without a newline.
    insert_diversion(1);
    ship("y\n", 2);
  });
  EXPECT_EQ(out, "x\nabc#line 2 \"in.txt\"\ny\n");
}

TEST_F(OutputTest, InsertFileCopiesEverythingAndNothingWhileDiscarding) {
  std::string content = pattern(40000, 3);
  FILE *file = tmpfile();
  fwrite(content.data(), 1, content.size(), file);
  rewind(file);
  make_diversion(-1);
  insert_file(file);
  // While discarding, the file is not read at all, so the insertion below finds it still at its
  // beginning.
  EXPECT_EQ(ftell(file), 0);
  make_diversion(0);
  EXPECT_EQ(capture_stdout([&] { insert_file(file); }), content);
  // The insertion above has read to the end of the file.
  rewind(file);
  make_diversion(2);
  insert_file(file);
  EXPECT_EQ(undivert_everything(), content);
  fclose(file);
}

// ---------------------------------------------------------------------------
// Diversions.

TEST_F(OutputTest, UndivertingTwiceOutputsOnce) {
  divert_put(3, "text");
  std::string out = capture_stdout([] {
    make_diversion(0);
    insert_diversion(3);
    // The first insertion emptied diversion 3, so this one has nothing to add.
    insert_diversion(3);
  });
  EXPECT_EQ(out, "text");
}

TEST_F(OutputTest, UndivertOfZeroNegativeCurrentOrUnknownDoesNothing) {
  divert_put(2, "two");
  make_diversion(4);
  put("four");
  // 4 is the current diversion, and 99 and 2147483647 were never used. The result below shows that
  // both texts are intact and that "four" was not doubled.
  for (int n : {0, -1, -7, 4, 99, 2147483647})
    insert_diversion(n);
  EXPECT_EQ(current_diversion, 4);
  EXPECT_EQ(undivert_everything(), "twofour");
}

TEST_F(OutputTest, DiscardingEmptiesDiversionsWithoutOutput) {
  divert_put(2, "two");
  divert_put(3, pattern(600000, 1)); // in a file
  divert_put(-1, "gone");
  EXPECT_EQ(current_diversion, -1);
  // Diversion 2 is dropped by number and 3 by undivert_all, so both ways of releasing are tried
  // while discarding.
  insert_diversion(2);
  undivert_all();
  EXPECT_EQ(diversion_files(), std::set<int>{});
  EXPECT_EQ(undivert_everything(), "");
}

TEST_F(OutputTest, UndivertAllGoesInAscendingOrderAndSkipsTheCurrent) {
  divert_put(5, "five ");
  divert_put(2, "two ");
  divert_put(9, "nine ");
  make_diversion(0);
  EXPECT_EQ(capture_stdout([] { undivert_all(); }), "two five nine ");

  divert_put(5, "five ");
  divert_put(2, "two ");
  divert_put(9, "nine ");
  // Now the others are released into 5 and not to standard output: they are added behind its own
  // text, in ascending order.
  make_diversion(5);
  EXPECT_EQ(capture_stdout([] { undivert_all(); }), "");
  EXPECT_EQ(current_diversion, 5);
  EXPECT_EQ(undivert_everything(), "five two nine ");
}

TEST_F(OutputTest, EveryDiversionNumberIsUsable) {
  // Written in the order largest, smallest, middle, so the ascending result cannot come from the
  // order of creation. 2147483647 is the largest value of a 32-bit int.
  divert_put(2147483647, "max ");
  divert_put(1, "one ");
  divert_put(65536, "big ");
  EXPECT_EQ(undivert_everything(), "one big max ");
}

// ---------------------------------------------------------------------------
// Memory budget and spilling.

TEST_F(OutputTest, GrowingDiversionMovesItselfToAFileOnceTheBudgetIsFull) {
  std::string text = pattern(600000, 5);
  make_diversion(1);
  size_t pos = 0;
  // 65536 writes of 8 bytes bring the diversion to 524288 bytes, which is 512 * 1024.
  for (; pos < 524288; pos += 8)
    ship(text.substr(pos, 8), 1);
  // The buffer is exactly at the budget: still in memory.
  EXPECT_EQ(diversion_files(), std::set<int>{});
  ship(text.substr(pos, 8), 1);
  pos += 8;
  EXPECT_EQ(diversion_files(), std::set<int>{1});
  // Writing goes on through the file in pieces of another size. The last one has just 4 bytes, as
  // substr stops at the end of the text.
  for (; pos < text.size(); pos += 10)
    ship(text.substr(pos, 10), 1);
  EXPECT_EQ(undivert_everything(), text);
  EXPECT_EQ(diversion_files(), std::set<int>{});
}

TEST_F(OutputTest, ManySmallDiversionsStayInMemoryUnderTheDefaultBudget) {
  // 64 MiB, so that the total stays below the budget and the limit on a single buffer can be
  // tested apart from it.
  output_set_memory_budget(64 << 20);
  std::string all;
  // 100 buffers of 512 KiB, 50 MiB in all.
  for (int divnum = 1; divnum <= 100; divnum++) {
    std::string text = pattern(300000, divnum);
    divert_put(divnum, text);
    all += text;
  }
  EXPECT_EQ(diversion_files(), std::set<int>{});
  // One buffer still holds at most 512 KiB.
  std::string big = pattern(524289, 0);
  divert_put(101, big);
  EXPECT_EQ(diversion_files(), std::set<int>{101});
  EXPECT_EQ(undivert_everything(), all + big);
  EXPECT_EQ(diversion_files(), std::set<int>{});
}

// The writes are made in the order given, and a diversion may occur more than once. spilled holds
// the numbers that must be in files after the last write.
struct spill_case {
  const char *name;
  std::vector<std::pair<int, size_t>> writes; // diversion, bytes
  std::set<int> spilled;
};

TEST_F(OutputTest, TheDiversionWithTheMostTextMovesToAFile) {
  // The budget counts buffer space, not text: 300000 bytes take a 512 KiB buffer and fill it, so
  // one more byte elsewhere forces a move. 262144 bytes fit 256 KiB exactly, so two such
  // diversions just fit. When room runs out, the current diversion is compared with its pending
  // write included: 262144 + 1 beats the other's 262144, so diversion 2 moves itself.
  const spill_case cases[] = {
      {"another diversion holding more than half the budget",
       {{1, 300000}, {2, 1}},
       {1}},
      {"tie with the current content plus its write keeps the current",
       {{1, 262145}, {2, 262145}},
       {2}},
      {"current one byte short: the other moves",
       {{1, 262145}, {2, 262144}},
       {1}},
      {"ties among others go to the lowest number",
       {{1, 200000}, {3, 200000}, {2, 1}},
       {1}},
      {"reaching the budget exactly is allowed",
       {{1, 262144}, {2, 262144}},
       {}},
      {"one byte over the budget", {{1, 262144}, {2, 262144}, {2, 1}}, {2}},
      {"single write bigger than the budget", {{1, 600000}}, {1}},
      {"one move per growth",
       {{1, 300000}, {2, 1}, {3, 300000}, {4, 1}},
       {1, 3}},
  };
  int seed = 0;
  for (const spill_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Ordered by number, which is the order in which undivert_all releases the diversions.
    std::map<int, std::string> expected;
    for (const auto &write : c.writes) {
      // A new seed for each write, so text that ended up in the wrong diversion would show in the
      // comparison.
      std::string text = pattern(write.second, seed++);
      divert_put(write.first, text);
      expected[write.first] += text;
    }
    EXPECT_EQ(diversion_files(), c.spilled);
    std::string all;
    for (const auto &entry : expected)
      all += entry.second;
    // Besides checking the text, this empties every diversion, so the next case starts with the
    // full budget.
    EXPECT_EQ(undivert_everything(), all);
    EXPECT_EQ(diversion_files(), std::set<int>{});
  }
}

TEST_F(OutputTest, UndivertIntoAnEmptyDiversionMovesBufferOrRenamesFile) {
  divert_put(1, "abc");
  make_diversion(2);
  insert_diversion(1);
  // The buffer taken over from diversion 1 must still accept text at its end.
  put("def");
  std::string big = pattern(600000, 9);
  divert_put(3, big);
  EXPECT_EQ(diversion_files(), std::set<int>{3});
  struct stat before, after;
  ASSERT_EQ(stat((private_dir() + "/qz-3").c_str(), &before), 0);
  make_diversion(4);
  insert_diversion(3);
  EXPECT_EQ(diversion_files(), std::set<int>{4});
  // The same file under the new number, not a copy.
  ASSERT_EQ(stat((private_dir() + "/qz-4").c_str(), &after), 0);
  // A rename keeps the inode number, whereas a copy would have been a new file beside the old one.
  EXPECT_EQ(before.st_ino, after.st_ino);
  // Writing continues at the end of the renamed file, not at its start.
  put("tail");
  EXPECT_EQ(undivert_everything(), "abcdef" + big + "tail");
  EXPECT_EQ(diversion_files(), std::set<int>{});
}

TEST_F(OutputTest, FileDiversionIsCopiedIntoADiversionWithText) {
  std::string big = pattern(700000, 2);
  divert_put(3, big);
  divert_put(2, "head ");
  // Diversion 2 already holds "head ", so the file cannot simply change its number; its content
  // has to be added behind that text. The result is larger than a buffer may be, so 2 ends up in a
  // file as well.
  insert_diversion(3);
  put(" end");
  EXPECT_EQ(undivert_everything(), "head " + big + " end");
}

// Streams of file diversions that are not current stay open in two slots;
// the slot replaced is the one not handed out most recently.
TEST_F(OutputTest, TwoStreamsAreCachedAndTheLeastRecentSlotIsReplaced) {
  // Either text alone stays in memory, as its buffer just fills the budget. A further write to
  // another diversion is what pushes it out.
  std::string one = pattern(300000, 1), three = pattern(300000, 3);
  divert_put(1, one);
  divert_put(2, "b"); // moves 1 to a file; its stream goes to slot 2
  EXPECT_EQ(diversion_files(), std::set<int>{1});
  EXPECT_EQ(open_diversion_files(), std::multiset<int>{1});
  divert_put(3, three); // too big: 3 itself moves to a file
  ship("tail", 1);      // stays in the stream's buffer for now
  EXPECT_EQ(open_diversion_files(), (std::multiset<int>{1, 3}));
  make_diversion(5); // 3 given up: slot 2 again, the stream of 1 is closed
  EXPECT_EQ(open_diversion_files(), std::multiset<int>{3});

  make_diversion(3); // handed out from slot 2
  make_diversion(1); // 3 stays cached; 1 is opened anew
  EXPECT_EQ(open_diversion_files(), (std::multiset<int>{1, 3}));
  make_diversion(6); // 1 given up: slot 1 now, since slot 2 was handed out
  EXPECT_EQ(open_diversion_files(), (std::multiset<int>{1, 3}));

  // A rename keeps the cached stream open for the new number.
  make_diversion(7);
  // 7 is still empty, so it takes over the file of 3 under its own number.
  insert_diversion(3);
  EXPECT_EQ(diversion_files(), (std::set<int>{1, 7}));
  EXPECT_EQ(open_diversion_files(), (std::multiset<int>{1, 7}));

  // "tail" was last seen in a stream's buffer; it has to survive the changes of slot and the
  // rename. The text of 3 now comes out under number 7, after 1 and 2.
  EXPECT_EQ(undivert_everything(), one + "b" + three + "tail");
  EXPECT_EQ(diversion_files(), std::set<int>{});
  EXPECT_EQ(open_diversion_files(), std::multiset<int>{});
}

// current is selected after the writes, since which diversion is current at freezing time changes
// the records.
struct freeze_case {
  const char *name;
  std::vector<std::pair<int, std::string>> writes;
  int current;
  std::string expected;
};

TEST_F(OutputTest, FreezeWritesDRecords) {
  const std::string big = pattern(600000, 4);
  // A record is "D", the number, a comma, the length in bytes, a newline, the text and one more
  // newline. "a\nb\n" has length 4 and so ends in two newlines. The current diversion comes last
  // and gets a record even when empty, as in "D2,0", also when it is 0 or -1. If no diversion
  // holds text, nothing is written.
  const freeze_case cases[] = {
      {"empty current diversion after the others",
       {{1, "one"}, {3, "three"}, {2, ""}},
       2,
       "D1,3\none\nD3,5\nthree\nD2,0\n\n"},
      {"current diversion written last",
       {{1, "one"}, {3, "three"}},
       3,
       "D1,3\none\nD3,5\nthree\n"},
      {"only diversion 0", {}, 0, ""},
      {"text left while diversion 0 is current",
       {{2, "xyz"}},
       0,
       "D2,3\nxyz\nD0,0\n\n"},
      {"discarding at freezing time", {{2, "xyz"}}, -1, "D2,3\nxyz\nD-1,0\n\n"},
      {"diversion that never got text", {{4, ""}}, 0, ""},
      {"text with newlines", {{1, "a\nb\n"}}, 0, "D1,4\na\nb\n\nD0,0\n\n"},
      {"diversion in a file",
       {{1, big}, {2, "ab"}},
       0,
       "D1,600000\n" + big + "\nD2,2\nab\nD0,0\n\n"},
  };
  for (const freeze_case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto &write : c.writes)
      divert_put(write.first, write.second);
    make_diversion(c.current);
    FILE *file = tmpfile();
    std::string out = capture_stdout([&] { freeze_diversions(file); });
    EXPECT_EQ(out, "");
    // read_all works on the descriptor and sees nothing of the stdio buffer, so the records are
    // flushed first and the descriptor is then moved back to the start.
    fflush(file);
    lseek(fileno(file), 0, SEEK_SET);
    EXPECT_EQ(read_all(fileno(file)), c.expected);
    fclose(file);
    EXPECT_EQ(diversion_files(), std::set<int>{});
    // Freezing consumed every diversion.
    output_exit();
    output_init();
    EXPECT_EQ(undivert_everything(), "");
  }
}

// expected is the diversion to be found and its size, or {0, 0} when none is larger than limit.
struct oversize_case {
  const char *name;
  std::vector<std::pair<int, size_t>> writes; // diversion, bytes
  int current;
  size_t limit;
  diversion_extent expected;
};

// What the frozen-file writer asks before it writes anything: the size of
// each diversion, in memory or in a file, with text still buffered counted.
TEST_F(OutputTest, FindDiversionOverMeasuresEveryKindOfDiversion) {
  // The limit itself is still allowed: 20 bytes pass a limit of 20, and 21 do not. The lowest
  // number wins over the largest size, so 2 with 25 bytes is reported, not 3 with 30. With 600000
  // bytes in the file and 4 in the stream, the limit of 600003 is exceeded only if the buffered
  // bytes are counted.
  const oversize_case cases[] = {
      {"none over the limit", {{1, 10}, {2, 20}}, 0, 20, {0, 0}},
      {"the lowest number over the limit",
       {{3, 30}, {2, 25}, {1, 5}},
       0,
       20,
       {2, 25}},
      {"current diversion in memory", {{1, 10}, {2, 21}}, 2, 20, {2, 21}},
      {"discarding at the time", {{4, 8}}, -1, 7, {4, 8}},
      {"diversion in a file, not current",
       {{1, 600000}, {2, 3}},
       2,
       599999,
       {1, 600000}},
      {"current file diversion with text still in its stream",
       {{1, 600000}, {1, 4}},
       1,
       600003,
       {1, 600004}},
      {"file diversion exactly at the limit", {{1, 600000}}, 0, 600000, {0, 0}},
  };
  int seed = 0;
  for (const oversize_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string all;
    std::map<int, std::string> expected;
    for (const auto &write : c.writes) {
      std::string text = pattern(write.second, seed++);
      divert_put(write.first, text);
      expected[write.first] += text;
    }
    // Chosen after the writes, so the same kind of diversion can be measured both while current
    // and while not.
    make_diversion(c.current);
    diversion_extent found = find_diversion_over(c.limit);
    EXPECT_EQ(found.divnum, c.expected.divnum);
    EXPECT_EQ(found.size, c.expected.size);
    // Measuring leaves every diversion as it was.
    for (const auto &entry : expected)
      all += entry.second;
    EXPECT_EQ(undivert_everything(), all);
  }
}

} // namespace
