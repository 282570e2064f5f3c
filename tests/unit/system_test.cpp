// Child processes: statuses, pipes, hang-up of registered children, and the
// shell-related builtins when the shell cannot be started.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "builtin.h"
#include "capture.h"
#include "execute.h"
#include "obstack.h"
#include "program.h"
#include "qz.h"
#include "spawn-pipe.h"
#include "wait-process.h"
#include "xalloc.h"

namespace {

// The plain and located diagnostics both start with "qz".
void use_test_program_name() {
  program_name = "qz";
  program_invocation_name = const_cast<char *>("qz");
  program_invocation_short_name = const_cast<char *>("qz");
}

// Argument vector of a builtin call, as the expansion engine builds it.
struct call_args {
  std::vector<std::string> texts;
  std::vector<token_data> data;
  std::vector<token_data *> argv;

  explicit call_args(std::vector<std::string> words) : texts(std::move(words)) {
    data.resize(texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
      data[i].type = TOKEN_TEXT;
      token_set_text(&data[i], texts[i].data(), texts[i].size());
    }
    for (auto &d : data)
      argv.push_back(&d);
  }
  int argc() const { return static_cast<int>(argv.size()); }
};

// An expansion arena like the engine's, released at the end of the test.
struct arena {
  struct obstack obs;
  arena() { obstack_init(&obs); }
  ~arena() { obstack_free(&obs, nullptr); }
  std::string object() {
    return std::string(static_cast<char *>(obstack_base(&obs)),
                       obstack_object_size(&obs));
  }
};

// Points the builtins at a shell that does not exist, for one test.
struct missing_shell {
  const char *saved = qz_shell_path;
  missing_shell() { qz_shell_path = "/nonexistent/qz-test-shell"; }
  ~missing_shell() { qz_shell_path = saved; }
};

int run_shell(const char *command, bool ignore_sigpipe, bool null_stderr,
              int *termsigp) {
  const char *argv[] = {"sh", "-c", command, nullptr};
  return execute("prog", "/bin/sh", argv, ignore_sigpipe, false, false,
                 null_stderr, true, false, termsigp);
}

TEST(ExecuteTest, StatusesAndSignals) {
  use_test_program_name();
  const struct {
    const char *command;
    bool ignore_sigpipe;
    int status;
    int termsig;
  } cases[] = {
      {"exit 0", false, 0, 0},
      {"exit 3", false, 3, 0},
      {"exit 255", false, 255, 0},
      {"kill -9 $$", false, 127, 9},
      {"kill -PIPE $$", false, 127, SIGPIPE},
      {"kill -PIPE $$", true, 0, SIGPIPE},
      {"kill -TERM $$", true, 127, SIGTERM},
  };
  for (const auto &c : cases) {
    int termsig = -1;
    testing::internal::CaptureStderr();
    int status = run_shell(c.command, c.ignore_sigpipe, false, &termsig);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.command;
    EXPECT_EQ(termsig, c.termsig) << c.command;
    // A caller that asks for the signal reports it itself.
    EXPECT_EQ(err, "") << c.command;
  }
}

TEST(ExecuteTest, ReportsUnlessStderrIsSilenced) {
  use_test_program_name();
  const struct {
    const char *command;
    bool null_stderr;
    bool want_termsig;
    int status;
    const char *err;
  } cases[] = {
      {"exit 127", false, true, 127, "qz: prog subprocess failed\n"},
      {"exit 127", true, true, 127, ""},
      {"kill -9 $$", false, false, 127,
       "qz: prog subprocess got fatal signal 9\n"},
      {"kill -9 $$", true, false, 127, ""},
      // With null_stderr the child's own complaints vanish as well.
      {"echo oops >&2; exit 2", true, true, 2, ""},
      {"echo oops >&2; exit 2", false, true, 2, "oops\n"},
  };
  for (const auto &c : cases) {
    int termsig = 0;
    testing::internal::CaptureStderr();
    int status = run_shell(c.command, false, c.null_stderr,
                           c.want_termsig ? &termsig : nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.command;
    EXPECT_EQ(err, c.err) << c.command;
  }
}

TEST(ExecuteTest, NullStdinReadsNothing) {
  const char *argv[] = {"sh", "-c", "test -z \"$(cat)\"", nullptr};
  EXPECT_EQ(execute("prog", "sh", argv, false, true, false, false, false, false,
                    nullptr),
            0);
}

TEST(ExecuteTest, ProgramThatCannotStart) {
  use_test_program_name();
  const char *argv[] = {"x", nullptr};
  int termsig = -1;
  testing::internal::CaptureStderr();
  int status = execute("prog", "/nonexistent/prog", argv, false, false, false,
                       false, true, false, &termsig);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 127);
  EXPECT_EQ(termsig, 0);
  EXPECT_EQ(err, "qz: prog subprocess failed: No such file or directory\n");

  testing::internal::CaptureStderr();
  status = execute("prog", "/nonexistent/prog", argv, false, false, false, true,
                   true, false, &termsig);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(status, 127);
}

// Marks every descriptor above 2 of this process close-on-exec.
void protect_inherited_descriptors() {
  DIR *dir = opendir("/proc/self/fd");
  ASSERT_NE(dir, nullptr);
  std::vector<int> fds;
  while (struct dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.')
      fds.push_back(atoi(entry->d_name));
  closedir(dir);
  for (int fd : fds)
    if (fd > 2)
      fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

TEST(CreatePipeInTest, ReadsOutputThroughAProtectedDescriptor) {
  char name[] = "/tmp/qz-pipe-test-XXXXXX";
  int tfd = mkstemp(name);
  ASSERT_GE(tfd, 0);
  ASSERT_EQ(write(tfd, "from file\n", 10), 10);
  close(tfd);

  // The child's standard output is the pipe and neither pipe descriptor
  // leaks into it: only 0, 1 and 2 are open there. Descriptors the test
  // itself inherited from its environment are kept out of the picture.
  protect_inherited_descriptors();
  const char *argv[] = {"sh", "-c",
                        "cat; for f in /proc/$$/fd/*; do "
                        "if test -h \"$f\"; then echo \"${f##*/}\"; fi; done",
                        nullptr};
  int fd = -1;
  pid_t child =
      create_pipe_in("prog", "/bin/sh", argv, name, false, true, false, &fd);
  ASSERT_GT(child, 0);
  EXPECT_GT(fd, 2);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(read_all(fd), "from file\n0\n1\n2\n");
  close(fd);
  int termsig = -1;
  EXPECT_EQ(wait_subprocess(child, "prog", false, true, true, false, &termsig),
            0);
  EXPECT_EQ(termsig, 0);
  unlink(name);
}

TEST(CreatePipeInTest, FailureLeavesErrnoAndReports) {
  use_test_program_name();
  const char *argv[] = {"x", nullptr};
  int fd = -1;
  testing::internal::CaptureStderr();
  errno = 0;
  pid_t child = create_pipe_in("prog", "/nonexistent/prog", argv, nullptr,
                               false, true, false, &fd);
  int saved_errno = errno;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(child, -1);
  EXPECT_EQ(saved_errno, ENOENT);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(err, "qz: prog subprocess failed: No such file or directory\n");

  // A missing input file is a failure to start as well.
  const char *cat_argv[] = {"cat", nullptr};
  testing::internal::CaptureStderr();
  child = create_pipe_in("prog", "cat", cat_argv, "/nonexistent/input", true,
                         true, false, &fd);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(child, -1);
  EXPECT_EQ(errno, ENOENT);
}

// Starts children that only die when hung up. Each holds an inherited copy
// of the write end of a pipe, whose read end therefore sees end of file once
// all of them are gone. Their standard output and error go nowhere.
void start_sleepers(int count) {
  const char *argv[] = {"sh", "-c", "exec sleep 300", nullptr};
  for (int i = 0; i < count; i++) {
    int fd = -1;
    if (create_pipe_in("prog", "/bin/sh", argv, nullptr, true, true, true,
                       &fd) < 0)
      _exit(3);
    close(fd);
  }
}

// Runs BODY in a forked process with the write end of a fresh pipe open
// and not close-on-exec, so children started by BODY inherit it. Returns
// the process's wait status and whether every holder of the write end was
// gone within a minute (so a broken hang-up fails instead of hanging).
template <typename F> std::pair<int, bool> run_with_witness(F body) {
  int p[2];
  if (pipe(p) != 0)
    return {-1, false};
  fcntl(p[0], F_SETFD, FD_CLOEXEC);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    body(p[1]);
    _exit(99);
  }
  close(p[1]);
  int status = -1;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    continue;
  struct pollfd pfd = {p[0], POLLIN, 0};
  char c;
  bool gone = poll(&pfd, 1, 60000) == 1 && read(p[0], &c, 1) == 0;
  close(p[0]);
  return {status, gone};
}

TEST(HangupTest, RegisteredChildrenAreHungUpAtExit) {
  auto [status, gone] = run_with_witness([](int witness) {
    // Some entries are freed and reused, then the table outgrows its first
    // 32 entries.
    const char *argv[] = {"sh", "-c", "exit 0", nullptr};
    for (int i = 0; i < 5; i++)
      execute("prog", "/bin/sh", argv, false, false, false, true, true, false,
              nullptr);
    start_sleepers(40);
    close(witness);
    exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(gone);
}

TEST(HangupTest, RegisteredChildrenAreHungUpOnFatalSignal) {
  auto [status, gone] = run_with_witness([](int witness) {
    start_sleepers(3);
    // A child already waited for is not signalled (its entry is free).
    const char *argv[] = {"sh", "-c", "exit 4", nullptr};
    int fd = -1;
    pid_t done =
        create_pipe_in("prog", "/bin/sh", argv, nullptr, true, true, true, &fd);
    close(fd);
    if (wait_subprocess(done, "prog", false, true, true, true, nullptr) != 4)
      _exit(4);
    close(witness);
    raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(gone);
}

TEST(SystemBuiltinTest, SyscmdWhenTheShellCannotStart) {
  use_test_program_name();
  missing_shell no_shell;
  arena a;
  call_args args({"syscmd", "echo hi"});
  sysval = 0;
  testing::internal::CaptureStderr();
  qz_syscmd(&a.obs, args.argc(), args.argv.data());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sysval, 127);
  EXPECT_EQ(a.object(), "");
  // The spawn's own report comes first; the builtin adds its warning only
  // when the failed spawn left its error code in errno, which is up to the
  // system library: ask it the same way.
  pid_t probe;
  const char *probe_argv[] = {"sh", nullptr};
  errno = 0;
  posix_spawnp(&probe, qz_shell_path, nullptr, nullptr,
               const_cast<char *const *>(probe_argv), environ);
  std::string expected =
      "qz: syscmd subprocess failed: No such file or directory\n";
  if (errno != 0)
    expected +=
        "qz: cannot run command `echo hi': " + std::string(strerror(errno)) +
        "\n";
  EXPECT_EQ(err, expected);
}

TEST(SystemBuiltinTest, EsyscmdWhenTheShellCannotStart) {
  use_test_program_name();
  missing_shell no_shell;
  arena a;
  call_args args({"esyscmd", "echo hi"});
  sysval = 0;
  testing::internal::CaptureStderr();
  qz_esyscmd(&a.obs, args.argc(), args.argv.data());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sysval, 127);
  EXPECT_EQ(a.object(), "");
  EXPECT_EQ(err,
            "qz: esyscmd subprocess failed: No such file or directory\n"
            "qz: cannot run command `echo hi': No such file or directory\n");
}

TEST(SystemBuiltinTest, EsyscmdFillsTheArenaAcrossChunks) {
  arena a;
  // 30 000 lines of 10 bytes: many chunks, block reads and single-byte
  // growth steps all take part.
  call_args args({"esyscmd", "yes 123456789 | head -n 30000"});
  qz_esyscmd(&a.obs, args.argc(), args.argv.data());
  EXPECT_EQ(sysval, 0);
  std::string out = a.object();
  ASSERT_EQ(out.size(), 300000u);
  for (size_t i = 0; i < out.size(); i += 10)
    ASSERT_EQ(out.compare(i, 10, "123456789\n"), 0) << "at " << i;
}

} // namespace
