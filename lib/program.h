// What the support modules know of the program that uses them: its name
// for messages and the exit status of a failure they cannot recover from.
#pragma once

extern const char *program_name;
extern int exit_failure; // status for memory exhaustion, stream failures

// Sets program_name (and the name glibc's error() prints) from ARGV0,
// without the directory and without a libtool wrapper's "lt-" prefix.
void set_program_name(const char *argv0);
