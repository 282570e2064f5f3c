// Token scanner (scanner.cpp): reads the input stack's characters as tokens
// under the current quote and comment delimiters.
#pragma once

#include <cstdint>

#include "input.h"
#include "qz.h"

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

// The delimiters, "`", "'", "#" and a newline at the start. Changed only
// through set_quotes and set_comment, which rebuild what depends on them.
extern STRING lquote, rquote, bcomm, ecomm;

// After input_init: the default delimiters.
void scanner_init();
// Null LQ: the default quotes; null RQ: "'". The same for the comment
// delimiters, with a newline as the default end.
void set_quotes(const char *lq, const char *rq);
void set_comment(const char *bc, const char *ec);

// The read interface. Every entry point reads at the top of the input
// stack, and a token's text (TD) stays valid until the next entry point is
// called: it may lie in the input itself and need not be followed by a NUL.
// LINE, where there is one, receives the line the token began on; null when
// the caller has no use for it.
//
// Entry point         Called by              May consume        Declines
// next_token          expand_input with -s;  one token          never
//                     collect_arguments;                        (TOKEN_EOF at
//                     expand_argument after                     the end)
//                     a quoted string
// next_token_or_run   expand_input;          a run as one       never
//                     expand_argument        TOKEN_SIMPLE, or
//                                            one token
// peek_token          call_word;             nothing            never
//                     collect_arguments
// take_delimiter      collect_arguments      one delimiter in   TOKEN_EOF
//                     ("("); expand_argument the top block's
//                     ("," and ")")          text
// take_open_in_place  call_word (a blind     "(" in the top     false
//                     builtin)               block, in place
// take_args_ref       expand_argument        the rest of the    null
//                                            arguments by
//                                            reference, and ")"
// next_argument_token expand_argument (the   white space, then  TOKEN_EOF, with
//                     first token)           one token, and     only the white
//                                            "," or ")" after   space read
//                                            a quoted string
//
// None of them but next_token and next_token_or_run (and next_argument_token
// as next_token) reads on into the blocks below the top; peek_token and the
// take_ readers never pop a block. How they stay safe together is written
// at the top of scanner.cpp.

token_type next_token(token_data *td, int64_t *line);
// What next_token reads, read by the general reader alone, a character at
// a time: the reference that the fast readers are tested against.
token_type read_token_plain(token_data *td, int64_t *line);
// Where the input goes on with a run of text that the loop would copy
// unchanged token by token, that run as one TOKEN_SIMPLE token, else the
// next token. A run is characters that start no word, quoted string or
// comment, and words that name no macro; with ARGUMENT, for the collection
// of an argument, no parenthesis or comma either.
token_type next_token_or_run(token_data *td, int64_t *line, bool argument);
// The type of the token that next_token would read now.
token_type peek_token();
// When the coming input, in the text of the top block, is a token of a
// type among TYPES (bits 1 << TOKEN_OPEN, TOKEN_COMMA or TOKEN_CLOSE):
// consumes it as next_token would read it and returns the type.
token_type take_delimiter(unsigned types);
// take_delimiter of an open parenthesis, only when reading it leaves the
// current location as it is.
bool take_open_in_place();
// When the coming input is arguments by reference that, read as text, would
// form all the remaining arguments of the call being collected (the closing
// parenthesis follows them): consumes them and the parenthesis and returns
// the reference, which the caller then holds. Nothing to find unless
// args_on_stack().
struct text_ref *take_args_ref();
// At the start of an argument, whose leading white space is dropped: the
// next token as next_token reads it, past the white space at the start of
// the top expansion's text. TOKEN_EOF when arguments by reference may come
// next, for take_args_ref to look. A quoted string that the argument's end
// follows at once is mostly the whole argument: the comma or closing
// parenthesis is then read with it, and argument_end tells which.
token_type next_argument_token(token_data *td);
namespace scanner_detail {
extern token_type quoted_argument_end;
} // namespace scanner_detail
// After next_argument_token returned a quoted string: TOKEN_COMMA or
// TOKEN_CLOSE when it read the argument's end with it, else TOKEN_EOF.
// Inline, as most arguments ask.
inline token_type argument_end() {
  return scanner_detail::quoted_argument_end;
}
