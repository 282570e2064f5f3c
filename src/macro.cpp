// Expansion engine: the read-expand loop, argument collection and macro
// invocation.
//
// Results are pushed back on the input stack and rescanned, so recursion
// through expansions does not deepen the C stack; only calls nested inside
// arguments do.

#include "macro.h"

#include <cstdlib>
#include <vector>

#include "backtrace.h"
#include "c-ctype.h"
#include "debug.h"
#include "diag.h"
#include "input.h"
#include "output.h"
#include "qz.h"
#include "symtab.h"
#include "xalloc.h"

int64_t macro_call_id = 0;

// Argument records and texts of calls in progress, in stack order.
static struct obstack argc_stack;
// Argument pointers of all calls in progress; each call appends its own.
static std::vector<token_data *> argv_stack;

static void expand_macro(symbol *sym);

#ifdef QZ_FUZZING
// Fuzz builds only: the fuzz harness counts every call and the bytes it
// expanded, and ends a run that has spent its budget, since the macro
// language can loop forever.
extern "C" void qz_fuzz_charge(size_t expanded);
#endif

static void expand_token(struct obstack *obs, token_type t, token_data *td,
                         int64_t line) {
  switch (t) {
  case TOKEN_EOF:
  case TOKEN_MACDEF:
    break;

  case TOKEN_WORD: {
    const char *text = token_text(td);
    symbol *sym = lookup_symbol(text, SYMBOL_LOOKUP);
    if (sym == nullptr || sym->data.type == TOKEN_VOID ||
        (sym->data.type == TOKEN_FUNC && sym->blind_no_args &&
         peek_token() != TOKEN_OPEN)) {
      shipout_text(obs, text, strlen(text), line);
    } else {
      expand_macro(sym);
    }
    break;
  }

  case TOKEN_STRING:
  case TOKEN_OPEN:
  case TOKEN_COMMA:
  case TOKEN_CLOSE:
  case TOKEN_SIMPLE: {
    const char *text = token_text(td);
    shipout_text(obs, text, strlen(text), line);
    break;
  }

  default:
    qz_error(warning_status, 0,
             "INTERNAL ERROR: bad token type in expand_token ()");
    abort();
  }
}

// Collects one argument into OBS; true when a comma ended it.
static bool expand_argument(struct obstack *obs, token_data *argp) {
  const char *file = current_file;
  int64_t line = current_line;
  argp->type = TOKEN_VOID;

  token_data td;
  token_type t;
  do {
    t = next_token(&td, nullptr);
  } while (t == TOKEN_SIMPLE &&
           c_isspace(static_cast<unsigned char>(*token_text(&td))));

  int paren_level = 0;
  for (;;) {
    switch (t) {
    case TOKEN_COMMA:
    case TOKEN_CLOSE:
      if (paren_level == 0) {
        obstack_1grow(obs, '\0');
        char *text = static_cast<char *>(obstack_finish(obs));
        if (argp->type == TOKEN_VOID) {
          argp->type = TOKEN_TEXT;
          argp->u.u_t.text = text;
        }
        return t == TOKEN_COMMA;
      }
      [[fallthrough]];
    case TOKEN_OPEN:
    case TOKEN_SIMPLE:
      if (t == TOKEN_OPEN)
        paren_level++;
      else if (t == TOKEN_CLOSE)
        paren_level--;
      expand_token(obs, t, &td, line);
      break;

    case TOKEN_EOF:
      qz_error_at_line(EXIT_FAILURE, 0, file, line,
                       "ERROR: end of file in argument list");
      break;

    case TOKEN_WORD:
    case TOKEN_STRING:
      expand_token(obs, t, &td, line);
      break;

    case TOKEN_MACDEF:
      if (obstack_object_size(obs) == 0) {
        argp->type = TOKEN_FUNC;
        argp->u.func = td.u.func;
      }
      break;

    default:
      qz_error(warning_status, 0,
               "INTERNAL ERROR: bad token type in expand_argument ()");
      abort();
    }
    t = next_token(&td, nullptr);
  }
}

static void collect_arguments(symbol *sym, struct obstack *arguments) {
  bool groks_macro_args = sym->macro_args;

  token_data td;
  td.type = TOKEN_TEXT;
  td.u.u_t.text = sym->name;
  argv_stack.push_back(
      static_cast<token_data *>(obstack_copy(arguments, &td, sizeof td)));

  if (peek_token() != TOKEN_OPEN)
    return;
  next_token(&td, nullptr);
  bool more;
  do {
    more = expand_argument(arguments, &td);
    if (!groks_macro_args && td.type == TOKEN_FUNC) {
      td.type = TOKEN_TEXT;
      td.u.u_t.text = const_cast<char *>("");
    }
    argv_stack.push_back(
        static_cast<token_data *>(obstack_copy(arguments, &td, sizeof td)));
  } while (more);
}

void call_macro(symbol *sym, int argc, token_data **argv,
                struct obstack *expansion) {
  switch (sym->data.type) {
  case TOKEN_FUNC:
    sym->data.u.func(expansion, argc, argv);
    break;
  case TOKEN_TEXT:
    expand_user_macro(expansion, sym, argc, argv);
    break;
  default:
    qz_error(warning_status, 0,
             "INTERNAL ERROR: bad symbol type in call_macro ()");
    abort();
  }
}

static void expand_macro(symbol *sym) {
  const char *open_file = current_file;
  int64_t open_line = current_line;
  int64_t my_call_id = ++macro_call_id;
  call_frame frame;
  push_call_frame(&frame, sym->name, static_cast<uint64_t>(my_call_id));

  sym->pending_expansions++;
  expansion_level++;
  if (nesting_limit > 0 && expansion_level > nesting_limit)
    qz_error(EXIT_FAILURE, 0,
             "recursion limit of %d exceeded, use -L<N> to change it",
             nesting_limit);

  bool traced = (debug_level & DEBUG_TRACE_ALL) || sym->traced;

  size_t argv_base = argv_stack.size();
  // A call that starts while an argument text is being built in the shared
  // arena cannot allocate there without corrupting that text.
  bool use_private = obstack_object_size(&argc_stack) != 0;
  struct obstack private_stack;
  struct obstack *arguments = &argc_stack;
  if (use_private) {
    obstack_init(&private_stack);
    arguments = &private_stack;
  }

  if (traced && (debug_level & DEBUG_TRACE_CALL))
    trace_prepre(sym->name, my_call_id);

  collect_arguments(sym, arguments);

  int argc = static_cast<int>(argv_stack.size() - argv_base);
  token_data **argv = argv_stack.data() + argv_base;
  token_data *first_record = argv[0];

  const char *close_file = current_file;
  int64_t close_line = current_line;
  current_file = open_file;
  current_line = open_line;

  if (traced)
    trace_pre(sym->name, my_call_id, argc, argv);

  struct obstack *expansion =
      push_string_init(sym->name, static_cast<uint64_t>(macro_call_id));
  call_macro(sym, argc, argv, expansion);
#ifdef QZ_FUZZING
  qz_fuzz_charge(obstack_object_size(expansion));
#endif
  const char *expanded = push_string_finish();

  if (traced)
    trace_post(sym->name, my_call_id, argc, expanded);

  current_file = close_file;
  current_line = close_line;

  pop_call_frame(&frame);
  expansion_level--;
  sym->pending_expansions--;
  if (sym->deleted)
    free_symbol(sym);

  if (use_private)
    obstack_free(&private_stack, nullptr);
  else
    obstack_free(&argc_stack, first_record);
  argv_stack.resize(argv_base);
}

void expand_input() {
  obstack_init(&argc_stack);
  argv_stack.clear();

  token_data td;
  int64_t line;
  for (;;) {
    // Text that would be copied token by token goes out in one piece; with
    // synchronisation lines every token must be seen on its own.
    const char *text;
    size_t len;
    if (!sync_output && next_text_run(&text, &len)) {
      shipout_text(nullptr, text, len, 0);
      continue;
    }
    token_type t = next_token(&td, &line);
    if (t == TOKEN_EOF)
      break;
    expand_token(nullptr, t, &td, line);
  }

  obstack_free(&argc_stack, nullptr);
}

void dump_args(struct obstack *obs, int argc, token_data **argv,
               const char *sep, bool quoted) {
  size_t seplen = strlen(sep);
  for (int i = 1; i < argc; i++) {
    if (i > 1)
      obstack_grow(obs, sep, seplen);
    if (quoted)
      obstack_grow(obs, lquote.string, lquote.length);
    obstack_add_string(obs, token_text(argv[i]));
    if (quoted)
      obstack_grow(obs, rquote.string, rquote.length);
  }
}

void expand_user_macro(struct obstack *obs, symbol *sym, int argc,
                       token_data **argv) {
  const char *text = sym->data.u.u_t.text;
  for (;;) {
    const char *dollar = strchr(text, '$');
    if (dollar == nullptr) {
      obstack_add_string(obs, text);
      return;
    }
    obstack_grow(obs, text, dollar - text);
    const char *sel = dollar + 1;
    if (*sel >= '0' && *sel <= '9') {
      long n = 0;
      bool too_big = false;
      if (no_zyx_extensions) {
        n = *sel++ - '0';
      } else {
        while (*sel >= '0' && *sel <= '9') {
          if (n > (INT32_MAX - 9) / 10)
            too_big = true;
          else
            n = n * 10 + (*sel - '0');
          sel++;
        }
      }
      if (!too_big && n < argc)
        obstack_add_string(obs, token_text(argv[n]));
      text = sel;
    } else if (*sel == '#') {
      shipout_int(obs, argc - 1);
      text = sel + 1;
    } else if (*sel == '*' || *sel == '@') {
      dump_args(obs, argc, argv, ",", *sel == '@');
      text = sel + 1;
    } else {
      obstack_1grow(obs, '$');
      text = sel;
    }
  }
}
