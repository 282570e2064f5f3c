// Compiled into the fuzz builds of the core: where its coverage counters
// are, for the harness, which copies them out of a child or keeps them out
// of the state it puts back after an in-process run.
#include <cstdint>

extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak));

void qz_fuzz_counters(uint8_t **begin, uint8_t **end) {
  *begin = __start___sancov_cntrs;
  *end = __stop___sancov_cntrs;
}
}
