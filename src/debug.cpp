// Debug flags, the debug stream, and the format of trace and debug lines.
#include "debug.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "closeout.h"
#include "diag.h"
#include "fd-safer.h"
#include "obstack.h"
#include "qz.h"
#include "read-buffer.h"
#include "xalloc.h"

FILE *debug = nullptr;
int expansion_level = 0;
builtin_name_fn *trace_builtin_name = nullptr;

namespace {

// The trace line being built; at most one unfinished line lives here, and
// it may stay open across a macro call (trace_pre ... trace_post).
struct obstack trace;

const STRING *trace_lquote = nullptr;
const STRING *trace_rquote = nullptr;

// Closes the current debug stream unless it is one of the standard ones.
void close_debug_stream(FILE *fp) {
  if (fp == nullptr || fp == stdout || fp == stderr)
    return;
  if (close_stream(fp) != 0) {
    qz_error(warning_status, errno, "error writing to debug stream");
    retcode = EXIT_FAILURE;
  }
}

// Makes FP the debug stream. When FP is the same file as standard output,
// standard output itself is used, so that debug lines and output share one
// buffer and stay in the order they were produced.
void debug_set_file(FILE *fp) {
  close_debug_stream(debug);
  debug = fp;

  if (debug == nullptr || debug == stdout)
    return;
  struct stat stdout_stat;
  struct stat debug_stat;
  if (fstat(STDOUT_FILENO, &stdout_stat) < 0)
    return;
  if (fstat(fileno(debug), &debug_stat) < 0)
    return;
  if (stdout_stat.st_ino == debug_stat.st_ino &&
      stdout_stat.st_dev == debug_stat.st_dev && stdout_stat.st_ino != 0) {
    close_debug_stream(debug);
    debug = stdout;
  }
}

void trace_grow(const char *s) {
  obstack_grow(&trace, s, strlen(s));
}

// Appends to the trace line. %s: a string; %S: a string cut to the
// argument-length limit (with "..."); %d: an int64_t; %l, %r: the current
// quotes when flag q is set. Any other directive appends nothing.
void trace_format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  for (;;) {
    const char *percent = strchr(fmt, '%');
    if (percent == nullptr) {
      trace_grow(fmt);
      break;
    }
    obstack_grow(&trace, fmt, static_cast<size_t>(percent - fmt));
    char directive = percent[1];
    if (directive == '\0')
      break;
    fmt = percent + 2;

    switch (directive) {
    case 's':
      trace_grow(va_arg(args, const char *));
      break;

    case 'S': {
      const char *s = va_arg(args, const char *);
      size_t len = strlen(s);
      size_t max = static_cast<size_t>(max_debug_argument_length);
      if (max_debug_argument_length > 0 && len >= max) {
        obstack_grow(&trace, s, max);
        trace_grow("...");
      } else {
        obstack_grow(&trace, s, len);
      }
      break;
    }

    case 'd': {
      char buf[32];
      snprintf(buf, sizeof buf, "%" PRId64, va_arg(args, int64_t));
      trace_grow(buf);
      break;
    }

    case 'l':
      if (debug_level & DEBUG_TRACE_QUOTE)
        obstack_grow(&trace, trace_lquote->string, trace_lquote->length);
      break;

    case 'r':
      if (debug_level & DEBUG_TRACE_QUOTE)
        obstack_grow(&trace, trace_rquote->string, trace_rquote->length);
      break;

    default:
      break;
    }
  }
  va_end(args);
}

void trace_header(int64_t id) {
  trace_format("qztrace:");
  if (current_line != 0) {
    if (debug_level & DEBUG_TRACE_FILE)
      trace_format("%s:", current_file);
    if (debug_level & DEBUG_TRACE_LINE)
      trace_format("%d:", current_line);
  }
  trace_format(" -%d- ", int64_t{expansion_level});
  if (debug_level & DEBUG_TRACE_CALLID)
    trace_format("id %d: ", id);
}

// Writes the finished line (when there is a debug stream) and drops it.
void trace_flush() {
  obstack_1grow(&trace, '\0');
  char *line = static_cast<char *>(obstack_finish(&trace));
  if (debug != nullptr) {
    fputs(line, debug);
    putc('\n', debug);
  }
  obstack_free(&trace, line);
}

} // namespace

void debug_init() {
  debug_set_file(stderr);
  obstack_init(&trace);
}

int debug_decode(const char *opts) {
  int level = 0;
  if (opts == nullptr || *opts == '\0') {
    level = DEBUG_TRACE_DEFAULT;
  } else {
    for (; *opts != '\0'; opts++) {
      switch (*opts) {
      case 'a':
        level |= DEBUG_TRACE_ARGS;
        break;
      case 'e':
        level |= DEBUG_TRACE_EXPANSION;
        break;
      case 'q':
        level |= DEBUG_TRACE_QUOTE;
        break;
      case 't':
        level |= DEBUG_TRACE_ALL;
        break;
      case 'l':
        level |= DEBUG_TRACE_LINE;
        break;
      case 'f':
        level |= DEBUG_TRACE_FILE;
        break;
      case 'p':
        level |= DEBUG_TRACE_PATH;
        break;
      case 'c':
        level |= DEBUG_TRACE_CALL;
        break;
      case 'i':
        level |= DEBUG_TRACE_INPUT;
        break;
      case 'x':
        level |= DEBUG_TRACE_CALLID;
        break;
      case 'V':
        level |= DEBUG_TRACE_VERBOSE;
        break;
      default:
        return -1;
      }
    }
  }

  // A half-built trace line would be finished under the new flags.
  obstack_free(&trace, obstack_finish(&trace));
  return level;
}

bool debug_set_output(const char *name) {
  if (name == nullptr) {
    debug_set_file(stderr);
  } else if (*name == '\0') {
    debug_set_file(nullptr);
  } else {
    FILE *fp = fopen_safer(name, O_WRONLY | O_CREAT | O_APPEND, "a");
    if (fp == nullptr)
      return false;
    if (!set_cloexec(fileno(fp)))
      qz_error(warning_status, errno,
               "Warning: cannot protect debug file across forks");
    debug_set_file(fp);
  }
  return true;
}

void debug_flush_files() {
  fflush(stdout);
  fflush(stderr);
  if (debug != nullptr && debug != stdout && debug != stderr)
    fflush(debug);

  // Leave a seekable standard input positioned just behind what has been
  // consumed, so that a child process (or whoever reads after us) starts
  // there; reading goes on from wherever the descriptor is left.
  read_buffer_resync(&stdin_buffer);
}

void debug_message_prefix() {
  if (debug == nullptr)
    return;
  fputs("qzdebug:", debug);
  if (current_line != 0) {
    if (debug_level & DEBUG_TRACE_FILE)
      fprintf(debug, "%s:", current_file);
    if (debug_level & DEBUG_TRACE_LINE)
      fprintf(debug, "%" PRId64 ":", current_line);
  }
  putc(' ', debug);
}

void trace_prepre(const char *name, int64_t id) {
  trace_header(id);
  trace_format("%s ...", name);
  trace_flush();
}

void trace_pre(const char *name, int64_t id, int argc, token_data **argv) {
  trace_header(id);
  trace_format("%s", name);

  if (argc > 1 && (debug_level & DEBUG_TRACE_ARGS)) {
    trace_format("(");
    for (int i = 1; i < argc; i++) {
      if (i != 1)
        trace_format(", ");
      switch (argv[i]->type) {
      case TOKEN_TEXT:
        trace_format("%l%S%r", token_text(argv[i]));
        break;

      case TOKEN_FUNC: {
        const char *bname = trace_builtin_name(token_func(argv[i]));
        if (bname == nullptr) {
          qz_error(warning_status, 0,
                   "INTERNAL ERROR: builtin not found in builtin table! "
                   "(trace_pre ())");
          abort();
        }
        trace_format("<%s>", bname);
        break;
      }

      default:
        qz_error(warning_status, 0,
                 "INTERNAL ERROR: bad token data type (trace_pre ())");
        abort();
      }
    }
    trace_format(")");
  }

  if (debug_level & DEBUG_TRACE_CALL) {
    trace_format(" -> ???");
    trace_flush();
  }
}

void trace_post(const char *name, int64_t id, int argc, const char *expanded) {
  if (debug_level & DEBUG_TRACE_CALL) {
    trace_header(id);
    trace_format("%s%s", name, argc > 1 ? "(...)" : "");
  }
  if (expanded != nullptr && (debug_level & DEBUG_TRACE_EXPANSION))
    trace_format(" -> %l%S%r", expanded);
  trace_flush();
}

void trace_set_quotes(const STRING *lq, const STRING *rq) {
  trace_lquote = lq;
  trace_rquote = rq;
}
