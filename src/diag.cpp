// Option variables, the run's location and exit status, and located
// diagnostics.
#include "diag.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "program.h"
#include "stdout-guard.h"

// ---------------------------------------------------------------------------
// Option variables.

int sync_output = 0;
int debug_level = 0;
int max_debug_argument_length = 0;
size_t hash_table_size = default_hash_size;
int no_zyx_extensions = 0;
int prefix_all_builtins = 0;
int suppress_warnings = 0;
// Replaced by 0 (no limit) once the stack-overflow guard is in place.
int nesting_limit = 1024;
bool fatal_warnings = false;
bool show_backtrace = false;
bool track_calls = false;

// ---------------------------------------------------------------------------
// Location, exit status and diagnostics.

const char *current_file = "";
int64_t current_line = 0;

int retcode = EXIT_SUCCESS;
int warning_status = 0;

namespace {

// Formats straight to standard error, as error() and error_at_line() lay
// their lines out but with a 64-bit line number, and without allocating:
// a diagnostic must come out also when memory is exhausted.
void verror_at_line(int status, int errnum, const char *file, int64_t line,
                    const char *format, va_list args) {
  // What was written to standard output comes first.
  flush_stdout();
  if (line != 0)
    fprintf(stderr, "%s:%s:%" PRId64 ": ", program_invocation_name, file, line);
  else
    fprintf(stderr, "%s: ", program_invocation_name);
  vfprintf(stderr, format, args);
  if (errnum != 0)
    fprintf(stderr, ": %s", strerror(errnum));
  putc('\n', stderr);
  fflush(stderr);
  write_report_addendum();
  if (status != 0)
    exit(status);
  if (fatal_warnings && retcode == EXIT_SUCCESS)
    retcode = EXIT_FAILURE;
}

} // namespace

void qz_error(int status, int errnum, const char *format, ...) {
  va_list args;
  va_start(args, format);
  verror_at_line(status, errnum, current_file, current_line, format, args);
  va_end(args);
}

void qz_error_at_line(int status, int errnum, const char *file, int64_t line,
                      const char *format, ...) {
  va_list args;
  va_start(args, format);
  verror_at_line(status, errnum, file, line, format, args);
  va_end(args);
}
