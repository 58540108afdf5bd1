// The two ways the program gives up: back to text mode, a short report on
// the standard output, exit code 1. Neither returns.
#include "platform/fatal.h"

#include "platform/dos.h"

namespace bz {

namespace {
// A missing text prints as nothing rather than reading through a null pointer.
const char* Text(const char* s) { return s ? s : ""; }
}  // namespace

void FatalMemoryError(const char* variable, uint32_t bytes) {
  SetTextMode();
  PrintText("MEMORY ALLOCATION ERROR\nVariable %s requesting %lu bytes\n", Text(variable),
            static_cast<unsigned long>(bytes));
  PrintText("Memory available %lu\n", static_cast<unsigned long>(FreeMemory()));
  PrintText("Program aborted\n");
  Exit(1);
}

void FatalFileError(const char* file, const char* operation) {
  SetTextMode();
  PrintText("FILE OPERATION ERROR\n%s file %s\n", Text(operation), Text(file));
  PrintText("Program aborted");  // the last line has no line end
  Exit(1);
}

}  // namespace bz
