// Cleanup actions run when a fatal signal arrives; the signal is then
// re-raised so that the process still dies of it.

#include "fatal-signal.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "xalloc.h"

namespace {

// The termination signals that trigger cleanup. A signal found ignored at
// initialisation is replaced by -1 and never touched: whoever ignored it
// (a parent, or the interactive mode) meant it to stay without effect.
int fatal_signals[] = {SIGINT,  SIGTERM, SIGHUP, SIGPIPE,
                       SIGXCPU, SIGXFSZ, SIGQUIT};
constexpr int num_fatal_signals =
    sizeof fatal_signals / sizeof fatal_signals[0];

bool fatal_signals_initialized;
sigset_t fatal_signal_set;

constexpr int max_signal = 64;
struct sigaction saved_sigactions[max_signal];

// The stack of actions. The handler may interrupt the main flow at any
// point, so an entry is completely written before the count exposes it, and
// a grown array is published before the old one is freed.
volatile sig_atomic_t arriving_signal;

fatal_action *static_actions[32];
fatal_action *volatile *volatile actions = static_actions;
volatile sig_atomic_t actions_count;
size_t actions_allocated = sizeof static_actions / sizeof static_actions[0];

void init_fatal_signals() {
  if (fatal_signals_initialized)
    return;
  sigemptyset(&fatal_signal_set);
  for (int &sig : fatal_signals) {
    struct sigaction action;
    if (sigaction(sig, nullptr, &action) == 0 &&
        (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN)
      sig = -1;
    if (sig >= 0)
      sigaddset(&fatal_signal_set, sig);
  }
  fatal_signals_initialized = true;
}

void uninstall_handlers() {
  for (int sig : fatal_signals)
    if (sig >= 0) {
      struct sigaction action = saved_sigactions[sig];
      // An ignored signal would not end the process when raised again.
      if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN)
        action.sa_handler = SIG_DFL;
      sigaction(sig, &action, nullptr);
    }
}

void fatal_signal_handler(int sig) {
  arriving_signal = sig;
  run_fatal_actions();
  uninstall_handlers();
  // SA_NODEFER: the re-raised signal is delivered at once, with its default
  // effect now in place.
  raise(sig);
}

void install_handlers() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = fatal_signal_handler;
  action.sa_flags = SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int sig : fatal_signals)
    if (sig >= 0) {
      if (sig >= max_signal)
        abort();
      sigaction(sig, &action, &saved_sigactions[sig]);
    }
}

} // namespace

void run_fatal_actions() {
  // Take each action off the stack before running it, so that a second
  // signal arriving meanwhile never runs it again.
  for (;;) {
    int n = actions_count;
    if (n == 0)
      break;
    n--;
    actions_count = n;
    actions[n]();
  }
}

int fatal_signal_arriving() {
  return arriving_signal;
}

void at_fatal_signal(fatal_action *action) {
  static bool cleanup_initialized;
  if (!cleanup_initialized) {
    init_fatal_signals();
    install_handlers();
    cleanup_initialized = true;
  }
  if (static_cast<size_t>(actions_count) == actions_allocated) {
    size_t new_allocated = 2 * actions_allocated;
    auto *new_actions = static_cast<fatal_action **>(
        xnmalloc(new_allocated, sizeof(fatal_action *)));
    fatal_action *volatile *old_actions = actions;
    for (size_t k = 0; k < actions_allocated; k++)
      new_actions[k] = old_actions[k];
    actions = new_actions;
    actions_allocated = new_allocated;
    if (old_actions != static_actions)
      free(const_cast<fatal_action **>(old_actions));
  }
  actions[actions_count] = action;
  actions_count = actions_count + 1;
}

void block_fatal_signals() {
  init_fatal_signals();
  sigprocmask(SIG_BLOCK, &fatal_signal_set, nullptr);
}

void unblock_fatal_signals() {
  init_fatal_signals();
  sigprocmask(SIG_UNBLOCK, &fatal_signal_set, nullptr);
}
