// Builtin table, predefined macros, macro definition and the small helpers
// shared by all builtin functions.

#include "builtin.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <regex.h>

#include "c-ctype.h"
#include "diag.h"
#include "pattern.h"
#include "qz.h"
#include "symtab.h"
#include "xalloc.h"

// ORDER: the rows keep a fixed order, nearly but not quite by name
// (debugmode precedes debugfile, qzexit and qzwrap follow len); the
// placeholder row lies behind the end row so that walks of the table never
// reach it.
static constexpr builtin builtin_tab[] = {
    // name            zyx    groks  blind  func
    {"__file__", true, false, false, qz___file__},
    {"__line__", true, false, false, qz___line__},
    {"__program__", true, false, false, qz___program__},
    {"builtin", true, true, true, qz_builtin},
    {"changecom", false, false, false, qz_changecom},
    {"changequote", false, false, false, qz_changequote},
    {"debugmode", true, false, false, qz_debugmode},
    {"debugfile", true, false, false, qz_debugfile},
    {"decr", false, false, true, qz_decr},
    {"define", false, true, true, qz_define},
    {"defn", false, false, true, qz_defn},
    {"divert", false, false, false, qz_divert},
    {"divnum", false, false, false, qz_divnum},
    {"dnl", false, false, false, qz_dnl},
    {"dumpdef", false, false, false, qz_dumpdef},
    {"errprint", false, false, true, qz_errprint},
    {"esyscmd", true, false, true, qz_esyscmd},
    {"eval", false, false, true, qz_eval},
    {"format", true, false, true, qz_format},
    {"ifdef", false, false, true, qz_ifdef},
    {"ifelse", false, false, true, qz_ifelse},
    {"include", false, false, true, qz_include},
    {"incr", false, false, true, qz_incr},
    {"index", false, false, true, qz_index},
    {"indir", true, true, true, qz_indir},
    {"len", false, false, true, qz_len},
    {"qzexit", false, false, false, qz_qzexit},
    {"qzwrap", false, false, true, qz_qzwrap},
    {"maketemp", false, false, true, qz_maketemp},
    {"mkstemp", false, false, true, qz_mkstemp},
    {"patsubst", true, false, true, qz_patsubst},
    {"popdef", false, false, true, qz_popdef},
    {"pushdef", false, true, true, qz_pushdef},
    {"regexp", true, false, true, qz_regexp},
    {"shift", false, false, true, qz_shift},
    {"sinclude", false, false, true, qz_sinclude},
    {"substr", false, false, true, qz_substr},
    {"syscmd", false, false, true, qz_syscmd},
    {"sysval", false, false, false, qz_sysval},
    {"traceoff", false, false, false, qz_traceoff},
    {"traceon", false, false, false, qz_traceon},
    {"translit", false, false, true, qz_translit},
    {"undefine", false, false, true, qz_undefine},
    {"undivert", false, false, false, qz_undivert},
    {nullptr, false, false, false, nullptr},
    {"placeholder", true, false, false, qz_placeholder},
};

// The two rows taken off are the end row and the placeholder row, so index builtin_count is the
// end row and builtin_count + 1 the placeholder. Any row added behind the end row would break both
// constants.
static constexpr size_t builtin_count =
    sizeof builtin_tab / sizeof builtin_tab[0] - 2;
static constexpr const builtin *placeholder_row =
    &builtin_tab[builtin_count + 1];

// A null name means the macro does not exist in that mode, while a null func ends the table. An
// empty definition therefore has to be written as "", never as null.
static constexpr predefined predefined_tab[] = {
    {"unix", "__unix__", ""},
    {nullptr, "__zyx__", ""},
    {nullptr, nullptr, nullptr},
};

// True only while macro_sequence_buf holds a successfully compiled pattern. The registers are kept
// between searches, so their arrays are reused from one definition to the next.
static bool macro_sequence_inuse;
static struct re_pattern_buffer macro_sequence_buf;
static struct re_registers macro_sequence_regs;

const builtin *builtin_table(size_t *count) {
  *count = builtin_count;
  return builtin_tab;
}

// Null when FUNC is in no row, unlike find_builtin_by_name, which falls back to the placeholder.
// The placeholder needs its own test because the loop stops before the end row.
const builtin *find_builtin_by_addr(builtin_func *func) {
  for (size_t i = 0; i < builtin_count; i++)
    if (builtin_tab[i].func == func)
      return &builtin_tab[i];
  if (func == qz_placeholder)
    return placeholder_row;
  return nullptr;
}

const char *builtin_name_of(builtin_func *func) {
  const builtin *bp = find_builtin_by_addr(func);
  return bp != nullptr ? bp->name : nullptr;
}

// Never returns null: an unknown name yields the placeholder row, and so does the name
// "placeholder" itself, which the loop does not reach. Callers tell a miss by comparing the
// function. The bound also keeps strcmp away from the null name of the end row.
const builtin *find_builtin_by_name(const char *name) {
  for (size_t i = 0; i < builtin_count; i++)
    if (strcmp(builtin_tab[i].name, name) == 0)
      return &builtin_tab[i];
  return placeholder_row;
}

// Definitions remember their place only while calls are tracked. A macro
// redefined where it was defined last (a counter in a loop) keeps its
// record without looking it up.
static void set_origin(symbol *sym, def_site site) {
  if (!track_calls)
    return;
  if (sym->origin_id != 0 &&
      same_site(origin_table[sym->origin_id]->site, site))
    return;
  sym->origin_id = intern_origin(sym->name, sym->name_len, site)->id;
}

// The builtins that never write to their expansion: most calls in a macro
// library are definitions, and they then push and drop no block.
static bool expands_to_nothing(builtin_func *func) {
  static builtin_func *const silent[] = {qz_define,      qz_pushdef,  qz_popdef,
                                         qz_undefine,    qz_dnl,      qz_divert,
                                         qz_changequote, qz_changecom};
  for (builtin_func *f : silent)
    if (f == func)
      return true;
  return false;
}

void define_builtin(const char *name, const builtin *bp, symbol_lookup mode) {
  symbol *sym = lookup_symbol(name, mode);
  // Backtraces show no place for a builtin, under whatever name.
  set_origin(sym, {nullptr, 0});
  if (sym->data.type == TOKEN_TEXT)
    free(sym->data.u.u_t.text);
  sym->data.type = TOKEN_FUNC;
  sym->data.u.func = bp->func;
  sym->body_scanned = false;
  sym->body_indexed = false;
  sym->macro_args = bp->groks_macro_args;
  sym->blind_no_args = bp->blind_if_no_args;
  sym->no_text = expands_to_nothing(bp->func);
}

void define_user_macro(const char *name, const char *text, symbol_lookup mode,
                       def_site site) {
  const char *body = text != nullptr ? text : "";
  define_user_macro_n(name, strlen(name), body, strlen(body), mode, site,
                      text != nullptr);
}

void define_user_macro_n(const char *name, size_t name_len, const char *body,
                         size_t body_len, symbol_lookup mode, def_site site,
                         bool check_sequence) {
  symbol *sym = lookup_symbol_n(name, name_len, mode);
  set_origin(sym, site);
  // A counter or a loop variable defined over and over mostly fits where
  // its last body was; a much longer old body is not kept for a short one.
  bool had_text = sym->data.type == TOKEN_TEXT;
  size_t old_len = had_text ? sym->data.u.u_t.len : 0;
  bool fits = had_text && body_len <= old_len && old_len <= 2 * body_len + 64;
  char *copy =
      fits ? sym->data.u.u_t.text : static_cast<char *>(xmalloc(body_len + 1));
  memmove(copy, body, body_len + 1);
  if (had_text && !fits)
    free(sym->data.u.u_t.text);
  token_set_text(&sym->data, copy, body_len);
  sym->body_scanned = false;
  sym->body_indexed = false;
  sym->macro_args = false;
  sym->blind_no_args = false;

  if (macro_sequence_inuse && check_sequence) {
    regoff_t len = regex_length(copy, "--warn-macro-sequence");
    regoff_t offset = 0;
    regoff_t pos = -1;
    while (offset <= len &&
           (pos = re_search(&macro_sequence_buf, copy, len, offset,
                            len - offset, &macro_sequence_regs)) >= 0) {
      regoff_t end = macro_sequence_regs.end[0];
      if (end == pos) {
        offset = pos + 1;
        continue;
      }
      qz_error(warning_status, 0,
               "Warning: definition of `%s' contains sequence `%.*s'", name,
               static_cast<int>(end - pos), copy + pos);
      offset = end;
    }
    if (offset <= len && pos == -2)
      qz_error(warning_status, 0,
               "error checking --warn-macro-sequence for macro `%s'", name);
  }
}

void builtin_init() {
  constexpr def_site no_site = {nullptr, 0};
  for (size_t i = 0; i < builtin_count; i++) {
    const builtin *bp = &builtin_tab[i];
    if (no_zyx_extensions && bp->zyx_extension)
      continue;
    if (prefix_all_builtins) {
      size_t len = strlen(bp->name);
      char *name = static_cast<char *>(xmalloc(len + 4));
      memcpy(name, "qz_", 3);
      memcpy(name + 3, bp->name, len + 1);
      define_builtin(name, bp, SYMBOL_INSERT);
      free(name);
    } else {
      define_builtin(bp->name, bp, SYMBOL_INSERT);
    }
  }
  for (const predefined *pp = predefined_tab; pp->func != nullptr; pp++) {
    const char *name = no_zyx_extensions ? pp->unix_name : pp->zyx_name;
    if (name != nullptr)
      define_user_macro(name, pp->func, SYMBOL_INSERT, no_site);
  }
}

void set_macro_sequence(const char *regexp) {
  if (regexp != nullptr && *regexp == '\0') {
    macro_sequence_inuse = false;
    return;
  }
  if (regexp == nullptr)
    regexp = default_macro_sequence;
  const char *msg =
      compile_pattern(regexp, strlen(regexp), &macro_sequence_buf);
  // A bad pattern ends the run here, so the flag below is set only for a usable one.
  if (msg != nullptr)
    qz_error(EXIT_FAILURE, 0,
             "--warn-macro-sequence: bad regular expression `%s': %s", regexp,
             msg);
  // On the first call the register count is zero, which tells re_search to allocate the start and
  // end arrays itself and to enlarge them when needed. They are ours to free, in
  // free_macro_sequence.
  re_set_registers(&macro_sequence_buf, &macro_sequence_regs,
                   macro_sequence_regs.num_regs, macro_sequence_regs.start,
                   macro_sequence_regs.end);
  macro_sequence_inuse = true;
}

void free_macro_sequence() {
  if (!macro_sequence_inuse)
    return;
  // regfree releases what the pattern buffer owns but not the register arrays, hence the separate
  // frees.
  regfree(&macro_sequence_buf);
  free(macro_sequence_regs.start);
  free(macro_sequence_regs.end);
  macro_sequence_regs.start = nullptr;
  macro_sequence_regs.end = nullptr;
  macro_sequence_inuse = false;
}

// Expects that bad_argc has already found ARGC out of bounds: when it is not too small, it must be
// too large, so MAX is not passed. Suppressing warnings silences the message but does not change
// the result: too few arguments still return true, excess ones false.
bool bad_argc_report(token_data *name, int argc, int min) {
  if (min > 0 && argc < min) {
    if (!suppress_warnings)
      qz_error(warning_status, 0, "Warning: too few arguments to builtin `%s'",
               token_text(name));
    return true;
  }
  if (!suppress_warnings)
    qz_error(warning_status, 0,
             "Warning: excess arguments to builtin `%s' ignored",
             token_text(name));
  return false;
}

int regex_length(const char *text, const char *what) {
  size_t len = strlen(text);
  // The check has to precede the cast, which would otherwise turn a huge length into a wrong or
  // negative one.
  if (len > INT_MAX)
    qz_error(EXIT_FAILURE, 0,
             "ERROR: text of %zu bytes too long for regular expressions in "
             "`%s'",
             len, what);
  return static_cast<int>(len);
}

// numeric_arg for what is not a plain number: warnings, and what strtol
// makes of the text. Out of line, so that the plain case saves no
// registers.
[[gnu::noinline]] static bool
numeric_arg_checked(token_data *macro, const char *arg, int *valuep) {
  // Empty text counts as a valid 0: it draws a warning, yet the result is true.
  if (*arg == '\0') {
    *valuep = 0;
    qz_error(warning_status, 0, "empty string treated as 0 in builtin `%s'",
             token_text(macro));
    return true;
  }
  // strtol sets errno on overflow but never clears it, so an older ERANGE would otherwise be taken
  // for this number's.
  errno = 0;
  char *endp;
  long value = strtol(arg, &endp, 10);
  *valuep = static_cast<int>(value);
  // *valuep is already set when this fails: "12x" stores 12 and returns false. A lone "-" also
  // ends here, with 0 stored.
  if (*endp != '\0') {
    qz_error(warning_status, 0, "non-numeric argument to builtin `%s'",
             token_text(macro));
    return false;
  }
  if (c_isspace(static_cast<unsigned char>(*arg)))
    qz_error(warning_status, 0, "leading whitespace ignored in builtin `%s'",
             token_text(macro));
  else if (errno == ERANGE)
    qz_error(warning_status, 0, "numeric overflow detected in builtin `%s'",
             token_text(macro));
  return true;
}

// Returns false only for text that is not wholly a number; *valuep is set in either case.
bool numeric_arg(token_data *macro, const char *arg, int *valuep) {
  // Nearly every argument is a plain number: an optional sign and at most 18
  // digits, which cannot overflow a 64-bit long and draw no warning. Only the
  // low 32 bits are kept, so they are computed modulo 2^32 directly.
  const char *p = arg;
  bool negative = *p == '-';
  p += negative || *p == '+';
  const char *digits = p;
  // Unsigned, because wrapping is then well defined: "4294967297" gives 1, the same low 32 bits a
  // cast from long would keep.
  uint32_t magnitude = 0;
  while (*p >= '0' && *p <= '9')
    magnitude = magnitude * 10 + static_cast<uint32_t>(*p++ - '0');
  // Requiring a digit sends "" and "-" to the slow path. Leading zeros count towards the 18, so a
  // longer zero-padded number goes there too and still converts without a warning.
  if (*p == '\0' && p != digits && p - digits <= 18) {
    *valuep = static_cast<int>(negative ? 0u - magnitude : magnitude);
    return true;
  }
  return numeric_arg_checked(macro, arg, valuep);
}
