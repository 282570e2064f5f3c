// Searches that may take time and memory exponential in the subject run in
// a helper process, which is stopped when one call's searches take longer
// or grow bigger than the limits; see pattern.h.
//
// The helper is forked at the first such search and kept for the next ones,
// so that a call costs a round trip over a socket rather than a fork: it
// gets the pattern and the subject, compiles the pattern (or keeps the one
// it compiled last), searches and sends the registers back. One that was
// stopped, or that died, is replaced at the next search.
#include "pattern.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fd-safer.h"
#include "raw-write.h"

namespace {

// A search request; the pattern and the subject follow it.
struct request {
  uint64_t pattern_len;
  uint64_t subject_len;
  uint64_t max;
  uint8_t want_regs;
  uint8_t newline_anchor;
};

// The reply is a count of values and the values: per match the register
// count and the starts and ends, then the last search's result.
using wire_value = int64_t;

// Buffers of the helper above this size are given back after each request,
// so that its size between requests stays that of the process it was forked
// from.
constexpr size_t keep_capacity = 1 << 20;

// A helper that grew by more than this while a slow search ran is replaced,
// so that what it keeps does not count against the next call's limit.
constexpr long retire_growth_kb = 16 << 10;

struct helper_process {
  pid_t pid = 0;    // 0: none running
  int fd = -1;      // our end of the socket
  int spare = -1;   // holds the slot of the helper's end, see start_helper
  long base_kb = 0; // its resident size when it started
};

helper_process helper;

// The socket of the next helper, made before the run can use up its
// descriptors: a search that can have no helper would run here unbounded.
int reserved[2] = {-1, -1};

void reserve_socket() {
  if (reserved[0] >= 0)
    return;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return;
  // Never standard input or output, which a run may yet open.
  fds[0] = fd_safer(fds[0]);
  fds[1] = fd_safer(fds[1]);
  if (fds[0] < 0 || fds[1] < 0) {
    if (fds[0] >= 0)
      close(fds[0]);
    if (fds[1] >= 0)
      close(fds[1]);
    return;
  }
  reserved[0] = fds[0];
  reserved[1] = fds[1];
}

long resident_kb(pid_t pid) {
  char name[64];
  snprintf(name, sizeof name, "/proc/%d/statm", static_cast<int>(pid));
  FILE *fp = fopen(name, "re");
  if (fp == nullptr)
    return 0;
  long pages = 0, resident = 0;
  if (fscanf(fp, "%ld %ld", &pages, &resident) != 2)
    resident = 0;
  fclose(fp);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long elapsed_us(const timespec &since) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000000 +
         (now.tv_nsec - since.tv_nsec) / 1000;
}

// Reads what FD has, waiting first by trying again for a few microseconds:
// the other side's answer usually comes that soon, and waking a process
// that went to sleep costs far more. Each try yields the processor, so that
// the other side runs meanwhile on a busy machine or a single processor.
ssize_t read_soon(int fd, void *to, size_t len) {
  constexpr long spin_us = 20;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    ssize_t n = recv(fd, to, len, MSG_DONTWAIT);
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
      return n;
    sched_yield();
  } while (elapsed_us(start) < spin_us);
  return read(fd, to, len);
}

// The helper's reading of requests: through a buffer, so that a small
// request takes one read.
struct reader {
  int fd;
  char buf[4096] = {};
  size_t pos = 0, end = 0;

  bool get(void *data, size_t len) {
    char *p = static_cast<char *>(data);
    while (len > 0) {
      if (pos == end) {
        // Big pieces go straight to their place.
        char *to = len >= sizeof buf ? p : buf;
        size_t room = len >= sizeof buf ? len : sizeof buf;
        ssize_t n = read_soon(fd, to, room);
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0)
          return false;
        if (to == p) {
          p += n;
          len -= static_cast<size_t>(n);
          continue;
        }
        pos = 0;
        end = static_cast<size_t>(n);
      }
      size_t piece = end - pos < len ? end - pos : len;
      memcpy(p, buf + pos, piece);
      pos += piece;
      p += piece;
      len -= piece;
    }
    return true;
  }
};

// Gives back the storage of S when it has grown big.
template <typename T> void trim(T &s) {
  if (s.capacity() * sizeof(s[0]) > keep_capacity)
    T().swap(s);
}

// The helper's loop: one request at a time until the socket closes.
[[noreturn]] void serve(int fd) {
  reader in{fd};
  std::string pattern, subject, compiled_text;
  re_pattern_buffer buf;
  memset(&buf, 0, sizeof buf);
  char fastmap[256];
  re_registers regs = {0, nullptr, nullptr};
  bool compiled = false;
  bool compiled_regs = false; // it was compiled with registers
  std::vector<wire_value> out;
  for (;;) {
    request req;
    if (!in.get(&req, sizeof req))
      _exit(0);
    pattern.resize(req.pattern_len);
    subject.resize(req.subject_len);
    if (!in.get(pattern.data(), pattern.size()) ||
        !in.get(subject.data(), subject.size()))
      _exit(0);
    bool want_regs = req.want_regs != 0;
    if (!compiled || pattern != compiled_text || want_regs != compiled_regs) {
      buf.fastmap = nullptr; // ours, not regfree's to release
      if (compiled)
        regfree(&buf);
      free(regs.start);
      free(regs.end);
      regs = {0, nullptr, nullptr};
      memset(&buf, 0, sizeof buf);
      buf.fastmap = fastmap; // faster searches, the same results
      compiled = compile_pattern(pattern.data(), pattern.size(), &buf, nullptr,
                                 want_regs) == nullptr;
      compiled_text = pattern;
      compiled_regs = want_regs;
    }
    buf.newline_anchor = req.newline_anchor != 0;
    out.assign(1, 0); // the count, filled in below
    regoff_t last = -2;
    if (compiled)
      last = pattern_each_match(
          &buf, &buf, &regs, subject.data(),
          static_cast<regoff_t>(subject.size()), req.max, want_regs, true,
          [&](regoff_t, const re_registers &r) {
            regoff_t n = want_regs ? static_cast<regoff_t>(r.num_regs) : 0;
            out.push_back(n);
            for (regoff_t i = 0; i < n; i++) {
              out.push_back(r.start[i]);
              out.push_back(r.end[i]);
            }
          });
    out.push_back(last);
    out[0] = static_cast<wire_value>(out.size() - 1);
    if (write_all(fd, out.data(), out.size() * sizeof out[0]) != 0)
      _exit(0);
    trim(subject);
    trim(pattern);
    trim(out);
  }
}

void stop_helper() {
  kill(helper.pid, SIGKILL);
  close(helper.fd);
  close(helper.spare);
  int status;
  while (waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
  }
  helper = helper_process();
  // The two descriptors just given back make the next helper's socket.
  reserve_socket();
}

bool start_helper() {
  reserve_socket();
  if (reserved[0] < 0)
    return false;
  int fds[2] = {reserved[0], reserved[1]};
  pid_t parent = getpid();
  // The child writes nothing but the socket and ends with _exit, so the
  // streams need no flushing first.
  pid_t pid = fork();
  if (pid < 0)
    return false; // the socket stays reserved
  reserved[0] = reserved[1] = -1;
  if (pid == 0) {
    // Only the searches: none of the run's signal handling, cleanup or
    // output, no descriptor of the run held open, and nothing left behind
    // when the run ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
      _exit(0);
    for (int sig = 1; sig < NSIG; sig++)
      if (sig != SIGKILL && sig != SIGSTOP)
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int fd = fds[1];
    for (int other = 0; other < fd; other++)
      if (other != STDERR_FILENO)
        close(other);
    close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
    serve(fd);
  }
  // The helper's end is closed here, so that its death reads as the end of
  // the stream; our end is duplicated into its slot, which stop_helper
  // frees with ours for the next socket.
  if (dup3(fds[0], fds[1], O_CLOEXEC) < 0)
    close(fds[1]);
  // Reads of the reply wait a tick at most, and the limits are checked
  // between them.
  timeval tick = {0, 10000};
  setsockopt(fds[0], SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
  helper.pid = pid;
  helper.fd = fds[0];
  helper.spare = fds[1];
  helper.base_kb = resident_kb(pid);
  return true;
}

// Sends the LEN bytes of the IOV pieces; false when the helper is gone.
bool send_all(int fd, iovec *iov, int count) {
  msghdr msg = {};
  msg.msg_iov = iov;
  msg.msg_iovlen = static_cast<size_t>(count);
  while (msg.msg_iovlen > 0) {
    // No SIGPIPE: a helper that died is replaced, not fatal.
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    size_t sent = static_cast<size_t>(n);
    while (msg.msg_iovlen > 0 && sent >= msg.msg_iov->iov_len) {
      sent -= msg.msg_iov->iov_len;
      msg.msg_iov++;
      msg.msg_iovlen--;
    }
    if (msg.msg_iovlen > 0) {
      msg.msg_iov->iov_base = static_cast<char *>(msg.msg_iov->iov_base) + sent;
      msg.msg_iov->iov_len -= sent;
    }
  }
  return true;
}

enum class outcome { done, gone, stopped };

// The time of one call's searches is the helper's processor time, so that a
// busy machine does not fail a search that an idle one finishes; the wall
// clock only stops a helper that uses no processor time at all.
struct search_clock {
  timespec wall;
  clockid_t cpu;
  timespec cpu_start;
  bool have_cpu;
};

constexpr long wall_limit_factor = 12;

search_clock start_clock() {
  search_clock c;
  clock_gettime(CLOCK_MONOTONIC, &c.wall);
  c.have_cpu = clock_getcpuclockid(helper.pid, &c.cpu) == 0 &&
               clock_gettime(c.cpu, &c.cpu_start) == 0;
  return c;
}

bool over_time(const search_clock &c) {
  constexpr long limit_us = match_time_limit_ms * 1000;
  if (!c.have_cpu)
    return elapsed_us(c.wall) > limit_us;
  timespec now;
  if (clock_gettime(c.cpu, &now) != 0)
    return true; // the helper is gone
  long used_us = (now.tv_sec - c.cpu_start.tv_sec) * 1000000 +
                 (now.tv_nsec - c.cpu_start.tv_nsec) / 1000;
  return used_us > limit_us ||
         elapsed_us(c.wall) > wall_limit_factor * limit_us;
}

// Reads the reply into *VALUES (its count first), watching the helper's
// time on CLOCK and its growth while it searches: reads wait at most a
// tick, and *SLOW tells whether one ran out.
outcome receive(std::vector<wire_value> *values, const search_clock &clock,
                long allowance_kb, bool *slow) {
  values->resize(64);
  size_t have = 0;                  // bytes read
  size_t want = sizeof(wire_value); // bytes known to come
  bool counted = false;
  for (;;) {
    if (!counted && have >= want) {
      wire_value count = (*values)[0];
      if (count < 1)
        return outcome::gone;
      counted = true;
      want = (static_cast<size_t>(count) + 1) * sizeof(wire_value);
      values->resize(static_cast<size_t>(count) + 1);
    }
    if (counted && have == want)
      return outcome::done;
    char *to = reinterpret_cast<char *>(values->data()) + have;
    ssize_t n =
        read_soon(helper.fd, to, values->size() * sizeof(wire_value) - have);
    if (n > 0) {
      have += static_cast<size_t>(n);
      continue;
    }
    if (n == 0)
      return outcome::gone;
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return outcome::gone;
    *slow = true;
    if (over_time(clock) ||
        resident_kb(helper.pid) - helper.base_kb > allowance_kb)
      return outcome::stopped;
  }
}

} // namespace

void pattern_reserve_helper() {
  reserve_socket();
}

regoff_t pattern_guarded_matches(const char *pattern, size_t pattern_len,
                                 bool newline_anchor, const char *subject,
                                 regoff_t length, size_t max, bool want_regs,
                                 std::vector<regoff_t> *matches) {
  request req = {pattern_len, static_cast<uint64_t>(length), max,
                 static_cast<uint8_t>(want_regs),
                 static_cast<uint8_t>(newline_anchor)};
  // A helper that died since the last call shows when the request cannot
  // be sent; one more is tried then.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; attempt++) {
    if (helper.pid == 0 && !start_helper())
      return match_limit_exceeded;
    iovec iov[3] = {{&req, sizeof req},
                    {const_cast<char *>(pattern), pattern_len},
                    {const_cast<char *>(subject), static_cast<size_t>(length)}};
    sent = send_all(helper.fd, iov, 3);
    if (!sent)
      stop_helper();
  }
  if (!sent)
    return match_limit_exceeded;

  search_clock clock = start_clock();
  // The helper holds the request while it searches.
  long allowance_kb = match_memory_limit_mb * 1024 +
                      static_cast<long>((pattern_len + req.subject_len) / 1024);
  bool slow = false;
  std::vector<wire_value> values;
  outcome got = receive(&values, clock, allowance_kb, &slow);
  if (got != outcome::done) {
    stop_helper();
    return match_limit_exceeded;
  }
  if (slow && resident_kb(helper.pid) - helper.base_kb > retire_growth_kb)
    stop_helper();
  // The count, the matches, the last result.
  matches->resize(values.size() - 2);
  for (size_t i = 0; i < matches->size(); i++)
    (*matches)[i] = static_cast<regoff_t>(values[i + 1]);
  return static_cast<regoff_t>(values.back());
}
