// eval expressions: the evaluator on the whole input, and the eval builtin
// with radix and width when the input holds NUL-separated arguments.
#include "harness.h"

#include "builtin.h"
#include "eval.h"
#include "obstack.h"
#include "xalloc.h"

namespace {

// The 32-bit value that the numeric-argument reader makes of TEXT.
long as_int(const std::string &text) {
  return static_cast<int>(strtol(text.c_str(), nullptr, 10));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init_in_process();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> parts = fuzz::split(data, size, 3);
  int32_t value = 0;
  bool failed = evaluate(parts[0].c_str(), &value);
  if (parts.size() > 1) {
    // A width or a radix-1 value in the millions is a correct output of
    // that many bytes, not a fault: keep runs small.
    if (parts.size() > 2 && std::labs(as_int(parts[2])) > 100000)
      return 0;
    if (!failed && as_int(parts[1]) == 1 && std::labs(value) > 100000)
      return 0;
    fuzz::arguments args("eval");
    for (const std::string &p : parts)
      args.add(p.c_str(), strlen(p.c_str()));
    struct obstack obs;
    obstack_init(&obs);
    qz_eval(&obs, args.argc(), args.argv());
    obstack_free(&obs, nullptr);
  }
  return 0;
}
