// Support shared by the fuzz targets; see harness.h.
#include "harness.h"

#include "file_policy.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
  volatile int budget_spent;
  volatile int exit_status; // the child's, when it ended through end_child
  char why[256];
  char args[4096]; // the child's arguments, NUL-separated, from the fuzzer
  uint8_t counters[1];
};

// What the fork server tells the fuzzer about one run.
struct run_result {
  int status;  // as from waitpid
  int cut_off; // 0, or 1 for time, 2 for memory
};

bool in_child = false; // set in the forked child (or in direct mode)
pid_t child_pid = 0;   // that child; its own children are not it
shared_state *shared = nullptr;
size_t counters_size = 0;
std::string scratch;   // the fuzzer's private directory
std::string work;      // the child's working directory inside it
int report_fd = -1;    // the fuzzer's own standard error
int stderr_memfd = -1; // the child's standard error, shown on a finding
int devnull = -1;

long limit_ms = 1000;     // a run taking longer is cut off (not a finding)
long limit_rss_mb = 1536; // a run growing bigger is cut off

// The expansion budget of one run: macro calls, and bytes of expansion
// text. A run that spends it ends at once, quietly: the macro language can
// loop forever, and a loop is not a fault. Kept small so that such runs cost
// little more than others.
long call_budget = 2000;
long byte_budget = 256L << 10;
long calls_made = 0;
constexpr rlim_t stack_limit = 2 << 20;
long bytes_expanded = 0;

// The fork server: a small process forked from the fuzzer before it grows,
// which forks one child per input. Forking the fuzzer itself copies its
// page tables and sanitizer state for every input, several times the cost
// of the run.
int server_request = -1; // fuzzer to server: one byte per run
int server_reply = -1;   // server to fuzzer: a run_result per run
pid_t server_pid = 0;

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

int done_fd = -1; // the child's end of the server's "run done" pipe

// Ends the child with STATUS, its coverage handed over. The server is told
// at once: tearing a sanitized process down takes longer than a short run,
// and need not be waited for.
[[noreturn]] void end_child(int status) {
  copy_coverage_out();
  if (shared != nullptr)
    shared->exit_status = status;
  if (done_fd >= 0 && write(done_fd, "", 1) < 0) {
  }
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

void child_on_exit(int status, void *) {
  if (check_leaks)
    __lsan_do_leak_check();
  end_child(status);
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
long runs = 0, cut_for_time = 0, cut_for_memory = 0, out_of_budget = 0;

void print_stats() {
  if (getpid() != scratch_owner || runs == 0)
    return;
  char line[256];
  int n = snprintf(line, sizeof line,
                   "qz-fuzz: %ld runs of qz, %ld out of budget, %ld cut off "
                   "after %ld ms, %ld at %ld MiB\n",
                   runs, out_of_budget, cut_for_time, limit_ms, cut_for_memory,
                   limit_rss_mb);
  if (write(report_fd, line, static_cast<size_t>(n)) < 0) {
  }
}

void remove_scratch() {
  if (!scratch.empty() && getpid() == scratch_owner) {
    in_child = false;
    file_policy_start(nullptr); // direct mode: the policy no longer applies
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
  if (const char *c = getenv("QZ_FUZZ_CALLS"))
    call_budget = atol(c);
  if (const char *b = getenv("QZ_FUZZ_BYTES"))
    byte_budget = atol(b);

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

// The child's arguments, as the fuzzer left them in the shared block.
std::vector<std::string> shared_args() {
  std::vector<std::string> args;
  const char *p = shared->args;
  while (*p != '\0') {
    args.emplace_back(p);
    p += args.back().size() + 1;
  }
  return args;
}

// Runs qz in this process with ARGS, in the working directory, with
// standard input from /dev/null; never returns.
[[noreturn]] void exec_qz(std::vector<std::string> args) {
  in_child = true;
  child_pid = getpid();
  file_policy_start(work.c_str());
  // A smaller stack: runs that overflow it, as deep recursion does, fill
  // the whole stack first, and each page costs a fault.
  struct rlimit stack;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 &&
      (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > stack_limit)) {
    stack.rlim_cur = stack_limit;
    setrlimit(RLIMIT_STACK, &stack);
  }
  if (chdir(work.c_str()) != 0)
    syscall(SYS_exit_group, 98);
  setenv("TMPDIR", (work + "/tmp").c_str(), 1);
  unsetenv("QZPATH");
  dup2(devnull, STDIN_FILENO);
  std::vector<char *> argv;
  for (std::string &s : args)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  qz_main(static_cast<int>(argv.size() - 1), argv.data());
  exit(0); // qz_main never returns
}

// In the server's child: qz's output goes nowhere, its standard error to
// the memory file shown on a finding, its coverage to the shared block.
[[noreturn]] void run_child() {
  setpgid(0, 0);
  // The server's counters are stale: count this run alone.
  if (counters_size != 0)
    memset(__start___sancov_cntrs, 0, counters_size);
  __sanitizer_set_death_callback(child_death);
  __sanitizer_set_report_fd(
      reinterpret_cast<void *>(static_cast<intptr_t>(report_fd)));
  dup2(devnull, STDOUT_FILENO);
  dup2(stderr_memfd, STDERR_FILENO);
  on_exit(child_on_exit, nullptr);
  exec_qz(shared_args());
}

// Waits for the child to end, then ends what it left running.
void reap(pid_t pid, int *status) {
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
  kill(-pid, SIGKILL); // commands the child left behind
}

// Waits for the child, cutting it off when it runs too long or too big.
// A child that says it is done (DONE becomes readable) is left to end on
// its own: *PENDING is then set and the caller reaps it later.
run_result wait_child(pid_t pid, int done, bool *pending) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  long start = now_ms();
  run_result r = {0, 0};
  *pending = false;
  for (;;) {
    struct pollfd pfd[2] = {{done, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (poll(pfd, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? 10 : 1) > 0) {
      char byte;
      if ((pfd[0].revents & POLLIN) && read(done, &byte, 1) == 1) {
        r.status = (shared->exit_status & 0xff) << 8; // as waitpid has it
        *pending = true;
        break;
      }
      if (pfd[1].revents & POLLIN)
        break;
    }
    if (pidfd < 0) {
      siginfo_t info;
      info.si_pid = 0;
      if (waitid(P_PID, static_cast<id_t>(pid), &info,
                 WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid)
        break;
    }
    bool slow = now_ms() - start > limit_ms;
    if (slow || rss_mb(pid) > limit_rss_mb) {
      r.cut_off = slow ? 1 : 2;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
  }
  if (pidfd >= 0)
    close(pidfd);
  if (!*pending)
    reap(pid, &r.status);
  return r;
}

bool read_all(int fd, void *buf, size_t len) {
  char *p = static_cast<char *>(buf);
  while (len > 0) {
    ssize_t n = read(fd, p, len);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// The server's loop: one child per request, until the fuzzer goes away.
[[noreturn]] void serve(int requests, int replies) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != scratch_owner)
    syscall(SYS_exit_group, 0);
  // The fuzzer's handlers and exit-time work are not the server's.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2})
    signal(sig, SIG_DFL);
  int done[2];
  if (pipe2(done, O_CLOEXEC | O_NONBLOCK) != 0)
    syscall(SYS_exit_group, 96);
  pid_t pending = 0;
  char go;
  while (read_all(requests, &go, 1)) {
    if (pending != 0) {
      int status;
      reap(pending, &status);
      pending = 0;
    }
    char byte;
    while (read(done[0], &byte, 1) == 1) {
    }
    fflush(nullptr);
    // The server has a single thread, so the C library's and the
    // sanitizers' fork handlers have nothing to guard; the address
    // sanitizer's would write its whole stack-trace table for every run.
    pid_t pid = static_cast<pid_t>(
        syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr));
    if (pid < 0)
      syscall(SYS_exit_group, 97);
    if (pid == 0) {
      close(requests);
      close(replies);
      close(done[0]);
      done_fd = done[1];
      run_child();
    }
    bool later;
    run_result r = wait_child(pid, done[0], &later);
    if (later)
      pending = pid;
    if (write(replies, &r, sizeof r) != sizeof r)
      break;
  }
  syscall(SYS_exit_group, 0);
  __builtin_unreachable();
}

void start_server() {
  int to_server[2], from_server[2];
  if (pipe2(to_server, O_CLOEXEC) != 0 || pipe2(from_server, O_CLOEXEC) != 0)
    die("pipe");
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0)
    die("fork");
  if (pid == 0) {
    close(to_server[1]);
    close(from_server[0]);
    serve(to_server[0], from_server[1]);
  }
  close(to_server[0]);
  close(from_server[1]);
  server_request = to_server[1];
  server_reply = from_server[0];
  server_pid = pid;
}

// One run through the server; false when the server is gone.
bool run_in_server(run_result *r) {
  char go = 1;
  if (write(server_request, &go, 1) != 1)
    return false;
  return read_all(server_reply, r, sizeof *r);
}

} // namespace

// ---------------------------------------------------------------------------
// Interposed C library functions: the child's ways of ending (its file-system
// policy is in file_policy.cpp). Outside the child they only pass the call
// on.

extern "C" {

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
  if (in_child && getpid() == child_pid)
    end_child(status);
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

// Called by qz's engine (fuzz builds) after every macro call with the size
// of its expansion.
void qz_fuzz_charge(size_t expanded) {
  if (!in_child)
    return;
  calls_made++;
  bytes_expanded += static_cast<long>(expanded);
  if (calls_made <= call_budget && bytes_expanded <= byte_budget)
    return;
  if (fuzz::direct) {
    static const char msg[] = "qz-fuzz: expansion budget spent\n";
    if (write(report_fd, msg, sizeof msg - 1) < 0) {
    }
  }
  shared->budget_spent = 1;
  end_child(0);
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

void start_fork_server() {
  init_fork_runner();
  if (!direct && server_pid == 0)
    start_server();
}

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
  shared->budget_spent = 0;
  shared->why[0] = '\0';
  if (ftruncate(stderr_memfd, 0) != 0)
    die("ftruncate");

  std::vector<std::string> argv_text;
  argv_text.push_back("qz");
  argv_text.insert(argv_text.end(), args.begin(), args.end());

  if (direct) {
    // Replaying one input: qz ends this process, with the sanitizers' own
    // exit-time checks (leaks among them) and its own output shown.
    exec_qz(argv_text);
  }

  size_t used = 0;
  for (const std::string &a : argv_text) {
    if (used + a.size() + 2 > sizeof shared->args)
      die("arguments too long");
    memcpy(shared->args + used, a.c_str(), a.size() + 1);
    used += a.size() + 1;
  }
  shared->args[used] = '\0';

  if (server_pid == 0)
    start_server();
  run_result r;
  if (!run_in_server(&r))
    die("the fork server is gone");
  int status = r.status;
  runs++;
  if (r.cut_off != 0)
    ++(r.cut_off == 1 ? cut_for_time : cut_for_memory);
  if (shared->budget_spent)
    out_of_budget++;
  if (WIFSIGNALED(status) && !(r.cut_off != 0 && WTERMSIG(status) == SIGKILL))
    note_finding("killed by signal %d", WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2 && !shared->finding &&
      input.find("qzexit") == std::string::npos)
    note_finding("exit status 2: internal error");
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
