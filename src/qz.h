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
  union {
    struct {
      char *text;
    } u_t;
    builtin_func *func;
  } u;
};

// A delimiter text and its length: the quotes and comment delimiters.
struct STRING {
  char *string;
  size_t length;
};

// The text of a TOKEN_TEXT value.
inline char *token_text(const token_data *td) {
  return td->u.u_t.text;
}
// The builtin of a TOKEN_FUNC value.
inline builtin_func *token_func(const token_data *td) {
  return td->u.func;
}

// Argument I of a builtin call as text; empty when missing.
inline const char *arg_text(int argc, token_data *const *argv, int i) {
  return argc > i ? token_text(argv[i]) : "";
}
