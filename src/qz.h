// qz: the types every module shares: the typed value carried by scanner
// tokens, macro arguments and definitions, and the signature of a builtin.
#pragma once

#include <cstddef>

struct obstack;
struct token_data;
using builtin_func = void(struct obstack *obs, int argc, token_data **argv);

enum token_data_type { TOKEN_VOID = 0, TOKEN_TEXT = 1, TOKEN_FUNC = 2 };

struct token_data {
  token_data_type type;
  bool refs; // the text holds references to shared arguments (argref.h)
  union {
    struct {
      char *text;
      size_t len;
    } u_t;
    builtin_func *func;
  } u;
};

// A delimiter text and its length: the quotes and comment delimiters.
struct STRING {
  char *string;
  size_t length;
};

// Replaces the references in the text of TD by the texts they stand for.
char *token_flatten(token_data *td);

// The text of a TOKEN_TEXT value. TD is not const: a text that holds
// references is flattened in place first.
inline char *token_text(token_data *td) {
  return td->refs ? token_flatten(td) : td->u.u_t.text;
}
// Its length in bytes; flattens like token_text.
inline size_t token_len(token_data *td) {
  if (td->refs)
    token_flatten(td);
  return td->u.u_t.len;
}
// Makes TD the text TEXT of LEN bytes (followed by a NUL).
inline void token_set_text(token_data *td, char *text, size_t len) {
  td->type = TOKEN_TEXT;
  td->u.u_t.text = text;
  td->u.u_t.len = len;
  td->refs = false;
}
// The builtin of a TOKEN_FUNC value.
inline builtin_func *token_func(const token_data *td) {
  return td->u.func;
}

// Argument I of a builtin call as text; empty when missing.
inline const char *arg_text(int argc, token_data *const *argv, int i) {
  return argc > i ? token_text(argv[i]) : "";
}
