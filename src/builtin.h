// Builtin table, macro definition and the helpers every builtin uses
// (builtin.cpp); the builtin functions themselves live in builtin_*.cpp.
#pragma once

#include "diag.h"
#include "origin.h"
#include "qz.h"
#include "symtab.h"

struct builtin {
  const char *name;
  bool zyx_extension;
  bool groks_macro_args;
  bool blind_if_no_args;
  builtin_func *func;
};

struct predefined {
  const char *unix_name;
  const char *zyx_name;
  const char *func; // the definition text
};

void builtin_init();
const builtin *find_builtin_by_addr(builtin_func *func);
const builtin *find_builtin_by_name(const char *name);
// The name of the builtin FUNC, or null when it is none.
const char *builtin_name_of(builtin_func *func);
// The builtin table itself: *COUNT builtin rows, then the end row, then the
// placeholder row.
const builtin *builtin_table(size_t *count);
void define_builtin(const char *name, const builtin *bp, symbol_lookup mode);
// SITE is where the definition is made, which backtraces show: by default
// the current location.
void define_user_macro(const char *name, const char *text, symbol_lookup mode,
                       def_site site = {current_file, current_line});
// The same for the NAME_LEN bytes at NAME and the BODY_LEN bytes at BODY,
// neither holding a NUL, BODY followed by one; with CHECK_SEQUENCE the body
// is checked as --warn-macro-sequence asks.
void define_user_macro_n(const char *name, size_t name_len, const char *body,
                         size_t body_len, symbol_lookup mode,
                         def_site site = {current_file, current_line},
                         bool check_sequence = true);
// The pattern --warn-macro-sequence checks definitions against when it is
// given no value.
inline constexpr char default_macro_sequence[] =
    "\\$\\({[^}]*}\\|[0-9][0-9]+\\)";
// Warn about definitions matching REGEXP: null for the default pattern,
// empty for no check.
void set_macro_sequence(const char *regexp);
void free_macro_sequence();

// The warning of bad_argc once it found ARGC outside the bounds.
bool bad_argc_report(token_data *name, int argc, int min);
// Checks ARGC against MIN and MAX (a bound of 0 or less is not checked):
// true when too few arguments make the builtin do nothing.
inline bool bad_argc(token_data *name, int argc, int min, int max) {
  if ((min > 0 && argc < min) || (max > 0 && argc > max))
    return bad_argc_report(name, argc, min);
  return false;
}
bool numeric_arg(token_data *macro, const char *arg, int *valuep);
// The length of TEXT for the regular-expression facility, whose offsets are
// int; a longer text ends the run, naming WHAT.
int regex_length(const char *text, const char *what);

extern int sysval; // status of the last syscmd or esyscmd
// The shell run by syscmd and esyscmd; the build setting QZ_SHELL unless a
// test points it elsewhere.
extern const char *qz_shell_path;

// Definition builtins (builtin_def.cpp).
builtin_func qz_define, qz_pushdef, qz_undefine, qz_popdef, qz_defn, qz_builtin,
    qz_indir, qz_ifdef, qz_ifelse, qz_shift, qz_dumpdef, qz_placeholder;
// File and system builtins (builtin_file.cpp).
builtin_func qz_include, qz_sinclude, qz_syscmd, qz_esyscmd, qz_sysval,
    qz_maketemp, qz_mkstemp;
// Text builtins (builtin_text.cpp).
builtin_func qz_len, qz_index, qz_substr, qz_translit, qz_regexp, qz_patsubst;
// Control builtins (builtin_control.cpp).
builtin_func qz_dnl, qz_changequote, qz_changecom, qz_divert, qz_divnum,
    qz_undivert, qz_errprint, qz___file__, qz___line__, qz___program__,
    qz_qzexit, qz_qzwrap, qz_traceon, qz_traceoff, qz_debugmode, qz_debugfile;
// Arithmetic and formatting builtins (builtin_arith.cpp).
builtin_func qz_eval, qz_incr, qz_decr, qz_format;
