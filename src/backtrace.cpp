// The expansion backtrace: which calls and expansions led to a diagnostic.
//
// Two stacks hold the chain: the calls in progress (call frames, linked by
// the engine) and the expansions on the input stack. Calls are numbered as
// they begin and every expansion carries the number of the last call begun
// before it was pushed, so the two merge into one chain in the order in
// which its links began.
//
// A runaway recursion makes a chain of tens of thousands of links that
// repeat a few lines: the writer folds such runs as it walks, through a
// window of a few links (fold_window), so the outermost caller stays in
// view and nothing is allocated.

#include "backtrace.h"

#include <csignal>
#include <cstring>

#include "diag.h"
#include "input.h"
#include "program.h"
#include "raw-write.h"
#include "scanner.h"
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

// " (defined at FILE:LINE)", or the words of a place without a line.
void put_site(out_line &out, const macro_origin *macro) {
  const def_site &site = macro->site;
  if (site.file == nullptr)
    return;
  put(out, " (");
  if (site.line != 0) {
    put(out, "defined at ");
    put(out, site.file);
    put(out, ":");
    put_number(out, static_cast<uint64_t>(site.line));
  } else {
    put(out, site.file);
  }
  put(out, ")");
}

void write_link(const chain_link &link) {
  out_line out;
  out.len = 0;
  put_location(out, link.file, link.line);
  put(out, link.call ? "in call of " : "in expansion of ");
  put_name(out, link.macro->name);
  put_site(out, link.macro);
  for (const macro_origin *from : link.from) {
    if (from == nullptr)
      continue;
    put(out, ", from ");
    put_name(out, from->name);
    put_site(out, from);
  }
  put(out, "\n");
  flush(out);
}

// A number with a comma between groups of three digits.
void put_grouped(out_line &out, uint64_t n) {
  if (n >= 1000) {
    put_grouped(out, n / 1000);
    char digits[4] = {static_cast<char>('0' + n / 100 % 10),
                      static_cast<char>('0' + n / 10 % 10),
                      static_cast<char>('0' + n % 10), '\0'};
    put(out, ",");
    put(out, digits);
  } else {
    put_number(out, n);
  }
}

void write_left_out(uint64_t count) {
  out_line out;
  out.len = 0;
  put_location(out, "", 0);
  put(out, "... ");
  put_number(out, count);
  put(out, count == 1 ? " frame left out\n" : " frames left out\n");
  flush(out);
}

void write_repeat(size_t lines, uint64_t times) {
  out_line out;
  out.len = 0;
  put_location(out, "", 0);
  if (lines == 1) {
    put(out, "the line above repeats ");
  } else {
    put(out, "the ");
    put_number(out, lines);
    put(out, " lines above repeat ");
  }
  put_grouped(out, times);
  put(out, times == 1 ? " more time\n" : " more times\n");
  flush(out);
}

bool same_link(const chain_link &a, const chain_link &b) {
  return a.call == b.call && a.macro == b.macro && a.from[0] == b.from[0] &&
         a.from[1] == b.from[1] && a.line == b.line &&
         (a.file == b.file || strcmp(a.file, b.file) == 0);
}

// What the folder hands on: a line, or a note that the GROUP lines before
// it repeat TIMES more times.
struct chain_item {
  const chain_link *link; // null for a note
  size_t group;
  uint64_t times;
  uint64_t frames; // how many links of the chain it stands for
};

// The longest group of lines that folds.
constexpr size_t max_group = 4;
// Links waiting for the folder to decide on: twice the longest group, to
// compare one with the next.
constexpr size_t fold_window = 2 * max_group;

// Folds repeated groups of links. Links go in with feed, innermost first;
// items come out through SINK, a function taking a chain_item. Repeats of
// the smallest group that repeats at a point win.
template <typename Sink> struct chain_folder {
  explicit chain_folder(Sink s) : sink(s) {}
  Sink sink;
  chain_link queue[fold_window]; // links not yet decided on, in order
  size_t queued = 0;
  chain_link group[max_group]; // the group that repeats
  size_t group_size = 0;       // 0: no repeat in progress
  size_t matched = 0;          // links of the next repeat seen so far
  uint64_t times = 0;

  void line(const chain_link &link) { sink(chain_item{&link, 0, 0, 1}); }

  void end_repeat() {
    // A single line seen twice reads better as it is.
    if (group_size * times == 1)
      line(group[0]);
    else
      sink(chain_item{nullptr, group_size, times, times * group_size});
    size_t back = matched;
    group_size = 0;
    // The start of a repeat that broke off is read again as new links.
    for (size_t i = 0; i < back; i++)
      queue_link(group[i]);
  }

  // Decides on the first queued link: the start of a repeating group, or a
  // line of its own. At the end of the chain fewer links than a full window
  // may be queued: only the groups that fit twice are tried.
  void decide() {
    for (size_t g = 1; g <= max_group && 2 * g <= queued; g++) {
      bool repeats = true;
      for (size_t i = 0; i < g && repeats; i++)
        repeats = same_link(queue[i], queue[g + i]);
      if (!repeats)
        continue;
      for (size_t i = 0; i < g; i++) {
        group[i] = queue[i];
        line(group[i]);
      }
      group_size = g;
      matched = 0;
      times = 1;
      size_t rest = queued - 2 * g;
      chain_link left[fold_window];
      memcpy(left, queue + 2 * g, rest * sizeof *left);
      queued = 0;
      for (size_t i = 0; i < rest; i++)
        feed(left[i]);
      return;
    }
    line(queue[0]);
    queued--;
    memmove(queue, queue + 1, queued * sizeof *queue);
  }

  void queue_link(const chain_link &link) {
    queue[queued++] = link;
    if (queued == fold_window)
      decide();
  }

  void feed(const chain_link &link) {
    if (group_size == 0) {
      queue_link(link);
      return;
    }
    if (same_link(link, group[matched])) {
      if (++matched == group_size) {
        times++;
        matched = 0;
      }
      return;
    }
    end_repeat();
    feed(link);
  }

  void finish() {
    for (;;) {
      if (group_size != 0)
        end_repeat();
      else if (queued > 0)
        decide();
      else
        return;
    }
  }
};

// Where a link was read from goes without saying when the next line is an
// expansion of that macro.
void drop_shown_from(chain_link &link, const chain_link *next) {
  const macro_origin *from = link.call ? link.from[0] : link.from[1];
  if (next != nullptr && !next->call && next->macro == from) {
    link.from[0] = nullptr;
    link.from[1] = nullptr;
  }
}

template <typename Sink> void fold_chain(Sink sink) {
  chain_folder<Sink> folder(sink);
  chain_link held;
  bool holding = false;
  walk_chain([&](const chain_link &link) {
    if (holding) {
      drop_shown_from(held, &link);
      folder.feed(held);
    }
    held = link;
    holding = true;
  });
  if (holding) {
    drop_shown_from(held, nullptr);
    folder.feed(held);
  }
  folder.finish();
}

// The process dies of the signal as it would have without the handler,
// after the temporary files are gone if any exist (their cleanup runs
// first and hands the signal back to this handler).
void backtrace_on_signal(int sig) {
  if (show_backtrace) {
    out_line out;
    out.len = 0;
    put_location(out, current_file, current_line);
    put(out, sig == SIGINT ? interrupt_text : terminate_text);
    put(out, "\n");
    flush(out);
    write_backtrace();
  }
  write_last_words();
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
  // First the count of items, and of the links the ones in the middle
  // stand for; then the items themselves.
  size_t total = 0;
  uint64_t left_out = 0;
  uint64_t last[shown_at_each_end] = {}; // a ring of the outermost items
  fold_chain([&](const chain_item &item) {
    // An item that leaves the ring beyond the innermost ones is in the
    // middle.
    uint64_t &slot = last[total % shown_at_each_end];
    if (total >= 2 * shown_at_each_end)
      left_out += slot;
    slot = item.frames;
    total++;
  });
  size_t k = 0;
  fold_chain([&](const chain_item &item) {
    if (k < shown_at_each_end || k + shown_at_each_end >= total) {
      if (item.link != nullptr)
        write_link(*item.link);
      else
        write_repeat(item.group, item.times);
    } else if (k == shown_at_each_end) {
      write_left_out(left_out);
    }
    k++;
  });
}

void link_call_frame(call_frame *frame, symbol *sym) {
  // A definition made before tracking began, which cannot happen from the
  // command line, would have no record.
  if (sym->origin_id == 0)
    sym->origin_id = intern_origin(sym->name, sym->name_len, {nullptr, 0})->id;
  frame->prev = innermost_call;
  frame->origin.macro = origin_table[sym->origin_id];
  expansion_origin read_from;
  frame->caller = reading_expansion(&read_from);
  frame->origin.from = read_from.macro;
  frame->from2 = read_from.from;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  innermost_call = frame;
}

void backtrace_init() {
  interrupt_text = xstrdup(strsignal(SIGINT));
  terminate_text = xstrdup(strsignal(SIGTERM));
  if (show_backtrace)
    report_addendum = write_backtrace;
  catch_signal(SIGINT);
  catch_signal(SIGTERM);
}
