// Support shared by the fuzz targets; see harness.h.
#include "harness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <ctime>

#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>

#include "driver.h"
#include "input.h"
#include "program.h"

extern "C" {
// Bounds of the fuzzer's 8-bit coverage counters (absent in other builds).
extern uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak));
}

namespace {

// Shared with the child: why it was a finding, and its coverage at its end.
struct shared_state {
  volatile int finding;
  volatile int coverage_valid;
  char why[256];
  uint8_t counters[1];
};

bool in_child = false; // set in the forked child (or in direct mode)
shared_state *shared = nullptr;
size_t counters_size = 0;
std::string scratch;   // the fuzzer's private directory
std::string work;      // the child's working directory inside it
int report_fd = -1;    // the fuzzer's own standard error
int stderr_memfd = -1; // the child's standard error, shown on a finding
int devnull = -1;

long limit_ms = 1000;     // a run taking longer is cut off (not a finding)
long limit_rss_mb = 1536; // a run growing bigger is cut off

// ---------------------------------------------------------------------------
// Findings in the child.

void note_finding(const char *fmt, ...) {
  if (shared == nullptr || shared->finding)
    return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(shared->why, sizeof shared->why, fmt, ap);
  va_end(ap);
  shared->finding = 1;
}

void copy_coverage_out() {
  if (shared == nullptr || counters_size == 0)
    return;
  memcpy(shared->counters, __start___sancov_cntrs, counters_size);
  shared->coverage_valid = 1;
}

void child_death() {
  note_finding("sanitizer report");
}

// The child's last exit handler: qz's own have run. End here, skipping the
// handlers inherited from the fuzzer itself (libFuzzer's would report that
// the target exited). A leak check in the child costs more than the run
// itself, so it is made only on request (QZ_FUZZ_LEAKS=1); fuzz/run and
// fuzz/smoke check every kept input for leaks with the replay programs.
bool check_leaks = false;

void child_on_exit(int status, void *) {
  copy_coverage_out();
  if (check_leaks)
    __lsan_do_leak_check();
  syscall(SYS_exit_group, status);
}

// ---------------------------------------------------------------------------
// What the child may touch: names relative to its working directory, and
// absolute names inside it (TMPDIR points there). ".." is refused anywhere.

bool allowed(const char *path) {
  if (!in_child || path == nullptr)
    return true;
  std::string_view p(path);
  for (size_t pos = 0; (pos = p.find("..", pos)) != std::string_view::npos;
       pos += 2) {
    bool starts = pos == 0 || p[pos - 1] == '/';
    bool ends = pos + 2 == p.size() || p[pos + 2] == '/';
    if (starts && ends)
      return false;
  }
  if (p.empty() || p[0] != '/')
    return true;
  if (p == "/dev/null")
    return true;
  return p.size() > work.size() && p.compare(0, work.size(), work) == 0 &&
         p[work.size()] == '/';
}

template <typename F> F *lookup(const char *name) {
  void *f = dlsym(RTLD_NEXT, name);
  if (f == nullptr) {
    static const char msg[] = "qz-fuzz: cannot find a libc function\n";
    if (write(STDERR_FILENO, msg, sizeof msg - 1) < 0) {
    }
    syscall(SYS_exit_group, 99);
  }
  return reinterpret_cast<F *>(f);
}

// The C library's functions behind the interposed ones, looked up once at
// start-up: looking them up at the time of the call would put the dynamic
// linker's deep frames on a stack that may be about to overflow (qz tells a
// stack overflow from a crash by how far below the stack the fault lands).
struct real_functions {
  decltype(fopen) *fopen_ = lookup<decltype(fopen)>("fopen");
  decltype(fopen64) *fopen64_ = lookup<decltype(fopen64)>("fopen64");
  decltype(mkstemp) *mkstemp_ = lookup<decltype(mkstemp)>("mkstemp");
  decltype(mkstemp64) *mkstemp64_ = lookup<decltype(mkstemp64)>("mkstemp64");
  decltype(mkdtemp) *mkdtemp_ = lookup<decltype(mkdtemp)>("mkdtemp");
  decltype(rename) *rename_ = lookup<decltype(rename)>("rename");
  decltype(unlink) *unlink_ = lookup<decltype(unlink)>("unlink");
  decltype(rmdir) *rmdir_ = lookup<decltype(rmdir)>("rmdir");
  decltype(remove) *remove_ = lookup<decltype(remove)>("remove");
  decltype(abort) *abort_ = lookup<decltype(abort)>("abort");
  using assert_fail_fn = void(const char *, const char *, unsigned int,
                              const char *);
  assert_fail_fn *assert_fail_ = lookup<assert_fail_fn>("__assert_fail");
};

real_functions &reals() {
  static real_functions r;
  return r;
}

// Resolved before main, when the stack is shallow.
[[gnu::constructor]] void resolve_reals() {
  reals();
}

#define REAL(name) (reals().name##_)

// ---------------------------------------------------------------------------
// Scratch directory.

int remove_entry(const char *path, const struct stat *, int, struct FTW *ftw) {
  if (ftw->level > 0)
    ::remove(path);
  return 0;
}

void clean_dir(const std::string &dir) {
  nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

pid_t scratch_owner = 0;
long runs = 0, cut_for_time = 0, cut_for_memory = 0;

void print_stats() {
  if (getpid() != scratch_owner || runs == 0)
    return;
  char line[256];
  int n = snprintf(line, sizeof line,
                   "qz-fuzz: %ld runs of qz, %ld cut off after %ld ms, %ld "
                   "at %ld MiB\n",
                   runs, cut_for_time, limit_ms, cut_for_memory, limit_rss_mb);
  if (write(report_fd, line, static_cast<size_t>(n)) < 0) {
  }
}

void remove_scratch() {
  if (!scratch.empty() && getpid() == scratch_owner) {
    in_child = false; // direct mode: the file-system policy no longer applies
    clean_dir(scratch);
    rmdir(scratch.c_str());
  }
}

bool write_file(const std::string &name, const std::string &data) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  const char *p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) {
      close(fd);
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return close(fd) == 0;
}

[[noreturn]] void die(const char *what) {
  fprintf(stderr, "qz-fuzz: %s: %s\n", what, strerror(errno));
  exit(99);
}

void init_fork_runner() {
  if (shared != nullptr)
    return;
  if (const char *t = getenv("QZ_FUZZ_TIME_MS"))
    limit_ms = atol(t);
  if (const char *m = getenv("QZ_FUZZ_RSS_MB"))
    limit_rss_mb = atol(m);
  if (const char *l = getenv("QZ_FUZZ_LEAKS"))
    check_leaks = atoi(l) != 0;

  if (__start___sancov_cntrs != nullptr && __stop___sancov_cntrs != nullptr)
    counters_size =
        static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
  size_t size = sizeof(shared_state) + counters_size;
  void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                 MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    die("mmap");
  shared = static_cast<shared_state *>(p);

  const char *base = getenv("QZ_FUZZ_SCRATCH");
  std::string templ =
      std::string(base != nullptr ? base : "/tmp") + "/qz-fuzz-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr)
    die("mkdtemp");
  scratch = buf.data();
  work = scratch + "/work";
  scratch_owner = getpid();
  atexit(remove_scratch);
  atexit(print_stats);

  report_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
  stderr_memfd = static_cast<int>(syscall(SYS_memfd_create, "qz-stderr", 1u));
  devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (report_fd < 0 || stderr_memfd < 0 || devnull < 0)
    die("descriptors");
}

long rss_mb(pid_t pid) {
  char name[64];
  snprintf(name, sizeof name, "/proc/%d/statm", static_cast<int>(pid));
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  char buf[128];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0)
    return 0;
  buf[n] = '\0';
  long pages = 0, resident = 0;
  if (sscanf(buf, "%ld %ld", &pages, &resident) != 2)
    return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void show_child_stderr() {
  char buf[4096];
  off_t off = 0;
  ssize_t n;
  size_t shown = 0;
  while (shown < 64 * 1024 &&
         (n = pread(stderr_memfd, buf, sizeof buf, off)) > 0) {
    if (write(report_fd, buf, static_cast<size_t>(n)) < 0)
      break;
    off += n;
    shown += static_cast<size_t>(n);
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Interposed C library functions: the child's file-system policy and its
// ways of ending. Outside the child they only pass the call on.

extern "C" {

int open(const char *path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (!allowed(path)) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

int open64(const char *path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (!allowed(path)) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

FILE *fopen(const char *path, const char *mode) {
  if (!allowed(path)) {
    errno = EACCES;
    return nullptr;
  }
  return REAL(fopen)(path, mode);
}

FILE *fopen64(const char *path, const char *mode) {
  if (!allowed(path)) {
    errno = EACCES;
    return nullptr;
  }
  return REAL(fopen64)(path, mode);
}

int mkstemp(char *templ) {
  if (!allowed(templ)) {
    errno = EACCES;
    return -1;
  }
  return REAL(mkstemp)(templ);
}

int mkstemp64(char *templ) {
  if (!allowed(templ)) {
    errno = EACCES;
    return -1;
  }
  return REAL(mkstemp64)(templ);
}

char *mkdtemp(char *templ) {
  if (!allowed(templ)) {
    errno = EACCES;
    return nullptr;
  }
  return REAL(mkdtemp)(templ);
}

int rename(const char *from, const char *to) {
  if (!allowed(from) || !allowed(to)) {
    errno = EACCES;
    return -1;
  }
  return REAL(rename)(from, to);
}

int unlink(const char *path) {
  if (!allowed(path)) {
    errno = EACCES;
    return -1;
  }
  return REAL(unlink)(path);
}

int rmdir(const char *path) {
  if (!allowed(path)) {
    errno = EACCES;
    return -1;
  }
  return REAL(rmdir)(path);
}

int remove(const char *path) {
  if (!allowed(path)) {
    errno = EACCES;
    return -1;
  }
  return REAL(remove)(path);
}

__attribute__((noreturn)) void abort() {
  if (in_child)
    note_finding("abort() called");
  REAL(abort)();
  __builtin_trap();
}

__attribute__((noreturn)) void __assert_fail(const char *assertion,
                                             const char *file,
                                             unsigned int line,
                                             const char *function) {
  if (in_child)
    note_finding("assertion failed: %s (%s:%u)", assertion, file, line);
  reals().assert_fail_(assertion, file, line, function);
  __builtin_trap();
}

__attribute__((noreturn)) void _exit(int status) {
  if (in_child)
    copy_coverage_out();
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

// qz never calls _Exit; libFuzzer's own limits in the child do.
__attribute__((noreturn)) void _Exit(int status) {
  if (in_child)
    note_finding("_Exit(%d) called: a libFuzzer limit in the child", status);
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

} // extern "C"

namespace fuzz {

bool direct = false;

void arguments::add(const char *text, size_t len) {
  std::vector<char> t(text, text + len);
  t.push_back('\0');
  texts_.push_back(std::move(t));
}

token_data **arguments::argv() {
  data_.assign(texts_.size(), token_data{});
  ptrs_.clear();
  for (size_t i = 0; i < texts_.size(); i++) {
    data_[i].type = TOKEN_TEXT;
    data_[i].u.u_t.text = texts_[i].data();
    ptrs_.push_back(&data_[i]);
  }
  return ptrs_.data();
}

std::vector<std::string> split(const uint8_t *data, size_t size, size_t max) {
  std::vector<std::string> parts;
  const char *p = reinterpret_cast<const char *>(data);
  const char *end = p + size;
  while (parts.size() + 1 < max) {
    const char *nul = static_cast<const char *>(memchr(p, '\0', end - p));
    if (nul == nullptr)
      break;
    parts.emplace_back(p, nul);
    p = nul + 1;
  }
  parts.emplace_back(p, end);
  return parts;
}

void init_in_process() {
  static bool done = false;
  if (done)
    return;
  done = true;
  program_name = "qz";
  program_invocation_name = const_cast<char *>("qz");
  input_init();
}

void run_program(const std::vector<std::string> &args,
                 const std::vector<file> &files, const std::string &input) {
  init_fork_runner();
  clean_dir(scratch);
  if (mkdir(work.c_str(), 0755) != 0 ||
      mkdir((work + "/tmp").c_str(), 0755) != 0)
    die("mkdir");
  for (const file &f : files)
    if (!write_file(work + "/" + f.name, f.data))
      die("writing an input file");
  shared->finding = 0;
  shared->coverage_valid = 0;
  shared->why[0] = '\0';
  if (ftruncate(stderr_memfd, 0) != 0)
    die("ftruncate");

  std::vector<std::string> argv_text;
  argv_text.push_back("qz");
  argv_text.insert(argv_text.end(), args.begin(), args.end());

  fflush(nullptr);
  pid_t pid = direct ? 0 : fork();
  if (pid < 0)
    die("fork");
  if (pid == 0 && direct) {
    // Replaying one input: qz ends this process, with the sanitizers' own
    // exit-time checks (leaks among them) and its own output shown.
    in_child = true;
    if (chdir(work.c_str()) != 0)
      die("chdir");
    setenv("TMPDIR", (work + "/tmp").c_str(), 1);
    unsetenv("QZPATH");
    dup2(devnull, STDIN_FILENO);
    std::vector<char *> argv;
    for (std::string &s : argv_text)
      argv.push_back(s.data());
    argv.push_back(nullptr);
    qz_main(static_cast<int>(argv.size() - 1), argv.data());
  }
  if (pid == 0) {
    in_child = true;
    setpgid(0, 0);
    __sanitizer_set_death_callback(child_death);
    __sanitizer_set_report_fd(
        reinterpret_cast<void *>(static_cast<intptr_t>(report_fd)));
    if (chdir(work.c_str()) != 0)
      syscall(SYS_exit_group, 98);
    setenv("TMPDIR", (work + "/tmp").c_str(), 1);
    unsetenv("QZPATH");
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(stderr_memfd, STDERR_FILENO);
    on_exit(child_on_exit, nullptr);
    std::vector<char *> argv;
    for (std::string &s : argv_text)
      argv.push_back(s.data());
    argv.push_back(nullptr);
    qz_main(static_cast<int>(argv.size() - 1), argv.data());
    exit(0); // qz_main never returns
  }

  // Wait for the child, cutting it off when it runs too long or too big.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  long start = now_ms();
  bool cut_off = false;
  int status = 0;
  for (;;) {
    if (pidfd >= 0) {
      struct pollfd pfd = {pidfd, POLLIN, 0};
      if (poll(&pfd, 1, 10) > 0)
        break;
    } else {
      usleep(500);
      siginfo_t info;
      info.si_pid = 0;
      if (waitid(P_PID, static_cast<id_t>(pid), &info,
                 WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid)
        break;
    }
    bool slow = now_ms() - start > limit_ms;
    if (slow || rss_mb(pid) > limit_rss_mb) {
      cut_off = true;
      ++(slow ? cut_for_time : cut_for_memory);
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
  }
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  runs++;
  kill(-pid, SIGKILL); // commands the child left behind
  if (WIFSIGNALED(status) && !(cut_off && WTERMSIG(status) == SIGKILL))
    note_finding("killed by signal %d", WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2 && !shared->finding &&
      input.find("qzexit") == std::string::npos)
    note_finding("exit status 2: internal error");
  if (pidfd >= 0)
    close(pidfd);
  if (shared->coverage_valid && counters_size != 0)
    memcpy(__start___sancov_cntrs, shared->counters, counters_size);
  if (shared->finding) {
    char head[512];
    int n = snprintf(head, sizeof head, "==qz-fuzz== finding: %s\n",
                     const_cast<const char *>(shared->why));
    if (write(report_fd, head, static_cast<size_t>(n)) < 0) {
    }
    show_child_stderr();
    REAL(abort)();
  }
}

} // namespace fuzz

// Sanitizer settings for every target: allocation failures reach qz's own
// handling ("memory exhausted") instead of ending in a report.
extern "C" const char *__asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=4200:"
         "detect_leaks=1";
}

extern "C" const char *__ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
