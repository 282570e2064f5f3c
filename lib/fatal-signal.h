// Cleanup actions run when a fatal signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE,
// SIGXCPU, SIGXFSZ) arrives; the signal then takes its default effect.
#pragma once

using fatal_action = void();

void at_fatal_signal(fatal_action *action);
void block_fatal_signals();
void unblock_fatal_signals();
