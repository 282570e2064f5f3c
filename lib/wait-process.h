// Waiting for child processes, and hanging up children still running when
// this program dies (wait-process.cpp).
#pragma once

#include <sys/types.h>

// Waits for CHILD and turns its termination into a status: the exit status
// (0 to 255), 0 for a SIGPIPE death when IGNORE_SIGPIPE, or 127 when the
// child could not be waited for, died of a signal or exited with 127.
// TERMSIGP, when given, receives the number of the signal that ended the
// child, or 0. Problems are reported under PROGNAME unless NULL_STDERR (an
// EXIT_ON_ERROR report also ends the program). With SLAVE_PROCESS the child's
// registration is dropped once it is reaped.
int wait_subprocess(pid_t child, const char *progname, bool ignore_sigpipe,
                    bool null_stderr, bool slave_process, bool exit_on_error,
                    int *termsigp);

// Records CHILD so that it is sent SIGHUP when this program exits or dies of
// a fatal signal before the child was waited for. Call it with the fatal
// signals blocked, so a handler never misses a child that already exists.
void register_slave_subprocess(pid_t child);
