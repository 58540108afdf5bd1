// The two fatal exits: text mode, a short report, exit code 1.
#pragma once

#include <cstdint>

namespace bz {

[[noreturn]] void FatalMemoryError(const char* variable, uint32_t bytes);
[[noreturn]] void FatalFileError(const char* file, const char* operation);

}  // namespace bz
