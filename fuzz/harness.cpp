// Support shared by the fuzz targets; see harness.h.
#include "harness.h"

#include "file_policy.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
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

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>

#include "driver.h"
#include "fuzz_charge.h"
#include "input.h"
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
constexpr rlim_t stack_limit = 2 << 20;       // in the fork server's children
constexpr rlim_t in_process_stack = 64 << 20; // for in-process runs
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
    memset(counters, 0, counters_size);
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
  static constexpr size_t slots = size_t(1) << 21; // a power of 2
  static constexpr size_t log_size = slots / 2;
  uintptr_t *table = nullptr; // 0: empty; 1: freed; else a live block
  uint32_t *log = nullptr;    // the slots filled during the run
  size_t logged = 0;
  bool tracking = false;
  bool overflowed = false;

  void init() {
    void *t = mmap(nullptr, slots * sizeof(uintptr_t) + log_size * 4,
                   PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (t == MAP_FAILED)
      die("mmap");
    table = static_cast<uintptr_t *>(t);
    log = reinterpret_cast<uint32_t *>(table + slots);
  }
  static size_t hash(uintptr_t p) { return (p >> 4) * 0x9e3779b97f4a7c15u; }
  void add(uintptr_t p) {
    if (logged == log_size) {
      overflowed = true;
      return;
    }
    size_t i = hash(p) & (slots - 1);
    while (table[i] != 0)
      i = (i + 1) & (slots - 1);
    table[i] = p;
    log[logged++] = static_cast<uint32_t>(i);
  }
  void remove(uintptr_t p) {
    size_t i = hash(p) & (slots - 1);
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
  }
} blocks;

void block_allocated(const volatile void *p, size_t) {
  if (blocks.tracking && p != nullptr)
    blocks.add(reinterpret_cast<uintptr_t>(p));
}

void block_freed(const volatile void *p) {
  if (blocks.tracking && p != nullptr)
    blocks.remove(reinterpret_cast<uintptr_t>(p));
}

// Copies that the sanitizers do not check: the ranges hold other globals'
// redzones.
__attribute__((no_sanitize("address", "undefined"))) void
raw_copy(char *to, const char *from, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    __builtin_memcpy(&w, from + i, 8);
    *reinterpret_cast<volatile uint64_t *>(to + i) = w;
  }
  for (; i < n; i++)
    *reinterpret_cast<volatile char *>(to + i) = from[i];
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
      raw_copy(r.bytes.data(), r.start, r.size);
      inproc.ranges.push_back(std::move(r));
    }
  }
  inproc.ready = !inproc.ranges.empty();
}

void restore_core_state() {
  for (saved_range &r : inproc.ranges)
    raw_copy(r.start, r.bytes.data(), r.size);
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
  if (DIR *d = opendir("/proc/self/fd")) {
    int own = dirfd(d);
    while (struct dirent *e = readdir(d)) {
      int fd = atoi(e->d_name);
      if (e->d_name[0] != '.' && fd != own && fd >= 0 && fd < FD_SETSIZE)
        (*open)[static_cast<size_t>(fd)] = true;
    }
    closedir(d);
  }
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
  dup2(devnull, STDIN_FILENO);
  dup2(devnull, STDOUT_FILENO);
  dup2(stderr_memfd, STDERR_FILENO);
  optind = 0;
  calls_made = bytes_expanded = 0;
  in_child = true;
  child_pid = getpid();
  file_policy_start(work.c_str());
  file_policy_opened = file_opened;
  inproc.nfiles = 0;
  blocks.overflowed = false; // past the log's end, blocks are left allocated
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
  if (!direct && server_pid == 0 && getenv("QZ_FUZZ_FORK") != nullptr)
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
  if (ftruncate(stderr_memfd, 0) != 0 || lseek(stderr_memfd, 0, SEEK_SET) != 0)
    die("ftruncate");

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
      __sanitizer_install_malloc_and_free_hooks(block_allocated, block_freed);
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
      return;
    }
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
    memcpy(counters, shared->counters, counters_size);
  if (shared->finding) {
    print_finding();
    REAL(abort)();
  }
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
