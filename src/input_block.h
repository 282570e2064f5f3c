// The input stack's blocks and the readers of their bytes, shared by the
// stack (input.cpp) and the scanner (scanner.cpp) alone. The rules for
// using them are at the top of scanner.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

#include "diag.h"
#include "input.h"
#include "obstack.h"
#include "qz.h"
#include "read-buffer.h"
#include "stats.h"

struct text_ref;

enum input_type {
  INPUT_STRING = 0,
  INPUT_FILE = 1,
  INPUT_MACRO = 2,
  INPUT_ARGS = 3 // quoted arguments by reference, read as text on demand
};

// A backtrace may walk the stack from a signal handler: a block is complete
// before it is linked (prev, then the stack's top) and unlinked before it
// is freed.
struct input_block {
  input_block *prev;
  input_type type;
  const char *file;
  int64_t line;
  union {
    struct {
      char *string;            // next unread character
      char *end;               // terminating NUL
      expansion_origin origin; // null macro: not an expansion, or untracked
      uint64_t serial;         // the number of the last call begun before it
      char *owned;             // the text, when it is the block's own heap copy
    } u_s;
    struct {
      text_ref *ref;
      int pos;    // the next argument
      bool comma; // a comma comes before it
    } u_a;
    struct {
      FILE *fp;        // only closed: the bytes are read through rb
      read_buffer *rb; // stdin_buffer for standard input, else owned
      bool end : 1;
      bool close : 1;
      bool advance : 1;
    } u_f;
    builtin_func *func;
  } u;
};

// What next_char and peek_input return besides bytes.
constexpr int CHAR_END_OF_INPUT = 256;
constexpr int CHAR_BUILTIN = 257;

extern input_block *isp; // top of the input stack
// Set by every push and pop: the next read takes the location from the
// block on top.
extern bool input_change;
// A newline was the last byte read from a file: the next byte read from it
// starts a new line.
extern bool start_of_input_line;
// Advanced by every pop and every release of blocks: a pointer to a block
// or into its text, noted when the count was N, holds only while it is N.
extern uint64_t input_pops;
// Argument blocks on the stack (args_on_stack).
using input_detail::args_blocks;
// Function of the builtin block popped by the last CHAR_BUILTIN.
extern builtin_func *popped_func;
// Bytes read at a time from an input file, at most. The scanner's tests
// make it tiny, so that tokens cross every seam of the buffer.
extern size_t file_buffer_size;
// Token text copied from the input: the open object of this arena, which
// the stack frees with its own at the end of all input.
extern struct obstack token_stack;

void pop_input();
// The next character without consuming it; an argument block on top
// becomes text first.
int peek_input();
// next_char's full path: refreshes the location, advances file lines and
// pops exhausted sources.
int next_char_1();
// Turns the argument block B into a string block holding its text: the
// reader needs the characters themselves.
void args_to_text(input_block *b);
// True when an argument block comes next, once the exhausted string blocks
// above it are popped, as reading would pop them (they are popped then).
bool args_on_top();

inline bool exhausted(const input_block *block) {
  return block->type == INPUT_STRING && *block->u.u_s.string == '\0';
}

// Reading a file block. A stream that reported end of file is never read
// again; a newline read ends the line, and the next character read from the
// file starts the next one (file_start_line), so that the location of a
// newline is still the line it ends.

inline void file_start_line(input_block *b) {
  if (start_of_input_line) {
    start_of_input_line = false;
    current_line = ++b->line;
  }
}

// Consumes the bytes of the file block B up to P at once, which hold LINES
// newlines, with the line bookkeeping of reading them one by one.
inline void file_consume(input_block *b, const char *p, size_t lines) {
  read_buffer *rb = b->u.u_f.rb;
  if (p == rb->ptr)
    return;
  file_start_line(b);
  bool newline = p[-1] == '\n';
  lines -= newline;
  if (lines > 0) {
    b->line += static_cast<int64_t>(lines);
    current_line = b->line;
  }
  start_of_input_line = newline;
  rb->ptr = const_cast<char *>(p);
}

// True when the file block B has an unread byte at its buffer's PTR.
inline bool file_avail(input_block *b) {
  read_buffer *rb = b->u.u_f.rb;
  if (rb->ptr < rb->end)
    return true;
  if (read_buffer_fill(rb)) {
    stats_add(STAT_INPUT_BYTES, static_cast<size_t>(rb->end - rb->ptr));
    return true;
  }
  b->u.u_f.end = true;
  return false;
}

inline int file_getc(input_block *b) {
  if (!file_avail(b))
    return EOF;
  int ch = static_cast<unsigned char>(*b->u.u_f.rb->ptr++);
  if (ch == '\n')
    start_of_input_line = true;
  return ch;
}

// The next character of the file block B without consuming it.
inline int file_peekc(input_block *b) {
  return file_avail(b) ? static_cast<unsigned char>(*b->u.u_f.rb->ptr) : EOF;
}

// The next character, a byte or CHAR_END_OF_INPUT or CHAR_BUILTIN.
inline int next_char() {
  input_block *b = isp;
  if (b != nullptr && !input_change) {
    if (b->type == INPUT_STRING) {
      if (*b->u.u_s.string != '\0')
        return static_cast<unsigned char>(*b->u.u_s.string++);
    } else if (b->type == INPUT_FILE && !start_of_input_line && !b->u.u_f.end) {
      int ch = file_getc(b);
      if (ch != EOF)
        return ch;
    }
  }
  return next_char_1();
}
