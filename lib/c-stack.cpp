// Stack-overflow guard.
#include "c-stack.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "program.h"
#include "raw-write.h"

namespace {

// Enough for the handler, also in sanitizer builds (whose write() wrapper
// runs here too).
constexpr size_t alternate_stack_size = 8192;
alignas(16) char alternate_stack[alternate_stack_size];

void (*segv_action)(int);

// Bounds of the stack that overflows (the process's main stack). The
// context handed to the handler describes the alternate stack on Linux,
// not the interrupted one, so the bounds are taken when the guard is
// installed. stack_size 0: unknown, use the context after all.
uintptr_t stack_base;
size_t stack_size;
size_t page_size;
// Linux's default stack guard gap (256 pages).
constexpr size_t guard_gap = 1 << 20;
int stack_direction; // -1: grows downwards, 1: upwards

[[gnu::noinline]] int compare_frames(volatile char *outer) {
  volatile char inner = 0;
  return &inner < outer ? -1 : 1;
}

[[gnu::noinline]] int find_stack_direction() {
  volatile char outer = 0;
  return compare_frames(&outer);
}

void find_stack_bounds() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0)
    return;
  void *addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
    stack_base = reinterpret_cast<uintptr_t>(addr);
    stack_size = size;
  }
  pthread_attr_destroy(&attr);
}

void segv_handler(int signo, siginfo_t *info, void *context) {
  // A positive code means a real memory fault, not a signal sent by
  // someone; only those can be an overflow.
  if (info->si_code > 0) {
    uintptr_t base = stack_base;
    size_t size = stack_size;
    if (size == 0) {
      const ucontext_t *uc = static_cast<const ucontext_t *>(context);
      base = reinterpret_cast<uintptr_t>(uc->uc_stack.ss_sp);
      size = uc->uc_stack.ss_size;
    }
    uintptr_t fault = reinterpret_cast<uintptr_t>(info->si_addr);
    // The fault lands just beyond the end the stack grows to: within a
    // page, or further when the frame being set up is larger than a page
    // (the first byte it touches may lie several pages down). The kernel
    // keeps the stack's guard gap free of other mappings, so no other
    // fault lands there.
    size_t slack = page_size > guard_gap ? page_size : guard_gap;
    size_t s = fault - base;
    if (stack_direction < 0)
      s += slack;
    if (s < size + slack)
      signo = 0;
  }

  segv_action(signo);
  if (signo == 0) {
    raw_write(program_name);
    raw_write(": ");
    raw_write("stack overflow");
    raw_write("\n");
    write_report_addendum();
    write_last_words();
    _exit(exit_failure);
  }

  // The action should not have returned.
  raw_write(program_name);
  raw_write(": ");
  raw_write("program error");
  raw_write("\n");
  raise(signo);
}

} // namespace

int c_stack_action(void (*action)(int)) {
  stack_t st;
  st.ss_sp = alternate_stack;
  st.ss_size = sizeof alternate_stack;
  st.ss_flags = 0;
  int r = sigaltstack(&st, nullptr);
  if (r != 0)
    return r;

  segv_action = action;
  long ps = sysconf(_SC_PAGESIZE);
  page_size = ps > 0 ? static_cast<size_t>(ps) : 4096;
  stack_direction = find_stack_direction();
  find_stack_bounds();

  struct sigaction act;
  memset(&act, 0, sizeof act);
  sigemptyset(&act.sa_mask);
  // A profiling timer's handler stacked on this one would run on the small
  // alternate stack too, and overflow it; the report ends the process, so
  // the samples it misses are never needed.
  sigaddset(&act.sa_mask, SIGPROF);
  act.sa_flags = SA_NODEFER | SA_ONSTACK | SA_RESETHAND | SA_SIGINFO;
  act.sa_sigaction = segv_handler;
  return sigaction(SIGSEGV, &act, nullptr);
}
