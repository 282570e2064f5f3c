// Input stack and wrap-up text (input.cpp). The scanner, which reads it as
// tokens, is scanner.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qz.h"

void input_init();
void push_file(FILE *fp, const char *title, bool close_when_done);
void push_macro(builtin_func *func);
struct macro_origin;
// While calls are tracked: whose expansion a text is, and the macro from
// whose expansion the name of its call was read (null: none).
struct expansion_origin {
  const macro_origin *macro;
  const macro_origin *from;
};
// Starts a string push. The expansion of a call passes ORIGIN, which is
// kept while calls are tracked, and SERIAL, the number of the last call
// begun, which backtraces order it by; other text passes neither. With
// ORIGIN, an exhausted expansion on top may go first, where nothing could
// tell it was there: the caller holds nothing that points into its text.
struct obstack *push_string_init(const expansion_origin *origin = nullptr,
                                 uint64_t serial = 0);
// The pushed text (with WANT_TEXT, as plain text even when it holds
// references), or null when nothing was appended.
const char *push_string_finish(bool want_text);
void push_wrapup(const char *s);
bool pop_wrapup();
void skip_line();

// With track_calls on: an expansion on the input stack.
struct expansion_link {
  expansion_origin origin;
  const char *file; // where the call began
  int64_t line;
  uint64_t serial; // as given to push_string_init
  bool finished;   // read to its end, and input was pushed above it
};
struct input_block;
// Walks the expansions that carry their origin, topmost first: from
// null (the top), fills LINK and returns the block to continue from; null
// when there are no more. Reads only: safe in a signal handler.
const input_block *next_expansion_link(const input_block *from,
                                       expansion_link *link);
// The serial of the expansion that the input is being read from, with its
// origin in *ORIGIN, or 0 when it is read from a file.
uint64_t reading_expansion(expansion_origin *origin);

// The count behind args_on_stack, kept by the stack's pushes and pops;
// read it through that.
namespace input_detail {
extern int args_blocks;
}
// Whether arguments by reference are on the stack: only then can the rest
// of an argument list come as one (take_args_ref). Asked at most tokens of
// an argument, so inline.
inline bool args_on_stack() {
  return input_detail::args_blocks > 0;
}
