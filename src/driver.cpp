// qz driver: command line, start-up and end of run, fault handling.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <error.h>
#include <getopt.h>
#include <new>
#include <string>
#include <unistd.h>

#include "backtrace.h"
#include "builtin.h"
#include "c-stack.h"
#include "closein.h"
#include "debug.h"
#include "depfile.h"
#include "diag.h"
#include "driver.h"
#include "fatal-signal.h"
#include "freeze.h"
#include "input.h"
#include "scanner.h"
#include "macro.h"
#include "output.h"
#include "path.h"
#include "pattern.h"
#include "profile.h"
#include "program.h"
#include "raw-write.h"
#include "read-buffer.h"
#include "stdout-guard.h"
#include "stats.h"
#include "symtab.h"
#include "xalloc.h"

namespace {

constexpr int exit_internal_error = 2;

// Texts for the fault handler, prepared before any fault can happen: the
// handler may neither allocate nor use buffered output.
const char *program_error_message = nullptr;
const char *signal_message[NSIG];

// ---------------------------------------------------------------------------
// Fault handling.

// Signal 0 comes from the stack-overflow guard, which reports by itself;
// what was written to standard output is handed over first, as an exit
// through stdio would do. Either way the process ends without its exit
// handlers, so temporary files are removed here, and the unread rest of a
// seekable standard input goes back to whoever reads it next (lseek is
// safe in a handler).
void fault_handler(int signo) {
  run_fatal_actions();
  read_buffer_resync(&stdin_buffer);
  if (signo == 0) {
    output_flush_raw();
    return;
  }
  raw_write(program_name);
  raw_write(": ");
  raw_write(program_error_message);
  if (signo > 0 && signo < NSIG && signal_message[signo] != nullptr) {
    raw_write(": ");
    raw_write(signal_message[signo]);
  }
  raw_write("\n");
  _exit(exit_internal_error);
}

void install_fault_handlers() {
  constexpr int fault_signals[] = {SIGSEGV, SIGABRT, SIGILL, SIGFPE, SIGBUS};
  char *message = nullptr;
  if (asprintf(&message,
               "internal error detected; please report this bug to <%s>",
               QZ_BUGREPORT) < 0)
    xalloc_die();
  program_error_message = message;
  for (int sig : fault_signals)
    signal_message[sig] = xstrdup(strsignal(sig));

  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_handler = fault_handler;
  act.sa_flags = SA_NODEFER | SA_RESETHAND;
  sigemptyset(&act.sa_mask);
  for (int sig : fault_signals)
    sigaction(sig, &act, nullptr);

  if (c_stack_action(fault_handler) == 0)
    nesting_limit = 0;
}

// ---------------------------------------------------------------------------
// Help and version texts.

[[noreturn]] void usage(int status) {
  if (status != EXIT_SUCCESS) {
    fprintf(stderr, "Try `%s --help' for more information.\n", program_name);
    exit(status);
  }

  // One literal per line of output, so the text reads as it prints.
  // clang-format off
  printf("Usage: %s [OPTION]... [FILE]...\n", program_name);
  fputs(
      "Process macros in FILEs.  If no FILE or if FILE is `-', standard input\n"
      "is read.\n",
      stdout);
  fputs(
      "\n"
      "Mandatory or optional arguments to long options are mandatory or optional\n"
      "for short options too.\n"
      "\n"
      "Operation modes:\n"
      "      --help                   display this help and exit\n"
      "      --version                output version information and exit\n",
      stdout);
  printf(
      "  -E, --fatal-warnings         once: warnings become errors, twice: stop\n"
      "                                 execution at first error\n"
      "  -i, --interactive            unbuffer output, ignore interrupts\n"
      "  -P, --prefix-builtins        force a `qz_' prefix to all builtins\n"
      "  -Q, --quiet, --silent        suppress some warnings for builtins\n"
      "      --warn-macro-sequence[=REGEXP]\n"
      "                               warn if macro definition matches REGEXP,\n"
      "                                 default %s\n",
      default_macro_sequence);
  fputs(
      "\n"
      "Preprocessor features:\n"
      "  -D, --define=NAME[=VALUE]    define NAME as having VALUE, or empty\n"
      "  -I, --include=DIRECTORY      append DIRECTORY to include path\n"
      "  -s, --synclines              generate `#line NUM \"FILE\"' lines\n"
      "  -U, --undefine=NAME          undefine NAME\n",
      stdout);
  putchar('\n');
  printf(
      "Limits control:\n"
      "  -g, --zyx                    override -G to re-enable ZYX extensions\n"
      "  -G, --traditional            suppress all ZYX extensions\n"
      "  -H, --hashsize=PRIME         set symbol lookup hash table size [509]\n"
      "  -L, --nesting-limit=NUMBER   change nesting limit, 0 for unlimited [%d]\n",
      nesting_limit);
  putchar('\n');
  fputs(
      "Frozen state files:\n"
      "  -F, --freeze-state=FILE      produce a frozen state on FILE at end\n"
      "  -R, --reload-state=FILE      reload a frozen state from FILE at start\n",
      stdout);
  fputs(
      "\n"
      "Dependency files:\n"
      "      --depfile=FILE           write to FILE a make rule naming the files read\n"
      "      --deptarget=NAME         make NAME the rule's target (default FILE\n"
      "                                 without its last suffix)\n"
      "      --phony-deps             add an empty rule for each file read\n",
      stdout);
  fputs(
      "\n"
      "Debugging:\n"
      "      --backtrace              show the macro calls and expansions that led\n"
      "                                 to each diagnostic\n"
      "  -d, --debug[=FLAGS]          set debug level (no FLAGS implies `aeq')\n"
      "      --debugfile[=FILE]       redirect debug and trace output to FILE\n"
      "                                 (default stderr, discard if empty string)\n"
      "  -l, --arglength=NUM          restrict macro tracing size\n"
      "      --profile=FILE           write a sampling profile of the macro calls to\n"
      "                                 FILE, and a summary to the debug stream\n"
      "  -t, --trace=NAME             trace NAME when it is defined\n",
      stdout);
  fputs(
      "\n"
      "FLAGS is any of:\n"
      "  a   show actual arguments\n"
      "  c   show before collect, after collect and after call\n"
      "  e   show expansion\n"
      "  f   say current input file name\n"
      "  i   show changes in input files\n"
      "  l   say current input line number\n"
      "  p   show results of path searches\n"
      "  q   quote values as necessary, with a or e flag\n"
      "  t   trace for all macro calls, not only traceon'ed\n"
      "  x   add a unique macro call id, useful with c flag\n"
      "  V   shorthand for all of the above flags\n",
      stdout);
  fputs(
      "\n"
      "If defined, the environment variable `QZPATH' is a colon-separated list\n"
      "of directories included after any specified by `-I'.\n",
      stdout);
  fputs(
      "\n"
      "Exit status is 0 for success, 1 for failure, 63 for frozen file version\n"
      "mismatch, or whatever value was passed to the qzexit macro.\n",
      stdout);
  printf("\nReport bugs to: %s\n", QZ_BUGREPORT);
  printf("%s home page: <%s>\n", "ZYX QZ", QZ_HOMEPAGE);
  printf("General help using ZYX software: <%s>\n", QZ_GENERAL_HELP);
  // clang-format on
  exit(status);
}

[[noreturn]] void version() {
  printf("%s (%s) %s\n", "qz", "ZYX QZ", QZ_VERSION);
  printf("Copyright (C) the authors of %s.\n", "ZYX QZ");
  fputs("You may use, copy, change and pass on this program under the terms\n"
        "of the licence that comes with its sources.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n",
        stdout);
  printf("\nWritten by %s.\n", QZ_AUTHOR);
  exit(EXIT_SUCCESS);
}

// ---------------------------------------------------------------------------
// Command line.

// Codes of the long-only options; --word-regexp is rejected through 'W'.
enum {
  DEBUGFILE_OPTION = 128,
  DIVERSIONS_OPTION,
  WARN_MACRO_SEQUENCE_OPTION,
  HELP_OPTION,
  VERSION_OPTION,
  DEPFILE_OPTION,
  DEPTARGET_OPTION,
  PHONY_DEPS_OPTION,
  BACKTRACE_OPTION,
  PROFILE_OPTION
};

// The leading '-' hands operands back in place, with code 1.
constexpr const char short_options[] =
    "-B:D:EF:GH:I:L:N:PQR:S:T:U:d::egil:o:st:";

const struct option long_options[] = {
    {"arglength", required_argument, nullptr, 'l'},
    {"backtrace", no_argument, nullptr, BACKTRACE_OPTION},
    {"debug", optional_argument, nullptr, 'd'},
    {"debugfile", optional_argument, nullptr, DEBUGFILE_OPTION},
    {"define", required_argument, nullptr, 'D'},
    {"depfile", required_argument, nullptr, DEPFILE_OPTION},
    {"deptarget", required_argument, nullptr, DEPTARGET_OPTION},
    {"diversions", required_argument, nullptr, DIVERSIONS_OPTION},
    {"error-output", required_argument, nullptr, 'o'},
    {"fatal-warnings", no_argument, nullptr, 'E'},
    {"freeze-state", required_argument, nullptr, 'F'},
    {"hashsize", required_argument, nullptr, 'H'},
    {"include", required_argument, nullptr, 'I'},
    {"interactive", no_argument, nullptr, 'i'},
    {"nesting-limit", required_argument, nullptr, 'L'},
    {"phony-deps", no_argument, nullptr, PHONY_DEPS_OPTION},
    {"prefix-builtins", no_argument, nullptr, 'P'},
    {"profile", required_argument, nullptr, PROFILE_OPTION},
    {"quiet", no_argument, nullptr, 'Q'},
    {"reload-state", required_argument, nullptr, 'R'},
    {"silent", no_argument, nullptr, 'Q'},
    {"synclines", no_argument, nullptr, 's'},
    {"trace", required_argument, nullptr, 't'},
    {"traditional", no_argument, nullptr, 'G'},
    {"undefine", required_argument, nullptr, 'U'},
    {"warn-macro-sequence", optional_argument, nullptr,
     WARN_MACRO_SEQUENCE_OPTION},
    {"word-regexp", required_argument, nullptr, 'W'},
    {"zyx", no_argument, nullptr, 'g'},

    {"help", no_argument, nullptr, HELP_OPTION},
    {"version", no_argument, nullptr, VERSION_OPTION},

    {nullptr, 0, nullptr, 0},
};

// glibc lists the candidates after its "is ambiguous" message; ours ends
// there. So an ambiguous long option is caught before getopt_long sees it.
// Options that differ only in name (--quiet, --silent) are not ambiguous.
// The options that qz has beyond the classic set. They never make an
// abbreviation of a classic option ambiguous: --p and --pr still mean
// --prefix-builtins, as scripts written before them expect.
bool is_added_option(const option *p) {
  switch (p->val) {
  case BACKTRACE_OPTION:
  case DEPFILE_OPTION:
  case DEPTARGET_OPTION:
  case PHONY_DEPS_OPTION:
  case PROFILE_OPTION:
    return true;
  default:
    return false;
  }
}

bool same_option(const option *a, const option *b) {
  return a->has_arg == b->has_arg && a->flag == b->flag && a->val == b->val;
}

// The one option a prefix names, null when it names none, or when it is
// ambiguous (then *ambiguous is set).
const option *match_long_option(const char *name, size_t namelen,
                                bool *ambiguous) {
  const option *found = nullptr, *classic = nullptr;
  bool several = false, several_classic = false;
  for (const option *p = long_options; p->name != nullptr; p++) {
    if (strncmp(p->name, name, namelen) != 0)
      continue;
    if (strlen(p->name) == namelen)
      return p; // an exact match wins
    if (found != nullptr && !same_option(found, p))
      several = true;
    if (found == nullptr)
      found = p;
    if (is_added_option(p))
      continue;
    if (classic != nullptr && !same_option(classic, p))
      several_classic = true;
    if (classic == nullptr)
      classic = p;
  }
  if (!several)
    return found;
  if (classic != nullptr && !several_classic)
    return classic;
  *ambiguous = true;
  return nullptr;
}

void check_ambiguous_option(int argc, char **argv) {
  if (optind < 1 || optind >= argc)
    return;
  const char *arg = argv[optind];
  if (arg[0] != '-' || arg[1] != '-' || arg[2] == '\0')
    return;
  const char *name = arg + 2;
  size_t namelen = strcspn(name, "=");
  bool ambiguous = false;
  const option *p = match_long_option(name, namelen, &ambiguous);
  if (ambiguous) {
    fprintf(stderr, "%s: option '%s' is ambiguous\n", argv[0], arg);
    usage(EXIT_FAILURE);
  }
  if (p != nullptr && strncmp(p->name, name, strlen(p->name)) != 0) {
    // Spelled out, so that getopt_long, which counts every option, takes
    // the classic one; the argument list lives to the end of the run.
    static std::deque<std::string> spelled;
    spelled.push_back(std::string("--") + p->name + (name + namelen));
    argv[optind] = spelled.back().data();
  }
}

// An action that needs the macro table, applied in command-line order.
struct macro_definition {
  macro_definition *next;
  int code;        // 'D', 'U', 't', 's', 1 (file operand), DEBUGFILE_OPTION
  const char *arg; // points into argv; null for an omitted optional value
};

// What the command line asks of the run, gathered before it starts.
struct run_options {
  macro_definition *head = nullptr; // queued actions, command-line order
  macro_definition *tail = nullptr;
  bool interactive = false;
  const char *debugfile = nullptr;
  const char *frozen_file_to_read = nullptr;
  const char *frozen_file_to_write = nullptr;
  const char *macro_sequence = ""; // "": check off; null: default pattern
  const char *depfile = nullptr;
  const char *deptarget = nullptr;
  bool phony_deps = false;
  const char *profile = nullptr;
};

void queue_action(run_options &opts, int code, const char *arg) {
  auto *defn =
      static_cast<macro_definition *>(xmalloc(sizeof(macro_definition)));
  defn->next = nullptr;
  defn->code = code;
  defn->arg = arg;
  if (opts.head == nullptr)
    opts.head = defn;
  else
    opts.tail->next = defn;
  opts.tail = defn;
}

// One option from getopt_long, with its argument in optarg.
void apply_option(run_options &opts, int optchar) {
  switch (optchar) {
  default:
    usage(EXIT_FAILURE);

  case 'B':
  case 'S':
  case 'T':
    // Accepted for compatibility with old command lines; no effect.
    error(0, 0, "warning: `qz -%c' may be removed in a future release",
          optchar);
    break;

  case 'N':
  case DIVERSIONS_OPTION:
    error(0, 0, "warning: `qz %s' is deprecated",
          optchar == 'N' ? "-N" : "--diversions");
    break;

  case 'D':
  case 'U':
  case 's':
  case 't':
  case 1:
  case DEBUGFILE_OPTION:
    queue_action(opts, optchar, optarg);
    break;

  case 'E':
    if (!fatal_warnings)
      fatal_warnings = true;
    else
      warning_status = EXIT_FAILURE;
    break;

  case 'F':
    opts.frozen_file_to_write = optarg;
    break;

  case 'G':
    no_zyx_extensions = 1;
    break;

  case 'g':
    no_zyx_extensions = 0;
    break;

  case 'H':
    hash_table_size = static_cast<size_t>(strtol(optarg, nullptr, 10));
    if (hash_table_size == 0)
      hash_table_size = default_hash_size;
    break;

  case 'I':
    add_include_directory(optarg);
    break;

  case 'L':
    nesting_limit = static_cast<int>(strtol(optarg, nullptr, 10));
    break;

  case 'P':
    prefix_all_builtins = 1;
    break;

  case 'Q':
    suppress_warnings = 1;
    break;

  case 'R':
    opts.frozen_file_to_read = optarg;
    break;

  case 'd':
    debug_level = debug_decode(optarg);
    if (debug_level < 0) {
      error(0, 0, "bad debug flags: `%s'", optarg);
      debug_level = 0;
    }
    break;

  case 'e':
    error(0, 0, "warning: `qz -e' is deprecated, use `-i' instead");
    [[fallthrough]];
  case 'i':
    opts.interactive = true;
    break;

  case 'l':
    max_debug_argument_length = static_cast<int>(strtol(optarg, nullptr, 10));
    if (max_debug_argument_length <= 0)
      max_debug_argument_length = 0;
    break;

  case 'o':
    opts.debugfile = optarg;
    break;

  case WARN_MACRO_SEQUENCE_OPTION:
    opts.macro_sequence = optarg;
    break;

  case DEPFILE_OPTION:
    opts.depfile = optarg;
    break;

  case DEPTARGET_OPTION:
    opts.deptarget = optarg;
    break;

  case PHONY_DEPS_OPTION:
    opts.phony_deps = true;
    break;

  case BACKTRACE_OPTION:
    show_backtrace = true;
    track_calls = true;
    break;

  case PROFILE_OPTION:
    opts.profile = optarg;
    // From the first definition on, which the profile names.
    track_calls = true;
    break;

  case VERSION_OPTION:
    version();

  case HELP_OPTION:
    usage(EXIT_SUCCESS);
  }
}

// Operands before "--" come back in place, as code 1, and are queued with
// the options; those after it are left from optind on.
void parse_command_line(int argc, char **argv, run_options &opts) {
  for (;;) {
    check_ambiguous_option(argc, argv);
    int optchar = getopt_long(argc, argv, short_options, long_options, nullptr);
    if (optchar == -1)
      break;
    apply_option(opts, optchar);
  }
}

// The modules, in the order they depend on each other, and the state the
// run starts from: a frozen file's or the builtins.
void start_run(const run_options &opts) {
  if (opts.profile != nullptr)
    profile_start(opts.profile);
  if (track_calls)
    backtrace_init();

  if (opts.debugfile != nullptr && !debug_set_output(opts.debugfile))
    qz_error(warning_status, errno, "cannot set debug file `%s'",
             opts.debugfile);

  // Before any input file is opened, the frozen one included.
  if (opts.depfile != nullptr)
    depfile_start(opts.depfile, opts.deptarget, opts.phony_deps);

  input_init();
  scanner_init();
  output_init();
  symtab_init();
  set_macro_sequence(opts.macro_sequence);
  include_env_init();
  pattern_reserve_helper();

  if (opts.frozen_file_to_read != nullptr)
    reload_frozen_state(opts.frozen_file_to_read);
  else
    builtin_init();

  if (opts.interactive) {
    signal(SIGINT, SIG_IGN);
    output_unbuffered();
  }
}

void process_file(const char *name) {
  if (strcmp(name, "-") == 0) {
    // Standard input stays open: the exit-time check closes it.
    push_file(stdin, "stdin", false);
  } else {
    char *full_name = nullptr;
    FILE *fp = qz_path_search(name, &full_name);
    if (fp == nullptr) {
      int err = errno;
      // Marked as a flush of standard output, which error() would do
      // unmarked: a fatal signal meanwhile must not hand the buffer over.
      flush_stdout();
      error(0, err, "cannot open `%s'", name);
      retcode = EXIT_FAILURE;
      return;
    }
    push_file(fp, full_name, true);
    free(full_name);
  }
  expand_input();
}

void run_action(const macro_definition *defn) {
  switch (defn->code) {
  case 'D': {
    char *macro_name = xstrdup(defn->arg);
    char *macro_value = strchr(macro_name, '=');
    if (macro_value != nullptr)
      *macro_value++ = '\0';
    define_user_macro(macro_name, macro_value, SYMBOL_INSERT,
                      {"defined on the command line", 0});
    free(macro_name);
    break;
  }

  case 'U':
    lookup_symbol(defn->arg, SYMBOL_DELETE);
    break;

  case 't':
    lookup_symbol(defn->arg, SYMBOL_INSERT)->traced = true;
    break;

  case 's':
    sync_output = 1;
    break;

  case 1:
    process_file(defn->arg);
    break;

  case DEBUGFILE_OPTION:
    if (!debug_set_output(defn->arg))
      qz_error(warning_status, errno, "cannot set debug file `%s'",
               defn->arg != nullptr ? defn->arg : "stderr");
    break;

  default:
    qz_error(0, 0, "INTERNAL ERROR: bad code in deferred arguments");
    abort();
  }
}

// The queued actions in command-line order, then the operands after "--";
// standard input is read only when no operand was named at all.
void run_queued_actions(run_options &opts, int argc, char **argv) {
  bool seen_file = false;
  while (opts.head != nullptr) {
    macro_definition *next = opts.head->next;
    if (opts.head->code == 1)
      seen_file = true;
    run_action(opts.head);
    free(opts.head);
    opts.head = next;
  }

  if (optind == argc && !seen_file)
    process_file("-");
  else
    for (; optind < argc; optind++)
      process_file(argv[optind]);
}

// Wrap-up text, then the output: a frozen file or the diversions.
[[noreturn]] void end_run(const run_options &opts) {
  while (pop_wrapup())
    expand_input();

  // Its table goes to the debug stream as the run left it.
  profile_finish();
  // Closes a debug file and reports what went wrong with it.
  debug_set_output(nullptr);

  if (opts.frozen_file_to_write != nullptr) {
    produce_frozen_state(opts.frozen_file_to_write);
  } else {
    make_diversion(0);
    undivert_all();
  }
  output_exit();
  free_macro_sequence();
  depfile_finish();
  exit(retcode);
}

} // namespace

// ---------------------------------------------------------------------------
// The program.

int qz_main(int argc, char **argv) {
  set_program_name(argv[0]);
  retcode = EXIT_SUCCESS;
  atexit(close_stdin);
  // Allocations by the standard containers end the run the same way.
  std::set_new_handler(xalloc_die);

  include_init();
  debug_init();
  trace_builtin_name = builtin_name_of;
  stats_start(builtin_name_of);

  install_fault_handlers();
  // Started with SIGCHLD ignored, the kernel would reap the shells of syscmd
  // and esyscmd itself, leaving no status to wait for.
  signal(SIGCHLD, SIG_DFL);

  run_options opts;
  parse_command_line(argc, argv, opts);
  start_run(opts);
  run_queued_actions(opts, argc, argv);
  end_run(opts);
}
