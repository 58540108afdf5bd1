// The fatal exits: text mode, the exact report, exit code 1.
#include <gtest/gtest.h>

#include "platform/fatal.h"
#include "support/fixture.h"

namespace bz {
namespace {

class FatalTest : public GameTest {
 protected:
  // Runs a fatal exit and returns the exit code it ended with (-1: it returned).
  template <typename F>
  int CodeOf(F f) {
    h.SetGraphicsMode();
    try {
      f();
    } catch (const ExitCalled& e) {
      return e.code;
    }
    return -1;
  }
};

TEST_F(FatalTest, MemoryErrorNamesTheVariableTheSizeAndAllFreeBytes) {
  h.free_memory = 412160;  // more than 16 bits hold
  EXPECT_EQ(CodeOf([] { FatalMemoryError("blockpic[n][i] from disk", 70000); }), 1);
  EXPECT_TRUE(h.text_mode);
  EXPECT_EQ(h.stdout_text,
            "MEMORY ALLOCATION ERROR\n"
            "Variable blockpic[n][i] from disk requesting 70000 bytes\n"
            "Memory available 412160\n"
            "Program aborted\n");
}

TEST_F(FatalTest, FileErrorPrintsTheOperationFirstAndNoFinalLineEnd) {
  struct Case {
    const char* file;
    const char* operation;
    const char* text;
  };
  const Case cases[] = {
      {"BOARDS.DAT", "Reading", "FILE OPERATION ERROR\nReading file BOARDS.DAT\nProgram aborted"},
      {"Font file", "Reading the buffer",
       "FILE OPERATION ERROR\nReading the buffer file Font file\nProgram aborted"},
      {"BLOKZAP.SCO", "Writting", "FILE OPERATION ERROR\nWritting file BLOKZAP.SCO\nProgram aborted"},
  };
  for (const Case& c : cases) {
    h.stdout_text.clear();
    EXPECT_EQ(CodeOf([&] { FatalFileError(c.file, c.operation); }), 1) << c.file;
    EXPECT_TRUE(h.text_mode) << c.file;
    EXPECT_EQ(h.stdout_text, c.text);
  }
}

}  // namespace
}  // namespace bz
