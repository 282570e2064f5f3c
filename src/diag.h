// The ground every module stands on: the option variables, the location
// and exit status of the run, and located diagnostics (diag.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Option variables (set by the driver from the command line).

extern int sync_output;               // -s
extern int debug_level;               // -d
extern int max_debug_argument_length; // -l
extern size_t hash_table_size;        // -H
constexpr size_t default_hash_size = 509;
extern int no_zyx_extensions;   // -G
extern int prefix_all_builtins; // -P
extern int suppress_warnings;   // -Q
extern int nesting_limit;       // -L
extern bool fatal_warnings;     // -E: a warning makes the status 1
extern bool show_backtrace;     // --backtrace
// --backtrace or --profile: the engine keeps the chain of calls in progress.
extern bool track_calls;

// ---------------------------------------------------------------------------
// Where the run is, kept up to date by the input stack.

extern const char *current_file; // empty text when there is no input
extern int64_t current_line;     // 0 when there is no input

// ---------------------------------------------------------------------------
// Exit status and diagnostics.

extern int retcode;        // final status of a normal end of run
extern int warning_status; // status passed with warnings (1 after -E -E)

// Located diagnostic at current_file:current_line (plain form when the line
// is 0), followed by the report addendum. A non-zero status exits after the
// report.
[[gnu::format(printf, 3, 4)]] void qz_error(int status, int errnum,
                                            const char *format, ...);
[[gnu::format(printf, 5, 6)]] void qz_error_at_line(int status, int errnum,
                                                    const char *file,
                                                    int64_t line,
                                                    const char *format, ...);
