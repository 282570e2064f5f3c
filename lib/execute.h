// Running a program as a child process and waiting for it (execute.cpp).
#pragma once

#include <csignal>
#include <spawn.h>

// Runs PROG_PATH (searched on PATH when it has no slash) with the
// null-terminated PROG_ARGV and this program's environment, waits for it
// and returns its status as wait_subprocess does; 127 when it could not be
// started. NULL_STDIN, NULL_STDOUT and NULL_STDERR connect the child's
// descriptor to /dev/null instead of inheriting it. With SLAVE_PROCESS the
// child is hung up should this program die while it runs. Failures are
// reported under PROGNAME unless NULL_STDERR; EXIT_ON_ERROR makes them end
// the program. TERMSIGP, when given, receives the signal that ended the
// child, or 0.
int execute(const char *progname, const char *prog_path,
            const char *const *prog_argv, bool ignore_sigpipe, bool null_stdin,
            bool null_stdout, bool null_stderr, bool slave_process,
            bool exit_on_error, int *termsigp);

// Common last step of starting a child: unless PREPARED (the result of
// filling ACTIONS) is already an error, starts PROG_PATH with ACTIONS and,
// when CHILD_MASK is given, that signal mask in the child. Releases ACTIONS.
// Returns 0 with *CHILD set, or the error code.
int spawn_child(pid_t *child, const char *prog_path,
                const char *const *prog_argv,
                posix_spawn_file_actions_t *actions, int prepared,
                const sigset_t *child_mask);
