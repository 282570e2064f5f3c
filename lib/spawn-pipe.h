// Starting a child process whose standard output is read through a pipe
// (spawn-pipe.cpp).
#pragma once

#include <sys/types.h>

// Starts PROG_PATH with PROG_ARGV (as execute does) with its standard output
// connected to a pipe, and stores the pipe's read end, a close-on-exec
// descriptor other than 0, 1 and 2, in *FD. PROG_STDIN names a file to read
// as the child's standard input, or is null to inherit ours; NULL_STDERR
// sends its standard error to /dev/null. Returns the child's process id, to
// be passed to wait_subprocess, or -1 with errno set after a failure
// (reported under PROGNAME unless NULL_STDERR; EXIT_ON_ERROR ends the
// program). Failing to create the pipe always ends the program.
pid_t create_pipe_in(const char *progname, const char *prog_path,
                     const char *const *prog_argv, const char *prog_stdin,
                     bool null_stderr, bool slave_process, bool exit_on_error,
                     int *fd);
