// Option variables, the run's location and exit status, and located
// diagnostics.
#include "diag.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <error.h>

#include "program.h"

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

// ---------------------------------------------------------------------------
// Location, exit status and diagnostics.

const char *current_file = "";
int64_t current_line = 0;

int retcode = EXIT_SUCCESS;
int warning_status = 0;

namespace {

// error_at_line takes an unsigned int line, too narrow for long inputs;
// error() with this prefix printer gives the same located form.
const char *located_file;
int64_t located_line;

void print_location() {
  fprintf(stderr, "%s:%s:%" PRId64 ": ", program_invocation_name, located_file,
          located_line);
}

void verror_at_line(int status, int errnum, const char *file, int64_t line,
                    const char *format, va_list args) {
  char *full = nullptr;
  if (vasprintf(&full, format, args) < 0) {
    error(0, errno, "unable to display error message");
    abort();
  }
  if (line != 0) {
    located_file = file;
    located_line = line;
    error_print_progname = print_location;
  }
  error(0, errnum, "%s", full);
  error_print_progname = nullptr; // the exit handlers report unlocated
  free(full);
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
