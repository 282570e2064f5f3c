// eval expressions: the evaluator on the whole input, and the eval builtin
// with radix and width when the input holds NUL-separated arguments.
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init_in_process();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> parts = fuzz::split(data, size, 3);
  gl_int32_t value;
  evaluate(parts[0].c_str(), &value);
  if (parts.size() > 1) {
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
