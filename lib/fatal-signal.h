// Cleanup actions run when a fatal signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE,
// SIGXCPU, SIGXFSZ, SIGQUIT) arrives; the signal then takes its default
// effect.
#pragma once

using fatal_action = void();

void at_fatal_signal(fatal_action *action);
// Runs the registered actions now, newest first, each at most once; safe in
// a signal handler. For deaths that do not go through a fatal signal, such
// as a fault handler that ends the process itself.
void run_fatal_actions();
// The signal whose arrival runs the actions, for an action that does more
// for some (0 when run_fatal_actions was called directly).
int fatal_signal_arriving();
void block_fatal_signals();
void unblock_fatal_signals();
