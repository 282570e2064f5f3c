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
#include "output.h"
#include "qz.h"
#include "read-buffer.h"
#include "stdout-guard.h"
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

// Pieces of the trace line, appended straight to it.
void trace_text(const char *s, size_t len) {
  obstack_grow(&trace, s, len);
}

void trace_string(const char *s) {
  trace_text(s, strlen(s));
}

void trace_int(int64_t value) {
  shipout_int(&trace, value);
}

// S in the current quotes when flag q is set, cut to the argument-length
// limit (with "...").
void trace_quoted(const char *s) {
  bool quote = (debug_level & DEBUG_TRACE_QUOTE) != 0;
  if (quote)
    trace_text(trace_lquote->string, trace_lquote->length);
  size_t len = strlen(s);
  size_t max = static_cast<size_t>(max_debug_argument_length);
  if (max_debug_argument_length > 0 && len >= max) {
    trace_text(s, max);
    trace_text("...", 3);
  } else {
    trace_text(s, len);
  }
  if (quote)
    trace_text(trace_rquote->string, trace_rquote->length);
}

void trace_header(int64_t id) {
  trace_text("qztrace:", 8);
  if (current_line != 0) {
    if (debug_level & DEBUG_TRACE_FILE) {
      trace_string(current_file);
      obstack_1grow(&trace, ':');
    }
    if (debug_level & DEBUG_TRACE_LINE) {
      trace_int(current_line);
      obstack_1grow(&trace, ':');
    }
  }
  trace_text(" -", 2);
  trace_int(expansion_level);
  trace_text("- ", 2);
  if (debug_level & DEBUG_TRACE_CALLID) {
    trace_text("id ", 3);
    trace_int(id);
    trace_text(": ", 2);
  }
}

// Writes the finished line (when there is a debug stream) and drops it.
// Every piece of it is a zero-terminated text, so the line holds no zero
// byte and goes out in one write with its newline.
void trace_flush() {
  obstack_1grow(&trace, '\n');
  size_t len = obstack_object_size(&trace);
  char *line = static_cast<char *>(obstack_finish(&trace));
  // The debug stream may be standard output itself.
  if (debug != nullptr)
    write_block(line, len, debug);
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
  flush_stdout();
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
  trace_string(name);
  trace_text(" ...", 4);
  trace_flush();
}

void trace_pre(const char *name, int64_t id, int argc, token_data **argv) {
  trace_header(id);
  trace_string(name);

  if (argc > 1 && (debug_level & DEBUG_TRACE_ARGS)) {
    obstack_1grow(&trace, '(');
    for (int i = 1; i < argc; i++) {
      if (i != 1)
        trace_text(", ", 2);
      switch (argv[i]->type) {
      case TOKEN_TEXT:
        trace_quoted(token_text(argv[i]));
        break;

      case TOKEN_FUNC: {
        const char *bname = trace_builtin_name(token_func(argv[i]));
        if (bname == nullptr) {
          qz_error(warning_status, 0,
                   "INTERNAL ERROR: builtin not found in builtin table! "
                   "(trace_pre ())");
          abort();
        }
        obstack_1grow(&trace, '<');
        trace_string(bname);
        obstack_1grow(&trace, '>');
        break;
      }

      default:
        qz_error(warning_status, 0,
                 "INTERNAL ERROR: bad token data type (trace_pre ())");
        abort();
      }
    }
    obstack_1grow(&trace, ')');
  }

  if (debug_level & DEBUG_TRACE_CALL) {
    trace_text(" -> ???", 7);
    trace_flush();
  }
}

void trace_post(const char *name, int64_t id, int argc, const char *expanded) {
  if (debug_level & DEBUG_TRACE_CALL) {
    trace_header(id);
    trace_string(name);
    if (argc > 1)
      trace_text("(...)", 5);
  }
  if (expanded != nullptr && (debug_level & DEBUG_TRACE_EXPANSION)) {
    trace_text(" -> ", 4);
    trace_quoted(expanded);
  }
  trace_flush();
}

void trace_set_quotes(const STRING *lq, const STRING *rq) {
  trace_lquote = lq;
  trace_rquote = rq;
}
