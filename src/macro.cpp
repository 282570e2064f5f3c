// Expansion engine: the read-expand loop, argument collection and macro
// invocation.
//
// Results are pushed back on the input stack and rescanned, so recursion
// through expansions does not deepen the C stack; only calls nested inside
// arguments do.

#include "macro.h"

#include <cassert>
#include <cstdlib>

#include "argref.h"
#include "backtrace.h"
#include "c-ctype.h"
#include "debug.h"
#include "diag.h"
#include "fuzz_charge.h"
#include "input.h"
#include "output.h"
#include "qz.h"
#include "scanner.h"
#include "stats.h"
#include "symtab.h"
#include "xalloc.h"

int64_t macro_call_id = 0;

namespace {

// Argument records and texts of calls in progress, in stack order, one
// arena per depth of calls that start inside an argument: such a call
// cannot allocate where that argument's text is being built without
// corrupting it, so it takes the arena of the next depth. Arenas are kept
// from call to call and cut back to a mark; the deepest ones are freed when
// left, so that one deep nesting does not hold its memory for the run.
struct obstack **arenas;       // on the heap, so that their records do not move
size_t arena_count;            // allocated slots, of which the first are in use
size_t arena_level;            // the depth of the innermost call's arena
struct obstack *current_arena; // and that arena
constexpr size_t kept_arena_levels = 32;

// The arena of depth LEVEL, made when the run first nests that deep.
struct obstack *open_level(size_t level) {
  if (level == arena_count) {
    arena_count = arena_count == 0 ? 8 : 2 * arena_count;
    arenas = static_cast<struct obstack **>(
        xrealloc(arenas, arena_count * sizeof *arenas));
    for (size_t i = level; i < arena_count; i++)
      arenas[i] = nullptr;
  }
  if (arenas[level] == nullptr) {
    arenas[level] =
        static_cast<struct obstack *>(xmalloc(sizeof(struct obstack)));
    obstack_init(arenas[level]);
  }
  return arenas[level];
}

void close_level(size_t level) {
  obstack_free(arenas[level], nullptr);
  free(arenas[level]);
  arenas[level] = nullptr;
}

} // namespace

namespace {

// One call whose arguments are being collected or which is being invoked.
// What the call keeps while its arguments are read is here rather than on
// the C stack, which calls nested in arguments deepen: the less each level
// puts there, the deeper they can nest.
struct arg_frame {
  arg_frame *up;     // the call this one is nested in
  arg_frame *down;   // the frame of the next depth, once made
  token_data **argv; // once collected
  int argc;
  // The arguments are those of VEC from index OFFSET + 1 (a reference read
  // back as the whole argument list), or VEC is null.
  arg_vector *vec;
  int offset;
  arg_vector *shared; // a shared copy of the arguments, made for $@
  ref_list refs;      // references the argument texts hold
  token_data name;    // argv[0]
  // The argument pointers collected, the first of them to NAME for good:
  // the call's argv but when the whole list came as a reference.
  token_data **args;
  int nargs, args_cap;
  // Where the call began and its number, always; linked for backtraces
  // only while calls are tracked.
  call_frame call;

  // The token being read into an argument, and where that argument began.
  token_data token;
  const char *arg_file;
  int64_t arg_line;
  builtin_func *arg_func; // the builtin the argument is, or null: text
  bool arg_refs;          // the argument's text holds references
  bool macro_args;        // the macro takes builtins as arguments, else text

  bool traced;
  bool own_arena;   // the call took the arena of the next depth
  void *arena_mark; // where its arguments begin in their arena
  void *flat;       // the mark of the flattened texts
};

arg_frame *args_top;
// Frames live on the heap, one per depth of nesting, made the first time
// the run nests that deep and kept: a chain through UP and DOWN.
arg_frame *outermost_frame;

[[gnu::noinline]] arg_frame *new_frame(arg_frame *up) {
  auto *f = static_cast<arg_frame *>(xcalloc(1, sizeof(arg_frame)));
  f->up = up;
  f->args_cap = 8;
  f->args = static_cast<token_data **>(xmalloc(f->args_cap * sizeof *f->args));
  f->args[0] = &f->name;
  (up != nullptr ? up->down : outermost_frame) = f;
  return f;
}

// A frame is left with no shared copy and no references, and comes back
// so; the rest is set as the call goes.
arg_frame *push_frame() {
  arg_frame *up = args_top;
  arg_frame *f = up != nullptr ? up->down : outermost_frame;
  if (f == nullptr)
    f = new_frame(up);
  f->argv = nullptr;
  args_top = f;
  return f;
}

[[gnu::noinline]] void grow_args(arg_frame *f) {
  f->args_cap *= 2;
  f->args = static_cast<token_data **>(
      xrealloc(f->args, static_cast<size_t>(f->args_cap) * sizeof *f->args));
}

void push_arg(arg_frame *f, token_data *arg) {
  if (f->nargs == f->args_cap)
    grow_args(f);
  f->args[f->nargs++] = arg;
}

[[gnu::noinline]] void release_shared(arg_frame *f) {
  argvec_release(f->shared);
  f->shared = nullptr;
}

void pop_frame(arg_frame *f) {
  if (f->shared != nullptr)
    release_shared(f);
  ref_list_release(&f->refs);
  args_top = f->up;
}

// The vector ARGV[0..ARGC) is part of, with the index of ARGV[0] in it:
// the arguments of the call being invoked, or some of them (indir).
arg_vector *vector_of(int argc, token_data **argv, int *offset) {
  arg_vector *vec = args_top != nullptr ? args_top->vec : nullptr;
  if (vec == nullptr || argv < vec->ptrs || argv + argc > vec->ptrs + vec->size)
    return nullptr;
  *offset = static_cast<int>(argv - vec->ptrs);
  return vec;
}

// The reference the arguments of F from *AT on came as, when the rest of
// the list came as one; null otherwise.
const text_ref *tail_ref(const arg_frame *f, int *at) {
  if (f->refs.empty())
    return nullptr;
  const text_ref *ref = f->refs.data[f->refs.size - 1];
  *at = f->argc - (ref->end - ref->start);
  // The other references belong to argument texts, which are records of
  // their own, never vector elements.
  if (*at < 1 || f->argv[*at] != ref->vec->ptrs[ref->start] ||
      f->argv[f->argc - 1] != ref->vec->ptrs[ref->end - 1])
    return nullptr;
  return ref;
}

[[gnu::noinline]] struct obstack *open_next_level() {
  return current_arena = open_level(++arena_level);
}

// The arena the call of F takes for its arguments: the current one, or
// when a call's argument is being built there, that of the next depth,
// which is then empty: no call is using it.
struct obstack *take_arena(arg_frame *f) {
  struct obstack *obs = current_arena;
  f->own_arena = obstack_object_size(obs) != 0;
  if (f->own_arena)
    obs = open_next_level();
  f->arena_mark = obstack_mark_empty(obs);
  return obs;
}

[[gnu::noinline]] void leave_level(void *mark) {
  if (arena_level > kept_arena_levels)
    close_level(arena_level);
  else
    obstack_free(current_arena, mark);
  current_arena = arenas[--arena_level];
}

// Frees what the call of F took in its arena, and goes back to the arena
// it found.
void give_back_arena(const arg_frame *f) {
  if (!f->own_arena)
    obstack_free(current_arena, f->arena_mark);
  else
    leave_level(f->arena_mark);
}

} // namespace

// What is known of the open parenthesis of a call when it begins.
enum open_paren { OPEN_UNKNOWN, OPEN_SEEN, OPEN_TAKEN };

static void expand_macro(symbol *sym, open_paren open);

// A word that names a macro: a call, but for a blind builtin without a
// parenthesis, which is text for OBS (or the output).
static void call_word(struct obstack *obs, const token_data *td, int64_t line,
                      symbol *sym) {
  if (sym->data.type != TOKEN_FUNC || !sym->blind_no_args)
    expand_macro(sym, OPEN_UNKNOWN);
  // A blind builtin is only called with a parenthesis, which this look
  // ahead then saves argument collection looking for. A call that the
  // nesting limit stops must leave it unread, for whoever reads standard
  // input after us.
  else if ((nesting_limit <= 0 || expansion_level < nesting_limit) &&
           take_open_in_place())
    expand_macro(sym, OPEN_TAKEN);
  else if (peek_token() == TOKEN_OPEN)
    expand_macro(sym, OPEN_SEEN);
  else
    shipout_text(obs, td->u.u_t.text, td->u.u_t.len, line);
}

// A word: a call when it names a macro, else text for OBS (or the output).
// Most words name none, and cost no more than the lookup.
static inline void expand_word(struct obstack *obs, const token_data *td,
                               int64_t line) {
  symbol *sym = find_word_symbol(td->u.u_t.text, td->u.u_t.len);
  if (sym == nullptr || sym->data.type == TOKEN_VOID)
    shipout_text(obs, td->u.u_t.text, td->u.u_t.len, line);
  else
    call_word(obs, td, line, sym);
}

// The text of a token that is not a word, added to the argument of the
// call of F being built in OBS.
static inline void add_to_argument(struct obstack *obs, const token_data *td,
                                   arg_frame *f) {
  if (!td->refs) {
    obstack_grow(obs, td->u.u_t.text, td->u.u_t.len);
    return;
  }
  size_t before = f->refs.size;
  append_with_refs(obs, td->u.u_t.text, td->u.u_t.len, &f->refs);
  f->arg_refs = f->arg_refs || f->refs.size != before;
}

// A token other than a word read at the top level.
static void expand_token(token_type t, token_data *td, int64_t line) {
  switch (t) {
  case TOKEN_EOF:
  case TOKEN_MACDEF:
    break;

  case TOKEN_STRING:
  case TOKEN_OPEN:
  case TOKEN_COMMA:
  case TOKEN_CLOSE:
  case TOKEN_SIMPLE:
    if (t == TOKEN_STRING)
      stats_add(STAT_QUOTED_BYTES,
                td->u.u_t.len + lquote.length + rquote.length);
    if (!td->refs) {
      shipout_text(nullptr, td->u.u_t.text, td->u.u_t.len, line);
    } else {
      const char *text = token_text(td);
      shipout_text(nullptr, text, token_len(td), line);
    }
    break;

  default:
    qz_error(warning_status, 0,
             "INTERNAL ERROR: bad token type in expand_token ()");
    abort();
  }
}

// How an argument ended; the delimiters keep their token types, so that
// telling which is a copy.
enum arg_end {
  ARG_REST = TOKEN_EOF,
  ARG_COMMA = TOKEN_COMMA,
  ARG_CLOSE = TOKEN_CLOSE
};

// Ends the argument of the call of F whose text is being built in OBS, and
// puts its record after the text in the same object; the record is
// returned. With LAST, a token without references read before anything
// else of the argument, the argument is that token's text alone, copied
// here: the room is made once, for all of it.
[[gnu::always_inline]] static inline token_data *
finish_argument(struct obstack *obs, const arg_frame *f,
                const token_data *last = nullptr) {
  size_t before = last != nullptr ? 0 : obstack_object_size(obs);
  size_t len = last != nullptr ? last->u.u_t.len : before;
  // The object starts aligned: so does the record after the text's NUL,
  // and the object ends where the arena's alignment puts the next one.
  constexpr size_t record_align = alignof(token_data);
  size_t at = (len + record_align) & ~(record_align - 1);
  size_t size = (at + sizeof(token_data) + obstack_alignment - 1) &
                ~(obstack_alignment - 1);
  obstack_make_room(obs, size - before);
  if (last != nullptr)
    obstack_copy_bytes(static_cast<char *>(obstack_next_free(obs)),
                       last->u.u_t.text, last->u.u_t.len);
  char *text = static_cast<char *>(obstack_finish_sized(obs, size));
  text[len] = '\0';
  auto *record = reinterpret_cast<token_data *>(text + at);
  if (last != nullptr) {
    token_set_text(record, text, len);
  } else if (f->arg_func == nullptr) {
    token_set_text(record, text, len);
    record->refs = f->arg_refs;
  } else if (f->macro_args) {
    record->type = TOKEN_FUNC;
    record->refs = false;
    record->u.func = f->arg_func;
  } else {
    token_set_text(record, const_cast<char *>(""), 0);
  }
  return record;
}

// Collects one argument of the call of F into OBS, its record in *ARGP:
// ARG_COMMA or ARG_CLOSE by what ended it, or ARG_REST when the rest of the
// list came as a reference, in *REST.
static arg_end expand_argument(struct obstack *obs, arg_frame *f,
                               token_data **argp, text_ref **rest) {
  // Each argument's text is an object of its own, begun here: a call
  // nested before it gave back what it took.
  assert(obstack_object_size(obs) == 0);
  f->arg_file = current_file;
  f->arg_line = current_line;
  f->arg_func = nullptr;
  f->arg_refs = false;

  token_data &td = f->token;
  token_type t;
  // Leading white space is dropped.
  for (;;) {
    t = next_argument_token(&td);
    if (t == TOKEN_EOF && args_on_stack()) {
      if ((*rest = take_args_ref()) != nullptr)
        return ARG_REST;
      t = next_token(&td, nullptr);
    }
    if (t != TOKEN_SIMPLE || td.u.u_t.len != 1 ||
        !c_isspace(static_cast<unsigned char>(*td.u.u_t.text)))
      break;
  }

  // The argument ends with T, a comma or a closing parenthesis.
  auto end_argument = [&](token_type end) {
    *argp = finish_argument(obs, f);
    return static_cast<arg_end>(end);
  };
  if (t == TOKEN_STRING) {
    if (token_type end = argument_end(); end != TOKEN_EOF) {
      stats_add(STAT_QUOTED_BYTES,
                td.u.u_t.len + lquote.length + rquote.length);
      if (!td.refs) {
        *argp = finish_argument(obs, f, &td);
        return static_cast<arg_end>(end);
      }
      add_to_argument(obs, &td, f);
      return end_argument(end);
    }
  }
  int paren_level = 0;
  for (;;) {
    switch (t) {
    case TOKEN_COMMA:
    case TOKEN_CLOSE:
      if (paren_level == 0)
        return end_argument(t);
      [[fallthrough]];
    case TOKEN_OPEN:
    case TOKEN_SIMPLE:
      if (t == TOKEN_OPEN)
        paren_level++;
      else if (t == TOKEN_CLOSE)
        paren_level--;
      add_to_argument(obs, &td, f);
      break;

    case TOKEN_EOF:
      qz_error_at_line(EXIT_FAILURE, 0, f->arg_file, f->arg_line,
                       "ERROR: end of file in argument list");
      break;

    case TOKEN_WORD:
      expand_word(obs, &td, f->arg_line);
      break;

    case TOKEN_STRING:
      stats_add(STAT_QUOTED_BYTES,
                td.u.u_t.len + lquote.length + rquote.length);
      add_to_argument(obs, &td, f);
      break;

    case TOKEN_MACDEF:
      if (obstack_object_size(obs) == 0)
        f->arg_func = td.u.func;
      break;

    default:
      qz_error(warning_status, 0,
               "INTERNAL ERROR: bad token type in expand_argument ()");
      abort();
    }
    // A reference that makes up the rest of the list, with nothing of this
    // argument before it, needs neither copying nor reading.
    if (args_on_stack() && paren_level == 0 && f->arg_func == nullptr &&
        obstack_object_size(obs) == 0 && (*rest = take_args_ref()) != nullptr)
      return ARG_REST;
    // Most tokens are the last of their argument. What would be copied
    // token by token comes in one piece. A quoted string is mostly the
    // whole argument: after one, what follows goes token by token up to the
    // first token of another kind.
    if (paren_level == 0) {
      token_type end = take_delimiter(1u << TOKEN_COMMA | 1u << TOKEN_CLOSE);
      if (end != TOKEN_EOF)
        return end_argument(end);
    }
    t = t != TOKEN_STRING ? next_token_or_run(&td, nullptr, true)
                          : next_token(&td, nullptr);
  }
}

// Collects the arguments of the call of F, with OPEN_SEEN when the input is
// known to go on with a parenthesis, OPEN_TAKEN when it was read. Returns
// the reference that came as the whole list when the call may use that
// vector's pointers as its own, else null.
static text_ref *collect_arguments(symbol *sym, open_paren open,
                                   struct obstack *arguments, arg_frame *f) {
  f->macro_args = sym->macro_args;
  token_set_text(&f->name, sym->name, sym->name_len);
  f->nargs = 1;

  if (open != OPEN_TAKEN && take_delimiter(1u << TOKEN_OPEN) == TOKEN_EOF) {
    if (open == OPEN_UNKNOWN && peek_token() != TOKEN_OPEN)
      return nullptr;
    next_token(&f->token, nullptr);
  }
  arg_end end;
  do {
    text_ref *rest;
    token_data *arg;
    end = expand_argument(arguments, f, &arg, &rest);
    if (end == ARG_REST) {
      // The last reference the frame holds (tail_ref finds it there).
      f->refs.push_back(rest);
      if (f->nargs == 1 && rest->refs == 1 && rest->vec->refs == 1)
        return rest;
      for (int i = rest->start; i < rest->end; i++)
        push_arg(f, rest->vec->ptrs[i]);
      return nullptr;
    }
    push_arg(f, arg);
  } while (end == ARG_COMMA);
  return nullptr;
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

// Invokes SYM with the arguments the call of F collected (WHOLE: the
// reference they all came as, when the call may use its vector), and ends
// the call but for its frame.
static inline void invoke_macro(symbol *sym, arg_frame &f, text_ref *whole,
                                [[maybe_unused]] bool in_argument) {
  int argc;
  token_data **argv;
  token_data *saved = nullptr;
  if (whole != nullptr) {
    // The vector is this call's alone: the slot before its first argument
    // holds the name while the call runs.
    f.vec = whole->vec;
    f.offset = whole->start - 1;
    argc = whole->end - whole->start + 1;
    argv = whole->vec->ptrs + f.offset;
    saved = argv[0];
    argv[0] = &f.name;
  } else {
    f.vec = nullptr;
    argc = f.nargs;
    argv = f.args;
  }
  f.argv = argv;
  f.argc = argc;

  const char *close_file = current_file;
  int64_t close_line = current_line;
  current_file = f.call.file;
  current_line = f.call.line;

  bool traced = f.traced;
  auto id = static_cast<int64_t>(f.call.id);
  if (traced)
    trace_pre(sym->name, id, argc, argv);

  const char *expanded = nullptr;
  stats_call(sym->data, in_argument, argc, argv);
  token_data_type type = sym->data.type;
  if (type == TOKEN_FUNC && sym->no_text) {
    // Nothing to push, so no input block to allocate and drop.
    sym->data.u.func(nullptr, argc, argv);
    stats_expansion(0);
    count_expansion(&f.call, 0);
  } else {
    struct obstack *expansion =
        push_string_init(&f.call.origin, static_cast<uint64_t>(macro_call_id));
    if (type == TOKEN_FUNC)
      sym->data.u.func(expansion, argc, argv);
    else
      call_macro(sym, argc, argv, expansion);
    stats_expansion(obstack_object_size(expansion));
    count_expansion(&f.call, obstack_object_size(expansion));
#ifdef QZ_FUZZING
    qz_fuzz_charge(obstack_object_size(expansion));
#endif
    expanded = push_string_finish(traced);
  }

  if (traced)
    trace_post(sym->name, id, argc, expanded);

  current_file = close_file;
  current_line = close_line;

  pop_call_frame(&f.call);
  expansion_level--;
  sym->pending_expansions--;
  if (sym->deleted)
    free_symbol(sym);

  if (saved != nullptr)
    argv[0] = saved;
}

static void expand_macro(symbol *sym, open_paren open) {
  bool in_argument = args_top != nullptr && args_top->argv == nullptr;
  arg_frame &f = *push_frame();
  f.call.file = current_file;
  f.call.line = current_line;
  f.call.id = static_cast<uint64_t>(++macro_call_id);
  push_call_frame(&f.call, sym);

  sym->pending_expansions++;
  expansion_level++;
  if (nesting_limit > 0 && expansion_level > nesting_limit)
    qz_error(EXIT_FAILURE, 0,
             "recursion limit of %d exceeded, use -L<N> to change it",
             nesting_limit);

  f.traced = ((debug_level & DEBUG_TRACE_ALL) != 0) | sym->traced;
  struct obstack *arguments = take_arena(&f);
  f.flat = flat_mark();

  if (f.traced && (debug_level & DEBUG_TRACE_CALL))
    trace_prepre(sym->name, static_cast<int64_t>(f.call.id));

  text_ref *whole = collect_arguments(sym, open, arguments, &f);
  invoke_macro(sym, f, whole, in_argument);

  give_back_arena(&f);
  flat_release(f.flat);
  pop_frame(&f);
}

void expand_input() {
  arena_level = 0;
  current_arena = open_level(0);

  token_data td;
  int64_t line;
  for (;;) {
    // Text that would be copied token by token goes out in one piece; with
    // synchronisation lines every token must be seen on its own.
    token_type t = sync_output ? next_token(&td, &line)
                               : next_token_or_run(&td, &line, false);
    if (t == TOKEN_EOF)
      break;
    if (t == TOKEN_WORD)
      expand_word(nullptr, &td, line);
    else
      expand_token(t, &td, line);
  }

  for (size_t i = 0; i < arena_count; i++)
    if (arenas[i] != nullptr)
      close_level(i);
}

// Appends ARGV[1..ARGC) in the current quotes, separated by commas, as a
// reference when that reads back the same: to the vector they belong to, or
// with SHARE to a shared copy made now.
static bool dump_args_ref(struct obstack *obs, int argc, token_data **argv,
                          bool share) {
  // With equal quotes every quote closes a string: an argument read inside
  // one no longer reads back as itself, so such lists go as text.
  if (argc < 2 || lquote.length != 1 || rquote.length != 1 ||
      lquote.string[0] == rquote.string[0])
    return false;
  int offset = 0;
  arg_vector *vec = vector_of(argc, argv, &offset);
  if (vec == nullptr) {
    if (!share)
      return false;
    if (args_top != nullptr && args_top->argv == argv) {
      // Made once per call, however many $@ its body holds.
      if (args_top->shared == nullptr) {
        int tail_at = 0;
        const text_ref *tail = tail_ref(args_top, &tail_at);
        args_top->shared = argvec_new(argc, argv, tail, tail_at);
        if (args_top->shared == nullptr)
          return false;
        args_top->shared->refs = 1;
      }
      vec = args_top->shared;
    } else if ((vec = argvec_new(argc, argv)) == nullptr) {
      return false;
    }
  }
  text_ref *ref = text_ref_new(vec, offset + 1, offset + argc, lquote.string[0],
                               rquote.string[0]);
  append_ref_mark(obs, ref, &expansion_refs);
  return true;
}

void dump_args(struct obstack *obs, int argc, token_data **argv,
               const char *sep, bool quoted) {
  if (quoted && strcmp(sep, ",") == 0 && dump_args_ref(obs, argc, argv, false))
    return;
  size_t seplen = strlen(sep);
  for (int i = 1; i < argc; i++) {
    if (i > 1)
      obstack_grow(obs, sep, seplen);
    if (quoted)
      obstack_grow(obs, lquote.string, lquote.length);
    obstack_grow(obs, token_text(argv[i]), token_len(argv[i]));
    if (quoted)
      obstack_grow(obs, rquote.string, rquote.length);
  }
}

namespace {

bool is_selector(char c) {
  return (c >= '0' && c <= '9') || c == '#' || c == '@' || c == '*';
}

// Where the index of a body's references starts: after its NUL, aligned.
size_t index_offset(size_t len) {
  return (len + 1 + alignof(uint32_t) - 1) & ~(alignof(uint32_t) - 1);
}

// Appends what the reference after a `$` at SEL stands for; returns where
// the body goes on.
const char *expand_reference(struct obstack *obs, const char *sel, int argc,
                             token_data **argv) {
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
      append_arg(obs, argv[n]);
    return sel;
  }
  switch (*sel) {
  case '#':
    shipout_int(obs, argc - 1);
    break;
  case '@':
    if (!dump_args_ref(obs, argc, argv, true))
      dump_args(obs, argc, argv, ",", true);
    break;
  case '*':
    dump_args(obs, argc, argv, ",", false);
    break;
  default:
    // No reference: the `$` is text.
    obstack_1grow(obs, '$');
    return sel;
  }
  return sel + 1;
}

} // namespace

// A body's index follows its NUL, aligned: the number of arguments its
// calls need (the highest single-digit reference, plus one), then an entry
// per reference and one for the end, which holds the body's length. An
// entry is the offset of a reference's `$`, and in the top bits one more
// than its argument number when that is a single digit (the most common
// reference), else 0.
constexpr int index_arg_shift = 28;
constexpr uint32_t index_offset_mask = (1u << index_arg_shift) - 1;

// How far past a piece of an indexed body its text may be read, and how
// much room past it its copy may write over.
constexpr size_t body_slack = 32;

// Looks for the references of the body of SYM, once: when there are any,
// their index goes after the body's NUL, so that calls need not search.
static void index_body(symbol *sym) {
  sym->body_scanned = true;
  char *body = sym->data.u.u_t.text;
  size_t len = sym->data.u.u_t.len;
  const char *end = body + len;
  uint32_t refs = 0;
  for (const char *p = body;
       (p = static_cast<const char *>(memchr(p, '$', end - p))) != nullptr;)
    if (is_selector(*++p))
      refs++;
  // One too long for the offsets of the index is searched at each call.
  if (refs == 0 || len > index_offset_mask)
    return;
  size_t at = index_offset(len);
  size_t head = at;
  body = static_cast<char *>(
      xrealloc(body, at + (refs + 2) * sizeof(uint32_t) + body_slack));
  sym->data.u.u_t.text = body;
  sym->body_indexed = true;
  uint32_t needed = 0;
  for (const char *p = body; refs > 0; p++) {
    p = static_cast<const char *>(memchr(p, '$', len - (p - body)));
    if (!is_selector(p[1]))
      continue;
    auto entry = static_cast<uint32_t>(p - body);
    if (p[1] >= '0' && p[1] <= '9' &&
        (no_zyx_extensions || p[2] < '0' || p[2] > '9')) {
      uint32_t arg = static_cast<uint32_t>(p[1] - '0') + 1;
      entry |= arg << index_arg_shift;
      if (arg > needed)
        needed = arg;
    }
    at += sizeof entry;
    memcpy(body + at, &entry, sizeof entry);
    refs--;
  }
  auto last = static_cast<uint32_t>(len);
  memcpy(body + at + sizeof last, &last, sizeof last);
  memcpy(body + head, &needed, sizeof needed);
}

namespace {

// The end of the expansion being built, kept in locals while a body is
// copied: the arena's record is read and written once per call rather than
// at every piece, and a piece checks its room against a register.
struct expansion_cursor {
  struct obstack *obs;
  char *out;
  char *limit;

  explicit expansion_cursor(struct obstack *h)
      : obs(h), out(static_cast<char *>(obstack_next_free(h))),
        limit(out + obstack_room(h)) {}
  // Hands the end back to the arena, for code that appends through it.
  void sync() const {
    obstack_blank_fast(obs, out - static_cast<char *>(obstack_next_free(obs)));
  }
  void reload() {
    out = static_cast<char *>(obstack_next_free(obs));
    limit = out + obstack_room(obs);
  }
  void reserve(size_t n) {
    if (static_cast<size_t>(limit - out) < n) [[unlikely]] {
      sync();
      obstack_newchunk(obs, n);
      reload();
    }
  }
  void put(const char *text, size_t n) {
    obstack_copy_bytes(out, text, n);
    out += n;
  }
  // A short text goes as one block of body_slack bytes: TEXT may be read,
  // and the expansion written (which the room must allow), that far.
  void put_padded(const char *text, size_t n) {
    if (n <= body_slack)
      memcpy(out, text, body_slack);
    else
      memcpy(out, text, n);
    out += n;
  }
};

const token_data no_arg = {TOKEN_TEXT, false, {{const_cast<char *>(""), 0}}};

// The body of an indexed definition, BODY of LEN bytes, with its
// references replaced. With ALL_ARGS the call has every argument that a
// single-digit reference names.
template <bool all_args>
void expand_indexed(struct obstack *obs, const char *body, size_t len, int argc,
                    token_data **argv) {
  const char *entries = body + index_offset(len) + sizeof(uint32_t);
  const char *text = body;
  expansion_cursor c(obs);
  for (;; entries += sizeof(uint32_t)) {
    uint32_t entry;
    memcpy(&entry, entries, sizeof entry);
    const char *dollar = body + (entry & index_offset_mask);
    auto piece = static_cast<size_t>(dollar - text);
    uint32_t arg = entry >> index_arg_shift;
    if (arg == 0) {
      c.reserve(piece + body_slack);
      c.put_padded(text, piece);
      // The last entry stands at the body's NUL.
      if (*dollar != '$')
        break;
      c.sync();
      text = expand_reference(obs, dollar + 1, argc, argv);
      c.reload();
      continue;
    }
    const token_data *td = all_args || static_cast<int>(arg) <= argc
                               ? argv[arg - 1]
                               : &no_arg; // a missing argument is empty
    size_t n = td->u.u_t.len;
    c.reserve(piece + n + body_slack);
    c.put_padded(text, piece);
    // An argument collected by a call has its record after its NUL and
    // padding, in the same object. A block read from a text stays in its
    // text and record when the record starts at least 8 bytes past the
    // text's start and at most 8 past its end (so nothing else lies between).
    static_assert(body_slack <= alignof(token_data) + sizeof(token_data));
    auto gap = reinterpret_cast<uintptr_t>(td) -
               reinterpret_cast<uintptr_t>(td->u.u_t.text);
    if (gap - alignof(token_data) <= n)
      c.put_padded(td->u.u_t.text, n);
    else
      c.put(td->u.u_t.text, n);
    if (td->refs)
      acquire_ref_marks(td->u.u_t.text, n, &expansion_refs);
    text = dollar + 2;
  }
  c.sync();
}

} // namespace

void expand_user_macro(struct obstack *obs, symbol *sym, int argc,
                       token_data **argv) {
  if (!sym->body_scanned)
    index_body(sym);
  const char *text = sym->data.u.u_t.text;
  size_t len = sym->data.u.u_t.len;
  if (sym->body_indexed) {
    uint32_t needed;
    memcpy(&needed, text + index_offset(len), sizeof needed);
    if (static_cast<uint32_t>(argc) >= needed)
      expand_indexed<true>(obs, text, len, argc, argv);
    else
      expand_indexed<false>(obs, text, len, argc, argv);
    return;
  }
  // A body short enough for an index that has none holds no reference.
  if (len <= index_offset_mask) {
    obstack_grow(obs, text, len);
    return;
  }
  const char *end = text + len;
  for (;;) {
    const char *dollar =
        static_cast<const char *>(memchr(text, '$', end - text));
    if (dollar == nullptr) {
      obstack_grow(obs, text, end - text);
      return;
    }
    obstack_grow(obs, text, dollar - text);
    text = expand_reference(obs, dollar + 1, argc, argv);
  }
}
