// Input stack, wrap-up text and token scanner (input.cpp).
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
// begun, which backtraces order it by; other text passes neither.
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

enum token_type {
  TOKEN_EOF = 0,
  TOKEN_STRING,
  TOKEN_WORD,
  TOKEN_OPEN,
  TOKEN_COMMA,
  TOKEN_CLOSE,
  TOKEN_SIMPLE,
  TOKEN_MACDEF
};

extern STRING lquote, rquote, bcomm, ecomm;

// The text of a token stays valid until the next token is read; it may lie
// in the input itself, and need not be followed by a NUL.
token_type next_token(token_data *td, int64_t *line);
// What the expansion loops read: where the input goes on with a run of
// text that the loop would copy unchanged token by token, that run as one
// TOKEN_SIMPLE token, else the next token. A run is characters that start
// no word, quoted string or comment, and words that name no macro; with
// ARGUMENT, for the collection of an argument, no parenthesis or comma
// either.
token_type next_token_or_run(token_data *td, int64_t *line, bool argument);
// Arguments by reference on the input stack; take_args_ref has nothing to
// find while there are none.
extern int args_blocks;
token_type peek_token();
// When the coming input, in the text of the top block, is a token of a
// type among TYPES (bits 1 << TOKEN_OPEN, TOKEN_COMMA or TOKEN_CLOSE):
// consumes it as next_token would read it and returns the type; else
// TOKEN_EOF, with nothing consumed.
token_type take_delimiter(unsigned types);
// take_delimiter of an open parenthesis, only when reading it leaves the
// current location as it is.
bool take_open_in_place();
// When the coming input is arguments by reference that, read as text, would
// form all the remaining arguments of the call being collected (the closing
// parenthesis follows them): consumes them and the parenthesis and returns
// the reference, which the caller then holds. Null otherwise.
struct text_ref *take_args_ref();
// At the start of an argument, whose leading white space is dropped: the
// next token as next_token reads it, past the white space at the start of
// the top expansion's text; or TOKEN_EOF with nothing read when arguments
// by reference may come next, for take_args_ref to look.
token_type next_argument_token(token_data *td);
void set_quotes(const char *lq, const char *rq);
void set_comment(const char *bc, const char *ec);
