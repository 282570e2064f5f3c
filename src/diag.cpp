// Option variables, the run's location and exit status, and located
// diagnostics.
#include "diag.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <error.h>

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

// ---------------------------------------------------------------------------
// Location, exit status and diagnostics.

const char *current_file = "";
int current_line = 0;

int retcode = EXIT_SUCCESS;
int warning_status = 0;

namespace {

void verror_at_line(int status, int errnum, const char *file, int line,
                    const char *format, va_list args) {
  char *full = nullptr;
  if (vasprintf(&full, format, args) < 0) {
    error(0, errno, "unable to display error message");
    abort();
  }
  if (line != 0)
    error_at_line(status, errnum, file, static_cast<unsigned>(line), "%s",
                  full);
  else
    error(status, errnum, "%s", full);
  free(full);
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

void qz_error_at_line(int status, int errnum, const char *file, int line,
                      const char *format, ...) {
  va_list args;
  va_start(args, format);
  verror_at_line(status, errnum, file, line, format, args);
  va_end(args);
}
