// A libFuzzer target: ZX_FUZZ_ENTRY names the entry of fuzz_entries.h it runs.
// A broken promise is reported and aborts, so the fuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const char* fault = ZX_FUZZ_ENTRY(data, size)) {
    std::fprintf(stderr, "fault: %s\n", fault);
    std::abort();
  }
  return 0;
}
