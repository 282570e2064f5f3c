// Runs one fuzz target on the files named on the command line, without
// libFuzzer: the sanitizers' exit-time checks (leaks) then apply as in any
// run of qz. Used by fuzz/run and fuzz/smoke to check the corpus and the
// kept findings. The whole-program and frozen-file targets end the process
// with the first input, so pass those one file at a time.
#include "harness.h"

#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *, char ***);

int main(int argc, char **argv) {
  fuzz::direct = true;
  if (LLVMFuzzerInitialize != nullptr)
    LLVMFuzzerInitialize(&argc, &argv);
  for (int i = 1; i < argc; i++) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      fprintf(stderr, "replay: cannot read %s\n", argv[i]);
      return 99;
    }
    std::string data((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.data()),
                           data.size());
  }
  return 0;
}
