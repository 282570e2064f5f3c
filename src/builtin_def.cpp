// Definition builtins: define, pushdef, undefine, popdef, defn, builtin,
// indir, ifdef, ifelse, shift, dumpdef and the frozen-file placeholder.

#include <cstdlib>
#include <span>

#include "argref.h"
#include "builtin.h"
#include "debug.h"
#include "diag.h"
#include "input.h"
#include "macro.h"
#include "output.h"
#include "qz.h"
#include "scanner.h"
#include "symtab.h"

// A symbol that was found may still have no definition, such as an entry traceon made to hold its
// flag, so testing the lookup for null is not enough.
static bool is_defined(const symbol *sym) {
  return sym != nullptr && sym->data.type != TOKEN_VOID;
}

// Argument ARG of a builtin looked up as a name.
static symbol *lookup_arg(token_data *arg, symbol_lookup mode) {
  const char *name = token_text(arg);
  return lookup_symbol_n(name, token_len(arg), mode);
}

// Common part of define and pushdef, which differ only in MODE. The site is left to the default
// argument of define_user_macro_n, which is evaluated at the calls below and so records the
// current file and line.
static void define_macro(int argc, token_data **argv, symbol_lookup mode) {
  if (bad_argc(argv[0], argc, 2, 3))
    return;
  if (argv[1]->type != TOKEN_TEXT) {
    qz_error(warning_status, 0, "Warning: %s: invalid macro name ignored",
             token_text(argv[0]));
    return;
  }
  const char *name = token_text(argv[1]);
  size_t name_len = token_len(argv[1]);
  if (argc == 2) {
    define_user_macro_n(name, name_len, "", 0, mode);
    return;
  }
  switch (argv[2]->type) {
  case TOKEN_TEXT: {
    const char *body = token_text(argv[2]);
    define_user_macro_n(name, name_len, body, token_len(argv[2]), mode);
    break;
  }
  case TOKEN_FUNC: {
    // A builtin token carries only the function, so its table row is looked up to recover the
    // flags define_builtin copies. Giving x the definition of len thus makes x behave like len
    // under a new name. A function without a row defines nothing.
    const builtin *bp = find_builtin_by_addr(token_func(argv[2]));
    if (bp != nullptr)
      define_builtin(name, bp, mode);
    break;
  }
  default:
    qz_error(warning_status, 0,
             "INTERNAL ERROR: bad token data type in define_macro ()");
    abort();
  }
}

void qz_define(struct obstack *, int argc, token_data **argv) {
  define_macro(argc, argv, SYMBOL_INSERT);
}

void qz_pushdef(struct obstack *, int argc, token_data **argv) {
  define_macro(argc, argv, SYMBOL_PUSHDEF);
}

void qz_undefine(struct obstack *, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, -1))
    return;
  // The lookup does the work as a side effect: SYMBOL_DELETE removes all definitions of the name,
  // while SYMBOL_POPDEF in popdef removes just the topmost.
  for (int i = 1; i < argc; i++)
    lookup_arg(argv[i], SYMBOL_DELETE);
}

void qz_popdef(struct obstack *, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, -1))
    return;
  for (int i = 1; i < argc; i++)
    lookup_arg(argv[i], SYMBOL_POPDEF);
}

void qz_defn(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, -1))
    return;
  for (int i = 1; i < argc; i++) {
    const char *name = arg_text(argc, argv, i);
    symbol *sym = lookup_arg(argv[i], SYMBOL_LOOKUP);
    if (!is_defined(sym))
      continue;
    switch (sym->data.type) {
    case TOKEN_TEXT:
      // The quotes keep the body from being expanded when the result is rescanned.
      obstack_grow(obs, lquote.string, lquote.length);
      obstack_grow(obs, sym->data.u.u_t.text, sym->data.u.u_t.len);
      obstack_grow(obs, rquote.string, rquote.length);
      break;
    case TOKEN_FUNC: {
      // A builtin has no text form, so push_macro passes the function itself to the input instead
      // of growing OBS. That cannot be joined with other text: given len and a text macro x, defn
      // warns about len and still returns the body of x.
      builtin_func *func = sym->data.u.func;
      if (func == qz_placeholder)
        qz_error(warning_status, 0,
                 "builtin `%s' requested by frozen file is not supported",
                 name);
      else if (argc != 2)
        qz_error(warning_status, 0, "Warning: cannot concatenate builtin `%s'",
                 name);
      else
        push_macro(func);
      break;
    }
    default:
      qz_error(warning_status, 0,
               "INTERNAL ERROR: bad symbol type in qz_defn ()");
      abort();
    }
  }
}

// Replaces builtin-token arguments by empty text for callees that only take
// text.
static void flatten_func_args(int argc, token_data **argv) {
  // Slot 0 is builtin or indir itself and slot 1 the callee's name, already checked by
  // called_name, so the callee's arguments start at 2.
  for (int i = 2; i < argc; i++)
    if (argv[i]->type != TOKEN_TEXT)
      token_set_text(argv[i], const_cast<char *>(""), 0);
}

// The name argument of builtin and indir; null (after any warning) when
// the call must do nothing.
static const char *called_name(int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, -1))
    return nullptr;
  if (argv[1]->type != TOKEN_TEXT) {
    qz_error(warning_status, 0, "Warning: %s: invalid macro name ignored",
             token_text(argv[0]));
    return nullptr;
  }
  return token_text(argv[1]);
}

void qz_builtin(struct obstack *obs, int argc, token_data **argv) {
  const char *name = called_name(argc, argv);
  if (name == nullptr)
    return;
  // The lookup returns the placeholder row, not null, for an unknown name, hence the test on the
  // function. It searches the table and not the symbols, so a builtin stays reachable after its
  // name was redefined or undefined.
  const builtin *bp = find_builtin_by_name(name);
  if (bp->func == qz_placeholder) {
    qz_error(warning_status, 0, "undefined builtin `%s'", name);
    return;
  }
  if (!bp->groks_macro_args)
    flatten_func_args(argc, argv);
  // Dropping one slot makes the callee's name its argv[0]. For builtin with arguments len and abc,
  // argc is 3 here and len sees 2, with abc in argv[1].
  bp->func(obs, argc - 1, argv + 1);
}

void qz_indir(struct obstack *obs, int argc, token_data **argv) {
  const char *name = called_name(argc, argv);
  if (name == nullptr)
    return;
  symbol *sym = lookup_arg(argv[1], SYMBOL_LOOKUP);
  if (!is_defined(sym)) {
    qz_error(warning_status, 0, "undefined macro `%s'", name);
    return;
  }
  // macro_args is false for user macros and follows groks_macro_args for builtins, so both kinds
  // are handled by one test.
  if (!sym->macro_args)
    flatten_func_args(argc, argv);
  call_macro(sym, argc - 1, argv + 1, obs);
}

void qz_ifdef(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 3, 4))
    return;
  symbol *sym = lookup_arg(argv[1], SYMBOL_LOOKUP);
  if (is_defined(sym))
    append_arg(obs, argv[2]);
  else if (argc >= 4)
    append_arg(obs, argv[3]);
}

void qz_ifelse(struct obstack *obs, int argc, token_data **argv) {
  // A single argument is the customary way to write a block comment, so it expands to nothing
  // without the warning about too few arguments.
  if (argc == 2)
    return;
  if (bad_argc(argv[0], argc, 4, -1))
    return;
  // Reports the excess warning exactly when the argument count leaves two
  // unused arguments at the end.
  bad_argc(argv[0], (argc + 2) % 3, -1, 1);

  // n is the number of arguments left and a points to the first of them. n is at least 3 at the
  // top of each round, so a[0] to a[2] can be read.
  int n = argc - 1;
  token_data **a = argv + 1;
  for (;;) {
    size_t len = token_len(a[0]);
    if (len == token_len(a[1]) &&
        memcmp(token_text(a[0]), token_text(a[1]), len) == 0) {
      append_arg(obs, a[2]);
      return;
    }
    if (n == 3)
      return;
    // Four or five left means a[3] is the default, a fifth being ignored. Six or more leave at
    // least 3 for another round: with seven arguments and an unequal first pair, n drops to 4 and
    // the seventh is the default.
    if (n <= 5) {
      append_arg(obs, a[3]);
      return;
    }
    a += 3;
    n -= 3;
  }
}

void qz_shift(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, -1))
    return;
  // dump_args treats slot 0 as the name and skips it. Starting at argv + 1 puts the first argument
  // there, so a, b, c comes out as b and c, each quoted against another expansion.
  dump_args(obs, argc - 1, argv + 1, ",", true);
}

// Skipping shadowed entries lists a name once, by its current definition, however many were
// pushed.
static void collect_symbol(symbol *sym, void *data) {
  if (!sym->shadowed && sym->data.type != TOKEN_VOID)
    obstack_ptr_grow(static_cast<struct obstack *>(data), sym);
}

// qsort passes pointers to the elements, which are symbol pointers themselves, hence the double
// indirection.
static int compare_symbol_names(const void *a, const void *b) {
  return strcmp((*static_cast<symbol *const *>(a))->name,
                (*static_cast<symbol *const *>(b))->name);
}

// The list is built in the expansion arena and finished there, so the
// expansion stays empty and the list goes when the arena drops the object.
void qz_dumpdef(struct obstack *obs, int argc, token_data **argv) {
  if (argc < 2) {
    hack_all_symbols(collect_symbol, obs);
  } else {
    for (int i = 1; i < argc; i++) {
      symbol *sym = lookup_symbol(arg_text(argc, argv, i), SYMBOL_LOOKUP);
      if (is_defined(sym))
        obstack_ptr_grow(obs, sym);
      else
        qz_error(warning_status, 0, "undefined macro `%s'",
                 arg_text(argc, argv, i));
    }
  }
  // The size must be read before obstack_finish, which starts a new, empty object and would make
  // the count 0.
  size_t count = obstack_object_size(obs) / sizeof(symbol *);
  auto **list = static_cast<symbol **>(obstack_finish(obs));
  qsort(list, count, sizeof *list, compare_symbol_names);

  for (const symbol *sym : std::span(list, count)) {
    // Without a debug stream nothing is printed, but warnings about undefined names have already
    // been given above.
    if (debug == nullptr)
      continue;
    fprintf(debug, "%s:\t", sym->name);
    switch (sym->data.type) {
    case TOKEN_TEXT:
      if (debug_level & DEBUG_TRACE_QUOTE)
        fprintf(debug, "%s%s%s\n", lquote.string, sym->data.u.u_t.text,
                rquote.string);
      else
        fprintf(debug, "%s\n", sym->data.u.u_t.text);
      break;
    case TOKEN_FUNC: {
      // The name shown is the one in the table, not the symbol's: if x was defined as the builtin
      // len, the line reads x and then <len>.
      const builtin *bp = find_builtin_by_addr(sym->data.u.func);
      if (bp == nullptr) {
        qz_error(warning_status, 0,
                 "INTERNAL ERROR: builtin not found in builtin table");
        abort();
      }
      fprintf(debug, "<%s>\n", bp->name);
      break;
    }
    default:
      qz_error(warning_status, 0,
               "INTERNAL ERROR: bad token data type in qz_dumpdef ()");
      abort();
    }
  }
}

// Stands in for a builtin that a frozen file asks for and the table lacks. The arguments are
// ignored and the expansion is empty; argv[0] supplies the name the macro was called by.
void qz_placeholder(struct obstack *, int, token_data **argv) {
  qz_error(warning_status, 0,
           "builtin `%s' requested by frozen file is not supported",
           token_text(argv[0]));
}
