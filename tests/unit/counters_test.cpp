// Counters that must not overflow: the macro call number shown by traces.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "driver.h"
#include "macro.h"

namespace {

// The whole program on the file NAME with trace ids and foo traced, the
// call counter starting at FIRST_ID - 1; it exits with the run's status.
[[noreturn]] void run_from(int64_t first_id, char *name) {
  macro_call_id = first_id - 1;
  char arg0[] = "qz", arg1[] = "-dx", arg2[] = "-tfoo";
  char *argv[] = {arg0, arg1, arg2, name, nullptr};
  if (freopen("/dev/null", "w", stdout) == nullptr)
    abort();
  exit(qz_main(4, argv));
}

// Runs TEXT in a child, checking its trace on standard error against PATTERN.
void expect_trace_from(int64_t first_id, const char *text,
                       const char *pattern) {
  char name[] = "/tmp/qz-counters-test-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  std::string body(text);
  ASSERT_EQ(write(fd, body.data(), body.size()),
            static_cast<ssize_t>(body.size()));
  close(fd);
  EXPECT_EXIT(run_from(first_id, name), ::testing::ExitedWithCode(0), pattern);
  unlink(name);
}

TEST(CallCounter, NumbersCallsPastTheInt32Range) {
  // Every call counts, traced or not: define is call 2^31 - 1.
  expect_trace_from(INT32_MAX, "define(`foo', `x')foo foo\n",
                    "^qztrace: -1- id 2147483648: foo\n"
                    "qztrace: -1- id 2147483649: foo\n$");
  expect_trace_from(int64_t{UINT32_MAX} + 1, "define(`foo')foo\n",
                    "^qztrace: -1- id 4294967297: foo\n$");
}

} // namespace
