// The sampling macro profiler.
//
// SIGPROF comes every millisecond of processor time, as near as the
// kernel's clock tick allows: a signal that comes late counts the
// milliseconds it missed (the timer's overrun) for the chain it finds. Its
// handler walks the
// chain of calls and expansions (backtrace.h) and counts the chain among
// the distinct chains seen so far, in tables allocated at the start: it
// never allocates, and the main flow never touches the tables until
// sampling has stopped. The chain's links point at the records of
// origin.h, which live for the run, so a chain is stored as those
// pointers. The writer uses plain write calls, so that a stack overflow or
// a fatal signal can write the profile so far.

#include "profile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <unistd.h>

#include "backtrace.h"
#include "debug.h"
#include "diag.h"
#include "fd-safer.h"
#include "origin.h"
#include "program.h"
#include "raw-write.h"
#include "xalloc.h"

namespace {

constexpr long sample_interval_ns = 1000000;

// A chain longer than twice this keeps its ends, joined by a frame "...".
constexpr size_t kept_at_each_end = 64;
constexpr size_t max_depth = 2 * kept_at_each_end + 1;

// Distinct chains, open addressing; a table this full takes no new ones.
constexpr size_t table_size = size_t{1} << 16;
constexpr size_t table_limit = table_size / 4 * 3;
// The frames of all distinct chains.
constexpr size_t pool_size = size_t{1} << 22;

struct chain_entry {
  uint64_t hash;
  uint32_t start; // in the pool
  uint32_t depth; // 0: a free entry
  uint64_t count;
};

const char *profile_name;
int profile_fd = -1;
timer_t timer;
volatile sig_atomic_t sampling;
bool finished;

chain_entry *table;
const macro_stats **pool;
size_t pool_used;
size_t chains;
uint64_t samples; // milliseconds sampled
uint64_t lost;    // samples of new chains that found the tables full

// Samples outside any macro, and the middle of a long chain.
macro_stats top_level = {nullptr, "(top-level)", 0, 0, 0, 0, 0};
macro_stats elided = {nullptr, "...", 0, 0, 0, 0, 0};

// The chain being sampled, innermost first: its innermost links, then a
// ring of the outermost ones. The handler does not nest.
const macro_stats *inner[kept_at_each_end];
const macro_stats *outer[kept_at_each_end];
const macro_stats *chain[max_depth]; // outermost first

// Walks the chain into CHAIN, counting WEIGHT for every name once in its
// total and for the innermost in its self; returns the depth.
size_t read_chain(uint64_t weight) {
  size_t walked = 0;
  walk_chain([&walked, weight](const chain_link &link) {
    macro_stats *s = link.macro->stats;
    if (walked == 0)
      s->self += weight;
    if (s->last_sample != samples) {
      s->last_sample = samples;
      s->total += weight;
    }
    if (walked < kept_at_each_end)
      inner[walked] = s;
    else
      outer[(walked - kept_at_each_end) % kept_at_each_end] = s;
    walked++;
  });
  if (walked == 0) {
    top_level.self += weight;
    top_level.total += weight;
    chain[0] = &top_level;
    return 1;
  }
  size_t depth = 0;
  if (walked > kept_at_each_end) {
    size_t n = walked - kept_at_each_end;
    size_t kept = n < kept_at_each_end ? n : kept_at_each_end;
    // The outermost link is the last one walked.
    for (size_t i = 0; i < kept; i++)
      chain[depth++] = outer[(n - 1 - i) % kept_at_each_end];
    if (n > kept_at_each_end)
      chain[depth++] = &elided;
  }
  size_t k = walked < kept_at_each_end ? walked : kept_at_each_end;
  for (size_t i = 0; i < k; i++)
    chain[depth++] = inner[k - 1 - i];
  return depth;
}

uint64_t hash_chain(size_t depth) {
  uint64_t h = 0xcbf29ce484222325u;
  for (size_t i = 0; i < depth; i++) {
    h ^= reinterpret_cast<uintptr_t>(chain[i]);
    h *= 0x100000001b3u;
    h ^= h >> 29;
  }
  return h;
}

void count_chain(size_t depth, uint64_t weight) {
  uint64_t h = hash_chain(depth);
  for (size_t i = h % table_size;; i = (i + 1) % table_size) {
    chain_entry &e = table[i];
    if (e.depth == 0) {
      if (chains >= table_limit || pool_used + depth > pool_size) {
        lost += weight;
        return;
      }
      memcpy(pool + pool_used, chain, depth * sizeof *chain);
      e.hash = h;
      e.start = static_cast<uint32_t>(pool_used);
      e.count = weight;
      e.depth = static_cast<uint32_t>(depth);
      pool_used += depth;
      chains++;
      return;
    }
    if (e.hash == h && e.depth == depth &&
        memcmp(pool + e.start, chain, depth * sizeof *chain) == 0) {
      e.count += weight;
      return;
    }
  }
}

void take_sample(int) {
  if (!sampling)
    return;
  int saved = errno;
  int overrun = timer_getoverrun(timer);
  uint64_t weight = 1 + static_cast<uint64_t>(overrun > 0 ? overrun : 0);
  samples += weight;
  count_chain(read_chain(weight), weight);
  errno = saved;
}

void stop_sampling() {
  sampling = 0;
  struct itimerspec off;
  memset(&off, 0, sizeof off);
  timer_settime(timer, 0, &off, nullptr);
}

// ---------------------------------------------------------------------------
// Writing, with plain write calls into a buffer of its own.

struct writer {
  int fd;
  int error;
  char buf[4096];
  size_t len;
};
writer out;

void out_flush() {
  if (out.len > 0 && out.error == 0)
    out.error = write_all(out.fd, out.buf, out.len);
  out.len = 0;
}

void out_put(const char *s, size_t n) {
  while (n > 0) {
    if (out.len == sizeof out.buf)
      out_flush();
    size_t k = std::min(n, sizeof out.buf - out.len);
    memcpy(out.buf + out.len, s, k);
    out.len += k;
    s += k;
    n -= k;
  }
}

void out_put(const char *s) {
  out_put(s, strlen(s));
}

// N right-aligned in WIDTH columns; with TENTHS, N/10 with one decimal.
void out_number(uint64_t n, size_t width, bool tenths = false) {
  char digits[32];
  char *p = digits + sizeof digits;
  int place = 0;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
    if (tenths && ++place == 1)
      *--p = '.';
  } while (n != 0 || (tenths && place < 2));
  size_t len = static_cast<size_t>(digits + sizeof digits - p);
  for (; width > len; width--)
    out_put(" ", 1);
  out_put(p, len);
}

// A frame's name: the separators of the format would break the line.
void out_frame(const char *name) {
  for (const char *p = name; *p != '\0'; p++) {
    char c = *p;
    if (c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
      c = '_';
    out_put(&c, 1);
  }
}

bool chain_before(const chain_entry &a, const chain_entry &b) {
  size_t n = std::min(a.depth, b.depth);
  for (size_t i = 0; i < n; i++) {
    int c = strcmp(pool[a.start + i]->name, pool[b.start + i]->name);
    if (c != 0)
      return c < 0;
  }
  return a.depth < b.depth;
}

// The distinct chains in order of their frames, so that the same run
// writes the same file.
void write_folded() {
  size_t n = 0;
  for (size_t i = 0; i < table_size; i++)
    if (table[i].depth != 0)
      table[n++] = table[i];
  std::sort(table, table + n, chain_before);
  out.fd = profile_fd;
  out.error = 0;
  out.len = 0;
  for (size_t i = 0; i < n; i++) {
    const chain_entry &e = table[i];
    for (uint32_t k = 0; k < e.depth; k++) {
      if (k > 0)
        out_put(";", 1);
      out_frame(pool[e.start + k]->name);
    }
    out_put(" ", 1);
    out_number(e.count, 0);
    out_put("\n", 1);
  }
  out_flush();
  if (out.error == 0 && close(profile_fd) != 0)
    out.error = errno;
  profile_fd = -1;
  if (out.error != 0) {
    raw_write(program_name);
    raw_write(": cannot write profile file `");
    raw_write(profile_name);
    raw_write("': ");
    raw_write(strerror(out.error));
    raw_write("\n");
  }
}

bool costlier(const macro_stats *a, const macro_stats *b) {
  if (a->self != b->self)
    return a->self > b->self;
  if (a->total != b->total)
    return a->total > b->total;
  if (a->calls != b->calls)
    return a->calls > b->calls;
  return strcmp(a->name, b->name) < 0;
}

constexpr size_t table_rows = 20;

// The names that ran, costliest first: no more than TABLE_ROWS of them.
size_t costliest(const macro_stats **rows) {
  size_t n = 0;
  for (const macro_stats *s = all_stats; s != nullptr; s = s->next) {
    if (s->calls == 0 && s->total == 0)
      continue;
    if (n == table_rows && !costlier(s, rows[n - 1]))
      continue;
    size_t at = n < table_rows ? n++ : n - 1;
    for (; at > 0 && costlier(s, rows[at - 1]); at--)
      rows[at] = rows[at - 1];
    rows[at] = s;
  }
  return n;
}

// Per mille of the samples, as N.N%.
void out_share(uint64_t n) {
  uint64_t all = samples != 0 ? samples : 1;
  out_number((n * 1000 + all / 2) / all, 6, true);
  out_put("%", 1);
}

void write_table() {
  if (debug == nullptr)
    return;
  out.fd = fileno(debug);
  out.error = 0;
  out.len = 0;
  out_put(program_name);
  out_put(": profile of ");
  out_number(samples, 0);
  out_put(samples == 1 ? " sample" : " samples");
  out_put(" (1 ms of processor time each) in ");
  out_put(profile_name);
  out_put("\n");
  if (lost > 0) {
    out_put(program_name);
    out_put(": ");
    out_number(lost, 0);
    out_put(" samples of new chains left out: too many distinct chains\n");
  }
  out_put("  self  self%  total total%      calls        bytes  macro\n");
  const macro_stats *rows[table_rows];
  size_t n = costliest(rows);
  for (size_t i = 0; i < n; i++) {
    const macro_stats *s = rows[i];
    out_number(s->self, 6);
    out_share(s->self);
    out_number(s->total, 7);
    out_share(s->total);
    out_number(s->calls, 11);
    out_number(s->bytes, 13);
    out_put("  ");
    out_put(s->name);
    out_put("\n");
  }
  out_flush();
}

void write_profile(bool in_signal) {
  if (finished || profile_fd < 0)
    return;
  finished = true;
  stop_sampling();
  if (!in_signal && debug != nullptr)
    fflush(debug);
  write_folded();
  write_table();
}

void profile_at_exit() {
  write_profile(false);
}

void profile_on_death() {
  write_profile(true);
}

} // namespace

void profile_start(const char *file) {
  profile_name = file;
  int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0)
    fd = fd_safer(fd);
  if (fd < 0)
    qz_error_at_line(EXIT_FAILURE, errno, nullptr, 0,
                     "cannot open profile file `%s'", file);
  profile_fd = fd;
  table = static_cast<chain_entry *>(xcalloc(table_size, sizeof *table));
  pool = static_cast<const macro_stats **>(xnmalloc(pool_size, sizeof *pool));
  atexit(profile_at_exit);
  last_words = profile_on_death;

  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = take_sample;
  // Reads and waits the run makes go on across a sample. A sample taken
  // when deep nesting has all but used up the stack cannot be delivered
  // there: the kernel would turn it into a fault that does not read as a
  // stack overflow. It runs on the stack kept for the overflow handler.
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPROF, &action, nullptr);
  struct sigevent event;
  memset(&event, 0, sizeof event);
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGPROF;
  if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0)
    qz_error_at_line(EXIT_FAILURE, errno, nullptr, 0,
                     "cannot start the profile's timer");
  sampling = 1;
  struct itimerspec every;
  every.it_interval.tv_sec = 0;
  every.it_interval.tv_nsec = sample_interval_ns;
  every.it_value = every.it_interval;
  timer_settime(timer, 0, &every, nullptr);
}

void profile_finish() {
  write_profile(false);
}
