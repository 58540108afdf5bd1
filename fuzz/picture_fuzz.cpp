/*
 * Runs FuzzPicture on each input; an unbounded result aborts, which libFuzzer reports as a crash.
 */
#include <cstdlib>

#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!bz::fuzz::IsBounded(bz::fuzz::FuzzPicture(data, size))) std::abort();
  return 0;
}
