// Input stack and wrap-up text.
//
// All input (files, expansions, builtin references, arguments by
// reference) is read from one stack of blocks; the scanner (scanner.cpp)
// reads its characters through input_block.h.

#include "input.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <sys/stat.h>
#include <vector>

#include "argref.h"
#include "debug.h"
#include "diag.h"
#include "input_block.h"
#include "output.h"
#include "qz.h"
#include "read-buffer.h"
#include "xalloc.h"

input_block *isp;
bool input_change;
bool start_of_input_line;
uint64_t input_pops;
builtin_func *popped_func;
size_t file_buffer_size = 64 * 1024;
struct obstack token_stack;
int input_detail::args_blocks;

namespace {

input_block *wsp;  // top of the wrap-up stack
input_block *next; // string block under construction

struct obstack *current_input;
struct obstack *wrapup_stack;
struct obstack file_names;

// Text of a string block that stands for read expansions.
char exhausted_text[1];

} // namespace

void input_init() {
  current_file = "";
  current_line = 0;

  current_input =
      static_cast<struct obstack *>(xmalloc(sizeof(struct obstack)));
  obstack_init(current_input);
  wrapup_stack = static_cast<struct obstack *>(xmalloc(sizeof(struct obstack)));
  obstack_init(wrapup_stack);
  obstack_init(&file_names);

  // Token text is the open object of this arena, emptied before every
  // token. Guard objects stay in front of it so that a growing token never
  // starts at the beginning of a chunk, which would let the arena release
  // that chunk when the token outgrows it.
  obstack_init(&token_stack);
  obstack_alloc(&token_stack, 1);
  obstack_alloc(&token_stack, 1);

  isp = nullptr;
  wsp = nullptr;
  next = nullptr;
  start_of_input_line = false;
}

static void link_block(input_block *block) {
  block->prev = isp;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  isp = block;
}

// A string block takes whole alignment units: the text that follows it
// then starts where the block ends.
constexpr size_t string_block_size =
    (sizeof(input_block) + obstack_alignment - 1) / obstack_alignment *
    obstack_alignment;
// No object is open on the arena when a block is allocated, and every
// object it holds starts aligned (one at the very end of a chunk leaves no
// room): the block is a bump of the pointer.
static inline input_block *new_string_block() {
  struct obstack *h = current_input;
  if (obstack_room(h) < string_block_size) [[unlikely]]
    obstack_newchunk(h, string_block_size);
  char *p = h->next_free;
  h->object_base = h->next_free = p + string_block_size;
  return reinterpret_cast<input_block *>(p);
}

// Drops a string push under construction: a file or builtin push replaces
// the expansion being built.
static void discard_pending_string() {
  if (next != nullptr) {
    obstack_free(current_input, next);
    next = nullptr;
    ref_list_release(&expansion_refs);
  }
}

void push_file(FILE *fp, const char *title, bool close_when_done) {
  discard_pending_string();

  if ((debug_level & DEBUG_TRACE_INPUT) && debug) {
    debug_message_prefix();
    fprintf(debug, "input read from %s\n", title);
  }

  // Standard input keeps one buffer for the whole run: what a push read
  // ahead belongs to the next push, a child process or the exit-time close.
  read_buffer *rb = &stdin_buffer;
  if (fp != stdin) {
    // A small file gets a buffer its size: included files are often small
    // and many.
    size_t size = file_buffer_size;
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) < size)
      size = static_cast<size_t>(st.st_size) < 63
                 ? 64
                 : static_cast<size_t>(st.st_size) + 1;
    rb = static_cast<read_buffer *>(xmalloc(sizeof(read_buffer)));
    read_buffer_init(rb, fileno(fp), size);
  }

  auto *i = static_cast<input_block *>(
      obstack_alloc(current_input, sizeof(input_block)));
  i->type = INPUT_FILE;
  i->file =
      static_cast<char *>(obstack_copy0(&file_names, title, strlen(title)));
  i->line = 1;
  i->u.u_f.fp = fp;
  i->u.u_f.rb = rb;
  i->u.u_f.end = false;
  i->u.u_f.close = close_when_done;
  i->u.u_f.advance = start_of_input_line;

  input_change = true;
  output_current_line = -1;
  link_block(i);
}

void push_macro(builtin_func *func) {
  discard_pending_string();

  auto *i = static_cast<input_block *>(
      obstack_alloc(current_input, sizeof(input_block)));
  i->type = INPUT_MACRO;
  i->file = current_file;
  i->line = current_line;
  i->u.func = func;

  input_change = true;
  link_block(i);
}

// Releases the exhausted expansions on top of the stack. The topmost of them
// is replaced by an empty block with its location: a file pushed next still
// finds it below, and reports it when it is exhausted. It keeps its name
// too: the call being made may have been read from it.
[[gnu::noinline]] static void release_exhausted() {
  input_block *top = isp;
  const char *file = top->file;
  int64_t line = top->line;
  expansion_origin origin = top->u.u_s.origin;
  uint64_t serial = top->u.u_s.serial;
  // The lowest of them becomes the empty block in place, keeping the arena
  // below it as it is. The two on top are exhausted, or there would be
  // nothing to release.
  input_block *above = top;
  input_block *low = top->prev;
  while (low->prev != nullptr && exhausted(low->prev)) {
    above = low;
    low = low->prev;
  }
  for (input_block *b = top; b != low; b = b->prev)
    if (b->u.u_s.owned != nullptr)
      free(b->u.u_s.owned);
  isp = low;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  obstack_free(current_input, above);
  input_pops++;
  if (low->u.u_s.owned != nullptr) {
    free(low->u.u_s.owned);
    low->u.u_s.owned = nullptr;
  }
  low->file = file;
  low->line = line;
  low->u.u_s.string = exhausted_text;
  low->u.u_s.end = exhausted_text;
  low->u.u_s.origin = origin;
  low->u.u_s.serial = serial;
}

// Pops the string block B on top.
static inline void pop_string(input_block *b) {
  if (b->u.u_s.owned != nullptr)
    free(b->u.u_s.owned);
  input_pops++;
  input_change = true;
  isp = b->prev;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  obstack_free(current_input, b);
}

// The exhausted expansion TOP may go when the expansion of a call is pushed
// (ORIGIN given) where nothing can tell it was there: calls are not tracked
// (a backtrace would show it), the block below has its location (a file
// pushed next reports the location below it when it is exhausted), and the
// call's arguments are copies, so nothing points into its text.
static inline bool replaceable(const input_block *top,
                               const expansion_origin *origin) {
  const input_block *below = top->prev;
  return origin != nullptr && !track_calls && below != nullptr &&
         below->line == top->line && below->file == top->file;
}

// The top block is an exhausted string when a push begins. A macro
// recursing through its own expansion text runs in constant memory: two
// exhausted expansions on top are never kept.
static void leave_exhausted(const expansion_origin *origin) {
  input_block *top = isp;
  if (replaceable(top, origin))
    pop_string(top);
  else if (top->prev != nullptr && exhausted(top->prev))
    release_exhausted();
}

// Fills the string block B that a push begins.
static inline void start_string(input_block *b, const expansion_origin *origin,
                                uint64_t serial) {
  next = b;
  b->type = INPUT_STRING;
  b->file = current_file;
  b->line = current_line;
  if (origin != nullptr && track_calls)
    b->u.u_s.origin = *origin;
  else
    b->u.u_s.origin.macro = nullptr;
  b->u.u_s.serial = serial;
}

// push_string_init where the top is exhausted, the arena's chunk is full or
// a push is already under way.
[[gnu::noinline]] static struct obstack *
push_string_init_1(const expansion_origin *origin, uint64_t serial) {
  if (next != nullptr) {
    qz_error(warning_status, 0, "INTERNAL ERROR: recursive push_string!");
    abort();
  }
  if (isp != nullptr && exhausted(isp))
    leave_exhausted(origin);
  start_string(new_string_block(), origin, serial);
  return current_input;
}

// Mostly a bump of the arena's pointer and the block's fields, without a
// call. An exhausted expansion that goes mostly lies where the new block
// would: its block is taken over in place, and its text goes.
struct obstack *push_string_init(const expansion_origin *origin,
                                 uint64_t serial) {
  input_block *top = isp;
  struct obstack *h = current_input;
  input_block *b;
  if (next != nullptr) [[unlikely]]
    return push_string_init_1(origin, serial);
  if (top != nullptr && exhausted(top)) {
    char *at = reinterpret_cast<char *>(top);
    if (!replaceable(top, origin) || top->u.u_s.owned != nullptr ||
        at <= reinterpret_cast<char *>(h->chunk) ||
        at + string_block_size > h->chunk_limit)
      return push_string_init_1(origin, serial);
    input_pops++;
    input_change = true;
    isp = top->prev;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    h->object_base = h->next_free = at + string_block_size;
    b = top;
  } else if (obstack_room(h) < string_block_size) [[unlikely]] {
    return push_string_init_1(origin, serial);
  } else {
    b = new_string_block();
  }
  start_string(b, origin, serial);
  return h;
}

// Links a block for the text [S, END) of a finished expansion on top; it
// carries the expansion's name like NEXT.
static void link_string(input_block *b, char *s, char *end) {
  b->type = INPUT_STRING;
  b->u.u_s.string = s;
  b->u.u_s.end = end;
  b->u.u_s.owned = nullptr;
  link_block(b);
}

static input_block *new_block_like(const input_block *model) {
  auto *b = new_string_block();
  b->file = model->file;
  b->line = model->line;
  b->u.u_s.origin = model->u.u_s.origin;
  b->u.u_s.serial = model->u.u_s.serial;
  return b;
}

// Links A on top as the argument block of REF, which takes over a count.
static void push_args(input_block *a, text_ref *ref) {
  a->type = INPUT_ARGS;
  args_blocks++;
  a->u.u_a.ref = ref;
  a->u.u_a.pos = ref->start;
  a->u.u_a.comma = false;
  link_block(a);
}

// An expansion holding references goes on the stack as its pieces: text
// blocks and argument blocks, the first piece on top. The text before a
// marker ends at the marker's NUL byte.
[[gnu::noinline]] static void push_pieces(char *s, size_t len) {
  // Kept from push to push: most pushes then allocate nothing.
  static std::vector<char *> marks;
  marks.clear();
  // Every marker has its reference in the list, in the order of the text:
  // found so, the blocks take over the list's counts, and no search goes
  // past the last one. Anything else is searched for in full.
  char *end = s + len;
  bool taken = true;
  char *p = s;
  for (size_t i = 0; i < expansion_refs.size; i++, p += ref_mark_size) {
    p = static_cast<char *>(memchr(p, '\0', end - p));
    if (p == nullptr || ref_mark_at(p) != expansion_refs.data[i]) {
      taken = false;
      break;
    }
    marks.push_back(p);
  }
  if (!taken) {
    marks.clear();
    for (p = s; (p = static_cast<char *>(memchr(p, '\0', end - p)));
         p += ref_mark_size)
      marks.push_back(p);
  }
  if (marks.empty()) {
    link_string(next, s, end);
    ref_list_release(&expansion_refs);
    return;
  }
  // The block allocated first must be the lowest: NEXT holds the last text,
  // or the last reference when no text follows it.
  char *tail = marks.back() + ref_mark_size;
  bool tail_text = tail != end;
  if (tail_text)
    link_string(next, tail, end);
  for (size_t i = marks.size(); i-- > 0;) {
    input_block *a =
        tail_text || i + 1 < marks.size() ? new_block_like(next) : next;
    text_ref *ref = ref_mark_at(marks[i]);
    if (!taken)
      text_ref_acquire(ref);
    push_args(a, ref);
    char *from = i == 0 ? s : marks[i - 1] + ref_mark_size;
    if (from != marks[i])
      link_string(new_block_like(next), from, marks[i]);
  }
  if (taken)
    expansion_refs.size = 0;
  else
    ref_list_release(&expansion_refs);
}

// An expansion that came out empty: its block goes.
[[gnu::noinline]] static const char *drop_empty_string() {
  obstack_free(current_input, next);
  ref_list_release(&expansion_refs);
  next = nullptr;
  return nullptr;
}

// An expansion holding references, of LEN bytes, goes on the stack in
// pieces.
[[gnu::noinline]] static const char *finish_with_pieces(size_t len,
                                                        bool want_text) {
  obstack_1grow(current_input, '\0');
  char *s = static_cast<char *>(obstack_finish(current_input));
  const char *ret = want_text ? flat_copy(s, len) : s;
  // Most often the expansion is one reference alone ($@, a shift of it):
  // its block takes over the expansion's count, without a search.
  if (len == ref_mark_size && expansion_refs.size == 1 &&
      ref_mark_at(s) == expansion_refs.data[0]) {
    push_args(next, expansion_refs.data[0]);
    expansion_refs.size = 0;
  } else {
    push_pieces(s, len);
  }
  input_change = true;
  next = nullptr;
  return ret;
}

// Links the block B of a finished expansion, its text set, on top.
static inline void link_finished(input_block *b) {
  b->u.u_s.owned = nullptr;
  link_block(b);
  input_change = true;
  next = nullptr;
}

// push_string_finish for an empty expansion, one holding references, or
// one whose NUL needs the arena to grow.
[[gnu::noinline]] static const char *push_string_finish_1(bool want_text) {
  size_t len = obstack_object_size(current_input);
  if (len == 0)
    return drop_empty_string();
  if (!expansion_refs.empty())
    return finish_with_pieces(len, want_text);
  obstack_1grow(current_input, '\0');
  auto *s = static_cast<char *>(obstack_finish(current_input));
  next->u.u_s.string = s;
  next->u.u_s.end = s + len;
  link_finished(next);
  return s;
}

// Most expansions are plain text with room for their NUL: they go on the
// stack without a call. The text starts aligned, so the next object does
// too once the end is rounded up, as obstack_finish would.
const char *push_string_finish(bool want_text) {
  input_block *b = next;
  if (b == nullptr)
    return nullptr;
  struct obstack *h = current_input;
  char *s = h->object_base;
  char *end = h->next_free;
  if (end == s || !expansion_refs.empty() ||
      obstack_room(h) < obstack_alignment) [[unlikely]]
    return push_string_finish_1(want_text);
  // The end is stored apart from the start: read together as one wide
  // load, the two would wait for the grower's store of the end.
  b->u.u_s.end = end;
  *end = '\0';
  auto after = reinterpret_cast<uintptr_t>(end) + obstack_alignment;
  h->object_base = h->next_free = reinterpret_cast<char *>(
      after & ~static_cast<uintptr_t>(obstack_alignment - 1));
  b->u.u_s.string = s;
  link_finished(b);
  return s;
}

void push_wrapup(const char *s) {
  auto *i = static_cast<input_block *>(
      obstack_alloc(wrapup_stack, sizeof(input_block)));
  i->type = INPUT_STRING;
  i->file = current_file;
  i->line = current_line;
  size_t len = strlen(s);
  i->u.u_s.string = static_cast<char *>(obstack_copy0(wrapup_stack, s, len));
  i->u.u_s.end = i->u.u_s.string + len;
  i->u.u_s.origin.macro = nullptr;
  i->u.u_s.serial = 0;
  i->u.u_s.owned = nullptr;
  i->prev = wsp;
  wsp = i;
}

// A file block's pop, with its diagnostics and the closing of its stream.
static void pop_file(input_block *b) {
  input_block *below = b->prev;
  if ((debug_level & DEBUG_TRACE_INPUT) && debug) {
    debug_message_prefix();
    if (below != nullptr)
      fprintf(debug, "input reverted to %s, line %" PRId64 "\n", below->file,
              below->line);
    else
      fputs("input exhausted\n", debug);
  }
  if (b->u.u_f.rb->error) {
    qz_error(warning_status, 0, "read error");
    if (b->u.u_f.close)
      fclose(b->u.u_f.fp);
    retcode = EXIT_FAILURE;
  } else if (b->u.u_f.close && fclose(b->u.u_f.fp) == EOF) {
    qz_error(warning_status, errno, "error reading file");
    retcode = EXIT_FAILURE;
  }
  if (b->u.u_f.rb != &stdin_buffer) {
    read_buffer_free(b->u.u_f.rb);
    free(b->u.u_f.rb);
  }
  start_of_input_line = b->u.u_f.advance;
  output_current_line = -1;
}

// pop_input of any block but an expansion's, or while a push is under way.
[[gnu::noinline]] static void pop_input_1() {
  input_block *b = isp;
  switch (b->type) {
  case INPUT_STRING:
    if (b->u.u_s.owned != nullptr)
      free(b->u.u_s.owned);
    break;
  case INPUT_MACRO:
    break;
  case INPUT_ARGS:
    text_ref_release(b->u.u_a.ref);
    args_blocks--;
    break;
  case INPUT_FILE:
    pop_file(b);
    break;
  default:
    qz_error(warning_status, 0,
             "INTERNAL ERROR: input stack botch in pop_input ()");
    abort();
  }
  input_pops++;
  isp = b->prev;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  obstack_free(current_input, b);
  if (next != nullptr) {
    next = nullptr; // freed with the block
    ref_list_release(&expansion_refs);
  }
  input_change = true;
}

// Mostly an expansion read to its end.
void pop_input() {
  input_block *b = isp;
  if (b->type == INPUT_STRING && b->u.u_s.owned == nullptr && next == nullptr)
      [[likely]]
    pop_string(b);
  else
    pop_input_1();
}

bool pop_wrapup() {
  next = nullptr;
  obstack_free(current_input, nullptr);
  free(current_input);

  if (wsp == nullptr) {
    obstack_free(&token_stack, nullptr);
    obstack_free(&file_names, nullptr);
    obstack_free(wrapup_stack, nullptr);
    free(wrapup_stack);
    current_input = nullptr;
    wrapup_stack = nullptr;
    return false;
  }

  current_input = wrapup_stack;
  wrapup_stack = static_cast<struct obstack *>(xmalloc(sizeof(struct obstack)));
  obstack_init(wrapup_stack);
  isp = wsp;
  wsp = nullptr;
  input_change = true;
  return true;
}

const input_block *next_expansion_link(const input_block *from,
                                       expansion_link *link) {
  for (const input_block *b = from != nullptr ? from->prev : isp; b != nullptr;
       b = b->prev)
    if (b->type == INPUT_STRING && b->u.u_s.origin.macro != nullptr) {
      link->origin = b->u.u_s.origin;
      link->file = b->file;
      link->line = b->line;
      link->serial = b->u.u_s.serial;
      // The last token read may have come from the top block.
      link->finished = exhausted(b) && b != isp;
      return b;
    }
  return nullptr;
}

uint64_t reading_expansion(expansion_origin *origin) {
  // Text pushed back by the scanner lies above the expansion it came from.
  for (const input_block *b = isp; b != nullptr && b->type == INPUT_STRING;
       b = b->prev)
    if (b->u.u_s.origin.macro != nullptr) {
      *origin = b->u.u_s.origin;
      return b->u.u_s.serial;
    }
  origin->macro = nullptr;
  origin->from = nullptr;
  return 0;
}

void args_to_text(input_block *b) {
  text_ref *ref = b->u.u_a.ref;
  int pos = b->u.u_a.pos;
  bool comma = b->u.u_a.comma;
  struct obstack tmp;
  obstack_init(&tmp);
  if (comma)
    obstack_1grow(&tmp, ',');
  text_ref part = *ref;
  part.start = pos;
  append_ref_text(&tmp, &part);
  size_t len = obstack_object_size(&tmp);
  auto *text = static_cast<char *>(xmalloc(len + 1));
  memcpy(text, obstack_base(&tmp), len);
  text[len] = '\0';
  obstack_free(&tmp, nullptr);
  text_ref_release(ref);
  args_blocks--;
  b->type = INPUT_STRING;
  b->u.u_s.string = text;
  b->u.u_s.end = text + len;
  b->u.u_s.owned = text;
}

bool args_on_top() {
  input_block *b = isp;
  while (b != nullptr && b->type == INPUT_STRING && *b->u.u_s.string == '\0')
    b = b->prev;
  if (b == nullptr || b->type != INPUT_ARGS)
    return false;
  while (isp != b)
    pop_input();
  return true;
}

int peek_input() {
  for (input_block *block = isp; block != nullptr; block = block->prev) {
    switch (block->type) {
    case INPUT_STRING:
      if (*block->u.u_s.string != '\0')
        return static_cast<unsigned char>(*block->u.u_s.string);
      break;
    case INPUT_FILE:
      if (!block->u.u_f.end) {
        int ch = file_peekc(block);
        if (ch != EOF)
          return ch;
      }
      break;
    case INPUT_MACRO:
      return CHAR_BUILTIN;
    case INPUT_ARGS:
      args_to_text(block);
      return static_cast<unsigned char>(*block->u.u_s.string);
    default:
      qz_error(warning_status, 0,
               "INTERNAL ERROR: input stack botch in peek_input ()");
      abort();
    }
  }
  return CHAR_END_OF_INPUT;
}

int next_char_1() {
  for (;;) {
    if (isp == nullptr) {
      current_file = "";
      current_line = 0;
      return CHAR_END_OF_INPUT;
    }
    if (input_change) {
      current_file = isp->file;
      current_line = isp->line;
      input_change = false;
    }
    switch (isp->type) {
    case INPUT_STRING: {
      int ch = static_cast<unsigned char>(*isp->u.u_s.string);
      if (ch != '\0') {
        isp->u.u_s.string++;
        return ch;
      }
      break;
    }
    case INPUT_FILE:
      file_start_line(isp);
      if (!isp->u.u_f.end) {
        int ch = file_getc(isp);
        if (ch != EOF)
          return ch;
      }
      break;
    case INPUT_MACRO:
      popped_func = isp->u.func;
      pop_input();
      return CHAR_BUILTIN;
    case INPUT_ARGS:
      args_to_text(isp);
      continue;
    default:
      qz_error(warning_status, 0,
               "INTERNAL ERROR: input stack botch in next_char ()");
      abort();
    }
    pop_input();
  }
}

void skip_line() {
  const char *file = current_file;
  int64_t line = current_line;
  int ch;
  while ((ch = next_char()) != CHAR_END_OF_INPUT && ch != '\n')
    ;
  if (ch == CHAR_END_OF_INPUT)
    qz_error_at_line(warning_status, 0, file, line,
                     "Warning: end of file treated as newline");
  if (file != current_file || line != current_line)
    input_change = true;
}
