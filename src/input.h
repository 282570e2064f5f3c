// Input stack, wrap-up text and token scanner (input.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qz.h"

void input_init();
void push_file(FILE *fp, const char *title, bool close_when_done);
void push_macro(builtin_func *func);
struct obstack *push_string_init();
const char *push_string_finish();
void push_wrapup(const char *s);
bool pop_wrapup();
void skip_line();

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

token_type next_token(token_data *td, int64_t *line);
// Consumes a run of input that the top-level expansion loop would copy
// unchanged token by token: characters that start no word, quoted string or
// comment, and words that name no macro. False when no such run is at hand.
bool next_text_run(const char **text, size_t *len);
token_type peek_token();
void set_quotes(const char *lq, const char *rq);
void set_comment(const char *bc, const char *ec);
