// The macro profiler of --profile (profile.cpp): a sampling profile of the
// run, written at its end as folded stacks, with a short table of the
// costliest macros on the debug stream.
#pragma once

// Opens FILE for the profile and starts sampling: a timer signal every
// millisecond of processor time records the chain of calls and expansions
// that backtraces show. Calls must be tracked from before the macro table
// is filled (track_calls).
void profile_start(const char *file);

// Stops sampling and writes the profile: one line per distinct chain,
// outermost first, its frames joined by ';', then a space and the number
// of samples; then the table on the debug stream. The normal end of the
// run calls it, before the debug stream is reset; an exit from elsewhere
// (qzexit, a fatal error), a stack overflow, SIGINT and SIGTERM write the
// profile so far by themselves. Only the first call writes.
void profile_finish();
