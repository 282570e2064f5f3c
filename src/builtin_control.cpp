// Control builtins: input and output steering (dnl, quotes, comments,
// diversions), messages, the end of the run, wrap-up text and tracing.

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "builtin.h"
#include "debug.h"
#include "depfile.h"
#include "diag.h"
#include "input.h"
#include "macro.h"
#include "output.h"
#include "path.h"
#include "profile.h"
#include "program.h"
#include "qz.h"
#include "scanner.h"
#include "symtab.h"

namespace {

const char *name_of(token_data **argv) {
  return token_text(argv[0]);
}

void set_trace(symbol *sym, void *) {
  sym->traced = true;
}

// An untraced entry without a definition has no reason to stay. Only that
// entry goes: a placeholder can sit under definitions pushed after it.
void clear_trace(symbol *sym, void *) {
  sym->traced = false;
  if (sym->data.type == TOKEN_VOID)
    remove_symbol_entry(sym);
}

// The quotes are the ones in force at the time of the call, so the text comes back from rescanning
// as it is, even when a file name contains the name of a macro.
void append_quoted(struct obstack *obs, const char *text) {
  obstack_grow(obs, lquote.string, lquote.length);
  obstack_add_string(obs, text);
  obstack_grow(obs, rquote.string, rquote.length);
}

} // namespace

void qz_dnl(struct obstack *, int argc, token_data **argv) {
  // argc counts the builtin's own name, so a minimum of 1 is met by a bare call. Excess arguments
  // draw a warning but bad_argc still returns false, and the line is skipped all the same.
  if (bad_argc(argv[0], argc, 1, 1))
    return;
  skip_line();
}

void qz_changequote(struct obstack *, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 1, 3))
    return;
  // A missing argument is passed as null and a present but empty one as an empty string, which
  // keeps a bare call distinct from one with empty parentheses.
  set_quotes(argc >= 2 ? token_text(argv[1]) : nullptr,
             argc >= 3 ? token_text(argv[2]) : nullptr);
}

void qz_changecom(struct obstack *, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 1, 3))
    return;
  set_comment(argc >= 2 ? token_text(argv[1]) : nullptr,
              argc >= 3 ? token_text(argv[2]) : nullptr);
}

void qz_divert(struct obstack *, int argc, token_data **argv) {
  int divnum = 0;
  if (bad_argc(argv[0], argc, 1, 2))
    return;
  // Text that is no number returns here and leaves the current diversion alone. Without an
  // argument the initial 0 is used; an empty argument also gives 0, but with a warning.
  if (argc >= 2 && !numeric_arg(argv[0], arg_text(argc, argv, 1), &divnum))
    return;
  make_diversion(divnum);
}

void qz_divnum(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 1, 1))
    return;
  shipout_int(obs, current_diversion);
}

void qz_undivert(struct obstack *, int argc, token_data **argv) {
  if (argc == 1) {
    undivert_all();
    return;
  }
  for (int i = 1; i < argc; i++) {
    const char *arg = arg_text(argc, argv, i);
    char *endp;
    long number = strtol(arg, &endp, 10);
    // An empty argument passes this test: strtol stops at once on the NUL and yields 0, so
    // diversion 0 is asked for. Both "3x" and " 3" fail it and count as file names when the
    // extensions are on, although strtol would skip the blank in the second.
    if (*endp == '\0' && !isspace(static_cast<unsigned char>(*arg))) {
      insert_diversion(static_cast<int>(number));
    } else if (no_zyx_extensions) {
      qz_error(warning_status, 0, "non-numeric argument to builtin `%s'",
               name_of(argv));
    } else {
      FILE *fp = qz_path_search(arg, nullptr);
      if (fp != nullptr) {
        insert_file(fp);
        if (fclose(fp) == EOF)
          qz_error(warning_status, errno, "error undiverting `%s'", arg);
      } else {
        qz_error(warning_status, errno, "cannot undivert `%s'", arg);
      }
    }
  }
}

void qz_errprint(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, -1))
    return;
  dump_args(obs, argc, argv, " ", false);
  // The expansion arena serves as scratch space here. Finishing the object detaches the joined
  // arguments from the expansion, which therefore stays empty.
  obstack_1grow(obs, '\0');
  const char *text = static_cast<const char *>(obstack_finish(obs));
  // Pending output goes out first, so that it appears before the message when both streams share a
  // terminal.
  debug_flush_files();
  fprintf(stderr, "%s", text);
  fflush(stderr);
}

void qz___file__(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 1, 1))
    return;
  append_quoted(obs, current_file);
}

void qz___line__(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 1, 1))
    return;
  shipout_int(obs, current_line);
}

void qz___program__(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 1, 1))
    return;
  append_quoted(obs, program_name);
}

void qz_qzexit(struct obstack *, int argc, token_data **argv) {
  int exit_code = 0;
  // The result is ignored on purpose: surplus arguments are worth a warning but must not keep the
  // run from ending.
  bad_argc(argv[0], argc, 1, 2);
  // numeric_arg stores a value even when it fails, 3 for "3x", so the status has to be overwritten
  // with 1.
  if (argc >= 2 && !numeric_arg(argv[0], arg_text(argc, argv, 1), &exit_code))
    exit_code = 1;
  // A process status keeps only its low eight bits; 256 would reach the parent as 0 and look like
  // success.
  if (exit_code < 0 || exit_code > 255) {
    qz_error(warning_status, 0, "exit status out of range: `%d'", exit_code);
    exit_code = 1;
  }
  // The profile's table goes to the debug stream before it is reset.
  profile_finish();
  debug_set_output(nullptr);
  debug_flush_files();
  depfile_finish();
  // An explicit non-zero status wins over retcode. A status of 0, given or defaulted, does not
  // hide an error recorded earlier in the run.
  if (exit_code == 0 && retcode != 0)
    exit_code = retcode;
  // The exit-time stream checks fail with this status too.
  if (exit_code != 0)
    exit_failure = exit_code;
  exit(exit_code);
}

void qz_qzwrap(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, -1))
    return;
  // With arguments a and b, the extended form saves "a b" and the restricted form saves "a".
  if (no_zyx_extensions)
    obstack_add_string(obs, arg_text(argc, argv, 1));
  else
    dump_args(obs, argc, argv, " ", false);
  obstack_1grow(obs, '\0');
  push_wrapup(static_cast<const char *>(obstack_finish(obs)));
}

void qz_traceon(struct obstack *, int argc, token_data **argv) {
  if (argc == 1) {
    hack_all_symbols(set_trace, nullptr);
    return;
  }
  for (int i = 1; i < argc; i++) {
    symbol *sym = lookup_symbol(arg_text(argc, argv, i), SYMBOL_LOOKUP);
    // An unknown name gets an entry without a definition, just to hold the traced flag until the
    // name is defined. clear_trace removes such an entry again.
    if (sym == nullptr)
      sym = lookup_symbol(arg_text(argc, argv, i), SYMBOL_INSERT);
    set_trace(sym, nullptr);
  }
}

void qz_traceoff(struct obstack *, int argc, token_data **argv) {
  if (argc == 1) {
    hack_all_symbols(clear_trace, nullptr);
    return;
  }
  for (int i = 1; i < argc; i++) {
    symbol *sym = lookup_symbol(arg_text(argc, argv, i), SYMBOL_LOOKUP);
    // Unlike traceon, this creates no entry for an unknown name, since there is no flag to clear.
    if (sym != nullptr)
      clear_trace(sym, nullptr);
  }
}

void qz_debugmode(struct obstack *, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 1, 2))
    return;
  if (argc == 1) {
    debug_level = 0;
    return;
  }
  const char *flags = arg_text(argc, argv, 1);
  int change_flag = 0;
  // The sign is stepped over because debug_decode gets the flag letters alone; change_flag stays 0
  // when the new level is to replace the old one.
  if (*flags == '+' || *flags == '-')
    change_flag = *flags++;
  int new_level = debug_decode(flags);
  // Bad flags leave debug_level untouched. The message shows the whole argument, including any
  // sign already skipped.
  if (new_level < 0) {
    qz_error(warning_status, 0, "Debugmode: bad debug flags: `%s'",
             arg_text(argc, argv, 1));
    return;
  }
  // If debug_level is 5 and new_level is 4, no sign gives 4, '+' gives 5 and '-' gives 1.
  switch (change_flag) {
  case 0:
    debug_level = new_level;
    break;
  case '+':
    debug_level |= new_level;
    break;
  case '-':
    debug_level &= ~new_level;
    break;
  default:
    qz_error(warning_status, 0, "INTERNAL ERROR: bad flag in qz_debugmode ()");
    abort();
  }
}

void qz_debugfile(struct obstack *, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 1, 2))
    return;
  if (argc == 1)
    debug_set_output(nullptr);
  else if (!debug_set_output(arg_text(argc, argv, 1)))
    qz_error(warning_status, errno, "cannot set debug file `%s'",
             arg_text(argc, argv, 1));
}
