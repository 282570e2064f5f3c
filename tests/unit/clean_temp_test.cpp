// Unit tests of the temporary-directory support: the choice of directory,
// the private directory and its files, and their removal on a fatal signal.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "clean-temp.h"
#include "fatal-signal.h"
#include "tmpdir.h"

namespace {

// ---------------------------------------------------------------------------
// Temporary directory support.

class TempFilesTest : public ::testing::Test {
protected:
  // Each test gets a fresh directory of its own. An unset TMPDIR is saved as an empty string,
  // which TearDown turns back into unset.
  void SetUp() override {
    const char *t = getenv("TMPDIR");
    saved_tmpdir = t != nullptr ? t : "";
    // A writable array, since mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/qz-tmpdir-test-XXXXXX";
    base = mkdtemp(tmpl);
    saved_name = program_invocation_name;
    // The expected error messages start with "qz: ", whatever the test binary is called.
    program_invocation_name = const_cast<char *>("qz");
  }
  void TearDown() override {
    if (saved_tmpdir.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    program_invocation_name = saved_name;
    // Also removes what a test leaves on purpose, such as the foreign file or the chain of deep
    // directories.
    std::string cmd = "rm -rf '" + base + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string saved_tmpdir;
  std::string base;
  char *saved_name = nullptr;
};

struct path_case {
  const char *name;
  const char *tmpdir; // null: unset; "@" stands for the test's directory
  const char *dir;
  const char *prefix;
  bool try_tmpdir;
  const char *expected; // "@" as above
};

TEST_F(TempFilesTest, PathSearchChoosesTheDirectoryAndBuildsTheTemplate) {
  struct stat st;
  // Where path_search must end up when neither TMPDIR nor the dir argument gives a directory:
  // /var/tmp if it is one, otherwise /tmp.
  std::string fallback =
      stat("/var/tmp/", &st) == 0 && S_ISDIR(st.st_mode) ? "/var/tmp" : "/tmp";
  // The rows cover the order of choice, TMPDIR before dir and only if asked, and the shape of the
  // template. "abcdefgh" is cut to "abcde", a null or empty prefix becomes "file", and the root
  // directory gives "/qz-XXXXXX" with a single slash.
  const path_case cases[] = {
      {"TMPDIR used", "@", nullptr, "qz-", true, "@/qz-XXXXXX"},
      {"trailing slashes stripped", "@///", nullptr, "qz-", true,
       "@/qz-XXXXXX"},
      {"long prefix cut to five bytes", "@", nullptr, "abcdefgh", true,
       "@/abcdeXXXXXX"},
      {"no prefix", "@", nullptr, nullptr, true, "@/fileXXXXXX"},
      {"empty prefix", "@", nullptr, "", true, "@/fileXXXXXX"},
      {"TMPDIR not consulted", "/nonexistent-qz", "@", "qz-", false,
       "@/qz-XXXXXX"},
      {"TMPDIR ignored when asked not to", "@/", "/", "qz-", false,
       "/qz-XXXXXX"},
      {"missing TMPDIR falls back to dir", "/nonexistent-qz", "@", "qz-", true,
       "@/qz-XXXXXX"},
  };
  auto subst = [&](const char *s) {
    std::string r;
    for (; *s != '\0'; s++)
      if (*s == '@')
        r += base;
      else
        r += *s;
    return r;
  };
  for (const path_case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tmpdir == nullptr)
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", subst(c.tmpdir).c_str(), 1);
    // Kept in a variable so that the pointer passed below stays valid during the call; a null dir
    // is still passed as null, not as an empty string.
    std::string dir = c.dir != nullptr ? subst(c.dir) : "";
    char buf[1024];
    ASSERT_EQ(path_search(buf, sizeof buf, c.dir ? dir.c_str() : nullptr,
                          c.prefix, c.try_tmpdir),
              0);
    EXPECT_EQ(std::string(buf), subst(c.expected));
  }

  // An unset TMPDIR and one naming a missing directory must both lead to the fallback when there
  // is no dir.
  for (const char *tmpdir :
       {static_cast<const char *>(nullptr), "/nonexistent-qz"}) {
    if (tmpdir == nullptr)
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", tmpdir, 1);
    char buf[1024];
    ASSERT_EQ(path_search(buf, sizeof buf, nullptr, "qz-", true), 0);
    EXPECT_EQ(std::string(buf), fallback + "/qz-XXXXXX");
  }
}

TEST_F(TempFilesTest, PathSearchNeedsRoomForTheWholeTemplate) {
  setenv("TMPDIR", base.c_str(), 1);
  // Three bytes for the prefix "qz-" and eight for the slash, the six X's and the terminating
  // null. One byte less must fail instead of giving a shortened template.
  size_t needed = base.size() + 3 + 8;
  std::vector<char> buf(needed);
  errno = 0;
  EXPECT_EQ(path_search(buf.data(), needed - 1, nullptr, "qz-", true), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(path_search(buf.data(), needed, nullptr, "qz-", true), 0);
  EXPECT_EQ(std::string(buf.data()), base + "/qz-XXXXXX");
}

TEST_F(TempFilesTest, DirectoryIsPrivateAndItsFilesAreRemoved) {
  temp_dir *dir = create_temp_dir("qz-", base.c_str(), true);
  ASSERT_NE(dir, nullptr);
  // A copy, so that the checks after cleanup_temp_dir don't have to read dir.
  std::string name = dir->dir_name;
  // Ten more characters than the base: "/qz-" and the six that replace the X's.
  ASSERT_EQ(name.size(), base.size() + 10);
  EXPECT_EQ(name.substr(0, base.size() + 4), base + "/qz-");
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The file "gone" is registered but never created, which stands in for one that vanished.
  std::string a = name + "/a", b = name + "/b", gone = name + "/gone";
  register_temp_file(dir, a.c_str());
  register_temp_file(dir, a.c_str()); // once only
  register_temp_file(dir, b.c_str());
  register_temp_file(dir, gone.c_str());
  FILE *fa = fopen_temp(a.c_str(), "w+");
  FILE *fb = fopen_temp(b.c_str(), "w+");
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(close_stream_temp(fa), 0);
  EXPECT_EQ(close_stream_temp(fb), 0);

  // Only a is removed by itself; b is left for cleanup_temp_dir, which has to delete it before the
  // directory can go.
  std::string err = capture_stderr([&] {
    EXPECT_EQ(cleanup_temp_file(dir, a.c_str()), 0);
    // Disappeared before cleanup: not an error.
    EXPECT_EQ(cleanup_temp_file(dir, gone.c_str()), 0);
    EXPECT_EQ(cleanup_temp_dir(dir), 0);
  });
  EXPECT_EQ(err, "");
  EXPECT_NE(stat(name.c_str(), &st), 0);
}

TEST_F(TempFilesTest, ForeignFileMakesTheDirectoryRemovalFail) {
  temp_dir *dir = create_temp_dir("qz-", base.c_str(), true);
  ASSERT_NE(dir, nullptr);
  std::string name = dir->dir_name;
  std::string registered = name + "/mine", foreign = name + "/foreign";
  register_temp_file(dir, registered.c_str());
  close(open(registered.c_str(), O_CREAT | O_WRONLY, 0600));
  close(open(foreign.c_str(), O_CREAT | O_WRONLY, 0600));
  int result = 0;
  // The registered file is deleted, but the foreign one keeps the directory from being removed.
  // The call then reports the error and returns -1, with the registered file gone all the same.
  std::string err = capture_stderr([&] { result = cleanup_temp_dir(dir); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(err, "qz: cannot remove temporary directory " + name +
                     ": Directory not empty\n");
  struct stat st;
  EXPECT_NE(stat(registered.c_str(), &st), 0);
  EXPECT_EQ(stat(foreign.c_str(), &st), 0);
}

TEST_F(TempFilesTest, CreationFailuresAreReported) {
  temp_dir *dir = nullptr;
  // /proc is an existing directory in which mkdir fails with ENOENT, so the search succeeds and
  // the creation fails.
  std::string err =
      capture_stderr([&] { dir = create_temp_dir("qz-", "/proc", true); });
  EXPECT_EQ(dir, nullptr);
  EXPECT_EQ(err, "qz: cannot create a temporary directory using template "
                 "\"/proc/qz-XXXXXX\": No such file or directory\n");

  // A TMPDIR too long for the 1024-byte template.
  std::string deep = base;
  // The base has 26 characters and each round adds 201, so five rounds reach 1031. The directories
  // must really exist, because a missing TMPDIR would be passed over for another directory; they
  // are made one level at a time, as mkdir creates no parents.
  while (deep.size() < 1030) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  setenv("TMPDIR", deep.c_str(), 1);
  err = capture_stderr([&] { dir = create_temp_dir("qz-", nullptr, true); });
  EXPECT_EQ(dir, nullptr);
  EXPECT_EQ(err, "qz: cannot find a temporary directory, try setting "
                 "$TMPDIR: Invalid argument\n");
}

TEST_F(TempFilesTest, TemporaryStreamsAvoidTheStandardDescriptors) {
  std::string name = base + "/f";
  // With descriptor 0 closed, a plain open would return 0, the lowest free number. fopen_temp must
  // give a stream above 2 and leave 0 free, which the probe shows by getting 0 itself.
  int saved = dup(STDIN_FILENO);
  close(STDIN_FILENO);
  FILE *fp = fopen_temp(name.c_str(), "w+");
  int fd = fp != nullptr ? fileno(fp) : -1;
  // Descriptor 0 stays free for the standard input.
  int probe = open("/dev/null", O_RDONLY);
  // Standard input is restored before the first assertion, since a fatal one would return and
  // leave it closed.
  dup2(saved, STDIN_FILENO);
  close(saved);
  // If the probe got 0, dup2 has already replaced it, and closing it here would close the restored
  // standard input.
  if (probe != STDIN_FILENO)
    close(probe);
  ASSERT_NE(fp, nullptr);
  EXPECT_GT(fd, STDERR_FILENO);
  EXPECT_EQ(probe, STDIN_FILENO);
  // glibc returns 1 on success; the C standard promises only a nonnegative value.
  EXPECT_EQ(fputs("data", fp), 1);
  EXPECT_EQ(close_stream_temp(fp), 0);
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4);

  errno = 0;
  EXPECT_EQ(fopen_temp((base + "/no/such").c_str(), "r+"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(TempFilesTest, StreamWithItsErrorIndicatorSetFailsToCloseWithoutErrno) {
  std::string name = base + "/f";
  // Mode "r" doesn't create the file, so it has to exist first.
  close(open(name.c_str(), O_CREAT | O_WRONLY, 0600));
  FILE *fp = fopen_temp(name.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  // Writing to a read-only stream fails and sets the error indicator, though closing the stream
  // itself meets no error.
  EXPECT_EQ(fputc('x', fp), EOF);
  ASSERT_TRUE(ferror(fp));
  // A stale value, so that finding 0 afterwards proves close_stream_temp cleared errno and didn't
  // merely leave it alone.
  errno = EIO;
  EXPECT_NE(close_stream_temp(fp), 0);
  EXPECT_EQ(errno, 0);
}

// ---------------------------------------------------------------------------
// Fatal signals. Each scenario needs a process in which no fatal-signal state
// exists yet: the test program runs itself again with the scenario's name in
// the environment, and the scenario runs before main. Scenarios report
// through markers written to standard output.

void write_marker(char c) {
  // Called from signal handlers, so it uses write, which is async-signal-safe, and not stdio. An
  // unbuffered marker also survives a process that ends by a signal or _exit.
  ssize_t r = write(STDOUT_FILENO, &c, 1);
  (void)r;
}

void action_a() {
  write_marker('a');
}
void action_b() {
  write_marker('b');
}

void report_sigterm_disposition() {
  struct sigaction action;
  // With a null new action, sigaction only queries the disposition.
  sigaction(SIGTERM, nullptr, &action);
  write_marker(action.sa_handler == SIG_DFL ? 'd' : 'h');
}

void scenario_terminate() {
  temp_dir *dir =
      create_temp_dir("qz-", getenv("QZ_TEMP_FILES_TEST_BASE"), true);
  if (dir == nullptr)
    _exit(10);
  std::string name = std::string(dir->dir_name) + "/qz-1";
  // Registered before it is opened, so at no moment does the file exist without being known to the
  // cleanup.
  register_temp_file(dir, name.c_str());
  FILE *fp = fopen_temp(name.c_str(), "w+");
  if (fp == nullptr)
    _exit(11);
  fputs("x", fp);
  fflush(fp);
  // Tells the parent that the setup was complete, and the stream still open, when the signal came.
  // The exit codes 10 to 12 tell the failures apart; 12 means that the signal didn't kill.
  write_marker('o');
  raise(SIGTERM);
  _exit(12);
}

void scenario_order() {
  at_fatal_signal(action_a);
  at_fatal_signal(action_b);
  // More actions than the initial stack holds.
  for (int i = 0; i < 40; i++)
    at_fatal_signal(action_a);
  raise(SIGHUP);
}

void scenario_ignored() {
  // Must come before the first action is registered, because that is when the handlers are
  // installed and an ignored signal is to be left alone.
  signal(SIGINT, SIG_IGN);
  at_fatal_signal(action_a);
  raise(SIGINT);
  write_marker('x');
  raise(SIGTERM);
}

void scenario_blocked() {
  at_fatal_signal(action_a);
  block_fatal_signals();
  // The signal stays pending, so x is written first. Unblocking delivers it before the call
  // returns: the action writes a, the process dies and y is never written.
  raise(SIGTERM);
  write_marker('x');
  unblock_fatal_signals();
  write_marker('y');
}

void scenario_lazy() {
  report_sigterm_disposition();
  block_fatal_signals();
  unblock_fatal_signals();
  report_sigterm_disposition();
  // Creating the directory registers the first action, so only the report after it may show a
  // handler.
  temp_dir *dir =
      create_temp_dir("qz-", getenv("QZ_TEMP_FILES_TEST_BASE"), true);
  report_sigterm_disposition();
  if (dir != nullptr)
    cleanup_temp_dir(dir);
}

struct scenario {
  const char *name;
  void (*run)();
};

// Being constexpr, the table is ready before the hook below runs during dynamic initialization.
constexpr scenario scenarios[] = {
    {"terminate", scenario_terminate}, {"order", scenario_order},
    {"ignored", scenario_ignored},     {"blocked", scenario_blocked},
    {"lazy", scenario_lazy},
};

// Its initializer runs before main: in an ordinary run it returns false at once, in a scenario
// process it never returns. An unknown scenario name ends with status 99.
[[maybe_unused]] const bool scenario_hook = [] {
  const char *name = getenv("QZ_TEMP_FILES_TEST_SCENARIO");
  if (name == nullptr)
    return false;
  for (const scenario &s : scenarios)
    if (strcmp(s.name, name) == 0) {
      s.run();
      _exit(0);
    }
  _exit(99);
}();

// Returns the wait status of the scenario's process and its markers.
std::pair<int, std::string> run_scenario(const char *name,
                                         const std::string &base) {
  // The exec gives the scenario a new process image, so no handlers or registered actions carry
  // over from the tests. Status 98 means that the exec failed.
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    setenv("QZ_TEMP_FILES_TEST_SCENARIO", name, 1);
    setenv("QZ_TEMP_FILES_TEST_BASE", base.c_str(), 1);
    execl("/proc/self/exe", "clean_temp_test", static_cast<char *>(nullptr));
    _exit(98);
  }
  // While the parent holds a write end, read_all would never see the end of the pipe. The child
  // keeps only its standard output, so the end comes when the scenario's process does.
  close(fds[1]);
  std::string markers = read_all(fds[0]);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {status, markers};
}

TEST_F(TempFilesTest, TerminationSignalRemovesFilesAndStillKills) {
  auto result = run_scenario("terminate", base);
  EXPECT_EQ(result.second, "o");
  ASSERT_TRUE(WIFSIGNALED(result.first)) << result.first;
  EXPECT_EQ(WTERMSIG(result.first), SIGTERM);
  DIR *d = opendir(base.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> left;
  while (dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
      left.push_back(e->d_name);
  closedir(d);
  // Being empty shows that both the file and the private directory around it are gone.
  EXPECT_EQ(left, std::vector<std::string>{});
}

TEST_F(TempFilesTest, ActionsRunNewestFirstAndOnlyOnce) {
  auto result = run_scenario("order", base);
  ASSERT_TRUE(WIFSIGNALED(result.first)) << result.first;
  EXPECT_EQ(WTERMSIG(result.first), SIGHUP);
  // 42 actions were registered as a, b and forty more a's; newest first gives forty a's, then b,
  // then the first a. An action run twice would make the string longer.
  EXPECT_EQ(result.second, std::string(40, 'a') + "ba");
}

TEST_F(TempFilesTest, SignalIgnoredAtStartStaysIgnored) {
  auto result = run_scenario("ignored", base);
  ASSERT_TRUE(WIFSIGNALED(result.first)) << result.first;
  EXPECT_EQ(WTERMSIG(result.first), SIGTERM);
  EXPECT_EQ(result.second, "xa");
}

TEST_F(TempFilesTest, BlockedSignalWaitsUntilUnblocked) {
  auto result = run_scenario("blocked", base);
  ASSERT_TRUE(WIFSIGNALED(result.first)) << result.first;
  EXPECT_EQ(WTERMSIG(result.first), SIGTERM);
  EXPECT_EQ(result.second, "xa");
}

TEST_F(TempFilesTest, HandlersAreInstalledOnlyWithTheFirstAction) {
  auto result = run_scenario("lazy", base);
  EXPECT_TRUE(WIFEXITED(result.first) && WEXITSTATUS(result.first) == 0)
      << result.first;
  EXPECT_EQ(result.second, "ddh");
}

} // namespace
