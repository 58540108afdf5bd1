/*
 * Hands each libFuzzer input to FuzzReplay and returns what Verdict makes of its outcome.
 */
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return bz::fuzz::Verdict(bz::fuzz::FuzzReplay(data, size));
}
