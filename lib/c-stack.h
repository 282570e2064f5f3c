// Stack-overflow guard: turns a stack overflow into a clean diagnostic.
#pragma once

// Installs a SIGSEGV handler running on a private alternate signal stack.
// On a stack overflow it calls ACTION(0), writes "PROGRAM: stack overflow"
// with raw writes, then the report addendum, and ends with
// _exit(exit_failure); any other fault calls ACTION(SIGSEGV), which is
// expected not to return. Returns 0 on success; on failure no guard is
// installed.
int c_stack_action(void (*action)(int));
