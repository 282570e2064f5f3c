// Support shared by the fuzz targets; see harness.h.
#include "harness.h"

#include "file_policy.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>

#include "driver.h"
#include "fuzz_charge.h"
#include "input.h"
#include "scanner.h"
#include "program.h"

extern "C" {
// Bounds of the core's 8-bit coverage counters, from the core itself
// (core_counters.cpp, fuzz builds only).
void qz_fuzz_counters(uint8_t **begin, uint8_t **end) __attribute__((weak));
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
uint8_t *counters = nullptr; // the core's coverage counters
size_t counters_size = 0;
std::string scratch;   // the fuzzer's private directory
std::string work;      // the child's working directory inside it
int report_fd = -1;    // the fuzzer's own standard error
int stderr_memfd = -1; // the child's standard error, shown on a finding
int stdout_memfd = -1; // its standard output, when runs are compared
int devnull = -1;

// QZ_FUZZ_CHECK=1: every input runs in process, then again in a fresh
// process (a child of the fork server), and the two must give the same
// output, errors, status and files: a difference is state that was not put
// back after an earlier run.
bool check_reset = false;

long limit_ms = 1000;     // a run taking longer is cut off (not a finding)
long limit_rss_mb = 1536; // a run growing bigger is cut off

// The expansion budget of one run: macro calls, bytes of expansion text,
// and bytes allocated. A run that spends it ends at once, quietly: the
// macro language can loop forever, and a loop is not a fault. Kept small,
// so that such runs cost little more than others: the runs of a fuzzing
// session that do not spend it make a hundred calls at most, nearly all,
// and allocate less than 1 MiB; the few that spend it would otherwise take
// most of the time. A file created and a command started count as many
// calls, as they cost that much more.
long call_budget = 500;
long byte_budget = 256L << 10;
long allocation_budget = 8L << 20;
constexpr long file_weight = 10;    // calls
constexpr long command_weight = 50; // calls
long calls_made = 0;
long bytes_expanded = 0;
long bytes_allocated = 0;
constexpr rlim_t stack_limit = 2 << 20;       // in the fork server's children
constexpr rlim_t in_process_stack = 64 << 20; // for in-process runs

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
  memcpy(shared->counters, counters, counters_size);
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
[[noreturn]] void end_in_process_run(int status);
bool in_process_active();
void install_hooks();
void report_in_process_finding();

[[noreturn]] void end_child(int status) {
  if (in_process_active())
    end_in_process_run(status);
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
  fflush(nullptr); // as the C library would after this, for streams left open
  end_child(status);
}

// The C library's functions behind the interposed ones (real_function).
struct real_functions {
  decltype(abort) *abort_ = real_function<decltype(abort)>("abort");
  decltype(exit) *exit_ = real_function<decltype(exit)>("exit");
  decltype(fdopen) *fdopen_ = real_function<decltype(fdopen)>("fdopen");
  decltype(fclose) *fclose_ = real_function<decltype(fclose)>("fclose");
  using cxa_atexit_fn = int(void (*)(void *), void *, void *);
  cxa_atexit_fn *cxa_atexit_ = real_function<cxa_atexit_fn>("__cxa_atexit");
  using assert_fail_fn = void(const char *, const char *, unsigned int,
                              const char *);
  assert_fail_fn *assert_fail_ = real_function<assert_fail_fn>("__assert_fail");
  // Not checked by the sanitizers, unlike their own: the core's data holds
  // the redzones of its globals.
  decltype(memcmp) *memcmp_ = real_function<decltype(memcmp)>("memcmp");
  decltype(memcpy) *memcpy_ = real_function<decltype(memcpy)>("memcpy");
  decltype(pthread_getattr_np) *pthread_getattr_np_ =
      real_function<decltype(pthread_getattr_np)>("pthread_getattr_np");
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
// Scratch directory. The working directory, its tmp directory and the
// input files stay from one run to the next, files written over in place:
// creating and removing them for every run costs more than most runs (on
// a file system that discards freed blocks, several times more). What a run
// adds is removed before the next.

// Calls FN with the name of every entry of directory PATH but . and ..,
// and the directory's descriptor, read without the C library's directory
// streams, which allocate much for so little.
template <typename F> void each_entry(const char *path, F fn) {
  int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0)
    return;
  alignas(struct dirent64) char buf[4096];
  ssize_t n;
  while ((n = getdents64(dir, buf, sizeof buf)) > 0)
    for (ssize_t at = 0; at < n;) {
      const auto *e = reinterpret_cast<const struct dirent64 *>(buf + at);
      at += e->d_reclen;
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
        fn(e->d_name, dir);
    }
  close(dir);
}

void remove_tree(const std::string &path);

// Removes what directory DIR holds.
void empty_dir(const std::string &dir) {
  std::vector<std::string> names;
  each_entry(dir.c_str(),
             [&](const char *name, int) { names.emplace_back(name); });
  for (const std::string &name : names)
    remove_tree(dir + "/" + name);
}

void remove_tree(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return;
  if (S_ISDIR(st.st_mode)) {
    empty_dir(path);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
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
    empty_dir(scratch);
    rmdir(scratch.c_str());
  }
}

// Makes NAME a regular file holding DATA, writing over the file there.
bool put_file(const std::string &name, const std::string &data) {
  int fd = -1;
  struct stat st;
  for (int tries = 0; tries < 2 && fd < 0; tries++) {
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd);
      fd = -1;
    }
    if (fd < 0)
      remove_tree(name); // a directory, say, left by a run
  }
  if (fd < 0)
    return false;
  bool same = false;
  if (static_cast<size_t>(st.st_size) == data.size()) {
    std::string old(data.size(), '\0');
    same = pread(fd, old.data(), old.size(), 0) ==
               static_cast<ssize_t>(old.size()) &&
           old == data;
  }
  size_t done = 0;
  while (!same && done < data.size()) {
    ssize_t n = pwrite(fd, data.data() + done, data.size() - done,
                       static_cast<off_t>(done));
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  bool ok = same || ftruncate(fd, static_cast<off_t>(data.size())) == 0;
  return close(fd) == 0 && ok;
}

[[noreturn]] void die(const char *what) {
  fprintf(stderr, "qz-fuzz: %s: %s\n", what, strerror(errno));
  exit(99);
}

// The working directory as a run starts: FILES and an empty tmp directory,
// nothing else.
void prepare_work(const std::vector<fuzz::file> &files) {
  if (mkdir(work.c_str(), 0755) != 0 && errno != EEXIST)
    die("mkdir");
  std::vector<std::string> extra;
  each_entry(work.c_str(), [&](const char *name, int) {
    bool kept =
        strcmp(name, "tmp") == 0 ||
        std::any_of(files.begin(), files.end(),
                    [&](const fuzz::file &f) { return f.name == name; });
    if (!kept)
      extra.emplace_back(name);
  });
  for (const std::string &name : extra)
    remove_tree(work + "/" + name);
  std::string tmp = work + "/tmp";
  struct stat st;
  if (lstat(tmp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    remove_tree(tmp);
  if (mkdir(tmp.c_str(), 0755) != 0 && errno != EEXIST)
    die("mkdir");
  empty_dir(tmp);
  for (const fuzz::file &f : files)
    if (!put_file(work + "/" + f.name, f.data))
      die("writing an input file");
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
  if (const char *a = getenv("QZ_FUZZ_ALLOC"))
    allocation_budget = atol(a);
  if (const char *c = getenv("QZ_FUZZ_CHECK"))
    check_reset = atoi(c) != 0;

  if (qz_fuzz_counters != nullptr) {
    uint8_t *end;
    qz_fuzz_counters(&counters, &end);
    counters_size =
        counters != nullptr ? static_cast<size_t>(end - counters) : 0;
  }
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
  if (check_reset)
    stdout_memfd = static_cast<int>(syscall(SYS_memfd_create, "qz-stdout", 1u));
  if (report_fd < 0 || stderr_memfd < 0 || devnull < 0 ||
      (check_reset && stdout_memfd < 0))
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

// Why the run is a finding, and what it wrote to its standard error.
void print_finding() {
  char head[512];
  int n = snprintf(head, sizeof head, "==qz-fuzz== finding: %s\n",
                   const_cast<const char *>(shared->why));
  if (write(report_fd, head, static_cast<size_t>(n)) < 0) {
  }
  show_child_stderr();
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

// Sets environment variable NAME to VALUE, or unsets it when VALUE is
// null; returns what it was.
std::optional<std::string> set_variable(const char *name, const char *value) {
  const char *old = getenv(name);
  std::optional<std::string> was;
  if (old != nullptr)
    was = old;
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
  return was;
}

// Where a run's standard output goes.
int run_stdout() {
  return stdout_memfd >= 0 ? stdout_memfd : devnull;
}

// Runs qz in this process with ARGS, in the working directory, with
// standard input from /dev/null; never returns.
[[noreturn]] void exec_qz(std::vector<std::string> args) {
  install_hooks();
  calls_made = bytes_expanded = bytes_allocated = 0;
  in_child = true;
  child_pid = getpid();
  file_policy_start(work.c_str());
  // A smaller stack: runs that overflow it, as deep recursion does, fill
  // the whole stack first, and each page costs a fault. Runs compared with
  // in-process ones get the stack those have.
  rlim_t wanted = check_reset ? in_process_stack : stack_limit;
  struct rlimit stack;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != wanted) {
    stack.rlim_cur = stack.rlim_max == RLIM_INFINITY
                         ? wanted
                         : std::min(stack.rlim_max, wanted);
    setrlimit(RLIMIT_STACK, &stack);
  }
  if (chdir(work.c_str()) != 0)
    syscall(SYS_exit_group, 98);
  set_variable("TMPDIR", (work + "/tmp").c_str());
  set_variable("QZPATH", nullptr);
  dup2(devnull, STDIN_FILENO);
  std::vector<char *> argv;
  for (std::string &s : args)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  qz_main(static_cast<int>(argv.size() - 1), argv.data());
  exit(0); // qz_main never returns
}

// In the server's child: qz's output goes nowhere (unless compared), its
// standard error to the memory file shown on a finding, its coverage to
// the shared block.
[[noreturn]] void run_child() {
  setpgid(0, 0);
  // The server's counters are stale: count this run alone.
  if (counters_size != 0)
    memset(counters, 0, counters_size);
  __sanitizer_set_death_callback(child_death);
  __sanitizer_set_report_fd(
      reinterpret_cast<void *>(static_cast<intptr_t>(report_fd)));
  dup2(run_stdout(), STDOUT_FILENO);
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

// ---------------------------------------------------------------------------
// In-process runs: qz_main called in the fuzzer itself, its state put back
// afterwards. The core is a shared library; its writable data (every
// module's state) is copied once, after start-up, and copied back after
// each run, so each run starts from the state of a fresh process. What qz
// leaves outside its own data is put back by hand: its open files, signal
// actions, working directory, standard streams, the getopt cursor and the
// new-handler. Exit handlers it registers are dropped (the harness does
// their cleaning), and the memory it leaves allocated is leaked: leaks are
// checked by the replay programs. A run ends by exit or _exit, which jump
// back here; a budget spent ends it the same way.

struct saved_range {
  char *start;
  size_t size;
  std::vector<char> bytes;
};

struct in_process_state {
  bool ready = false;
  bool active = false; // inside qz_main
  sigjmp_buf back;
  int status = 0;
  std::vector<saved_range> ranges;
  // Streams opened during the run, not yet closed (a fixed table: the
  // harness allocates nothing while a run is tracked).
  FILE *files[256];
  size_t nfiles = 0;
  int saved_err = -1; // the fuzzer's standard error during a run
} inproc;

// The blocks a run allocates and has not freed when it ends, freed then:
// the state put back no longer points to them. Kept by the sanitizer's
// allocation hooks in a table of their own, outside the heap.
struct block_table {
  // The table grows with the blocks a run holds; it starts small enough to
  // stay in the cache, since every allocation and release probes it.
  static constexpr int min_bits = 14, max_bits = 26;
  int bits = 0;
  size_t slots = 0;
  uintptr_t *table = nullptr; // 0: empty; 1: freed; else a live block
  uint32_t *log = nullptr;    // the slots filled during the run
  size_t logged = 0;          // at most slots / 2
  bool tracking = false;
  bool overflowed = false;

  void init() { map(min_bits); }
  // An empty table of 2^BITS slots, and its log.
  void map(int new_bits) {
    bits = new_bits;
    slots = size_t(1) << bits;
    void *t = mmap(nullptr, bytes(), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (t == MAP_FAILED)
      die("mmap");
    table = static_cast<uintptr_t *>(t);
    log = reinterpret_cast<uint32_t *>(table + slots);
    logged = 0;
  }
  size_t bytes() const { return slots * sizeof(uintptr_t) + slots / 2 * 4; }
  // The product's top bits: blocks of one size lie a multiple of a power
  // of 2 apart, which its low bits would crowd into a few slots.
  size_t hash(uintptr_t p) const {
    return (static_cast<uint64_t>(p) * 0x9e3779b97f4a7c15u) >> (64 - bits);
  }
  void insert(uintptr_t p) {
    size_t i = hash(p);
    // The first slot that is empty or freed: reusing freed slots keeps the
    // probes short in runs that allocate and free much.
    while (table[i] > 1)
      i = (i + 1) & (slots - 1);
    table[i] = p;
    log[logged++] = static_cast<uint32_t>(i);
  }
  // With the log full, the live blocks go to a table of at least four
  // times their number (of the same size when few are live).
  void rebuild() {
    size_t live = 0;
    for (size_t k = 0; k < logged; k++)
      live += table[log[k]] > 1;
    int new_bits = min_bits;
    while (new_bits < max_bits && (size_t(1) << new_bits) < 4 * live)
      new_bits++;
    if ((size_t(1) << new_bits) < 4 * live) {
      overflowed = true;
      return;
    }
    block_table old = *this;
    map(new_bits);
    for (size_t k = 0; k < old.logged; k++) {
      uintptr_t &slot = old.table[old.log[k]];
      if (slot > 1)
        insert(slot);
      slot = 0; // a slot logged twice moves once
    }
    munmap(old.table, old.bytes());
  }
  void add(uintptr_t p) {
    if (logged == slots / 2 && !overflowed)
      rebuild();
    if (!overflowed)
      insert(p);
  }
  void remove(uintptr_t p) {
    size_t i = hash(p);
    while (table[i] != 0) {
      if (table[i] == p) {
        table[i] = 1;
        return;
      }
      i = (i + 1) & (slots - 1);
    }
  }
  // Frees the live blocks but those in KEEP, and empties the table.
  void free_live(const void *const *keep, size_t kept) {
    for (size_t k = 0; k < logged; k++) {
      uintptr_t &slot = table[log[k]];
      if (slot > 1) {
        bool kept_block = false;
        for (size_t j = 0; j < kept; j++)
          kept_block |= reinterpret_cast<uintptr_t>(keep[j]) == slot;
        if (!kept_block)
          free(reinterpret_cast<void *>(slot));
      }
      slot = 0;
    }
    logged = 0;
    if (bits != min_bits) {
      munmap(table, bytes());
      map(min_bits);
    }
  }
} blocks;

void block_allocated(const volatile void *p, size_t size) {
  if (in_child)
    bytes_allocated += static_cast<long>(size);
  if (blocks.tracking && p != nullptr)
    blocks.add(reinterpret_cast<uintptr_t>(p));
}

void block_freed(const volatile void *p) {
  if (blocks.tracking && p != nullptr)
    blocks.remove(reinterpret_cast<uintptr_t>(p));
}

void costly_action_seen(costly_action what) {
  calls_made +=
      what == costly_action::command_started ? command_weight : file_weight;
}

// The allocation hooks, which count what a run allocates and keep the
// table of its blocks; installed once in a process (children inherit them).
void install_hooks() {
  static bool installed = false;
  if (!installed)
    __sanitizer_install_malloc_and_free_hooks(block_allocated, block_freed);
  installed = true;
  file_policy_costly = costly_action_seen;
}

struct segment_search {
  std::vector<std::pair<uintptr_t, uintptr_t>> writable, read_only;
};

int find_core(struct dl_phdr_info *info, size_t, void *data) {
  if (info->dlpi_name == nullptr ||
      strstr(info->dlpi_name, "libqzfuzzcore") == nullptr)
    return 0;
  auto *found = static_cast<segment_search *>(data);
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W))
      found->writable.push_back({start, start + ph.p_memsz});
    else if (ph.p_type == PT_GNU_RELRO)
      found->read_only.push_back({start, start + ph.p_memsz});
  }
  return 1;
}

// The core's writable data, less what the loader made read-only and the
// coverage counters (which the fuzzer reads after the run).
void save_core_state() {
  segment_search found;
  dl_iterate_phdr(find_core, &found);
  std::vector<std::pair<uintptr_t, uintptr_t>> cut = found.read_only;
  if (qz_fuzz_counters != nullptr) {
    uint8_t *b, *e;
    qz_fuzz_counters(&b, &e);
    cut.push_back(
        {reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(e)});
  }
  for (auto [start, end] : found.writable) {
    std::vector<std::pair<uintptr_t, uintptr_t>> pieces = {{start, end}};
    for (auto [cs, ce] : cut) {
      std::vector<std::pair<uintptr_t, uintptr_t>> next;
      for (auto [s, e] : pieces) {
        if (ce <= s || cs >= e) {
          next.push_back({s, e});
          continue;
        }
        if (s < cs)
          next.push_back({s, cs});
        if (ce < e)
          next.push_back({ce, e});
      }
      pieces = next;
    }
    for (auto [s, e] : pieces) {
      saved_range r{reinterpret_cast<char *>(s), e - s, {}};
      r.bytes.resize(r.size);
      REAL(memcpy)(r.bytes.data(), r.start, r.size);
      inproc.ranges.push_back(std::move(r));
    }
  }
  inproc.ready = !inproc.ranges.empty();
}

// Only the pages that a run changed are copied back: most of the data (the
// buffers, the tables never written) is as saved, and comparing costs less
// than writing.
void restore_core_state() {
  constexpr size_t page = 4096;
  for (saved_range &r : inproc.ranges)
    for (size_t at = 0; at < r.size; at += page) {
      size_t n = std::min(page, r.size - at);
      if (REAL(memcmp)(r.start + at, r.bytes.data() + at, n) != 0)
        REAL(memcpy)(r.start + at, r.bytes.data() + at, n);
    }
}

bool in_process_active() {
  return inproc.active;
}

// A finding that ends the fuzzer from inside a run: say why on the
// fuzzer's own standard error, which libFuzzer's report goes to next.
void report_in_process_finding() {
  dup2(inproc.saved_err, STDERR_FILENO);
  print_finding();
}

void file_opened(FILE *fp) {
  if (inproc.active && inproc.nfiles < sizeof inproc.files / sizeof(FILE *))
    inproc.files[inproc.nfiles++] = fp;
}

[[noreturn]] void end_in_process_run(int status) {
  // A run that ends in a signal handler (a stack overflow) was cut off
  // anywhere, maybe holding the allocator's or a stream's lock: this
  // process cannot go on. The stack is large enough for that not to
  // happen within the nesting limit (see run_program).
  stack_t ss;
  if (sigaltstack(nullptr, &ss) == 0 && (ss.ss_flags & SS_ONSTACK)) {
    static const char msg[] = "qz-fuzz: a run ended in a signal handler; "
                              "the fuzzer stops (replay the input alone, or "
                              "use QZ_FUZZ_FORK=1)\n";
    if (write(report_fd, msg, sizeof msg - 1) < 0) {
    }
    syscall(SYS_exit_group, 0);
  }
  inproc.active = false;
  inproc.status = status;
  siglongjmp(inproc.back, 1);
}

// The descriptors open now, from /proc/self/fd (FD_SETSIZE at most).
void open_descriptors(std::vector<bool> *open) {
  open->assign(FD_SETSIZE, false);
  each_entry("/proc/self/fd", [&](const char *name, int dir) {
    int fd = atoi(name);
    if (fd != dir && fd >= 0 && fd < FD_SETSIZE)
      (*open)[static_cast<size_t>(fd)] = true;
  });
}

constexpr int fd_watch = FD_SETSIZE; // above, qz's own are left open

// The signals whose actions qz sets (fault handling, the cleanup of its
// temporary files, its children) or a run could set through them.
constexpr int handled_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
    SIGCHLD, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS};

// Reaps the children a run left that have ended: the helper of qz's
// regular-expression searches ends when the run's descriptors are closed,
// and would otherwise stay a zombie of the fuzzer. The fork server is left
// to its own handling.
void reap_strays() {
  for (;;) {
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == 0 || info.si_pid == server_pid)
      return;
    int status;
    waitpid(info.si_pid, &status, 0);
  }
}

// Runs qz_main on ARGS in this process; returns its exit status.
int run_in_process(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &s : args)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  // What the run may change outside the core's data.
  struct sigaction actions[sizeof handled_signals / sizeof(int)];
  for (size_t i = 0; i < sizeof handled_signals / sizeof(int); i++)
    sigaction(handled_signals[i], nullptr, &actions[i]);
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  stack_t alt;
  sigaltstack(nullptr, &alt);
  int saved_cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  static std::vector<bool> open_before, open_after;
  open_descriptors(&open_before);
  std::new_handler new_handler = std::get_new_handler();
  fflush(stdout);
  fflush(stderr);
  int saved_out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, fd_watch);
  int saved_err = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, fd_watch);
  int saved_in = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, fd_watch);
  inproc.saved_err = saved_err;

  if (saved_cwd < 0 || chdir(work.c_str()) != 0)
    die("chdir");
  // The environment exec_qz gives a run.
  std::optional<std::string> tmpdir =
      set_variable("TMPDIR", (work + "/tmp").c_str());
  std::optional<std::string> qzpath = set_variable("QZPATH", nullptr);
  dup2(devnull, STDIN_FILENO);
  dup2(run_stdout(), STDOUT_FILENO);
  dup2(stderr_memfd, STDERR_FILENO);
  optind = 0;
  calls_made = bytes_expanded = bytes_allocated = 0;
  in_child = true;
  child_pid = getpid();
  file_policy_start(work.c_str());
  file_policy_opened = file_opened;
  inproc.nfiles = 0;
  blocks.overflowed = false; // past the table's end, blocks stay allocated
  blocks.tracking = true;
  if (sigsetjmp(inproc.back, 1) == 0) {
    inproc.active = true;
    qz_main(static_cast<int>(argv.size() - 1), argv.data());
    end_in_process_run(0); // qz_main never returns
  }
  file_policy_start(nullptr);
  in_child = false;

  // Back to the state before the run.
  for (size_t i = 0; i < inproc.nfiles; i++)
    fclose(inproc.files[i]);
  inproc.nfiles = 0;
  fflush(stdout);
  fflush(stderr);
  clearerr(stdout);
  clearerr(stderr);
  blocks.tracking = false;
  // The C library keeps the buffers it gave the standard streams.
  const void *keep[] = {
      stdin->_IO_buf_base,    stdout->_IO_buf_base,    stderr->_IO_buf_base,
      stdin->_IO_save_base,   stdout->_IO_save_base,   stderr->_IO_save_base,
      stdin->_IO_backup_base, stdout->_IO_backup_base, stderr->_IO_backup_base};
  blocks.free_live(keep, sizeof keep / sizeof keep[0]);
  set_variable("TMPDIR", tmpdir ? tmpdir->c_str() : nullptr);
  set_variable("QZPATH", qzpath ? qzpath->c_str() : nullptr);
  open_descriptors(&open_after);
  for (int fd = 3; fd < fd_watch; fd++)
    if (open_after[fd] && !open_before[fd])
      close(fd);
  reap_strays();
  dup2(saved_in, STDIN_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_in);
  close(saved_out);
  close(saved_err);
  std::set_new_handler(new_handler);
  stack_t off = {};
  off.ss_flags = SS_DISABLE;
  sigaltstack(alt.ss_flags & SS_DISABLE ? &off : &alt, nullptr);
  for (size_t i = 0; i < sizeof handled_signals / sizeof(int); i++)
    sigaction(handled_signals[i], &actions[i], nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (fchdir(saved_cwd) != 0)
    die("fchdir");
  close(saved_cwd);
  restore_core_state();
  return inproc.status;
}

// A run's start: the working directory, the shared block and the memory
// files made ready.
void start_run(const std::vector<fuzz::file> &files) {
  prepare_work(files);
  shared->finding = 0;
  shared->coverage_valid = 0;
  shared->budget_spent = 0;
  shared->why[0] = '\0';
  for (int fd : {stderr_memfd, stdout_memfd})
    if (fd >= 0 && (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0))
      die("ftruncate");
}

// Runs qz with ARGV_TEXT in a child of the fork server; aborts on a
// finding. Returns the child's status as waitpid gives it, or -1 when the
// run was cut off.
int run_forked(const std::vector<std::string> &argv_text,
               const std::string &input) {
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
    memcpy(counters, shared->counters, counters_size);
  if (shared->finding) {
    print_finding();
    REAL(abort)();
  }
  return r.cut_off != 0 ? -1 : status;
}

std::string memfd_text(int fd) {
  std::string text;
  char buf[65536];
  ssize_t n;
  while ((n = pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0)
    text.append(buf, static_cast<size_t>(n));
  return text;
}

// What a run leaves: output, errors, exit status, and the files in its
// working directory (the tmp directory aside: an in-process run leaves
// qz's temporary files there, which its exit handlers would remove).
std::vector<std::pair<std::string, std::string>> outcome(int status) {
  std::vector<std::pair<std::string, std::string>> parts = {
      {"standard output", memfd_text(stdout_memfd)},
      {"standard error", memfd_text(stderr_memfd)},
      {"exit status", std::to_string(status)}};
  std::vector<std::string> names;
  each_entry(work.c_str(), [&](const char *name, int) {
    if (strcmp(name, "tmp") != 0)
      names.emplace_back(name);
  });
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    std::string data;
    int fd = ::open((work + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      data = memfd_text(fd);
      close(fd);
    }
    parts.push_back({"file " + name, data});
  }
  return parts;
}

// Runs the input of the in-process run that just ended with STATUS again
// in a fresh process, and aborts when the two differ.
void compare_with_fresh_run(const std::vector<std::string> &argv_text,
                            const std::vector<fuzz::file> &files,
                            const std::string &input, int status) {
  auto in_process = outcome(status);
  start_run(files);
  int fresh_status = run_forked(argv_text, input);
  if (fresh_status < 0)
    return; // cut off: nothing to compare
  auto fresh = outcome(WIFEXITED(fresh_status) ? WEXITSTATUS(fresh_status)
                                               : 128 + WTERMSIG(fresh_status));
  if (in_process == fresh)
    return;
  std::string what;
  for (size_t i = 0; i < std::max(in_process.size(), fresh.size()); i++) {
    if (i < in_process.size() && i < fresh.size() && in_process[i] == fresh[i])
      continue;
    std::string none = "(none)";
    const auto &mine_part = i < in_process.size() ? in_process[i] : fresh[i];
    const auto &other_part = i < fresh.size() ? fresh[i] : in_process[i];
    if (mine_part.first != other_part.first ||
        std::min(in_process.size(), fresh.size()) <= i) {
      what += "  the files differ: " +
              (i < in_process.size() ? in_process[i].first : none) +
              " in process, " + (i < fresh.size() ? fresh[i].first : none) +
              " fresh\n";
      break;
    }
    const auto &part = mine_part;
    const std::string &mine = mine_part.second;
    const std::string &other = other_part.second;
    size_t at = 0;
    while (at < mine.size() && at < other.size() && mine[at] == other[at])
      at++;
    what += "  " + part.first + " differs at byte " + std::to_string(at) +
            ":\n    in process: " + mine.substr(at, 80) +
            "\n    fresh:      " + other.substr(at, 80) + "\n";
  }
  note_finding("a run in process and a run in a fresh process differ");
  print_finding();
  if (write(report_fd, what.data(), what.size()) < 0) {
  }
  REAL(abort)();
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
  if (in_process_active())
    report_in_process_finding();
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

// Ends the run in the child: its budget is spent.
[[noreturn]] static void budget_spent() {
  if (fuzz::direct) {
    static const char msg[] = "qz-fuzz: expansion budget spent\n";
    if (write(report_fd, msg, sizeof msg - 1) < 0) {
    }
  }
  shared->budget_spent = 1;
  // What the run wrote so far is kept, as an in-process run keeps it.
  if (!in_process_active())
    fflush(nullptr);
  end_child(0);
}

// Called by qz's engine (fuzz builds) after every macro call with the size
// of its expansion.
void qz_fuzz_charge(size_t expanded) {
  if (!in_child)
    return;
  calls_made++;
  bytes_expanded += static_cast<long>(expanded);
  if (calls_made <= call_budget && bytes_expanded <= byte_budget &&
      bytes_allocated <= allocation_budget)
    return;
  budget_spent();
}

// Called by qz's allocation wrappers (fuzz builds) before a large block: a
// builtin can ask for one far past the budget in a single step (a format
// width, an eval width), and filling it would reach the fuzzer's memory
// limit before the call ends.
void qz_fuzz_allocating(size_t n) {
  if (in_child && bytes_allocated + static_cast<long>(n) > allocation_budget)
    budget_spent();
}

// qz asks for the bounds of its stack at every start, and the C library
// finds those of the main thread in /proc/self/maps, which is long for a
// sanitized process: in-process runs get the first answer again while the
// stack's limit stays (the kernel maps nothing that near the stack).
// Every 64th question is answered afresh, as a check.
int pthread_getattr_np(pthread_t thread, pthread_attr_t *attr) {
  static struct {
    bool valid;
    pthread_t thread;
    rlim_t limit;
    void *addr;
    size_t size;
    unsigned asked;
  } known = {};
  struct rlimit stack;
  if (!in_process_active() || getrlimit(RLIMIT_STACK, &stack) != 0)
    return REAL(pthread_getattr_np)(thread, attr);
  if (known.valid && pthread_equal(known.thread, thread) &&
      known.limit == stack.rlim_cur && ++known.asked % 64 != 0) {
    int r = pthread_attr_init(attr);
    return r != 0 ? r : pthread_attr_setstack(attr, known.addr, known.size);
  }
  int r = REAL(pthread_getattr_np)(thread, attr);
  void *addr;
  size_t size;
  if (r != 0 || pthread_attr_getstack(attr, &addr, &size) != 0)
    return r;
  if (known.valid && known.limit == stack.rlim_cur &&
      (addr != known.addr || size != known.size)) {
    static const char msg[] = "qz-fuzz: the stack's bounds changed\n";
    if (write(report_fd, msg, sizeof msg - 1) < 0) {
    }
  }
  known = {true, thread, stack.rlim_cur, addr, size, known.asked};
  return r;
}

// An in-process run ends here, as it would end the process.
__attribute__((noreturn)) void exit(int status) {
  if (in_process_active())
    end_in_process_run(status);
  REAL(exit)(status);
  __builtin_unreachable();
}

// Exit handlers registered during an in-process run are dropped: they
// would run at the fuzzer's own exit, on state put back since.
int __cxa_atexit(void (*func)(void *), void *arg, void *dso) {
  if (in_process_active())
    return 0;
  return reals().cxa_atexit_(func, arg, dso);
}

int atexit(void (*func)()) {
  if (in_process_active())
    return 0;
  return reals().cxa_atexit_(reinterpret_cast<void (*)(void *)>(func), nullptr,
                             nullptr);
}

FILE *fdopen(int fd, const char *mode) {
  FILE *fp = REAL(fdopen)(fd, mode);
  if (fp != nullptr)
    file_opened(fp);
  return fp;
}

int fclose(FILE *fp) {
  if (in_process_active())
    for (size_t i = 0; i < inproc.nfiles; i++)
      if (inproc.files[i] == fp) {
        inproc.files[i] = inproc.files[--inproc.nfiles];
        break;
      }
  return REAL(fclose)(fp);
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
  if (!direct && server_pid == 0 &&
      (getenv("QZ_FUZZ_FORK") != nullptr || check_reset))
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
    // Builtins see a text up to its first NUL, as the engine hands them.
    token_set_text(&data_[i], texts_[i].data(), strlen(texts_[i].data()));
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
  scanner_init();
}

void run_program(const std::vector<std::string> &args,
                 const std::vector<file> &files, const std::string &input) {
  init_fork_runner();
  start_run(files);

  std::vector<std::string> argv_text;
  argv_text.push_back("qz");
  argv_text.insert(argv_text.end(), args.begin(), args.end());

  if (direct) {
    // Replaying one input: qz ends this process, with the sanitizers' own
    // exit-time checks (leaks among them) and its own output shown.
    exec_qz(argv_text);
  }

  if (getenv("QZ_FUZZ_FORK") == nullptr) {
    if (!inproc.ready && inproc.ranges.empty()) {
      // Room for the nesting limit's depth of calls in sanitized frames,
      // so that runs end in "recursion limit" rather than in a stack
      // overflow, which cannot be undone in process.
      struct rlimit stack;
      if (getrlimit(RLIMIT_STACK, &stack) == 0 &&
          stack.rlim_cur != RLIM_INFINITY &&
          stack.rlim_cur < in_process_stack) {
        stack.rlim_cur = stack.rlim_max == RLIM_INFINITY
                             ? in_process_stack
                             : std::min(stack.rlim_max, in_process_stack);
        setrlimit(RLIMIT_STACK, &stack);
      }
      save_core_state();
      blocks.init();
      install_hooks();
      // Reports go to the fuzzer's standard error, not to the run's.
      __sanitizer_set_report_fd(
          reinterpret_cast<void *>(static_cast<intptr_t>(report_fd)));
      __sanitizer_set_death_callback(child_death);
    }
    if (inproc.ready) {
      int status = run_in_process(argv_text);
      runs++;
      if (shared->budget_spent)
        out_of_budget++;
      if (status == 2 && !shared->finding &&
          input.find("qzexit") == std::string::npos)
        note_finding("exit status 2: internal error");
      if (shared->finding) {
        print_finding();
        REAL(abort)();
      }
      if (check_reset)
        compare_with_fresh_run(argv_text, files, input, status);
      return;
    }
  }
  run_forked(argv_text, input);
}

} // namespace fuzz

// Sanitizer settings for every target: allocation failures reach qz's own
// handling ("memory exhausted") instead of ending in a report.
// The in-process whole-program targets free what a run left allocated
// without knowing whether it came from malloc or new: the check that the
// two are not mixed is off there (the other targets, the replay of other
// targets and the sanitizer build of the tests keep it).
extern "C" const char *__asan_default_options() {
  if (qz_fuzz_counters != nullptr)
    return "allocator_may_return_null=1:max_allocation_size_mb=4200:"
           "detect_leaks=1:alloc_dealloc_mismatch=0";
  return "allocator_may_return_null=1:max_allocation_size_mb=4200:"
         "detect_leaks=1";
}

extern "C" const char *__ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
