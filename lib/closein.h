// Exit-time closing of standard input (then standard output and error).
#pragma once

// Registered with atexit at start-up. Leaves a seekable standard input
// positioned just behind what was consumed, closes it ("error closing file"
// on failure), then runs close_stdout; a failure on standard input ends the
// process with exit_failure after the other streams are closed.
void close_stdin();
