// What the support modules know of the program that uses them: its name
// for messages, the exit status of a failure they cannot recover from, and
// what it adds to a report.
#pragma once

extern const char *program_name;
extern int exit_failure; // status for memory exhaustion, stream failures

// The program's own account of where it was, written after a diagnostic
// (the expansion backtrace of qz --backtrace); null for none. It may run in
// a signal handler or after memory ran out, so it writes with plain write
// calls and allocates nothing.
extern void (*report_addendum)();
inline void write_report_addendum() {
  if (report_addendum != nullptr)
    report_addendum();
}

// What the program writes as it dies of a signal or a stack overflow, after
// the report (the profile of qz --profile); null for nothing. The same
// rules hold as for the report addendum.
extern void (*last_words)();
inline void write_last_words() {
  if (last_words != nullptr)
    last_words();
}

// Sets program_name (and the name glibc's error() prints) from ARGV0,
// without the directory and without a libtool wrapper's "lt-" prefix.
void set_program_name(const char *argv0);
