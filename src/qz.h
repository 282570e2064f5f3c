// qz: common header. Shared types, the option variables, diagnostics and
// allocation wrappers, and the interface headers of every module.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <error.h>
#include <obstack.h>

// Arenas allocate through the checked wrappers.
#define obstack_chunk_alloc xmalloc
#define obstack_chunk_free free

using gl_int32_t = int32_t;

// ---------------------------------------------------------------------------
// Shared typed value: scanner tokens, macro arguments and definitions.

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

#define TOKEN_DATA_TYPE(td) ((td)->type)
#define TOKEN_DATA_TEXT(td) ((td)->u.u_t.text)
#define TOKEN_DATA_FUNC(td) ((td)->u.func)

// ---------------------------------------------------------------------------
// Option variables (owned by the driver, qz.cpp).

extern int sync_output;               // -s
extern int debug_level;               // -d
extern int max_debug_argument_length; // -l
extern size_t hash_table_size;        // -H
extern int no_zyx_extensions;         // -G
extern int prefix_all_builtins;       // -P
extern int suppress_warnings;         // -Q
extern int nesting_limit;             // -L

// ---------------------------------------------------------------------------
// Diagnostics and exit status (qz.cpp).

extern const char *program_name;
extern int retcode;        // final status of a normal end of run
extern int warning_status; // status passed with warnings (1 after -E -E)
extern int exit_failure;   // status for memory exhaustion, stream failures

// Located diagnostic at current_file:current_line (plain form when the line
// is 0). A non-zero status exits after the report.
[[gnu::format(printf, 3, 4)]] void qz_error(int status, int errnum,
                                            const char *format, ...);
[[gnu::format(printf, 5, 6)]] void qz_error_at_line(int status, int errnum,
                                                    const char *file, int line,
                                                    const char *format, ...);

// The whole program; main() only calls this.
int qz_main(int argc, char **argv);

// White space of the POSIX locale (no locale is ever set).
constexpr bool c_isspace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// ---------------------------------------------------------------------------
// Allocation wrappers: end the run with "memory exhausted" on failure.

[[noreturn]] void xalloc_die();
void *xmalloc(size_t n);
void *xcalloc(size_t n, size_t s);
void *xrealloc(void *p, size_t n);
void *xnmalloc(size_t n, size_t s);
char *xstrdup(const char *s);
char *xmemdup0(const void *p, size_t n);

#include "builtin.h"
#include "debug.h"
#include "eval.h"
#include "format.h"
#include "freeze.h"
#include "input.h"
#include "macro.h"
#include "output.h"
#include "path.h"
#include "symtab.h"
