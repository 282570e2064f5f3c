// format specifications: the input is the format text and its values,
// separated by NUL bytes.
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init_in_process();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> parts = fuzz::split(data, size, 16);
  fuzz::arguments args("format");
  for (const std::string &p : parts)
    args.add(p.c_str(), strlen(p.c_str()));
  struct obstack obs;
  obstack_init(&obs);
  qz_format(&obs, args.argc(), args.argv());
  obstack_free(&obs, nullptr);
  return 0;
}
