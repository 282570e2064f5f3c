// The expansion backtrace: which calls and expansions led to a diagnostic.
//
// Two stacks hold the chain: the calls in progress (call frames, linked by
// the engine) and the expansions on the input stack. Calls are numbered as
// they begin and every expansion carries the number of the last call begun
// before it was pushed, so the two merge into one chain in the order in
// which its links began.

#include "backtrace.h"

#include <csignal>
#include <cstring>

#include "diag.h"
#include "input.h"
#include "program.h"
#include "raw-write.h"
#include "xalloc.h"

const call_frame *innermost_call = nullptr;

namespace {

// A chain longer than twice this shows its ends only.
constexpr size_t shown_at_each_end = 10;

// Descriptions of the signals that write the chain, taken at start-up:
// strsignal may allocate.
const char *interrupt_text;
const char *terminate_text;

// One line of output, built in place and written at once when it fits.
struct out_line {
  char text[512];
  size_t len;
};

void flush(out_line &out) {
  out.text[out.len] = '\0';
  raw_write(out.text);
  out.len = 0;
}

void put(out_line &out, const char *s, size_t n) {
  while (n > 0) {
    if (out.len == sizeof out.text - 1)
      flush(out);
    size_t room = sizeof out.text - 1 - out.len;
    size_t k = n < room ? n : room;
    memcpy(out.text + out.len, s, k);
    out.len += k;
    s += k;
    n -= k;
  }
}

void put(out_line &out, const char *s) {
  put(out, s, strlen(s));
}

void put_number(out_line &out, uint64_t n) {
  char digits[24];
  char *p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  put(out, p, static_cast<size_t>(digits + sizeof digits - p));
}

// The start of a located message: "qz:FILE:LINE: ", or "qz: " without a
// line.
void put_location(out_line &out, const char *file, int64_t line) {
  put(out, program_name);
  if (line != 0) {
    put(out, ":");
    put(out, file);
    put(out, ":");
    put_number(out, static_cast<uint64_t>(line));
  }
  put(out, ": ");
}

// A name as traces show an argument: in the current quotes, cut to the -l
// length. The quotes are read through their texts alone, which changequote
// replaces only after the new text is complete.
void put_name(out_line &out, const char *name) {
  put(out, lquote.string);
  size_t len = strlen(name);
  size_t max = static_cast<size_t>(max_debug_argument_length);
  if (max_debug_argument_length > 0 && len >= max) {
    put(out, name, max);
    put(out, "...");
  } else {
    put(out, name, len);
  }
  put(out, rquote.string);
}

struct chain_link {
  bool call; // a call in progress, else an expansion
  const char *name;
  const char *file;
  int64_t line;
};

// Calls EMIT for every link of the chain, innermost first. A finished
// expansion still counts while a call read from it is in progress.
template <typename Emit> void walk_chain(Emit emit) {
  const call_frame *f = innermost_call;
  expansion_link e;
  for (const input_block *b = next_expansion_link(nullptr, &e); b != nullptr;
       b = next_expansion_link(b, &e)) {
    bool caller = false;
    for (; f != nullptr && f->id > e.serial; f = f->prev) {
      emit(chain_link{true, f->name, f->file, f->line});
      caller = caller || f->caller == e.serial;
    }
    if (!e.finished || caller)
      emit(chain_link{false, e.name, e.file, e.line});
  }
  for (; f != nullptr; f = f->prev)
    emit(chain_link{true, f->name, f->file, f->line});
}

void write_link(const chain_link &link) {
  out_line out;
  out.len = 0;
  put_location(out, link.file, link.line);
  put(out, link.call ? "in call of " : "in expansion of ");
  put_name(out, link.name);
  put(out, "\n");
  flush(out);
}

void write_left_out(size_t count) {
  out_line out;
  out.len = 0;
  put_location(out, "", 0);
  put(out, "... ");
  put_number(out, count);
  put(out, count == 1 ? " frame left out\n" : " frames left out\n");
  flush(out);
}

// The process dies of the signal as it would have without the handler,
// after the temporary files are gone if any exist (their cleanup runs
// first and hands the signal back to this handler).
void backtrace_on_signal(int sig) {
  out_line out;
  out.len = 0;
  put_location(out, current_file, current_line);
  put(out, sig == SIGINT ? interrupt_text : terminate_text);
  put(out, "\n");
  flush(out);
  write_backtrace();
  raise(sig);
}

void catch_signal(int sig) {
  struct sigaction action;
  // Whoever ignored the signal (a parent, say) meant it to have no effect.
  if (sigaction(sig, nullptr, &action) == 0 &&
      (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN)
    return;
  memset(&action, 0, sizeof action);
  action.sa_handler = backtrace_on_signal;
  action.sa_flags = SA_NODEFER | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

} // namespace

void write_backtrace() {
  size_t total = 0;
  walk_chain([&total](const chain_link &) { total++; });
  size_t k = 0;
  walk_chain([&k, total](const chain_link &link) {
    if (k < shown_at_each_end || k + shown_at_each_end >= total)
      write_link(link);
    else if (k == shown_at_each_end)
      write_left_out(total - 2 * shown_at_each_end);
    k++;
  });
}

void backtrace_init() {
  interrupt_text = xstrdup(strsignal(SIGINT));
  terminate_text = xstrdup(strsignal(SIGTERM));
  report_addendum = write_backtrace;
  catch_signal(SIGINT);
  catch_signal(SIGTERM);
}
